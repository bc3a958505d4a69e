#pragma once

#include "framework/tfrmbaselist.h"
#include "reports/reportdescriptor.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"

#include <QColor>
#include <QHash>

class QComboBox;
class QLabel;
class QDateEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace varelo::ui {

class ReportChartPanel;

// The one report window: a condition band, a grid over the report's rows and the buttons, all
// set up from the report's descriptor. Reports open empty until "查询"; summaries drill into
// their detail ("明细&M", reusing an open detail window) and details into the bill of a row
// ("单据&B", in view mode).
class TfrmReport : public TfrmBaseList
{
    Q_OBJECT
public:
    explicit TfrmReport(const reports::ReportDescriptor &d, QWidget *parent = nullptr);

    const reports::ReportDescriptor &descriptor() const { return m_desc; }
    reports::ReportModel *reportModel() const { return m_report; }

    // "查询": the conditions of the band in the report's own form.
    void query();
    // Sets the band from `in` and runs it (a drill-down's conditions, compared exactly).
    void runInput(const reports::ReportInput &in);
    // The band's values.
    reports::ReportInput input() const;
    // "明细&M" / "单据&B" and the double click.
    void drill();
    // Writes every row of the report to `fileName` (rows streamed from the database); the
    // file written, empty on failure.
    QString exportReportTo(const QString &fileName, ExportFormat format, bool offerOpen = true);

    void openList() override;
    void printList(const QStringList &variables = {}) override;
    // "列配置": captions and visibility of the report's columns.
    void setupColumns() override;

    // The 图表 tab (summaries and the distribution); null for other reports.
    ReportChartPanel *chartPanel() const { return m_chart; }
    QTabWidget *tabs() const { return m_tabs; }

    QComboBox *combo(const QString &control) const { return m_combos.value(control); }
    int currentReportRow() const;

    QDateEdit *pdate1 = nullptr;
    QDateEdit *pdate2 = nullptr;
    QSpinBox *edtYear = nullptr;
    QSpinBox *edtMonth = nullptr;
    QToolButton *SpeedButton1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBand(const reports::ReportInput &in);
    void showRowCount();
    void goToEnd();
    void run(const reports::ReportInput &in);
    void exportClicked();
    void refillProducts(const QString &typeText);
    void applyDisplay();

    const reports::ReportDescriptor &m_desc;
    reports::ReportModel *m_report;
    QHash<QString, QComboBox *> m_combos;
    reports::ReportInput m_last; // the conditions shown
    bool m_queried = false;
    QTabWidget *m_tabs = nullptr;
    ReportChartPanel *m_chart = nullptr;
    bool m_sizedWithRows = false;
    TGridVisableCol *m_display = nullptr;
    QLabel *m_rows = nullptr;
    QLabel *m_source = nullptr;
    bool m_endAsked = false; // Ctrl+End before the rows were counted
};

// The colours of the figures of "in" and "out" rows of the detail reports.
QRgb reportInColour();
QRgb reportOutColour();

// The object name of a report's window ("frmListKCMX").
QString reportWindowName(const reports::ReportDescriptor &d);
// Opens a report from the menu (empty), or brings its open window forward.
void openReport(const reports::ReportDescriptor &d);
// Opens a report with conditions, reusing its open window (filled again and re-run).
TfrmReport *openReportWith(const reports::ReportDescriptor &d, const reports::ReportInput &in);
// The open window of a report; null when it is not open.
TfrmReport *findReportWindow(const reports::ReportDescriptor &d);

} // namespace varelo::ui
