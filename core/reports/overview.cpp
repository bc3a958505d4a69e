#include "overview.h"

#include "reportmodel.h"

#include <QSet>
#include <algorithm>

namespace varelo::reports {

namespace {

const QString kSales = QStringLiteral("商品销售汇总表");
const QString kPurchases = QStringLiteral("商品采购汇总表");

// A report's grid for a band (the statement the report window runs).
Result openReport(Connection &conn, const QString &title, const ReportInput &in, int decimals,
                  ReportModel *rows)
{
    const ReportDescriptor *d = findReport(title);
    if (!d)
        return Result::failure(QStringLiteral("没有这个报表：") + title);
    ReportQuery q;
    Result r = buildReportQuery(conn, *d, in, &q);
    if (r)
        r = rows->open(conn, *d, q, decimals);
    return r;
}

double columnSum(const ReportModel &rows, const QString &column)
{
    const int c = rows.columnOf(column);
    double sum = 0;
    for (int r = 0; c >= 0 && r < rows.rowCount(); ++r)
        sum += rows.value(r, c).toDouble();
    return sum;
}

ReportInput dates(const QDate &from, const QDate &to)
{
    ReportInput in;
    in.from = from;
    in.to = to;
    return in;
}

// The products of a stock report's rows (a product in two warehouses counts once).
Result productCount(Connection &conn, const QString &title, int decimals, OverviewItem *out)
{
    ReportModel rows;
    const Result r = openReport(conn, title, {}, decimals, &rows);
    if (!r)
        return r;
    QSet<QString> products;
    const int c = rows.columnOf(QStringLiteral("货品ID"));
    for (int i = 0; i < rows.rowCount(); ++i)
        products.insert(rows.value(i, c).toString());
    *out = {title, double(products.size()), 0, false, title, {}};
    return r;
}

// The largest positive values of a column, each opening the report on its row's name.
QList<OverviewItem> largest(const ReportModel &rows, const QString &nameColumn,
                            const QString &valueColumn, const QString &title, int count)
{
    QList<OverviewItem> items;
    const int n = rows.columnOf(nameColumn), v = rows.columnOf(valueColumn);
    for (int i = 0; n >= 0 && v >= 0 && i < rows.rowCount(); ++i) {
        const double value = rows.value(i, v).toDouble();
        if (value <= 0 && count > 0)
            continue;
        OverviewItem item{rows.value(i, n).toString(), value, 0, true, title, {}};
        item.input.texts.insert(QStringLiteral("cbbDepart"), item.caption);
        item.input.exact.insert(QStringLiteral("cbbDepart"));
        items << item;
    }
    if (count > 0) {
        std::stable_sort(
            items.begin(), items.end(),
            [](const OverviewItem &a, const OverviewItem &b) { return a.value > b.value; });
        items = items.mid(0, count);
    }
    return items;
}

} // namespace

Result loadOverview(Connection &conn, const QDate &today, int decimals, Overview *out)
{
    Overview o;
    o.today = today;
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate prevStart = monthStart.addMonths(-1);
    // The previous month up to the same day (its last day when it is shorter).
    const QDate prevTo = prevStart.addDays(std::min(today.day(), prevStart.daysInMonth()) - 1);

    // Sales and gross profit per day over the twelve months of the chart, in one pass: today,
    // this month and the periods before them are bands of those days as well.
    const QDate first = monthStart.addMonths(-11);
    const ReportDescriptor &salesReport = *findReport(kSales);
    QMap<QDate, QList<double>> days;
    Result r = dailyTotals(conn, salesReport, first, today,
                           {QStringLiteral("销售金额"), QStringLiteral("销售毛利")}, &days);
    if (!r)
        return r;
    auto figureItem = [&](const char *caption, int figure, const QDate &from, const QDate &to,
                          const QDate &beforeFrom, const QDate &beforeTo) {
        const QList<double> sums =
            bandTotals({dates(from, to), dates(beforeFrom, beforeTo)}, days, figure);
        return OverviewItem{
            QString::fromUtf8(caption), sums.at(0), sums.at(1), true, kSales, dates(from, to)};
    };
    const QDate yesterday = today.addDays(-1);
    o.salesToday = figureItem("今日销售", 0, today, today, yesterday, yesterday);
    o.profitToday = figureItem("今日毛利", 1, today, today, yesterday, yesterday);
    o.salesMonth = figureItem("本月销售", 0, monthStart, today, prevStart, prevTo);
    o.profitMonth = figureItem("本月毛利", 1, monthStart, today, prevStart, prevTo);

    ReportModel monthRows;
    r = openReport(conn, kSales, dates(monthStart, today), decimals, &monthRows);
    if (!r)
        return r;

    // The five products of this month's sales summary with the largest sales.
    ChartData top;
    r = barChart(*findReport(kSales), monthRows, QStringLiteral("销售金额"), &top, kOverviewTop);
    if (!r)
        return r;
    for (int i = 0; i < top.categories.size(); ++i) {
        if (top.hasOther && i == top.categories.size() - 1)
            break;
        OverviewItem item{top.categories.at(i),    top.series.first().values.at(i), 0, true, kSales,
                          dates(monthStart, today)};
        // The product's own name: a row without one opens the rows without one.
        item.input.texts.insert(QStringLiteral("cbbDepart"),
                                top.keys.at(i).value(QStringLiteral("货品名称")).toString());
        item.input.exact.insert(QStringLiteral("cbbDepart"));
        o.topProducts << item;
    }

    // Sales and purchases by month over the last twelve months.
    const ReportInput year = dates(first, today);
    QStringList labels;
    const QList<ReportInput> bands = monthBands(year, &labels);
    ChartData purchases;
    r = periodChart(conn, *findReport(kPurchases), year, QStringLiteral("采购金额"), decimals,
                    &purchases);
    if (!r)
        return r;
    o.months = lineChart(salesReport, QStringLiteral("销售金额"), bands, labels,
                         bandTotals(bands, days, 0));
    o.months.title = QStringLiteral("近十二个月销售与采购");
    o.months.series << purchases.series.first();

    r = productCount(conn, QStringLiteral("物资短缺表"), decimals, &o.belowMinimum);
    if (r)
        r = productCount(conn, QStringLiteral("物资超储表"), decimals, &o.aboveMaximum);
    if (!r)
        return r;
    o.belowMinimum.caption = QStringLiteral("低于库存下限的货品");
    o.aboveMaximum.caption = QStringLiteral("高于库存上限的货品");

    const QString debts = QStringLiteral("应收应付款");
    ReportModel debtRows, accountRows;
    r = openReport(conn, debts, {}, decimals, &debtRows);
    if (r)
        r = openReport(conn, QStringLiteral("帐户余额"), {}, decimals, &accountRows);
    if (!r)
        return r;
    o.receivables = largest(debtRows, QStringLiteral("往来单位"), QStringLiteral("应收款"), debts,
                            kOverviewTop);
    o.payables = largest(debtRows, QStringLiteral("往来单位"), QStringLiteral("应付款"), debts,
                         kOverviewTop);
    o.accounts = largest(accountRows, QStringLiteral("帐户"), QStringLiteral("金额"),
                         QStringLiteral("帐户余额"), 0);
    *out = o;
    return Result::success();
}

} // namespace varelo::reports
