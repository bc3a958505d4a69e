/*
 * Builds the verification dialog that runs IntegrityService over the open database. Each
 * difference it streams in is added as a grid row and kept in m_differences, indexed from the
 * row's first cell. start drives the run, polling events so Cancel and Close stay live, and sets
 * the result text and button states. repair backs up, rebuilds and verifies again. Export, print
 * and double-click work from the proxy's current sort order or map back to the stored difference.
 */
#include "tfrmverify.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/exportfile.h"
#include "framework/messages.h"
#include "inventory/billkind.h"
#include "inventory/tfrmbasebill.h"
#include "integrity/integrityservice.h"
#include "startup/catalogue.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// The ten column headers, shared by the grid, the export and the printed table.
const QStringList &captions()
{
    static const QStringList c = {
        QStringLiteral("范围"), QStringLiteral("表"),       QStringLiteral("期间"),
        QStringLiteral("仓库"), QStringLiteral("货品/往来单位/帐户"), QStringLiteral("单号"),
        QStringLiteral("项目"), QStringLiteral("应为"),     QStringLiteral("实为"),
        QStringLiteral("差额")};
    return c;
}

QStandardItem *numberItem(double v)
{
    auto *item = new QStandardItem;
    // The value is stored as a double, not text, so the sort proxy orders numbers numerically: 9
    // comes before 10.
    item->setData(v, Qt::DisplayRole); // sorts as a number
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

} // namespace

TfrmVerify::TfrmVerify(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("TfrmVerify"));
    setWindowTitle(QStringLiteral("账实核对"));
    resize(1000, 520);
    auto *lay = new QVBoxLayout(this);
    lblResult = new QLabel(QStringLiteral("核对库存汇总、当前库存、单据与明细、往来与帐户余额是否与明细帐相符。"));
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lay->addWidget(lblResult);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    lay->addWidget(ProgressBar1);

    // The model has one column per caption; the proxy above it provides the view's sorting without
    // reordering the model.
    m_model = new QStandardItemModel(0, int(captions().size()), this);
    m_model->setHorizontalHeaderLabels(captions());
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    grid = new QTableView;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(m_proxy);
    grid->setSortingEnabled(true);
    grid->setAlternatingRowColors(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Narrow enough that expected, found and difference show without scrolling.
    const int widths[] = {80, 96, 64, 80, 150, 120, 90, 80, 80};
    for (int c = 0; c < int(std::size(widths)); ++c)
        grid->setColumnWidth(c, widths[c]);
    lay->addWidget(grid, 1);

    auto *buttons = new QHBoxLayout;
    btnStart = button(QStringLiteral("btnStart"), QStringLiteral("开始核对(&S)"));
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"));
    btnRepair = button(QStringLiteral("btnRepair"), QStringLiteral("修复(&R)"));
    btnExport = button(QStringLiteral("btnExport"), QStringLiteral("导出(&E)"));
    btnPrint = button(QStringLiteral("btnPrint"), QStringLiteral("打印(&P)"));
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("关闭(&X)"));
    for (QPushButton *b : {btnStart, btnCancel, btnRepair, btnExport, btnPrint})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    btnCancel->setEnabled(false);
    btnRepair->setEnabled(false);
    btnExport->setEnabled(false);
    btnPrint->setEnabled(false);
    // Only the administrator repairs.
    btnRepair->setVisible(app().dm && app().dm->user().roleId == 1);

    connect(btnStart, &QPushButton::clicked, this, [this] { start(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancel = true; });
    connect(btnRepair, &QPushButton::clicked, this, [this] { repair(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    // During a run, Close only requests cancellation; the dialog can close once start has
    // returned.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_cancel = true;
        else
            reject();
    });
    connect(grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { openRow(m_proxy->mapToSource(i).row()); });
}

void TfrmVerify::addRow(const IntegrityDifference &d)
{
    QList<QStandardItem *> items{
        new QStandardItem(integrityAreaName(d.area)), new QStandardItem(d.table),
        new QStandardItem(d.periodText()),            new QStandardItem(d.warehouse),
        new QStandardItem(d.subject()),               new QStandardItem(d.billNo),
        new QStandardItem(d.what),                    numberItem(d.expected),
        numberItem(d.found),                          numberItem(d.difference())};
    // The row's first cell keeps its index into m_differences, so a difference can be found again
    // after the grid is sorted. The index is the list size before the append, e.g. 0 for the first
    // row.
    items.first()->setData(int(m_differences.size()), Qt::UserRole);
    m_differences.append(d);
    m_model->appendRow(items);
}

bool TfrmVerify::start()
{
    // m_running blocks re-entry, since processEvents inside the run could deliver another Start
    // click.
    if (m_running || !app().dm)
        return false;
    m_running = true;
    m_cancel = false;
    m_model->removeRows(0, m_model->rowCount());
    m_differences.clear();
    // Sorting is off while rows arrive, so each appended row stays in arrival order. Turning it
    // back on afterwards sorts the grid once.
    grid->setSortingEnabled(false);
    for (QPushButton *b : {btnStart, btnRepair, btnExport, btnPrint})
        b->setEnabled(false);
    btnCancel->setEnabled(true);
    lblResult->setText(QStringLiteral("正在核对......"));
    IntegrityReport report;
    QString error;
    try {
        report = IntegrityService(*app().dm).run(
            {}, [this](const IntegrityDifference &d) { addRow(d); },
            [this](int done, int total, const QString &text) {
                // Integer percentage, e.g. 3 of 8 steps gives 37. A total of 0 gives 0 and avoids
                // dividing by zero.
                ProgressBar1->setValue(total ? done * 100 / total : 0);
                lblResult->setText(text);
                QApplication::processEvents(); // keeps the window painted and Cancel live
            },
            [this] {
                QApplication::processEvents();
                return m_cancel;
            });
    } catch (const SqlError &e) {
        error = failureMessage(e.error(), QStringLiteral("核对出现错误！")) + QLatin1Char('\n') +
                e.text();
    }
    m_running = false;
    grid->setSortingEnabled(true);
    btnStart->setEnabled(true);
    btnCancel->setEnabled(false);
    // Export and print depend only on whether rows exist, so even a cancelled or failed run leaves
    // its partial list available.
    const bool any = m_model->rowCount() > 0;
    btnExport->setEnabled(any);
    btnPrint->setEnabled(any);
    if (!error.isEmpty()) {
        lblResult->setText(QStringLiteral("核对出现错误！"));
        InfoBox(error);
        return false;
    }
    if (report.cancelled) {
        lblResult->setText(QStringLiteral("核对已取消。"));
        return false;
    }
    // Elapsed milliseconds shown in seconds to one decimal: 2345 ms gives "2.3".
    const QString time = QStringLiteral("用时 %1 秒").arg(report.elapsedMs / 1000.0, 0, 'f', 1);
    if (report.agrees()) {
        lblResult->setText(QStringLiteral("帐实相符\n已核对：%1；%2。")
                               .arg(report.countsText(), time));
        return true;
    }
    lblResult->setText(QStringLiteral("帐实不符：共 %1 处，其中 %2 处可修复。已核对：%3；%4。")
                           .arg(report.differences)
                           .arg(report.repairableDifferences)
                           .arg(report.countsText(), time));
    // Repair stays disabled when none of the differences is repairable.
    btnRepair->setEnabled(report.repairableDifferences > 0);
    return false;
}

bool TfrmVerify::repair()
{
    TDM *data = app().dm;
    if (!data || m_running)
        return false;
    if (!ConfirmBox(QStringLiteral("修复将按库存明细和已审核单据重建库存汇总、当前库存及往来和帐户"
                                   "余额（修复前先备份数据）。是否继续？")))
        return false;
    QString error;
    // The master connection is needed by the repair's backup step. Without it nothing is changed
    // and only a generic server error is shown; the error text from openMaster is not displayed.
    auto master = Catalogue::openMaster(app().server, &error);
    if (!master) {
        InfoBox(QStringLiteral("连接服务器出现错误!"));
        return false;
    }
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/修复备份");
    QDir().mkpath(dir);
    // The backup path is the database name, an underscore and a 14-digit local timestamp, inside
    // the 修复备份 folder under the app data location.
    const QString path = dir + QLatin1Char('/') + data->conn().databaseName() + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const Result r = IntegrityService(*data).repair(
        *master, path, [this](int done, int total, const QString &text) {
            ProgressBar1->setValue(total ? done * 100 / total : 0);
            lblResult->setText(text);
            QApplication::processEvents();
        });
    // The service's message is shown when it has one; otherwise a generic failure text is used.
    InfoBox(r.message.isEmpty() ? QStringLiteral("修复出现错误！") : r.message);
    // Verification always runs again after the repair, and both must succeed for true. start is
    // called first, so it runs even when the repair failed.
    return start() && r.ok;
}

QList<QVariantList> TfrmVerify::rows() const
{
    QList<QVariantList> out;
    // Reads through the proxy, so exported and printed rows follow the grid's current sort order
    // and display values.
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < m_proxy->columnCount(); ++c)
            row << m_proxy->index(r, c).data();
        out.append(row);
    }
    return out;
}

void TfrmVerify::exportList()
{
    QString file;
    ExportFormat format;
    if (!askExportFile(this, true, &file, &format))
        return;
    // The export holds the window title, the captions and the rows as currently sorted; only a
    // failure is reported.
    const Result r = exportTable(format, file, {windowTitle(), captions(), rows()});
    if (!r)
        InfoBox(r.message);
}

void TfrmVerify::printList()
{
    // Title, result text, headers and every cell are HTML-escaped, so values containing < or &
    // print as text.
    QString html = QStringLiteral("<h3>%1</h3><p>%2</p><table border=1 cellspacing=0 "
                                  "cellpadding=2><tr>")
                       .arg(windowTitle().toHtmlEscaped(), lblResult->text().toHtmlEscaped());
    for (const QString &c : captions())
        html += QStringLiteral("<th>%1</th>").arg(c.toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QVariantList &row : rows()) {
        html += QStringLiteral("<tr>");
        for (const QVariant &v : row)
            html += QStringLiteral("<td>%1</td>").arg(v.toString().toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument doc;
    doc.setHtml(html);
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // doc is captured by reference; it stays alive because preview.exec() blocks until the preview
    // closes.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&doc](QPrinter *p) { doc.print(p); });
    preview.exec();
}

void TfrmVerify::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // row is a model (source) row. Its first cell gives the index into m_differences, which stays
    // valid as long as the grid and list are filled together in addRow.
    const int index = m_model->item(row, 0)->data(Qt::UserRole).toInt();
    const IntegrityDifference &d = m_differences.at(index);
    // A bill window opens only when the table maps to a bill kind other than Pos, a bill number is
    // set and that number exists in the kind's header table. Otherwise the ledger rows are shown.
    if (const BillKind *k = billKindByTable(d.billTable);
        k && k->id != BillKindId::Pos && !d.billNo.isEmpty() &&
        sql::exists(app().dm->conn(),
                    QStringLiteral("select 1 from %1 where 单号=?").arg(k->headerTable),
                    {d.billNo})) {
        openBillWindow(k->id, BillMode::View, d.billNo, this);
        return;
    }
    QVariantList values;
    const QString statement = integrityLedgerQuery(d, &values);
    // An empty statement means the difference has no ledger query, so the double-click does
    // nothing.
    if (statement.isEmpty())
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("TfrmVerifyLedger"));
    dlg.setWindowTitle(QStringLiteral("明细"));
    dlg.resize(820, 360);
    auto *lay = new QVBoxLayout(&dlg);
    auto *view = new QTableView;
    view->setObjectName(QStringLiteral("ledger"));
    // The model is parented to the stack dialog, so it is freed when the dialog closes.
    auto *model = new QSqlQueryModel(&dlg);
    QSqlQuery q(app().dm->conn().db());
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    q.exec();
    // The prepared and executed query is moved into the model, which shows whatever rows it
    // returned.
    model->setQuery(std::move(q));
    view->setModel(model);
    view->setAlternatingRowColors(true);
    lay->addWidget(view);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lay->addWidget(box);
    dlg.exec();
}

bool RunVerify()
{
    TfrmVerify dlg(QApplication::activeWindow());
    // The queued call runs start only after exec has entered the dialog's event loop, so the
    // window is visible while the check runs.
    QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.start(); }, Qt::QueuedConnection);
    dlg.exec();
    // Always true, whatever the check found.
    return true;
}

} // namespace varelo::ui
