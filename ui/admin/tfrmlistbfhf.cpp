/*
 * Lists the backups of one account set and runs backup, re-backup, restore and delete through a
 * BackupService built on the master connection. Two modal dialogs collect the input: TfrmEditBF
 * takes the path, remark and restore password, and TfrmEditHF shows one backup and checks its
 * password. setOperation decides whether the list backs up or restores, and a double-click follows
 * the same choice. A restore may close this program's own connection to the set and, on a Postgres
 * server, end other sessions. Afterwards it runs afterRestore, which exits the application by
 * default. Backups and restores are written to the set's own log.
 */
#include "tfrmlistbfhf.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "help/helpwindow.h"
#include "sessions/setsessions.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// Grid columns in order. Column 0 (ID) and column 4 (数据库) are hidden, and 还原密码 always shows a
// fixed mask rather than stored data.
const char *const kColumns[] = {"ID", "备份日期", "路径", "备注", "数据库", "还原密码"};

QPushButton *makeButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

QLineEdit *readOnlyField(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

// The function runs once after a successful restore. It is returned by reference so that it can be
// replaced; by default it ends the event loop with exit code 0.
std::function<void()> &TfrmListBFHF::afterRestore()
{
    static std::function<void()> fn = [] { QCoreApplication::exit(0); };
    return fn;
}

TfrmListBFHF::TfrmListBFHF(const QString &database, Connection &master, int callerMode,
                           QWidget *parent)
    : TfrmBase(parent)
    , m_database(database)
    , m_master(master)
    , m_service(master)
    , m_callerMode(callerMode)
{
    setObjectName(QStringLiteral("TfrmListBFHF"));
    setWindowTitle(QStringLiteral("数据备份表"));
    setMinimumSize(500, 400);

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("数据备份表"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);

    m_grid = new QTableWidget(0, int(std::size(kColumns)));
    m_grid->setObjectName(QStringLiteral("grid"));
    QStringList headers;
    for (const char *c : kColumns)
        headers << QString::fromUtf8(c);
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setColumnHidden(0, true);
    m_grid->setColumnHidden(4, true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnBackup = makeButton(QStringLiteral("btnBackup"), QStringLiteral("备份&B"));
    m_btnRestore = makeButton(QStringLiteral("btnRestore"), QStringLiteral("恢复&R"));
    auto *btnDelete = makeButton(QStringLiteral("btnDelete"), QStringLiteral("删除&D"));
    auto *btnHelp = makeButton(QStringLiteral("btnHelp"), QStringLiteral("帮助&H"));
    auto *btnExit = makeButton(QStringLiteral("btnExit"), QStringLiteral("退出&X"));
    for (QPushButton *b : {m_btnBackup, m_btnRestore, btnDelete, btnHelp, btnExit})
        buttons->addWidget(b);
    lay->addLayout(buttons);

    connect(m_btnBackup, &QPushButton::clicked, this, &TfrmListBFHF::addRecord);
    connect(m_btnRestore, &QPushButton::clicked, this, &TfrmListBFHF::restoreRecord);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmListBFHF::deleteRecord);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { showHelpTopic(QStringLiteral("系统管理/备份与恢复.html")); });
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    // Double-clicking edits the backup while the backup button is showing and restores it
    // otherwise, following the last setOperation.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_btnBackup->isVisible())
            editRecord();
        else
            restoreRecord();
    });
    resize(640, 420);
    refreshList();
}

void TfrmListBFHF::setOperation(int operation)
{
    // 0 shows only the backup button and 1 only the restore button; any other value hides both.
    m_btnBackup->setVisible(operation == 0);
    m_btnRestore->setVisible(operation == 1);
}

qint64 TfrmListBFHF::currentId() const
{
    const int row = m_grid->currentRow();
    // Returns 0 when no row is current or the row lies beyond m_rows, and every caller treats 0 as
    // "nothing selected".
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : 0;
}

void TfrmListBFHF::refreshList()
{
    // The current id is taken before the reload so that the same backup can be selected again
    // afterwards.
    const qint64 keep = currentId();
    m_rows = m_service.list(m_database);
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const BackupRecord &b = m_rows.at(r);
        const QStringList cells = {QString::number(b.id),
                                   b.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   b.path,
                                   b.remark,
                                   b.database,
                                   QStringLiteral("******")};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    m_grid->resizeColumnsToContents();
    // If the kept id is gone (deleted, or 0 before the first load), row 0 is selected. If it now
    // sits at row 3, row 3 is selected.
    int row = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r).id == keep)
            row = r;
    }
    if (!m_rows.isEmpty())
        m_grid->selectRow(row);
}

void TfrmListBFHF::addRecord()
{
    TfrmEditBF dlg(m_service, m_database, nullptr, this);
    // The dialog can back up several times in one session, and each successful backup writes its
    // own log entry.
    connect(&dlg, &TfrmEditBF::backedUp, this,
            [this] { logOnSet(QStringLiteral("数据备份"), QStringLiteral("备份")); });
    dlg.exec();
    refreshList();
}

void TfrmListBFHF::editRecord()
{
    const qint64 id = currentId();
    BackupRecord rec;
    // Nothing happens without a selection or when the record can no longer be found.
    if (!id || !m_service.find(id, &rec))
        return;
    TfrmEditBF dlg(m_service, m_database, &rec, this);
    connect(&dlg, &TfrmEditBF::backedUp, this,
            [this] { logOnSet(QStringLiteral("数据备份"), QStringLiteral("备份")); });
    dlg.exec();
    refreshList();
}

void TfrmListBFHF::restoreRecord()
{
    const qint64 id = currentId();
    BackupRecord rec;
    if (!id || !m_service.find(id, &rec))
        return;
    TfrmEditHF dlg(m_service, rec, this);
    // Every acceptance of the password dialog tries again. Declining the session warning or a
    // failed restore shows the dialog once more, and only cancelling it ends the loop.
    while (dlg.exec() == QDialog::Accepted) {
        if (!confirmEndingOthers())
            continue;
        Result r;
        {
            // The progress window is scoped so that it closes before any message below is shown.
            BusyProgress busy(this, QStringLiteral("数据恢复"));
            TDM *dm = app().dm;
            // The program's own connection matters only when the set being restored is the one it
            // has open.
            const bool ownSet = dm && m_database == app().databaseName;
            bool closed = false;
            RestoreOptions options;
            options.password = dlg.edtPWD->text();
            options.progress = busy.fn();
            // whose set the checked file holds, asked before anything is replaced
            options.confirm = [](const RestoreDescription &d) { return ConfirmBox(d.question()); };
            // The service calls this when it is ready to replace the set. The flag records whether
            // the connection was actually closed and so must be reopened.
            options.closeOwnConnections = [&] {
                // this program's own connection to the set goes first
                if (ownSet) {
                    dm->conn().close();
                    closed = true;
                }
            };
            r = m_service.restoreRecord(id, options);
            // the program's connection comes back on the restored database, with none of the
            // statements it had prepared on the one replaced
            if (closed && !dm->conn().reopen())
                qWarning().noquote() << "reconnection after the restore failed:"
                                     << dm->conn().db().lastError().text();
        }
        // "not confirmed" means the user declined the confirm question, so the loop ends without a
        // message.
        if (!r && r.detail == QLatin1String("not confirmed"))
            return;
        if (r) {
            logOnSet(QStringLiteral("数据恢复"), QStringLiteral("恢复"));
            InfoBox(QStringLiteral("数据恢复完成,请重新启动系统！"));
            dlg.close();
            // Runs the replaceable hook last, after the log entry and the message.
            afterRestore()();
            return;
        }
        InfoBox(r.message);
    }
}

bool TfrmListBFHF::confirmEndingOthers()
{
    // The server restore ends the other workstations' sessions: said first, naming them. The
    // embedded engine cannot end them, the restore refuses with their names instead.
    m_service.setEndOtherSessions(false);
    // Only a Postgres server can end other sessions; with the embedded engine the restore itself
    // refuses while others are connected.
    if (m_master.backend() != Backend::Postgres)
        return true;
    const QList<SetSessionInfo> others = otherSetSessions(m_master.server(), m_database);
    if (others.isEmpty())
        return true;
    if (!ConfirmBox(QStringLiteral("数据恢复将断开正在使用该帐套的%1，它们未保存的工作会丢失。"
                                   "确定要继续吗？")
                        .arg(describeSessions(others))))
        return false;
    m_service.setEndOtherSessions(true);
    return true;
}

void TfrmListBFHF::logOnSet(const QString &module, const QString &action)
{
    // In the set's own log: through the program's connection when the set is the open one, else
    // (the account-set dialog at start-up) through a connection of its own.
    TDM *dm = app().dm;
    if (dm && app().databaseName == m_database) {
        dm->writeLog(module, action);
        return;
    }
    QString error;
    // The temporary connection is released when `set` leaves this statement, right after the log
    // is written.
    if (std::unique_ptr<TDM> set = TDM::connect(m_master.server(), m_database, &error))
        set->writeLog(module, action);
    else
        qWarning().noquote() << "log not written:" << error;
}

void TfrmListBFHF::deleteRecord()
{
    const qint64 id = currentId();
    if (!id)
        return;
    if (!ConfirmBox(QStringLiteral("确定要删除吗")))
        return;
    const Result r = m_service.remove(id);
    // A failure with an empty message stays silent; the list is reloaded either way.
    if (!r && !r.message.isEmpty())
        InfoBox(r.message);
    refreshList();
}

// --- backup dialog ------------------------------------------------------------------------

TfrmEditBF::TfrmEditBF(BackupService &service, const QString &database, const BackupRecord *record,
                       QWidget *parent)
    : TfrmBase(parent)
    , m_service(service)
    , m_database(database)
{
    setObjectName(QStringLiteral("TfrmEditBF"));
    setWindowTitle(QStringLiteral("数据备份"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtNumber = new QLineEdit;
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    btnPath = makeButton(QStringLiteral("btnPath"), QStringLiteral("…"));
    btnPath->setFocusPolicy(Qt::NoFocus);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edtNumber, 1);
    pathRow->addWidget(btnPath);
    form->addRow(QStringLiteral("路径："), pathRow);
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    form->addRow(QStringLiteral("备注："), edtName);
    edtPWD = new QLineEdit;
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("还原密码："), edtPWD);
    lay->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = makeButton(QStringLiteral("btnSave"), QStringLiteral("确定(&O)"));
    auto *btnCancel = makeButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfrmEditBF::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPath, &QPushButton::clicked, this, [this] {
        const QString f =
            QFileDialog::getSaveFileName(this, QStringLiteral("数据备份"), edtNumber->text(),
                                         QStringLiteral("数据备份文件 (*.VRL)"));
        if (!f.isEmpty())
            edtNumber->setText(f);
    });

    if (record) {
        m_recordId = record->id;
        edtNumber->setText(record->path);
        edtNumber->setReadOnly(true);
        edtNumber->setFocusPolicy(Qt::NoFocus);
        btnPath->setEnabled(false);
        edtName->setText(record->remark);
        // the stored password is a hash: it is neither shown nor changed here
        edtPWD->setEnabled(false);
        // Only a mask is shown, and only when the backup has a password; the field stays empty
        // otherwise.
        edtPWD->setPlaceholderText(record->hasPassword() ? QStringLiteral("******") : QString());
    } else {
        // With no record the dialog makes a new backup: the path can be chosen and a password set.
        initNewRecord();
    }
    resize(460, 160);
}

void TfrmEditBF::initNewRecord()
{
    edtNumber->clear();
    edtPWD->clear();
    // The remark defaults to the current time followed by "[备份]", for example "2024-01-05
    // 09:30:00[备份]".
    edtName->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QStringLiteral("[备份]"));
    edtNumber->setFocus();
}

bool TfrmEditBF::save()
{
    if (edtNumber->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入备份路径"));
        edtNumber->setFocus();
        return false;
    }
    Result r;
    {
        BusyProgress busy(this, QStringLiteral("数据备份"));
        // An existing record is backed up again to its own path with the new remark. A new one is
        // created from the path, remark and password as typed.
        if (m_recordId)
            r = m_service.backupAgain(m_recordId, edtName->text(), busy.fn());
        else
            r = m_service.backup(m_database, edtNumber->text().trimmed(), edtName->text(),
                                 edtPWD->text(), nullptr, busy.fn());
    }
    if (!r) {
        InfoBox(r.message);
        return false;
    }
    m_saved = true;
    emit backedUp();
    if (m_recordId) {
        accept();
        return true;
    }
    // After a new backup the user may carry on; the form is cleared for another, and the dialog
    // stays open.
    if (ConfirmBox(QStringLiteral("备份完成！是否继续备份？")))
        initNewRecord();
    else
        accept();
    return true;
}

// --- restore dialog -----------------------------------------------------------------------

TfrmEditHF::TfrmEditHF(BackupService &service, const BackupRecord &record, QWidget *parent)
    : TfrmBase(parent)
    , m_service(service)
    , m_record(record)
    , m_needsPassword(record.hasPassword() || service.needsPassword(record.path))
{
    setObjectName(QStringLiteral("TfrmEditHF"));
    setWindowTitle(QStringLiteral("数据恢复"));
    auto *lay = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("点击确定将执行数据恢复，点击取消退出本次操作！"));
    lay->addWidget(note);
    auto *form = new QFormLayout;
    Edit1 = readOnlyField(QStringLiteral("Edit1"));
    Edit2 = readOnlyField(QStringLiteral("Edit2"));
    Edit3 = readOnlyField(QStringLiteral("Edit3"));
    edtPWD = new QLineEdit;
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("备份日期："), Edit1);
    form->addRow(QStringLiteral("备份路径："), Edit2);
    form->addRow(QStringLiteral("备注："), Edit3);
    form->addRow(QStringLiteral("还原密码："), edtPWD);
    lay->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("确定(&O)"));
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("取消(&C)"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    lay->addLayout(buttons);

    Edit1->setText(record.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    Edit2->setText(record.path);
    Edit3->setText(record.remark);
    // with a password the button waits until something is typed; the stored password is a
    // salted hash, checked once on confirming rather than on every key
    Button1->setEnabled(!m_needsPassword);
    Button1->setDefault(true);
    connect(edtPWD, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_needsPassword)
            Button1->setEnabled(!t.isEmpty());
    });
    connect(edtPWD, &QLineEdit::returnPressed, this, [this] {
        if (Button1->isEnabled())
            confirm();
    });
    connect(Button1, &QPushButton::clicked, this, &TfrmEditHF::confirm);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 200);
}

bool TfrmEditHF::confirm()
{
    // Both checks must pass: the password against the record's stored hash, and the backup file
    // opening with it.
    if (!BackupService::passwordMatches(m_record, edtPWD->text()) ||
        !m_service.passwordOpens(m_record.path, edtPWD->text())) {
        InfoBox(QStringLiteral("还原密码不正确！"));
        edtPWD->selectAll();
        edtPWD->setFocus();
        return false;
    }
    accept();
    return true;
}

void ShowBackupRestore(const QString &database, Connection &master, int callerMode, int operation)
{
    // Mode 2 shows its own modal dialog and returns.
    if (callerMode == 2) {
        TfrmListBFHF dlg(database, master, callerMode);
        dlg.setOperation(operation);
        dlg.exec();
        return;
    }
    // A window already open for the same database is switched to the requested operation. The
    // factory below sets the operation only on a window it creates.
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *open = qobject_cast<TfrmListBFHF *>(w); open && open->database() == database) {
            open->setOperation(operation);
            break;
        }
    }
    showChildWindow(QStringLiteral("TfrmListBFHF"), [&]() -> QWidget * {
        auto *w = new TfrmListBFHF(database, master, callerMode);
        w->setOperation(operation);
        return w;
    });
}

} // namespace varelo::ui
