#pragma once

#include "reports/reportchart.h"
#include "reports/reportdescriptor.h"
#include "reports/reportquery.h"

#include <QWidget>

class QComboBox;
class QPushButton;

namespace varelo::reports {
class ReportModel;
}
namespace varelo::charts {
class ChartView;
}

namespace varelo::ui {

// The 图表 tab of a report window: the chart of the rows the grid shows, the figure and the
// kind (bars by the report's dimension, or a line by month) chosen above it. It follows each
// "查询"; a bar clicked asks for the drill-down of its rows.
class ReportChartPanel : public QWidget
{
    Q_OBJECT
public:
    ReportChartPanel(const reports::ReportDescriptor &d, QWidget *parent = nullptr);

    // The grid was read again with `band`: the chart follows (drawn when it is shown).
    void follow(const reports::ReportModel *rows, const reports::ReportInput &band);
    // Draws the chart now if it is out of date.
    void refresh();
    // Writes the chart to a PNG or PDF file (by the name's extension); false after a message.
    bool saveTo(const QString &path);
    // Asks for a file and writes the chart there.
    void saveAs();
    // The chart as a PNG image of `size`, empty before the first query.
    QByteArray png(QSize size);

    QComboBox *figureBox() const { return m_figure; }
    QComboBox *kindBox() const { return m_kind; }
    charts::ChartView *view() const { return m_view; }
    const reports::ChartData &data() const { return m_data; }

signals:
    void drillRequested(const reports::Drill &drill);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void changed();
    void clicked(int category);

    const reports::ReportDescriptor &m_desc;
    const reports::ReportModel *m_rows = nullptr;
    reports::ReportInput m_band;
    reports::ChartData m_data;
    QComboBox *m_figure;
    QComboBox *m_kind;
    QPushButton *m_save;
    charts::ChartView *m_view;
    bool m_stale = false;
};

} // namespace varelo::ui
