/*
 * Turns a report's rows into chart data and maps chart clicks back to drill-downs. barChart adds
 * up an already-open ReportModel per value of the dimension column. periodChart opens the report
 * once per month or period band, or takes a daily-totals shortcut, and hands the sums to
 * lineChart. chartDrill reads the per-category keys that barChart stores alongside the categories,
 * so those two lists must stay parallel. Which columns can be charted, and which count as money,
 * is decided only by the endings of column names.
 */
#include "reportchart.h"

#include "data/connection.h"
#include "reportmodel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace varelo::reports {

namespace {

// Grid columns that are not figures although their names end like one.
bool isPriceColumn(const QString &c)
{
    // chartFigures drops any column with this ending before it applies the amount and quantity
    // tests.
    return c.endsWith(QStringLiteral("单价"));
}

// The figures of the distribution: its warehouse columns (every column after 类别).
int firstWarehouseColumn(const QStringList &names)
{
    const int i = names.indexOf(QStringLiteral("类别"));
    // If there is no "类别" column, this returns names.size(), so barChart builds no warehouse
    // series and every bucket has an empty values list.
    return i < 0 ? names.size() : i + 1;
}

QString categoryText(const QVariant &v)
{
    // A null value and an empty text get the same placeholder label, so rows with either land in
    // one bucket.
    if (v.isNull())
        return QStringLiteral("（无）");
    // Dates are formatted explicitly, so a bar label does not depend on QVariant's default date
    // text.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString t = v.toString();
    return t.isEmpty() ? QStringLiteral("（无）") : t;
}

// One category being accumulated. values runs parallel to barChart's valueColumns, keys holds each
// drill column's value from the bucket's first row, and total adds up all series so that buckets
// can be ordered.
struct Bucket
{
    QString label;
    QList<double> values;
    QHash<QString, QVariant> keys;
    QSet<QString> mixed; // drill columns whose rows differ
    double total = 0;
};

} // namespace

QString otherCategory()
{
    return QStringLiteral("其他");
}

double ChartData::total() const
{
    double t = 0;
    for (const ChartSeries &s : series) {
        for (double v : s.values)
            t += v;
    }
    return t;
}

bool hasChart(const ReportDescriptor &d)
{
    // A summary gets a chart only when some drill value names a row column to serve as the
    // dimension.
    return d.kind == ReportKind::Distribution ||
           (d.kind == ReportKind::Summary && !chartDimension(d).isEmpty());
}

bool hasPeriodChart(const ReportDescriptor &d)
{
    return d.kind == ReportKind::Summary && d.range != TimeRange::None;
}

QString chartDimension(const ReportDescriptor &d)
{
    if (d.kind == ReportKind::Distribution)
        return QStringLiteral("货品名称");
    // The first drill value with a row column wins; a summary with none returns an empty
    // dimension, and hasChart then reports no chart.
    for (const DrillValue &v : d.drill) {
        if (!v.rowColumn.isEmpty())
            return v.rowColumn;
    }
    return {};
}

bool isAmountColumn(const QString &column)
{
    return column.endsWith(QStringLiteral("金额")) || column.endsWith(QStringLiteral("毛利")) ||
           column.endsWith(QStringLiteral("成本"));
}

QStringList chartFigures(const QStringList &columnNames)
{
    QStringList out;
    for (const QString &c : columnNames) {
        if (!isPriceColumn(c) && (isAmountColumn(c) || c.endsWith(QStringLiteral("数量"))))
            out << c;
    }
    return out;
}

QString defaultFigure(const QStringList &figures)
{
    // A fixed preference order comes first, then the first amount column. value(0) gives an empty
    // string when figures is empty.
    for (const char *c : {"销售金额", "采购金额", "收款金额", "结存金额"}) {
        if (figures.contains(QString::fromUtf8(c)))
            return QString::fromUtf8(c);
    }
    for (const QString &f : figures) {
        if (isAmountColumn(f))
            return f;
    }
    return figures.value(0);
}

QString chartNumber(double value, bool amount, int decimals)
{
    // The C locale keeps the output independent of the system locale, but it omits group
    // separators by default, which is why the number options are reset.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions); // with the group separator
    QString t = c.toString(value, 'f', std::max(0, decimals));
    // Quantities lose trailing zeros: with 3 decimals, 12.500 becomes "12.5" and 3.000 becomes
    // "3". Amounts keep the fixed places.
    if (!amount && t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    // A small negative quantity such as -0.004 with 2 decimals gives "-0.00", which trims to "-0"
    // and is shown as "0".
    return t == QStringLiteral("-0") ? QStringLiteral("0") : t;
}

Result barChart(const ReportDescriptor &d, const ReportModel &rows, const QString &figure,
                ChartData *out, int top)
{
    ChartData c;
    c.title = d.title;
    c.dimension = chartDimension(d);
    const QStringList names = rows.fieldNames();
    QList<int> valueColumns;
    if (d.kind == ReportKind::Distribution) {
        c.kind = ChartKind::Stacked;
        c.figure = QStringLiteral("数量");
        // Every column after "类别" becomes one stacked series, and the figure is fixed to quantity.
        for (int i = firstWarehouseColumn(names); i < names.size(); ++i) {
            valueColumns << i;
            c.series.append({names.at(i), {}});
        }
    } else {
        c.kind = ChartKind::Bars;
        c.figure = figure.isEmpty() ? defaultFigure(chartFigures(names)) : figure;
        // The column must also pass chartFigures; a column that exists but is not a chart figure
        // is refused, and the message lists the figures that are allowed.
        const int col = chartFigures(names).contains(c.figure) ? rows.columnOf(c.figure) : -1;
        if (col < 0)
            return Result::failure(QStringLiteral("“") + d.title +
                                   QStringLiteral("”的图表数值只有：") +
                                   chartFigures(names).join(QStringLiteral("、")));
        valueColumns << col;
        c.series.append({c.figure, {}});
    }
    c.amount = isAmountColumn(c.figure);
    const int dimCol = rows.columnOf(c.dimension);
    if (dimCol < 0)
        return Result::failure(QStringLiteral("报表没有“") + c.dimension + QStringLiteral("”列"));
    // Only drill columns present in the grid are tracked, plus the date when the descriptor drills
    // to a single day.
    QStringList drillColumns;
    for (const DrillValue &v : d.drill) {
        if (!v.rowColumn.isEmpty() && rows.columnOf(v.rowColumn) >= 0)
            drillColumns << v.rowColumn;
    }
    if (d.drillOneDay && rows.columnOf(QStringLiteral("日期")) >= 0)
        drillColumns << QStringLiteral("日期");

    // Rows added up per value of the dimension, in the grid's order of first appearance.
    QList<Bucket> buckets;
    QHash<QString, int> index;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString label = categoryText(rows.value(r, dimCol));
        auto it = index.constFind(label);
        if (it == index.constEnd()) {
            // A label seen for the first time opens a new bucket, so buckets keep the grid's order
            // of first appearance.
            it = index.insert(label, int(buckets.size()));
            Bucket b;
            b.label = label;
            b.values.fill(0, valueColumns.size());
            for (const QString &k : drillColumns)
                b.keys.insert(k, rows.value(r, k));
            buckets.append(b);
        }
        Bucket &b = buckets[*it];
        for (int i = 0; i < valueColumns.size(); ++i) {
            const double v = rows.value(r, valueColumns.at(i)).toDouble();
            b.values[i] += v;
            b.total += v;
        }
        for (const QString &k : drillColumns) {
            // QVariant inequality marks a drill column as mixed once any later row of the bucket
            // differs from the first row's value; a mixed column stays mixed.
            if (!b.mixed.contains(k) && rows.value(r, k) != b.keys.value(k))
                b.mixed.insert(k);
        }
    }
    // The stable sort keeps first-appearance order among equal totals. Because the sort uses the
    // sum over all series, stacked bars are ordered by whole stock.
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const Bucket &a, const Bucket &b) { return a.total > b.total; });
    Bucket other;
    other.label = otherCategory();
    other.values.fill(0, valueColumns.size());
    for (int i = 0; i < buckets.size(); ++i) {
        const Bucket &b = buckets.at(i);
        // Buckets past top are folded into "其他". With top 20 and 25 buckets, five are summed and
        // 21 categories result; a top of 0 or less puts every bucket there.
        if (i >= top) {
            for (int s = 0; s < b.values.size(); ++s)
                other.values[s] += b.values.at(s);
            c.hasOther = true;
            continue;
        }
        c.categories << b.label;
        // Mixed columns are dropped from the bar's keys, so chartDrill leaves them open.
        QHash<QString, QVariant> keys = b.keys;
        for (const QString &m : b.mixed)
            keys.remove(m);
        c.keys << keys;
        for (int s = 0; s < b.values.size(); ++s)
            c.series[s].values << b.values.at(s);
    }
    if (c.hasOther) {
        c.categories << other.label;
        // "其他" is always last and has empty keys; chartDrill refuses it by that position.
        c.keys << QHash<QString, QVariant>{};
        for (int s = 0; s < other.values.size(); ++s)
            c.series[s].values << other.values.at(s);
    }
    *out = c;
    // out is written only on success; every failure above leaves it untouched.
    return Result::success();
}

QList<ReportInput> monthBands(const ReportInput &input, QStringList *labels)
{
    QList<ReportInput> bands;
    // Bands start at the first of each month and are clipped to the input. A range from the 15th
    // of one month to the 10th of the month two later gives three bands: the 15th to the end of
    // the first month, the whole middle month, and the 1st to the 10th. labels is appended to, not
    // cleared.
    for (QDate m(input.from.year(), input.from.month(), 1); m <= input.to; m = m.addMonths(1)) {
        ReportInput in = input;
        in.from = std::max(m, input.from);
        in.to = std::min(m.addMonths(1).addDays(-1), input.to);
        bands << in;
        *labels << m.toString(QStringLiteral("yyyy-MM"));
    }
    return bands;
}

ChartData lineChart(const ReportDescriptor &d, const QString &figure,
                    const QList<ReportInput> &bands, const QStringList &labels,
                    const QList<double> &values)
{
    ChartData c;
    c.kind = ChartKind::Periods;
    c.title = d.title;
    c.dimension =
        d.range == TimeRange::YearPeriod ? QStringLiteral("期间") : QStringLiteral("月份");
    c.figure = figure;
    c.series = {ChartSeries{figure, values}};
    c.categories = labels;
    c.periods = bands;
    // One empty key map per point keeps keys parallel to categories.
    c.keys.resize(labels.size());
    c.amount = isAmountColumn(figure);
    return c;
}

QList<double> bandTotals(const QList<ReportInput> &bands, const QMap<QDate, QList<double>> &days,
                         int figure)
{
    QList<double> values;
    for (const ReportInput &band : bands) {
        double sum = 0;
        // lowerBound finds the first day on or after the band start, and the loop stops past the
        // band end. Each day's list must hold an entry at index figure.
        for (auto it = days.lowerBound(band.from); it != days.end() && it.key() <= band.to; ++it)
            sum += it.value().at(figure);
        values << sum;
    }
    return values;
}

Result periodChart(Connection &conn, const ReportDescriptor &d, const ReportInput &input,
                   const QString &figure, int decimals, ChartData *out)
{
    if (!hasPeriodChart(d))
        return Result::failure(QStringLiteral("“") + d.title + QStringLiteral("”没有按月的图表"));
    QList<ReportInput> bands;
    QStringList labels;
    if (d.range == TimeRange::YearPeriod) {
        // A year/period report gets twelve bands that differ only in period, labelled with their
        // number.
        for (int p = 1; p <= 12; ++p) {
            ReportInput in = input;
            in.period = p;
            bands << in;
            labels << QStringLiteral("%1期").arg(p);
        }
    } else {
        if (!input.from.isValid() || !input.to.isValid())
            return Result::failure(QStringLiteral("请输入查询日期！"));
        bands = monthBands(input, &labels);
    }
    // Without conditions, a summary that keeps every ledger row is one pass over the ledger
    // summed per day; the months add those days up.
    bool conditions = !input.exact.isEmpty();
    for (const QString &text : input.texts)
        conditions = conditions || !text.isEmpty();
    // The shortcut runs only for an explicit figure that passes chartFigures; an empty figure
    // yields no figures and skips it. If dailyTotals fails, the code falls back to one query per
    // band instead of failing.
    if (!conditions && d.range == TimeRange::Dates && d.grouped.keepsEveryRow &&
        chartFigures({figure}).size() == 1) {
        QMap<QDate, QList<double>> days;
        const Result r = dailyTotals(conn, d, input.from, input.to, {figure}, &days);
        if (r) {
            *out = lineChart(d, figure, bands, labels, bandTotals(bands, days, 0));
            return r;
        }
    }
    QString chosen;
    QList<double> values;
    for (const ReportInput &in : bands) {
        ReportQuery q;
        Result r = buildReportQuery(conn, d, in, &q);
        ReportModel rows;
        if (r)
            r = rows.open(conn, d, q, decimals);
        if (!r)
            return r;
        // The first band's columns decide and check the figure, and later bands are read by that
        // column name. Any failing band returns at once and leaves out unchanged.
        if (chosen.isEmpty()) {
            const QStringList figures = chartFigures(rows.fieldNames());
            chosen = figure.isEmpty() ? defaultFigure(figures) : figure;
            if (!figures.contains(chosen))
                return Result::failure(QStringLiteral("“") + d.title +
                                       QStringLiteral("”的图表数值只有：") +
                                       figures.join(QStringLiteral("、")));
        }
        const int col = rows.columnOf(chosen);
        double sum = 0;
        for (int i = 0; i < rows.rowCount(); ++i)
            sum += rows.value(i, col).toDouble();
        values << sum;
    }
    *out = lineChart(d, chosen, bands, labels, values);
    return Result::success();
}

std::optional<Drill> chartDrill(const ReportDescriptor &d, const ReportInput &input,
                                const ChartData &chart, int category)
{
    // Only plain bars drill down. Stacked and period charts, indexes out of range, and the
    // trailing "其他" give nothing.
    if (chart.kind != ChartKind::Bars || category < 0 || category >= chart.keys.size() ||
        (chart.hasOther && category == chart.categories.size() - 1))
        return std::nullopt;
    const QHash<QString, QVariant> &keys = chart.keys.at(category);
    std::optional<Drill> drill =
        drillDown(d, input, [&keys](const QString &column) { return keys.value(column); });
    if (!drill)
        return drill;
    // Values the bar's rows do not share are left open rather than compared with nothing.
    for (const DrillValue &v : d.drill) {
        // Removing both the text and the exact condition of the column's control leaves that
        // filter empty in the drill.
        if (!v.rowColumn.isEmpty() && !keys.contains(v.rowColumn)) {
            drill->input.texts.remove(v.control);
            drill->input.exact.remove(v.control);
        }
    }
    // When the bar's rows do not share one date, the drill keeps the whole queried range instead
    // of a single day.
    if (d.drillOneDay && !keys.contains(QStringLiteral("日期"))) {
        drill->input.from = input.from;
        drill->input.to = input.to;
    }
    return drill;
}

ChartWriter &chartWriter()
{
    // A function-local static, so every caller reads and installs the same writer; it holds no
    // target until one is assigned.
    static ChartWriter writer;
    return writer;
}

} // namespace varelo::reports
