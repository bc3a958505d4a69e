#pragma once

#include "data/result.h"
#include "reportquery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace varelo {
class Connection;
}

namespace varelo::reports {

class ReportModel;

// The pictures a report offers: a bar of the figure per value of its dimension, a line of the
// figure per month (reports over a range of time), bars stacked by warehouse (the distribution).
enum class ChartKind { Bars, Periods, Stacked };

struct ChartSeries
{
    QString name;         // the figure, or the warehouse of a stacked bar
    QList<double> values; // one per category
};

// A chart's figures, computed from the rows the report's grid shows (never a query of its own),
// so that a chart never disagrees with its grid.
struct ChartData
{
    ChartKind kind = ChartKind::Bars;
    QString title;          // "客户销售汇总表"
    QString dimension;      // the column of the categories ("客户"; "期间" for a line)
    QString figure;         // "销售金额"; "数量" for the distribution
    QStringList categories; // largest first; the last is "其他" when `hasOther`
    QList<ChartSeries> series;
    bool hasOther = false;
    bool amount = false; // the figure is money (the set's decimals), else a quantity
    // Per category, the drill columns whose value is the same in every grid row of the bar
    // (the bar's own dimension among them).
    QList<QHash<QString, QVariant>> keys;
    // Per category of a line chart, the band of that month (its drill-down is the report itself).
    QList<ReportInput> periods;

    double total() const; // every value of every series
    bool isEmpty() const { return categories.isEmpty(); }
};

// The number of bars before the rest is gathered into "其他".
constexpr int kChartTopBars = 20;
QString otherCategory(); // "其他"

// Whether the report has a chart (summaries and the distribution), and a line by month.
bool hasChart(const ReportDescriptor &d);
bool hasPeriodChart(const ReportDescriptor &d);
// The column whose values are the bars: the first value the drill-down hands on.
QString chartDimension(const ReportDescriptor &d);
// The numeric columns a chart can show, in the grid's order: quantities, amounts, costs and
// gross profit (never unit prices or row numbers).
QStringList chartFigures(const QStringList &columnNames);
// The figure shown first: the sales, purchase, receipt or balance amount, else the first amount.
QString defaultFigure(const QStringList &figures);
bool isAmountColumn(const QString &column);

// The bar chart of `figure` from the rows of the report's grid: the rows added up per value of
// the dimension, largest first, the first `top` kept and the rest summed into "其他". The
// distribution gives one series per warehouse, the categories ordered by their whole stock.
// Fails with a message when the figure is not one of the report's.
Result barChart(const ReportDescriptor &d, const ReportModel &rows, const QString &figure,
                ChartData *out, int top = kChartTopBars);

// The line of `figure` by month over the band's range (by period of its year for a
// year/period report): the grid's own statement run once per month and its rows added up,
// so that the points add up to the grid over the whole range.
Result periodChart(Connection &conn, const ReportDescriptor &d, const ReportInput &input,
                   const QString &figure, int decimals, ChartData *out);

// The months of a band over dates: each month's part of [from, to], labelled "yyyy-MM".
QList<ReportInput> monthBands(const ReportInput &input, QStringList *labels);
// A line chart of `figure` with one value per band.
ChartData lineChart(const ReportDescriptor &d, const QString &figure,
                    const QList<ReportInput> &bands, const QStringList &labels,
                    const QList<double> &values);
// The day totals (of dailyTotals) of the `figure`th figure added up per band.
QList<double> bandTotals(const QList<ReportInput> &bands, const QMap<QDate, QList<double>> &days,
                         int figure);

// A bar's drill-down: the detail with the values every row of the bar shares. Nothing for
// "其他", a line point without a drill, or a report without a detail.
std::optional<Drill> chartDrill(const ReportDescriptor &d, const ReportInput &input,
                                const ChartData &chart, int category);

// How numbers are written on a chart: thousands separators, `decimals` places for amounts and
// at most that many for quantities.
QString chartNumber(double value, bool amount, int decimals);

// What writes a chart to a PNG or PDF file. The layer that draws charts installs it (core has
// none); unset, charts without a window are not available.
using ChartWriter =
    std::function<Result(const ChartData &chart, int decimals, const QString &path, bool pdf)>;
ChartWriter &chartWriter();

} // namespace varelo::reports
