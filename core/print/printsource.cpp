/*
 * Builds the PrintJob of a print category and keeps one shared PDF writer. A category naming a
 * bill kind loads one bill's header and lines by its number. Any other category reads a table or
 * view of the account set, filtered on one column if asked. It then takes the saved captions,
 * visibility and widths of the list grid.
 */
#include "printsource.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/layoutstore.h"
#include "framework/listmodel.h"
#include "inventory/billkind.h"
#include "printstyles.h"
#include "templateengine.h"
#include "trade/billquery.h"

namespace varelo::print {

namespace {

// Captions, visibility and widths of the category's grid, as the list window shows them.
void applyLayout(Connection &conn, const QString &key, ListModel &model, QList<int> *widths)
{
    for (const layout::ColumnDisplay &d : layout::loadColumnDisplay(conn, key)) {
        const int c = model.columnOf(d.field);
        // Saved columns the source no longer has are skipped, and an empty saved caption keeps the
        // model's own caption.
        if (c < 0)
            continue;
        if (!d.caption.isEmpty())
            model.setCaption(c, d.caption);
        model.setFieldVisible(c, d.shown);
    }
    if (const auto saved = layout::loadGridWidths(conn, key))
        *widths = saved->widths;
}

} // namespace

Result loadCategoryJob(TDM &dm, const QString &category, const SourceFilter &filter, PrintJob *job)
{
    job->category = category;
    ListModel master, detail;
    // Bills print without the grid layout, so their widths come from contentWidths.
    if (const BillKind *kind = billKindByTable(category)) {
        if (filter.billNo.isEmpty())
            return Result::failure(QStringLiteral("请用 --bill 指定要打印的单号。"));
        // the view names come from the fixed kind table
        Result r = master.open(
            dm.conn(), {QStringLiteral("select * from %1 where 单号=?").arg(kind->headerView()),
                        {filter.billNo}});
        if (!r)
            return r;
        if (master.isEmpty())
            return Result::failure(QStringLiteral("没有这张单据：") + filter.billNo);
        if (kind->hasLines()) {
            r = detail.open(dm.conn(),
                            {QStringLiteral("select * from %1 where 单号=? order by 排序,ID")
                                 .arg(kind->lineView()),
                             {filter.billNo}});
            if (!r)
                return r;
            job->detail = PrintRows::fromListModel(detail);
        }
        job->master = PrintRows::fromListModel(master);
        return Result::success();
    }

    // Only the account set's own tables and views, never free SQL; a list reads the view of
    // its table where there is one.
    QString source;
    for (const BillKind &k : billKinds()) {
        // a bill query list prints the headers of its kind
        if (!category.isEmpty() && billListCaption(k.id) == category)
            source = k.headerView();
    }
    if (source.isEmpty()) {
        // A table's view is preferred over the table itself, and a name that is neither is refused
        // before any SQL is built from it.
        if (dm.isSchemaObject(QStringLiteral("view") + category))
            source = QStringLiteral("view") + category;
        else if (dm.isSchemaObject(category))
            source = category;
        else
            return Result::failure(QStringLiteral("没有这个表或视图：") + category);
    }

    Statement st{QStringLiteral("select * from %1").arg(source), {}};
    if (!filter.column.isEmpty()) {
        ListModel probe;
        Result r =
            probe.open(dm.conn(), {QStringLiteral("select * from %1 where 1=0").arg(source), {}});
        if (!r)
            return r;
        const int c = probe.columnOf(filter.column);
        if (c < 0)
            return Result::failure(QStringLiteral("没有这个字段：") + filter.column);
        // The SQL gets the model's own field name, not the typed text, and the value is bound as a
        // parameter.
        st.sql += QStringLiteral(" where %1=?").arg(probe.fieldName(c));
        st.values.append(filter.text);
    }
    st.sql += QStringLiteral(" order by ID");
    const Result r = master.open(dm.conn(), st);
    if (!r)
        return r;
    QList<int> widths;
    const Result l = runGuarded([&] { applyLayout(dm.conn(), category, master, &widths); },
                                QStringLiteral("设置表格出现错误！"));
    // On a failure job->master is left as it was and the failure is returned.
    if (!l)
        return l;
    job->master = PrintRows::fromListModel(master, widths);
    return Result::success();
}

PdfWriter &pdfWriter()
{
    // A function-local static: one writer per process, built on the first call and shared by every
    // caller.
    static PdfWriter writer;
    return writer;
}

} // namespace varelo::print
