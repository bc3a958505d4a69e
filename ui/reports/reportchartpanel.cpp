/*
 * Draws a report's rows as a chart beside its grid. follow supplies the grid's model and query
 * conditions, and any change of model or combo marks the chart stale. refresh recomputes only when
 * the chart is stale, and it runs when the panel is visible or before a file or image is made.
 * Kind index 0 is a bar chart built from the rows in memory; index 1, present only when
 * hasPeriodChart holds, is a line chart queried by period on the report source's connection. A
 * click on a category emits drillRequested with conditions derived by chartDrill; saveTo and png
 * render the last computed data.
 */
#include "reportchartpanel.h"

#include "chartdraw.h"
#include "data/reportingstandby.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "reports/reportmodel.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

using namespace reports;

namespace {
// Indexes into the kind combo: the bar chart is always first, and the line chart is added second
// only for reports that have a period chart.
const int kBars = 0;
const int kLine = 1;
} // namespace

ReportChartPanel::ReportChartPanel(const ReportDescriptor &d, QWidget *parent)
    : QWidget(parent)
    , m_desc(d)
{
    setObjectName(QStringLiteral("pnlChart"));
    auto *band = new QHBoxLayout;
    band->setContentsMargins(8, 4, 8, 4);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbbChartKind"));
    m_kind->addItem(d.kind == ReportKind::Distribution ? QStringLiteral("各仓库堆积柱形图")
                                                       : QStringLiteral("柱形图（按") +
                                                             chartDimension(d) +
                                                             QStringLiteral("）"));
    if (hasPeriodChart(d))
        m_kind->addItem(d.range == TimeRange::YearPeriod ? QStringLiteral("折线图（按期间）")
                                                         : QStringLiteral("折线图（按月）"));
    m_figure = new QComboBox(this);
    m_figure->setObjectName(QStringLiteral("cbbFigure"));
    m_figure->setMinimumWidth(120);
    // For distribution reports the figure combo stays disabled, and follow leaves it empty.
    m_figure->setEnabled(d.kind != ReportKind::Distribution);
    m_save = new QPushButton(QStringLiteral("图表另存为"), this);
    m_save->setObjectName(QStringLiteral("btnChartSave"));
    band->addWidget(new QLabel(QStringLiteral("图表："), this));
    band->addWidget(m_kind);
    band->addWidget(new QLabel(QStringLiteral("数值："), this));
    band->addWidget(m_figure);
    band->addStretch(1);
    band->addWidget(m_save);
    m_view = new charts::ChartView(this);
    m_view->setObjectName(QStringLiteral("chartView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(band);
    v->addWidget(m_view, 1);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &ReportChartPanel::changed);
    connect(m_figure, &QComboBox::currentIndexChanged, this, &ReportChartPanel::changed);
    connect(m_save, &QPushButton::clicked, this, &ReportChartPanel::saveAs);
    connect(m_view, &charts::ChartView::categoryClicked, this, &ReportChartPanel::clicked);
}

void ReportChartPanel::follow(const ReportModel *rows, const ReportInput &band)
{
    m_rows = rows;
    m_band = band;
    if (m_desc.kind != ReportKind::Distribution) {
        // The figures are the grid's numeric columns; the one chosen stays when it still is.
        const QStringList figures = chartFigures(rows->fieldNames());
        const QString current = m_figure->currentText();
        // Blocked so that refilling the list does not call changed once per step; changed runs
        // once at the end instead.
        const QSignalBlocker b(m_figure);
        m_figure->clear();
        m_figure->addItems(figures);
        const QString keep = figures.contains(current) ? current : defaultFigure(figures);
        m_figure->setCurrentIndex(int(figures.indexOf(keep)));
    }
    changed();
}

// Marks the chart stale. It is recomputed at once only when visible, otherwise on showEvent, so a
// hidden chart costs no query.
void ReportChartPanel::changed()
{
    m_stale = true;
    if (isVisible())
        refresh();
}

void ReportChartPanel::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    refresh();
}

// m_stale is cleared before computing, so a failure is not retried until something changes again.
// On failure the message is shown and the previous chart stays.
void ReportChartPanel::refresh()
{
    if (!m_stale || !m_rows)
        return;
    m_stale = false;
    TDM *dm = app().dm;
    const int decimals = dm ? dm->decimals() : 2;
    ChartData data;
    Result r;
    if (m_kind->currentIndex() == kLine) {
        // The line chart needs the data module's connection; without one nothing is drawn.
        if (!dm)
            return;
        BusyCursor busy;
        r = periodChart(*dm->reportSource().conn, m_desc, m_band, m_figure->currentText(), decimals,
                        &data);
    } else {
        r = barChart(m_desc, *m_rows, m_figure->currentText(), &data);
    }
    if (!r) {
        InfoBox(r.detail.isEmpty() ? r.message : r.message + QLatin1Char('\n') + r.detail);
        return;
    }
    m_data = data;
    m_view->setData(data, decimals);
}

void ReportChartPanel::clicked(int category)
{
    if (const auto drill = chartDrill(m_desc, m_band, m_data, category))
        emit drillRequested(*drill);
}

// Refreshes first so the file matches the current choices. Only a .pdf extension (in any case)
// writes PDF; any other path is written as PNG.
bool ReportChartPanel::saveTo(const QString &path)
{
    refresh();
    if (!m_rows)
        return false;
    TDM *dm = app().dm;
    const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    const Result r = charts::writeChart(m_data, dm ? dm->decimals() : 2, path, pdf);
    if (!r)
        InfoBox(r.message);
    return bool(r);
}

void ReportChartPanel::saveAs()
{
    if (!m_rows)
        return;
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("图表另存为"), m_desc.title,
        QStringLiteral("PNG 图片 (*.png);;PDF 文件 (*.pdf)"), &filter);
    if (path.isEmpty())
        return;
    // The chosen filter's extension is added only when the name has neither .png nor .pdf. For
    // example, "sales" with the PDF filter becomes "sales.pdf", while a typed "sales.png" stays
    // PNG.
    const QString ext = filter.startsWith(QStringLiteral("PDF")) ? QStringLiteral(".pdf")
                                                                 : QStringLiteral(".png");
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += ext;
    saveTo(path);
}

// Returns the chart encoded as PNG at the given size, or an empty array before follow has supplied
// rows.
QByteArray ReportChartPanel::png(QSize size)
{
    refresh();
    if (!m_rows)
        return {};
    TDM *dm = app().dm;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    charts::renderChart(m_data, dm ? dm->decimals() : 2, size).save(&buf, "PNG");
    return bytes;
}

} // namespace varelo::ui
