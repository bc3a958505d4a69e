/*
 * Turns a report descriptor and its condition band into bound SQL statements, and answers the
 * band's other questions. buildReportQuery first tries a grouped summary through groupedStatement,
 * which sums the ledger on IDs and joins names afterwards. When that form cannot carry a
 * condition, it builds the plain select with conditions appended. For a detail it also keeps the
 * body, order and keys apart for paging. Conditions are equality, null tests or LIKE with escaped
 * patterns. dailyTotals reuses a summary's own sum expressions, picked out by figureSums, to total
 * per day. The remaining functions read combo lists, the default band, drill-down targets, bill
 * references, row colours and print variables.
 */
#include "reportquery.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

#include <QRegularExpression>

namespace varelo::reports {

// The backslash is escaped first; otherwise the backslashes put before % and _ would be doubled
// again. For example, 5%_a\b becomes %5\%\_a\\b%.
QString containsPattern(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

namespace {

// The escape character named here is the one containsPattern uses; the LIKE operator comes from
// the connection's dialect.
Statement likeCondition(const Dialect &dialect, const QString &column, const QString &text)
{
    return {QStringLiteral(" and ") + column + QLatin1Char(' ') + dialect.likeOperator() +
                QStringLiteral(" ? escape '\\'"),
            {containsPattern(text)}};
}

// A condition of a grouped summary on a name the ledger holds as an ID but the summary does not
// group on (the warehouse): the ledger rows whose ID has a matching name.
struct LedgerName
{
    // column is the condition field's column, key the ledger's ID column, and table and name the
    // master table and its name column, which are queried by a subselect.
    const char *column, *key, *table, *name;
};

const LedgerName *ledgerName(const QString &column)
{
    static const LedgerName names[] = {{"仓库", "仓库ID", "仓库表", "仓库名称"}};
    for (const LedgerName &n : names) {
        if (column == QString::fromUtf8(n.column))
            return &n;
    }
    return nullptr;
}

// Ranges longer than this are summed by reading the whole ledger table in its order: walking
// the date index to most of its rows costs more than that (SQLite plans by the index otherwise).
constexpr int kScanRangeDays = 62;

// The statement of a grouped summary; false when a condition cannot be put on the grouped form
// (the plain form then serves).
bool groupedStatement(const Dialect &dialect, const ReportDescriptor &d, const ReportInput &input,
                      Statement *out)
{
    // Conditions on columns the grouped output has go to the outer statement; others go into the
    // inner ledger query through a name subselect. A column with neither makes the whole grouped
    // form fail.
    const GroupedSummary &g = d.grouped;
    Statement inner{g.inner, {}}, outer;
    for (const ReportField &f : d.fields) {
        const QString text = input.text(f.control);
        // An exact field left empty is a drill-down from a row without that value: it selects
        // nulls.
        const bool isNull = text.isEmpty() && input.exact.contains(f.control);
        if (text.isEmpty() && !isNull && !f.matchEmpty)
            continue;
        const bool equal = f.compare == Compare::Equal || input.exact.contains(f.control);
        auto compared = [&](const QString &expr) {
            if (isNull)
                return Statement{QStringLiteral(" and ") + expr + QStringLiteral(" is null"), {}};
            if (equal)
                return Statement{QStringLiteral(" and ") + expr + QStringLiteral(" = ?"), {text}};
            return likeCondition(dialect, expr, text);
        };
        const auto grouped = g.outerColumns.constFind(f.column);
        if (grouped != g.outerColumns.constEnd()) {
            outer += compared(grouped.value());
            continue;
        }
        const LedgerName *n = ledgerName(f.column);
        // A null test cannot pass through the name subselect, so it returns false, as does an
        // unknown column; buildReportQuery then uses the plain form.
        if (!n || isNull)
            return false;
        Statement c = compared(QString::fromUtf8(n->name));
        // For a warehouse matched by LIKE this gives " and 仓库ID in (select ID from 仓库表 where 1=1
        // and 仓库名称 <like> ? escape '\')".
        c.sql = QStringLiteral(" and ") + QString::fromUtf8(n->key) +
                QStringLiteral(" in (select ID from ") + QString::fromUtf8(n->table) +
                QStringLiteral(" where 1=1") + c.sql + QLatin1Char(')');
        inner += c;
    }
    bool scan = false;
    if (d.range == TimeRange::Dates) {
        // For example, 1 January to 31 March is 89 days, more than 62, so it scans; 1 January to 3
        // March is 61 days and uses the date index.
        scan = input.from.daysTo(input.to) > kScanRangeDays;
        const QString day =
            scan ? dialect.withoutIndex(QStringLiteral("日期")) : QStringLiteral("日期");
        inner += Statement{QStringLiteral(" and (") + day + QStringLiteral(" >= ? and ") + day +
                               QStringLiteral(" <= ?)"),
                           {dialect.date(input.from), dialect.date(input.to)}};
    }
    // In scan mode the movement-kind index is kept out too. The pieces are then joined in this
    // order: outer head, inner conditions, inner group and joins, outer conditions, outer group
    // and order.
    if (scan)
        inner.sql.replace(QStringLiteral("IOFlag="),
                          dialect.withoutIndex(QStringLiteral("IOFlag")) + QLatin1Char('='));
    *out = Statement{g.outer, {}} + inner + Statement{g.innerGroup + g.joins, {}} + outer +
           Statement{g.outerGroup + g.order, {}};
    return true;
}

} // namespace

Result buildReportQuery(Connection &conn, const ReportDescriptor &d, const ReportInput &input,
                        ReportQuery *out, SummaryForm form)
{
    const Dialect &dialect = conn.dialect();
    ReportQuery q;
    // The grouped path checks required fields and dates itself, because groupedStatement does not.
    if (form == SummaryForm::Grouped && !d.grouped.isEmpty()) {
        for (const ReportField &f : d.fields) {
            if (input.text(f.control).isEmpty() && !f.requiredMessage.isEmpty())
                return Result::failure(f.requiredMessage);
        }
        if (d.range == TimeRange::Dates && (!input.from.isValid() || !input.to.isValid()))
            return Result::failure(QStringLiteral("请输入查询日期！"));
        // On false it falls through and the plain form below checks the same rules again.
        if (groupedStatement(dialect, d, input, &q.statement)) {
            *out = q;
            return Result::success();
        }
    }
    Statement select{d.select, {}};
    // The distribution table pivots one column per warehouse, in table order.
    if (d.kind == ReportKind::Distribution) {
        QStringList warehouses;
        const Result r = runGuarded(
            [&] {
                QSqlQuery w =
                    sql::select(conn, QStringLiteral("select 仓库名称 from 仓库表 order by ID"));
                while (w.next())
                    warehouses << w.value(0).toString();
            },
            QStringLiteral("查询出错！"));
        if (!r)
            return r;
        // One column per warehouse, pivoted with the name bound; the column is named after
        // the warehouse by the model, never by an alias built from the name.
        select.sql = QStringLiteral("select '序号' as 序号,货品编号,货品名称,单位,类别");
        q.columnNames = {QStringLiteral("序号"), QStringLiteral("货品编号"),
                         QStringLiteral("货品名称"), QStringLiteral("单位"),
                         QStringLiteral("类别")};
        for (int i = 0; i < warehouses.size(); ++i) {
            // Each warehouse's name is a bound value and its alias is only w0, w1 and so on, so
            // names with quotes or spaces cannot break the statement; columnNames carries the
            // shown names in the same order.
            select.sql +=
                QStringLiteral(",sum(case when 仓库名称 = ? then 数量 else 0 end) as w%1").arg(i);
            select.values << warehouses.at(i);
            q.columnNames << warehouses.at(i);
        }
        // "where 1=1" lets every condition below start with " and ".
        select.sql += QStringLiteral(" from view当前库存表 where 1=1");
    }

    Statement where;
    for (const ReportField &f : d.fields) {
        const QString text = input.text(f.control);
        if (text.isEmpty() && !f.requiredMessage.isEmpty())
            return Result::failure(f.requiredMessage);
        // The order of checks matters: a required field fails first, then an exact empty field
        // selects nulls, then an empty optional field adds nothing unless it has matchEmpty.
        if (text.isEmpty() && input.exact.contains(f.control)) {
            // A drill-down from a summary row without this value: the rows without it.
            where += Statement{QStringLiteral(" and ") + f.column + QStringLiteral(" is null"), {}};
            continue;
        }
        if (text.isEmpty() && !f.matchEmpty)
            continue;
        if (f.compare == Compare::Equal || input.exact.contains(f.control))
            where += Statement{QStringLiteral(" and ") + f.column + QStringLiteral(" = ?"), {text}};
        else
            where += likeCondition(dialect, f.column, text);
    }
    // A detail shows its first page without sorting the whole range: the statement walks the
    // index of its order (ID, or 货品ID then ID) and filters, so the date and movement-kind
    // indexes are kept out of it.
    const bool walkOrder =
        d.kind == ReportKind::Detail && !d.order.contains(QStringLiteral("日期"));
    // Only a detail ordered without 日期 walks its order's index. Here the movement-kind index and,
    // below, the date index are wrapped with the dialect's withoutIndex form.
    if (walkOrder)
        select.sql.replace(QStringLiteral("IOFlag="),
                           dialect.withoutIndex(QStringLiteral("IOFlag")) + QLatin1Char('='));
    if (d.range == TimeRange::Dates) {
        if (!input.from.isValid() || !input.to.isValid())
            return Result::failure(QStringLiteral("请输入查询日期！"));
        const QString day =
            walkOrder ? dialect.withoutIndex(QStringLiteral("日期")) : QStringLiteral("日期");
        where += Statement{QStringLiteral(" and (") + day + QStringLiteral(" >= ? and ") + day +
                               QStringLiteral(" <= ?)"),
                           {dialect.date(input.from), dialect.date(input.to)}};
    } else if (d.range == TimeRange::YearPeriod) {
        where +=
            Statement{QStringLiteral(" and 年度 = ? and 期间 = ?"), {input.year, input.period}};
    }
    // The full statement always carries group and order, for lists and summaries read at once and
    // for the first read.
    q.statement = select + where + Statement{d.group + d.order, {}};
    // Only an ungrouped detail gets the parts for paging. For example, " order by 货品ID,ID" gives
    // keys 货品ID and ID.
    if (d.kind == ReportKind::Detail && d.group.isEmpty()) {
        q.body = select + where;
        q.order = d.order;
        QString keys = d.order;
        keys.remove(QStringLiteral(" order by "));
        q.keys = keys.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &k : q.keys)
            k = k.trimmed();
    }
    *out = q;
    return Result::success();
}

namespace {

// The outer sums of `figures` alone, in their order ("sum(g.入库金额) as 采购金额"), and the
// ledger columns they add up; the first figure that is not one of the sums goes to *missing.
QStringList figureSums(const QString &sums, const QStringList &figures, QStringList *columns,
                       QString *missing)
{
    QHash<QString, QString> byAlias;
    int depth = 0, start = 0;
    // The loop runs one past the end and treats that position as a comma, so the last piece is
    // also taken. depth counts parentheses, so commas inside sum(...) or case expressions do not
    // split a piece.
    for (int i = 0; i <= sums.size(); ++i) {
        const QChar c = i < sums.size() ? sums.at(i) : QLatin1Char(',');
        depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
        if (c != QLatin1Char(',') || depth != 0)
            continue;
        const QString piece = sums.mid(start, i - start).trimmed();
        // A piece is looked up by the text after its last " as "; a piece without an alias cannot
        // be picked.
        const int as = int(piece.lastIndexOf(QStringLiteral(" as ")));
        if (as > 0)
            byAlias.insert(piece.mid(as + 4).trimmed(), piece);
        start = i + 1;
    }
    // This captures the ledger column inside each sum(g.X). For example, "sum(g.入库金额)-sum(g.退货金额)
    // as 净额" adds 入库金额 and 退货金额, each once.
    static const QRegularExpression summed(QStringLiteral("sum\\(g\\.([^()]+)\\)"));
    QStringList kept;
    for (const QString &f : figures) {
        const QString piece = byAlias.value(f);
        // One unknown figure ends it: columns may hold a partial list, but the caller stops on
        // *missing.
        if (piece.isEmpty()) {
            *missing = f;
            return {};
        }
        kept << piece;
        for (auto it = summed.globalMatch(piece); it.hasNext();) {
            const QString column = it.next().captured(1);
            if (!columns->contains(column))
                *columns << column;
        }
    }
    return kept;
}

} // namespace

Result dailyTotals(Connection &conn, const ReportDescriptor &d, const QDate &from, const QDate &to,
                   const QStringList &figures, QMap<QDate, QList<double>> *out)
{
    const GroupedSummary &g = d.grouped;
    // Per-day totals only match the grid when the grid keeps every ledger row of its base and
    // ranges over dates.
    if (g.isEmpty() || !g.keepsEveryRow || d.range != TimeRange::Dates)
        return Result::failure(QStringLiteral("“") + d.title + QStringLiteral("”不能按日汇总"));
    QStringList columns;
    QString missing;
    const QStringList sums = figureSums(g.sums, figures, &columns, &missing);
    if (!missing.isEmpty())
        return Result::failure(QStringLiteral("“") + d.title + QStringLiteral("”没有“") + missing +
                               QStringLiteral("”"));
    // Most of the ledger at once: read in the table's order, not through the date or movement
    // kind indexes (their order costs a lookup per row), grouped on the day alone and summing
    // only what the figures need.
    const Dialect &dialect = conn.dialect();
    const QString day = dialect.withoutIndex(QStringLiteral("日期"));
    QString base = g.base;
    base.replace(QStringLiteral("IOFlag="),
                 dialect.withoutIndex(QStringLiteral("IOFlag")) + QLatin1Char('='));
    // The inner query groups the base on the day alone and sums only the needed ledger columns
    // under their own names. The outer query applies the summary's sum expressions to them as g.
    QString inner = QStringLiteral("select ") + day + QStringLiteral(" as 日期");
    for (const QString &c : columns)
        inner += QStringLiteral(",sum(") + c + QStringLiteral(") as ") + c;
    inner += QStringLiteral(" from ") + g.table + QStringLiteral(" where ") + base +
             QStringLiteral(" and ") + day + QStringLiteral(" >= ? and ") + day +
             QStringLiteral(" <= ? group by ") + day;
    const QString statement = QStringLiteral("select g.日期 as 日期,") +
                              sums.join(QLatin1Char(',')) + QStringLiteral(" from (") + inner +
                              QStringLiteral(") g group by g.日期");
    QMap<QDate, QList<double>> totals;
    const Result r = runGuarded(
        [&] {
            QSqlQuery q = sql::select(conn, statement, {dialect.date(from), dialect.date(to)});
            while (q.next()) {
                QList<double> values;
                // Values are stored in the order of figures, result columns 1 to n; a null sum
                // reads as 0.
                for (int c = 1; c <= figures.size(); ++c)
                    values << q.value(c).toDouble();
                // The QMap keeps the days sorted, and days without ledger rows are absent.
                totals.insert(q.value(0).toDate(), values);
            }
        },
        QStringLiteral("查询出错！"));
    if (!r)
        return r;
    *out = totals;
    return Result::success();
}

QStringList distributionWarehouses(TDM &dm)
{
    QStringList names;
    // Errors are swallowed, leaving an empty list.
    runGuarded(
        [&] {
            QSqlQuery w =
                sql::select(dm.conn(), QStringLiteral("select 仓库名称 from 仓库表 order by ID"));
            while (w.next())
                names << w.value(0).toString();
        },
        QString());
    // A single warehouse unknown to the saved display clears the whole display.
    for (const QString &n : names) {
        if (!dm.hasDistributionColumn(n)) {
            dm.clearDistributionColumns();
            break;
        }
    }
    return names;
}

ReportInput defaultInput(TDM &dm)
{
    ReportInput in;
    // If this fails, year and period stay 0 and from stays invalid, so the fallback below applies.
    runGuarded(
        [&] {
            dm.getCurrentPeriod(&in.year, &in.period);
            in.from = dm.currentPeriodStart();
        },
        QString());
    in.to = QDate::currentDate();
    // The fallback is the first day of today's month.
    if (!in.from.isValid())
        in.from = QDate(in.to.year(), in.to.month(), 1);
    return in;
}

int lastPeriodNumber(TDM &dm)
{
    // A null maximum reads as 0, so the result is never below 12.
    int last = 12;
    runGuarded(
        [&] {
            last = qMax(
                last,
                sql::scalar(dm.conn(), QStringLiteral("select max(期间) from 帐套信息表")).toInt());
        },
        QString());
    return last;
}

QStringList fieldChoices(Connection &conn, const ReportField &f, const QString &typeText)
{
    QStringList out;
    runGuarded(
        [&] {
            auto read = [&](const QString &sqlText, const QVariantList &values = {}) {
                QSqlQuery q = sql::select(conn, sqlText, values);
                while (q.next())
                    out << q.value(0).toString();
            };
            // Fill values starting with # are built-in lists; any other non-empty fill is run as a
            // statement whose first column gives the choices.
            if (f.fill == QStringLiteral("#业务类型")) {
                QStringList types;
                QSqlQuery q = sql::select(
                    conn, QStringLiteral("select 出入库类型 from 出入库类型表 order by ID"));
                while (q.next())
                    types << q.value(0).toString();
                out = businessTypeList(types);
            } else if (f.fill == QStringLiteral("#货品按类别")) {
                // With no type text, every product is listed; otherwise only products whose type
                // contains the text, escaped like any other condition.
                const QString t = typeText.trimmed();
                if (t.isEmpty())
                    read(QStringLiteral("select 货品名称 from view货品表 order by ID"));
                else
                    read(QStringLiteral("select 货品名称 from view货品表 where 类别 ") +
                             conn.dialect().likeOperator() +
                             QStringLiteral(" ? escape '\\' order by ID"),
                         {containsPattern(t)});
            } else if (!f.fill.isEmpty()) {
                read(f.fill);
            }
        },
        QString());
    return out;
}

std::optional<Drill> drillDown(const ReportDescriptor &summary, const ReportInput &input,
                               const RowValue &row)
{
    // A summary whose drill target is not found drills nowhere.
    const ReportDescriptor *target = findReport(summary.drillTarget);
    if (!target)
        return std::nullopt;
    Drill d;
    d.target = target;
    d.input.from = input.from;
    d.input.to = input.to;
    d.input.year = input.year;
    d.input.period = input.period;
    for (const DrillValue &v : summary.drill) {
        // Without a row column the summary's own field goes along (its warehouse).
        const QString text =
            v.rowColumn.isEmpty() ? input.text(v.control) : row(v.rowColumn).toString();
        // Controls the detail lacks are skipped, and so is an empty band value without a row
        // column. A row value, even an empty one, is passed as exact, so it selects the rows
        // without that value.
        if (!target->hasField(v.control) || (v.rowColumn.isEmpty() && text.trimmed().isEmpty()))
            continue;
        d.input.texts.insert(v.control, text);
        d.input.exact.insert(v.control);
    }
    // For a daily summary both dates become the row's 日期.
    if (summary.drillOneDay) {
        const QDate day = row(QStringLiteral("日期")).toDate();
        d.input.from = day;
        d.input.to = day;
    }
    return d;
}

std::optional<BillRef> billOfRow(const ReportDescriptor &d, const RowValue &row)
{
    const QString no = row(QStringLiteral("单号")).toString();
    if (no.isEmpty())
        return std::nullopt;
    if (d.bill == BillDrill::ByIOFlag) {
        const QVariant f = row(QStringLiteral("IOFlag"));
        if (f.isNull())
            return std::nullopt;
        const int flag = f.toInt();
        // Retail rows (9, 10) have no bill window of their own.
        if (flag < 0 || flag > 8)
            return std::nullopt;
        const BillKind *k = billKindByIOFlag(flag);
        if (!k)
            return std::nullopt;
        return BillRef{k->id, no};
    }
    if (d.bill == BillDrill::Money) {
        // Receipts and payments open their bill except for the front-counter sale and return
        // types.
        const QString dir = row(QStringLiteral("收支")).toString();
        const QString type = row(QStringLiteral("收支类型")).toString();
        if (dir == QStringLiteral("收入") && type != QStringLiteral("前台售货"))
            return BillRef{BillKindId::Receipt, no};
        if (dir == QStringLiteral("支出") && type != QStringLiteral("前台退货"))
            return BillRef{BillKindId::Payment, no};
    }
    return std::nullopt;
}

bool isOutRow(const ReportDescriptor &d, const RowValue &row)
{
    switch (d.colour) {
    case RowColour::None:
        return false;
    case RowColour::OutQuantity:
        return row(QStringLiteral("出库数量")).toDouble() > 0;
    case RowColour::ReturnQuantity:
        return row(QStringLiteral("退货数量")).toDouble() > 0;
    case RowColour::EvenIOFlag:
        // A null IOFlag reads as 0, which is even, so such a row takes the "out" colour.
        return row(QStringLiteral("IOFlag")).toInt() % 2 == 0;
    case RowColour::MoneyOut:
        return row(QStringLiteral("收支")).toString() == QStringLiteral("支出");
    }
    return false;
}

QStringList printVariables(const ReportDescriptor &d, const ReportInput &input, int currentYear,
                           int currentPeriod)
{
    const QString from = input.from.toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = input.to.toString(QStringLiteral("yyyy-MM-dd"));
    const QString v3 = d.printVar3.isEmpty() ? QString() : input.texts.value(d.printVar3);
    const QString v4 = d.printVar4.isEmpty() ? QString() : input.texts.value(d.printVar4);
    QStringList v;
    // CurrentPeriod leaves out both field values, and FieldDates puts the field first; every other
    // layout keeps dates or year and period first.
    switch (d.print) {
    case PrintVars::Empty:
        break;
    case PrintVars::Dates:
        v = {from, to, v3, v4};
        break;
    case PrintVars::YearPeriod:
        v = {QString::number(input.year), QString::number(input.period), v3, v4};
        break;
    case PrintVars::CurrentPeriod:
        v = {QString::number(currentYear), QString::number(currentPeriod)};
        break;
    case PrintVars::FieldDates:
        v = {v3, from, to};
        break;
    case PrintVars::Field:
        v = {v3};
        break;
    }
    // It pads to four so the print job always has four variables.
    while (v.size() < 4)
        v.append(QString());
    return v;
}

} // namespace varelo::reports
