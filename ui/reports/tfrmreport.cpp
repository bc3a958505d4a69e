/*
 * Builds and drives one report window from a ReportDescriptor. The constructor lays out a
 * condition band (dates or year and period, then one editable combo per field), the grid over a
 * ColouredReportModel, an optional chart tab and the buttons. query and runInput both end in run,
 * which builds a ReportQuery, reads the first page under a cancellable wait, hands it to the model
 * and keeps the conditions in m_last. Printing, export and drill-down then use m_last and the
 * model's query, not the band's current values. The free functions at the end find a report's
 * window by object name and reuse it, so openReportWith refills and reruns an open window instead
 * of opening a second one.
 */
#include "tfrmreport.h"

#include "data/reportingstandby.h"
#include "data/statementcancel.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/cancellablequery.h"
#include "framework/dateedit.h"
#include "framework/exportfile.h"
#include "framework/frameworkhooks.h"
#include "framework/layoutkeepers.h"
#include "framework/messages.h"
#include "inventory/tfrmbasebill.h"
#include "reportchartpanel.h"
#include "reports/reportchart.h"
#include "reports/reportexport.h"
#include "reports/reportprint.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace varelo::ui {

using namespace reports;

namespace {

// The report rows with the family's two row kinds told apart by the colour of their figures
// (dark green in, dark red out: both well above 4.5:1 on the grid's light rows), so that every
// row stays readable.
class ColouredReportModel : public ReportModel
{
public:
    using ReportModel::ReportModel;
    // Only the foreground of columns after column 0 is changed. RowStateRole 2 gives the out
    // colour and 1 the in colour. Any other state returns an empty variant, so the view keeps its
    // default colour. Every other role and column goes to ReportModel unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && index.column() > 0) {
            const int state = ReportModel::data(index, RowStateRole).toInt();
            if (state == 2)
                return QColor(reportOutColour());
            if (state == 1)
                return QColor(reportInColour());
            return {};
        }
        return ReportModel::data(index, role);
    }
};

} // namespace

TfrmReport::TfrmReport(const ReportDescriptor &d, QWidget *parent)
    : TfrmBaseList(ListQuery{}, Browse, d.title, parent)
    , m_desc(d)
{
    setObjectName(reportWindowName(d));
    setTitle(d.title);
    setMinWidth(635);
    setMinHeight(400);
    m_report = new ColouredReportModel(this);
    // Counting in the background lets the grid show the first rows before the total is known; the
    // rowsCounted handler below then updates the label and finishes a pending Ctrl+End.
    m_report->setCountInBackground(true);
    grid()->setModel(m_report);
    // Routes the grid's key presses through eventFilter, which takes over Ctrl+End while the count
    // is still running.
    grid()->installEventFilter(this);
    connect(m_report, &ReportModel::rowsCounted, this, [this] {
        showRowCount();
        if (m_endAsked)
            goToEnd();
        grid()->resizeColumnToContents(0); // the row numbers grew
    });
    grid()->setAlternatingRowColors(true);
    connect(grid(), &QTableView::doubleClicked, this, [this] {
        // Same condition as the drill button added further down, so a double click drills only
        // where that button exists.
        if (m_desc.kind == ReportKind::Summary || m_desc.bill != BillDrill::None)
            drill();
    });

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlQuery"));
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(8, 4, 8, 4);
    int col = 0;
    int row = 0;
    // Places label and widget pairs four to a row: each pair takes two columns, and reaching
    // column 8 wraps to the next row. With a date range and three fields, the two dates and the
    // first two fields fill columns 0 to 7 of row 0, and the third field starts row 1 at column 0,
    // leaving col at 2.
    auto place = [&](QWidget *label, QWidget *w) {
        if (col >= 8) {
            col = 0;
            ++row;
        }
        g->addWidget(label, row, col, Qt::AlignRight);
        g->addWidget(w, row, col + 1);
        col += 2;
    };
    if (d.range == TimeRange::Dates) {
        auto dateEdit = [panel](const char *name) {
            auto *e = new DateEdit(panel);
            e->setObjectName(QLatin1String(name));
            return e;
        };
        pdate1 = dateEdit("pdate1");
        pdate2 = dateEdit("pdate2");
        place(new QLabel(QStringLiteral("查询日期"), panel), pdate1);
        place(new QLabel(QStringLiteral("至"), panel), pdate2);
    } else if (d.range == TimeRange::YearPeriod) {
        edtYear = new QSpinBox(panel);
        edtYear->setObjectName(QStringLiteral("edtYear"));
        edtYear->setRange(1900, 9999);
        edtMonth = new QSpinBox(panel);
        edtMonth->setObjectName(QStringLiteral("edtMonth"));
        edtMonth->setRange(1, 12);
        place(new QLabel(QStringLiteral("年度："), panel), edtYear);
        place(new QLabel(QStringLiteral("期间："), panel), edtMonth);
    }
    TDM *data = app().dm;
    // When a data module exists, the month spin's upper bound becomes lastPeriodNumber instead of
    // the 12 set above.
    if (edtMonth && data)
        edtMonth->setMaximum(lastPeriodNumber(*data));
    for (const ReportField &f : d.fields) {
        auto *box = new QComboBox(panel);
        box->setObjectName(f.control);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(120);
        if (data)
            box->addItems(fieldChoices(data->conn(), f));
        // No item is selected and the text is empty, so an untouched field reaches input() as an
        // empty string.
        box->setCurrentIndex(-1);
        box->setEditText(QString());
        m_combos.insert(f.control, box);
        place(new QLabel(f.caption, panel), box);
    }
    // Second pass, run once every combo exists: a field naming a productControl whose combo was
    // made refills the product combos whenever its own text changes.
    for (const ReportField &f : d.fields) {
        if (!f.productControl.isEmpty() && m_combos.value(f.productControl)) {
            connect(m_combos.value(f.control), &QComboBox::editTextChanged, this,
                    [this](const QString &t) { refillProducts(t); });
        }
    }
    SpeedButton1 = new QToolButton(panel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("查询&Q"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The query button and the status labels follow the last pair in the same row, so where they
    // land depends on the col and row that place left behind.
    g->addWidget(SpeedButton1, row, col);
    m_rows = new QLabel(panel);
    m_rows->setObjectName(QStringLiteral("lblRows"));
    // beside the count: where the rows came from, when the set names a reporting server
    m_source = new QLabel(panel);
    m_source->setObjectName(QStringLiteral("lblSource"));
    auto *status = new QHBoxLayout;
    status->setSpacing(16);
    status->addWidget(m_rows);
    status->addWidget(m_source);
    g->addLayout(status, row, col + 1);
    // Stretch goes to a column right of every used one (at least column 9), so the pairs stay
    // packed to the left.
    g->setColumnStretch(qMax(9, col + 2), 1);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmReport::query);
    // The band goes in at index 1 of the base list's vertical layout. The chart tab is built only
    // inside this branch, so without a QVBoxLayout there is no chart even for a report that has
    // one.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        v->insertWidget(1, panel);
        if (hasChart(d)) {
            // The chart beside the grid, in a tab of its own.
            m_tabs = new QTabWidget(this);
            m_tabs->setObjectName(QStringLiteral("tabsReport"));
            // The grid moves into the tab widget, and the tabs take the grid's old layout index
            // with stretch 1.
            const int at = v->indexOf(grid());
            v->removeWidget(grid());
            m_tabs->addTab(grid(), QStringLiteral("表格"));
            m_chart = new ReportChartPanel(d, m_tabs);
            m_tabs->addTab(m_chart, QStringLiteral("图表"));
            v->insertWidget(at, m_tabs, 1);
            connect(m_chart, &ReportChartPanel::drillRequested, this,
                    [](const Drill &drill) { openReportWith(*drill.target, drill.input); });
        }
    }

    // setBand skips invalid dates and a year or period of zero or less, so those widgets keep
    // their own values.
    if (data)
        setBand(defaultInput(*data));

    if (d.kind == ReportKind::Summary)
        addButton(QStringLiteral("Button1"), QStringLiteral("明细&M"), [this] { drill(); });
    else if (d.bill != BillDrill::None)
        addButton(QStringLiteral("Button1"), QStringLiteral("单据&B"), [this] { drill(); });
    addStandardButtons(ColSet);
    addButton(QStringLiteral("btnAsSave"), QStringLiteral("另存为&A"), [this] {
        exportClicked();
    })->setToolTip(QStringLiteral("另存为"));
    addStandardButtons(Print | Help | Exit, d.helpTopic);

    // Captions and visibility of the report's columns, kept like a list's under its title.
    m_display = new TGridVisableCol(data, d.title, displayedColumns(m_report), this);
}

QRgb reportInColour()
{
    return qRgb(0x1b, 0x5e, 0x20);
}

QRgb reportOutColour()
{
    return qRgb(0xa0, 0x00, 0x20);
}

void TfrmReport::setupColumns()
{
    if (!m_queried)
        return;
    m_display->setupDialog(this);
    applyDisplay();
}

void TfrmReport::applyDisplay()
{
    m_display->applyDisplay();
    for (int c = 0; c < m_report->columnCount(); ++c)
        grid()->setColumnHidden(c, !m_report->isFieldVisible(c));
}

QString reportWindowName(const ReportDescriptor &d)
{
    return d.windowClass.mid(1); // TfrmListKCMX -> frmListKCMX
}

void TfrmReport::setBand(const ReportInput &in)
{
    if (pdate1 && in.from.isValid())
        pdate1->setDate(in.from);
    if (pdate2 && in.to.isValid())
        pdate2->setDate(in.to);
    if (edtYear && in.year > 0)
        edtYear->setValue(in.year);
    if (edtMonth && in.period > 0)
        edtMonth->setValue(in.period);
    for (const ReportField &f : m_desc.fields) {
        if (QComboBox *box = m_combos.value(f.control))
            box->setEditText(in.texts.value(f.control));
    }
}

ReportInput TfrmReport::input() const
{
    ReportInput in;
    if (pdate1)
        in.from = pdate1->date();
    if (pdate2)
        in.to = pdate2->date();
    if (edtYear)
        in.year = edtYear->value();
    if (edtMonth)
        in.period = edtMonth->value();
    for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it)
        in.texts.insert(it.key(), it.value()->currentText());
    return in;
}

void TfrmReport::refillProducts(const QString &typeText)
{
    TDM *data = app().dm;
    for (const ReportField &f : m_desc.fields) {
        if (f.productControl.isEmpty())
            continue;
        QComboBox *box = m_combos.value(f.productControl);
        const ReportField *pf = m_desc.field(f.productControl);
        if (!box || !pf || !data)
            continue;
        box->clear();
        box->addItems(fieldChoices(data->conn(), *pf, typeText));
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
}

void TfrmReport::query()
{
    run(input());
}

void TfrmReport::runInput(const ReportInput &in)
{
    // QSignalBlocker silences only this window's own signals; the combos still emit
    // editTextChanged, which is why the texts are written a second time below.
    const QSignalBlocker b(this);
    // Setting the type would clear the product the drill-down gives: set it afterwards.
    setBand(in);
    for (const ReportField &f : m_desc.fields) {
        if (QComboBox *box = m_combos.value(f.control))
            box->setEditText(in.texts.value(f.control));
    }
    run(in);
}

void TfrmReport::run(const ReportInput &in)
{
    TDM *data = app().dm;
    // Without a data module nothing happens, and the grid and m_last keep their previous state.
    if (!data)
        return;
    BusyCursor busy;
    if (m_desc.kind == ReportKind::Distribution)
        distributionWarehouses(*data);
    ReportQuery q;
    Result r = buildReportQuery(data->conn(), m_desc, in, &q);
    // A query that cannot be built stops here with a message, leaving the previous rows and
    // m_last. The wait cursor is lifted for the message box and set again afterwards, so the
    // override cursor count stays as BusyCursor left it.
    if (!r) {
        QApplication::restoreOverrideCursor();
        InfoBox(r.message);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    // The widths and the column count are taken before the read so the new result's layout can be
    // compared with them.
    const QList<int> widths = widthKeeper()->currentWidths();
    const int columnsBefore = m_report->columnCount();
    // Any Ctrl+End still pending from the previous result is dropped.
    m_endAsked = false;
    // The first read runs apart from the window, which offers 取消 while it lasts.
    const int decimals = data->decimals();
    const int pageRows = m_report->nextPageRows();
    const ReportDescriptor &desc = m_desc;
    ReportFirstRead first;
    // the reporting server when it serves, the main server otherwise; later pages read there too
    const ReportSource source = data->reportSource();
    m_source->setText(source.configured ? source.status() : QString());
    m_source->setToolTip(source.reason);
    r = runCancellable(this, *source.conn, QStringLiteral("正在查询……"), [&](Connection &c) {
        return readReportStart(c, desc, q, decimals, pageRows, &first);
    });
    // On cancel the grid is emptied and m_queried is cleared, so openList, export and the column
    // dialog do nothing until the next query. m_last keeps the earlier conditions.
    if (!r && r.message == kQueryCancelledMessage) {
        m_report->clear();
        m_queried = false;
        m_rows->setText(QStringLiteral("查询已取消"));
        return;
    }
    // The read's result, failed or not, goes to adopt, so the window is still updated below.
    // adopt's own result replaces r and decides the message at the end.
    r = m_report->adopt(*source.conn, m_desc, q, decimals, r, std::move(first));
    showRowCount();
    m_last = in;
    m_queried = true;
    applyDisplay();
    // Without saved widths the columns fit their contents, measured again when the first rows
    // come (a report opens empty).
    const bool firstRows =
        !m_sizedWithRows && widthKeeper()->rowIsNew() && m_report->rowCount() > 0;
    // Widths are recomputed when the column set changed, when the kept widths do not match the
    // columns, or for the first rows of a window without saved widths. Once rows were present,
    // m_sizedWithRows stays true. Otherwise each old width is put back, and growToContents runs
    // when the row is new and rows were read.
    if (m_report->columnCount() != columnsBefore || widths.size() != m_report->columnCount() ||
        firstRows) {
        widthKeeper()->applyWidths();
        m_sizedWithRows = m_sizedWithRows || m_report->rowCount() > 0;
    } else {
        for (int c = 0; c < widths.size(); ++c)
            grid()->setColumnWidth(c, widths.at(c));
        if (widthKeeper()->rowIsNew() && m_report->rowCount() > 0)
            widthKeeper()->growToContents();
    }
    if (m_chart)
        m_chart->follow(m_report, in);
    // Selects row 0 at column 1, the first column after the row numbers, or column 0 when it is
    // the only column.
    if (m_report->rowCount() > 0)
        grid()->setCurrentIndex(m_report->index(0, qMin(1, m_report->columnCount() - 1)));
    // The message comes from adopt's result. Lost-link and lock-wait messages are shown without
    // the detail line; any other failure adds r.detail on a second line.
    if (!r) {
        QApplication::restoreOverrideCursor();
        // a lost link or a lock wait needs no technical detail: trying again is the remedy
        const bool plain = r.message == kConnectionLostMessage || r.message == kLockWaitMessage;
        InfoBox(plain ? r.message : r.message + QLatin1Char('\n') + r.detail);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void TfrmReport::showRowCount()
{
    // Until the background count ends, the label shows that counting is in progress instead of a
    // number.
    m_rows->setText(m_report->isCounted()
                        ? QStringLiteral("共 %1 行").arg(m_report->rowCount())
                        : QStringLiteral("正在计数……"));
}

void TfrmReport::goToEnd()
{
    // Clears the request first. On an empty model it does nothing. Otherwise it moves to the last
    // row read so far, keeping the current column, or column 1 when there is no current cell.
    m_endAsked = false;
    const int last = m_report->rowCount() - 1;
    if (last < 0)
        return;
    const QModelIndex current = grid()->currentIndex();
    grid()->setCurrentIndex(m_report->index(last, current.isValid() ? current.column() : 1));
    grid()->scrollToBottom();
}

bool TfrmReport::eventFilter(QObject *watched, QEvent *event)
{
    // Only Ctrl+End while the count still runs is taken over. goToEnd jumps to the last row read
    // so far, and m_endAsked stays set only if counting has not ended, so the rowsCounted handler
    // jumps again to the true end. All other keys go to the base class.
    if (watched == grid() && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_End && (k->modifiers() & Qt::ControlModifier) &&
            !m_report->isCounted()) {
            // The grid has the rows read so far: go to the end once they are counted.
            m_endAsked = true;
            goToEnd();
            m_endAsked = !m_report->isCounted();
            return true;
        }
    }
    return TfrmBaseList::eventFilter(watched, event);
}

void TfrmReport::openList()
{
    // A report opens empty; showing it again re-reads the last conditions.
    if (m_queried)
        run(m_last);
}

int TfrmReport::currentReportRow() const
{
    const QModelIndex i = grid()->currentIndex();
    // Returns -1 when nothing is current or the current row lies beyond the model's rows.
    return i.isValid() && i.row() < m_report->rowCount() ? i.row() : -1;
}

void TfrmReport::drill()
{
    const int row = currentReportRow();
    if (m_report->isEmpty() || row < 0)
        return;
    // Reads a named cell of the chosen row, for drillDown or billOfRow to pick the values they
    // need.
    const RowValue value = [this, row](const QString &n) { return m_report->value(row, n); };
    // Summaries open their detail report with conditions built by drillDown from m_last and the
    // row. Other reports open the row's bill in view mode. When either returns nothing, the call
    // ends without a message.
    if (m_desc.kind == ReportKind::Summary) {
        if (const auto d = drillDown(m_desc, m_last, value))
            openReportWith(*d->target, d->input);
        return;
    }
    if (const auto bill = billOfRow(m_desc, value))
        openBillWindow(bill->kind, BillMode::View, bill->billNo, this);
}

void TfrmReport::printList(const QStringList &)
{
    TDM *data = app().dm;
    if (!data || m_report->isEmpty())
        return;
    // Printing goes through the framework's print hook; when none is installed, the user gets a
    // message instead.
    if (!frameworkHooks().print) {
        InfoBox(QStringLiteral("打印模板功能尚未安装。"));
        return;
    }
    // The printed rows show the columns as the grid does: captions, widths, hidden ones left out.
    PrintedColumns columns;
    const QList<int> widths = widthKeeper()->currentWidths();
    // Columns are keyed by lower-case field name, with column 0 under "序号". A hidden column goes
    // in with width 0. A visible one goes in with its grid width, or 0 when the widths list is
    // shorter than the columns.
    for (int c = 0; c < m_report->columnCount(); ++c) {
        const QString field = c == 0 ? QStringLiteral("序号") : m_report->fieldName(c);
        columns.insert(field.toLower(),
                       {m_report->caption(c), grid()->isColumnHidden(c) ? 0 : widths.value(c)});
    }
    PrintRequest req;
    req.parent = this;
    req.category = m_desc.title;
    req.isList = true;
    {
        BusyCursor busy;
        // The print job is built from m_last and the model's query, so it prints the last run, not
        // conditions typed into the band since.
        const Result r =
            reportPrintJob(*data, m_desc, m_last, m_report->query(), columns, &req.job);
        if (!r) {
            QApplication::restoreOverrideCursor();
            InfoBox(r.message);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
    }
    req.variables = req.job.vars;
    // The chart as a picture a style can place ({{{图表}}}); empty without one.
    if (m_chart) {
        // Drawn at 1000 by 560 pixels, embedded as a base64 PNG data URI and shown 640 wide. An
        // empty image adds no 图表 entry.
        const QByteArray png = m_chart->png(QSize(1000, 560));
        if (!png.isEmpty())
            req.extras.insert(QStringLiteral("图表"),
                              QStringLiteral("<img src=\"data:image/png;base64,") +
                                  QString::fromLatin1(png.toBase64()) +
                                  QStringLiteral("\" width=\"640\">"));
    }
    frameworkHooks().print(req);
    // The print is written to the log only after the hook returns.
    data->writeLog(title(), QStringLiteral("打印"));
}

void TfrmReport::exportClicked()
{
    if (!m_queried)
        return;
    // While the chart tab is showing, "另存为" saves the chart instead of the rows.
    if (m_chart && m_tabs->currentWidget() == m_chart) {
        m_chart->saveAs();
        return;
    }
    QString fileName;
    ExportFormat format;
    if (askExportFile(this, true, &fileName, &format))
        exportReportTo(fileName, format);
}

QString TfrmReport::exportReportTo(const QString &fileName, ExportFormat format, bool offerOpen)
{
    TDM *data = app().dm;
    if (!data || !m_queried)
        return {};
    // The rows are streamed again from the report source with the model's query, not copied from
    // the grid. A 0 to 0 range makes the dialog a busy indicator, shown only if the export lasts
    // over 500 ms.
    const QString path = withExportExtension(fileName, format);
    // The number of rows is not known before the end: the dialog counts them.
    QProgressDialog progress(QStringLiteral("正在导出……"), QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    BusyCursor busy;
    const Result r = exportReport(
        *data->reportSource().conn, m_desc, m_report->query(), data->decimals(), format, path,
        [&](qint64 n) { progress.setLabelText(QStringLiteral("正在导出……已写入 %1 行").arg(n)); });
    progress.reset();
    // Pages the grid asked for while the rows were streamed were not read: read them now.
    grid()->viewport()->update();
    // The cursor is lifted for the message or the confirm box and set again before each return,
    // keeping the override count BusyCursor expects. On failure the result is an empty path.
    QApplication::restoreOverrideCursor();
    if (!r) {
        InfoBox(r.message);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return {};
    }
    if (offerOpen && ConfirmBox(QStringLiteral("导出完成，是否打开查阅导出文件？")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return path;
}

TfrmReport *findReportWindow(const ReportDescriptor &d)
{
    const QString name = reportWindowName(d);
    // With an MDI area, only its subwindows are searched, by their widget's object name; a match
    // that is not a TfrmReport gives null. Without an MDI area, visible top-level widgets are
    // searched instead.
    if (QMdiArea *mdi = app().mdi) {
        for (QMdiSubWindow *s : mdi->subWindowList()) {
            if (s->widget() && s->widget()->objectName() == name)
                return qobject_cast<TfrmReport *>(s->widget());
        }
        return nullptr;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<TfrmReport *>(w);
    }
    return nullptr;
}

void openReport(const ReportDescriptor &d)
{
    // The window is shown under its object name, and the factory is used to create it when
    // showChildWindow needs a new one.
    showChildWindow(reportWindowName(d), [&d]() -> QWidget * { return new TfrmReport(d); });
}

TfrmReport *openReportWith(const ReportDescriptor &d, const ReportInput &in)
{
    // openReport makes sure the window exists; it is then found by name and rerun with `in`. The
    // result is null when no window could be found.
    openReport(d);
    TfrmReport *w = findReportWindow(d);
    if (w)
        w->runInput(in);
    return w;
}

} // namespace varelo::ui
