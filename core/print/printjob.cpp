/*
 * Turns list data into the PrintRows a template reads and gathers the account set's print context.
 * fromListModel copies every row of a model, then derives the column widths. When no grid widths
 * are given, those widths come from contentWidths.
 */
#include "printjob.h"

#include "admin/parameters.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/listmodel.h"
#include "templateengine.h"

namespace varelo::print {

PrintRows PrintRows::fromListModel(const ListModel &model, const QList<int> &widths)
{
    PrintRows out;
    const int columns = model.columnCount();
    out.fields = model.fieldNames();
    for (int c = 0; c < columns; ++c)
        out.captions.append(model.caption(c));
    out.rows.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // flags print as the grid shows them (是/否), not as 0/1
            if (model.fieldKind(c) == FieldKind::Boolean)
                row.append(model.displayText(r, c));
            else
                row.append(model.value(r, c));
        }
        out.rows.append(row);
    }
    // An empty list means measuring the contents. A column past the end of a given list gets 100,
    // a hidden column 0 and a shown one at least 1.
    const QList<int> measured = widths.isEmpty() ? out.contentWidths() : widths;
    for (int c = 0; c < columns; ++c) {
        const int w = c < measured.size() ? measured.at(c) : 100;
        out.widths.append(model.isFieldVisible(c) ? qMax(w, 1) : 0);
    }
    return out;
}

QList<int> PrintRows::contentWidths() const
{
    // a narrow character at 10 pt takes about 7.5 px, a wide (Chinese) one twice that; the cell
    // adds its padding and border
    auto textWidth = [](const QString &t) { return (displayWidth(t) * 15 + 1) / 2 + 10; };
    QList<int> out;
    const int sampled = qMin(int(rows.size()), 300);
    for (int c = 0; c < fields.size(); ++c) {
        int w = textWidth(captions.value(c).isEmpty() ? fields.at(c) : captions.value(c));
        for (int r = 0; r < sampled; ++r) {
            const QVariant v = rows.at(r).value(c);
            // Doubles are measured as they print, with two decimals.
            const QString text = v.typeId() == QMetaType::Double
                                     ? QString::number(v.toDouble(), 'f', 2)
                                     : v.toString();
            w = qMax(w, textWidth(text));
        }
        // Each column stays between 40 and 300 px, however short or long its text.
        out.append(qBound(40, w, 300));
    }
    return out;
}

PrintContext loadPrintContext(TDM &dm)
{
    PrintContext ctx;
    ctx.decimals = dm.decimals();
    const CompanyInfo info = loadCompanyInfo(dm);
    ctx.company = info.texts;
    // The operator is the logged-in user; the print date keeps the struct's default, today.
    ctx.operatorName = dm.user().name;
    return ctx;
}

} // namespace varelo::print
