/*
 * Builds Qt Charts from report ChartData and draws them. makeChart makes a line chart for
 * ChartKind::Periods and horizontal bars, plain or stacked, for every other kind, with value axes
 * whose round ticks come from niceTicks. renderChart lays a chart out in an off-screen
 * QGraphicsScene and paints it to an image. writeChart saves that image as PNG, or lays the chart
 * out at kChartSize's width and scales it onto a landscape A4 PDF page. ChartView shows a chart on
 * screen and maps clicks back to category indexes; all text uses chartFont, which puts the first
 * installed CJK family ahead of the application font.
 */
#include "chartdraw.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QFontDatabase>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace varelo::charts {

using namespace reports;

namespace {

// Axis ends and spacing produced by niceTicks; lo and hi are whole multiples of step.
struct Ticks
{
    double lo, hi, step;
};

// Round axis ends and a step of 1, 2 or 5 times a power of ten.
Ticks niceTicks(double lo, double hi, int count = 6)
{
    // The range is stretched to include zero so bars grow from the axis. Example: lo=3, hi=47,
    // count 6 gives lo 0, raw≈7.83, mag 1, norm 7.83, step 10, so the ends are 0 and 50.
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    // Once zero is included, a span this small means every value is zero; widening it to one unit
    // keeps raw above zero so log10 stays finite.
    if (hi - lo < 1e-9)
        hi = lo + 1;
    const double raw = (hi - lo) / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    // mag is the power of ten at or below raw, so norm lies in [1,10); rounding it up to 1, 2, 5
    // or 10 gives a step no smaller than raw.
    const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * mag;
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

// A value axis whose labels carry thousands separators (a value axis formats printf-style).
QCategoryAxis *valueAxis(double lo, double hi, bool amount, int decimals)
{
    const Ticks t = niceTicks(lo, hi);
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setLabelsFont(chartFont(9));
    axis->setRange(t.lo, t.hi);
    // The start sits a hair below lo so the first boundary, appended at lo itself, lies above the
    // start value.
    axis->setStartValue(t.lo - t.step * 1e-6);
    // Tick labels only need the places the step has.
    const int places = t.step >= 1 ? 0 : std::min(decimals, int(std::ceil(-std::log10(t.step))));
    // Rounded because (hi-lo)/step can land a little under a whole number in floating point.
    const int n = int(std::round((t.hi - t.lo) / t.step));
    for (int i = 0; i <= n; ++i) {
        const double v = t.lo + i * t.step;
        // A tick within a millionth of a step of zero is labelled as exact 0, so rounding noise
        // such as -1e-17 does not print as a negative zero.
        axis->append(chartNumber(std::abs(v) < t.step * 1e-6 ? 0 : v, amount, places), v);
    }
    axis->setGridLineVisible(true);
    axis->setTruncateLabels(false);
    return axis;
}

// Cuts a name longer than max to max-1 characters plus an ellipsis, so a 20-character name with
// max 16 shows as 15 characters and "…".
QString shortLabel(const QString &text, int max = 16)
{
    return text.size() <= max ? text : text.left(max - 1) + QStringLiteral("…");
}

// Stacked charts only add a fixed suffix to the title; other kinds list their series names and the
// dimension, and bar kinds also show kChartTopBars.
QString chartTitle(const ChartData &d)
{
    if (d.kind == ChartKind::Stacked)
        return d.title + QStringLiteral("：各仓库数量");
    const QString by = d.kind == ChartKind::Periods ? QStringLiteral("（按") + d.dimension +
                                                          QStringLiteral("）")
                                                    : QStringLiteral("（按") + d.dimension +
                                                          QStringLiteral("，前%1名）")
                                                              .arg(kChartTopBars);
    QStringList names;
    for (const ChartSeries &s : d.series)
        names << s.name;
    return d.title + QStringLiteral("：") + names.join(QStringLiteral("、")) + by;
}

// Expects every series to have one value per category. Each axis label carries the category's sum
// over all series; hi is the largest sum, because stacked bars reach that far, while lo is the
// smallest single value, so negative values extend the axis left.
void addBars(QChart *chart, const ChartData &d, int decimals)
{
    // Horizontal bars run bottom to top: the largest is given last so that it shows on top.
    const int n = int(d.categories.size());
    QStringList labels;
    double lo = 0, hi = 0;
    // Walking from the last category to the first keeps label order and set order matched.
    for (int i = n - 1; i >= 0; --i) {
        double sum = 0;
        for (const ChartSeries &s : d.series) {
            sum += s.values.at(i);
            lo = std::min(lo, s.values.at(i));
        }
        hi = std::max(hi, sum);
        labels << shortLabel(d.categories.at(i)) + QStringLiteral("  ") +
                      chartNumber(sum, d.amount, decimals);
    }
    // Stacked kinds put all series into one bar per category; other kinds place the series side by
    // side.
    QAbstractBarSeries *series = d.kind == ChartKind::Stacked
                                     ? static_cast<QAbstractBarSeries *>(
                                           new QHorizontalStackedBarSeries)
                                     : new QHorizontalBarSeries;
    for (const ChartSeries &s : d.series) {
        auto *set = new QBarSet(s.name);
        for (int i = n - 1; i >= 0; --i)
            *set << s.values.at(i);
        series->append(set);
    }
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto *cats = new QBarCategoryAxis;
    cats->append(labels);
    cats->setLabelsFont(chartFont(9));
    cats->setGridLineVisible(false);
    cats->setTruncateLabels(false);
    chart->addAxis(cats, Qt::AlignLeft);
    series->attachAxis(cats);
    QCategoryAxis *values = valueAxis(lo, hi, d.amount, decimals);
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    // Only stacked charts, whose sets are the warehouses, need a legend.
    chart->legend()->setVisible(d.kind == ChartKind::Stacked);
}

// Category i is plotted at x=i, and the x axis is labelled at those same positions.
void addLines(QChart *chart, const ChartData &d, int decimals)
{
    // At most about sixteen month labels: a long range labels every few months.
    const int n = int(d.categories.size());
    // For example, n=40 gives every=(40+15)/16=3, which labels indexes 0, 3, … 39, fourteen labels
    // in all; sixteen or fewer categories are each labelled.
    const int every = std::max(1, (n + 15) / 16);
    auto *cats = new QCategoryAxis;
    cats->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    cats->setLabelsFont(chartFont(9));
    cats->setTruncateLabels(false);
    // Half a unit on each side keeps the first and last points off the plot's edges.
    cats->setRange(-0.5, n - 0.5);
    cats->setStartValue(-0.5);
    for (int i = 0; i < n; i += every)
        cats->append(d.categories.at(i), i);
    // Counts categories, not drawn labels: more than twelve months tilt every label.
    if (n > 12)
        cats->setLabelsAngle(-45);
    chart->addAxis(cats, Qt::AlignBottom);
    double lo = 0, hi = 0;
    for (const ChartSeries &s : d.series) {
        for (double v : s.values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    QCategoryAxis *values = valueAxis(lo, hi, d.amount, decimals);
    chart->addAxis(values, Qt::AlignLeft);
    for (const ChartSeries &s : d.series) {
        auto *line = new QLineSeries;
        line->setName(s.name);
        for (int i = 0; i < s.values.size(); ++i)
            line->append(i, s.values.at(i));
        // Point markers are drawn only up to 36 categories, where they still fall apart.
        line->setPointsVisible(n <= 36);
        // Added before its pen is read, so that the pen already carries the theme's colour.
        chart->addSeries(line);
        // The theme's colour, drawn wider.
        QPen pen = line->pen();
        pen.setWidth(3);
        line->setPen(pen);
        line->attachAxis(cats);
        line->attachAxis(values);
    }
    // A single series needs no legend.
    chart->legend()->setVisible(d.series.size() > 1);
}

} // namespace

// Looked up once per process, in the listed order of preference; fonts installed after the first
// call are not seen.
QString cjkFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC",
                                 "Source Han Sans SC", "WenQuanYi Zen Hei", "AR PL UMing CN"}) {
            if (families.contains(QString::fromUtf8(name)))
                return QString::fromUtf8(name);
        }
        return QString();
    }();
    return family;
}

// The CJK family goes first and the application's own family follows, to cover glyphs the first
// lacks.
QFont chartFont(int pointSize, bool bold)
{
    QFont f = QApplication::font();
    if (!cjkFamily().isEmpty())
        f.setFamilies({cjkFamily(), f.family()});
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// The returned chart has no parent; the caller hands it to a scene or view that takes ownership.
QChart *makeChart(const ChartData &data, int decimals)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(chartFont(12, true));
    chart->legend()->setFont(chartFont(9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setTitle(chartTitle(data));
    // Empty data gets only the title with a note line, no axes and no series.
    if (data.isEmpty()) {
        chart->setTitle(chart->title() + QStringLiteral("\n没有数据"));
        chart->legend()->setVisible(false);
        return chart;
    }
    if (data.kind == ChartKind::Periods)
        addLines(chart, data, decimals);
    else
        addBars(chart, data, decimals);
    return chart;
}

// The local scene owns the chart after addItem and deletes it on return, so only the image
// outlives this call.
QImage renderChart(const ChartData &data, int decimals, QSize size)
{
    QGraphicsScene scene;
    QChart *chart = makeChart(data, decimals);
    scene.addItem(chart);
    chart->resize(size);
    // The chart lays itself out on posted events.
    QApplication::sendPostedEvents();
    // Forces the layout now so the axes and legend have their final places before painting.
    if (chart->layout())
        chart->layout()->activate();
    // The image starts uninitialised and has no alpha, so it is painted white first.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

// The PNG branch renders at kChartSize and fails only when the save does.
Result writeChart(const ChartData &data, int decimals, const QString &path, bool pdf)
{
    if (!pdf) {
        if (!renderChart(data, decimals).save(path, "PNG"))
            return Result::failure(QStringLiteral("无法写入文件：") + path);
        return Result::success();
    }
    QPdfWriter writer(path);
    writer.setResolution(150);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("Varelo"));
    writer.setTitle(chartTitle(data));
    QPainter p;
    // begin fails when the PDF file cannot be opened for writing.
    if (!p.begin(&writer))
        return Result::failure(QStringLiteral("无法写入文件：") + path);
    QGraphicsScene scene;
    QChart *chart = makeChart(data, decimals);
    scene.addItem(chart);
    // The printable area in device pixels at the 150 dpi set above.
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    // Laid out at screen size, then scaled onto the page: fonts keep their proportion.
    const QSizeF size(kChartSize.width(),
                      kChartSize.width() * double(page.height()) / page.width());
    chart->resize(size);
    QApplication::sendPostedEvents();
    if (chart->layout())
        chart->layout()->activate();
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 1200-wide scene area onto the full printable rectangle.
    scene.render(&p, QRectF(0, 0, page.width(), page.height()), QRectF(QPointF(0, 0), size));
    p.end();
    return Result::success();
}

void installChartWriter()
{
    // chartWriter() returns a modifiable slot; storing writeChart there lets core write charts
    // without depending on Qt Charts.
    chartWriter() = &writeChart;
}

ChartView::ChartView(QWidget *parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(480, 320);
}

// Every call rebuilds the chart from scratch; the stored copy lets data() return what is shown.
void ChartView::setData(const ChartData &data, int decimals)
{
    m_data = data;
    QChart *chart = makeChart(data, decimals);
    const int n = int(data.categories.size());
    for (QAbstractSeries *s : chart->series()) {
        // Bar index 0 is the bottom bar, which is the last category: with n=5, index 0 emits 4 and
        // index 4 emits 0.
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(s)) {
            // Bars are drawn in reverse order (largest on top).
            connect(bars, &QAbstractBarSeries::clicked, this,
                    [this, n](int index, QBarSet *) { emit categoryClicked(n - 1 - index); });
        } else if (auto *line = qobject_cast<QLineSeries *>(s)) {
            connect(line, &QLineSeries::clicked, this, [this](const QPointF &p) {
                // Points sit at integer x, so the clicked x rounded to the nearest whole number is
                // the category index.
                emit categoryClicked(int(std::lround(p.x())));
            });
        }
    }
    // setChart releases the previous chart without deleting it, so it is deleted here once
    // replaced.
    QChart *old = this->chart();
    setChart(chart);
    delete old;
}

} // namespace varelo::charts
