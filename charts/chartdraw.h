#pragma once

#include "reports/reportchart.h"

#include <QChartView>
#include <QFont>
#include <QImage>
#include <QSize>

namespace varelo::charts {

// The first installed font family that has Chinese glyphs; empty when none.
QString cjkFamily();
// A font of `pointSize` with the Chinese family first.
QFont chartFont(int pointSize, bool bold = false);

// A chart of the figures: horizontal bars (largest on top, each category labelled with its
// value), stacked horizontal bars by warehouse, or lines by month. Labels in the CJK font,
// numbers with thousands separators and the set's decimals.
QChart *makeChart(const reports::ChartData &data, int decimals);

// The size a chart is written at when none is given (readable on a 1366×768 screen).
constexpr QSize kChartSize(1200, 700);
// Draws the chart without a window.
QImage renderChart(const reports::ChartData &data, int decimals, QSize size = kChartSize);
// Writes the chart to a PNG file, or to a landscape A4 PDF.
Result writeChart(const reports::ChartData &data, int decimals, const QString &path, bool pdf);
// Lets core write charts (varelo-cli chart).
void installChartWriter();

// A chart on screen. Clicking a bar or a line's point reports its category.
class ChartView : public QChartView
{
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr);
    // Shows the figures (an empty chart with a note when there are none).
    void setData(const reports::ChartData &data, int decimals);
    const reports::ChartData &data() const { return m_data; }

signals:
    void categoryClicked(int category);

private:
    reports::ChartData m_data;
};

} // namespace varelo::charts
