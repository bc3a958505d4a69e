/*
 * Shows the account sets catalogued on a server's master connection in a grid and lets the user
 * pick one, or create, change, delete, back up, restore or mark one as default. Each operation
 * goes through the Catalogue built on that connection and then calls fillList, which rereads the
 * catalogue so that grid row i always shows m_rows[i]. currentRow reads the selected entry back
 * from m_rows. choose stores its name and database name and accepts, and SelectAccountSet returns
 * them to the caller.
 */
#include "tfrmselectaccount.h"

#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "tfrmaccountdetail.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
QPushButton *makeButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    // With autoDefault off, a focused side button does not take over Enter, so Enter goes to 选择,
    // the one default button.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TfrmSelectAccount::TfrmSelectAccount(Connection &master, QWidget *parent)
    : QDialog(parent)
    , m_catalogue(master)
{
    setObjectName(QStringLiteral("TfrmSelectAccount"));
    setWindowTitle(QStringLiteral("帐套管理"));
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("请选择帐套"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    lay->addWidget(title);
    lay->addWidget(
        new QLabel(QStringLiteral("选择您要登录的帐套，也可以新建或删除您不需要的帐套")));

    auto *body = new QHBoxLayout;
    DBGrid1 = new QTableWidget(0, 5);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("帐套编号"), QStringLiteral("帐套名称"),
                                        QStringLiteral("数据库名称"), QStringLiteral("帐套类型"),
                                        QStringLiteral("默认帐套")});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(24);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(DBGrid1, 1);

    auto *side = new QVBoxLayout;
    btnNew = makeButton(QStringLiteral("btnNew"), QStringLiteral("新增(&A)"));
    btnEdit = makeButton(QStringLiteral("btnEdit"), QStringLiteral("修改(&E)"));
    btnDel = makeButton(QStringLiteral("btnDel"), QStringLiteral("删除(&D)"));
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("备份(&B)"));
    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("恢复(&R)"));
    Button5 = makeButton(QStringLiteral("Button5"), QStringLiteral("设为默认帐套(&M)"));
    Button4 = makeButton(QStringLiteral("Button4"), QStringLiteral("选择(&S)"));
    Button4->setDefault(true);
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("取消(Esc)"));
    for (QPushButton *b : {btnNew, btnEdit, btnDel, Button2, Button3, Button5})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(Button4);
    side->addWidget(Button1);
    body->addLayout(side);
    lay->addLayout(body);

    // newAccountSet is overloaded, so a lambda picks the version without arguments. backupRestore
    // is likewise wrapped to pass 0 for 备份 and 1 for 恢复.
    connect(btnNew, &QPushButton::clicked, this, [this] { newAccountSet(); });
    connect(btnEdit, &QPushButton::clicked, this, &TfrmSelectAccount::editAccountSet);
    connect(btnDel, &QPushButton::clicked, this, &TfrmSelectAccount::deleteAccountSet);
    connect(Button2, &QPushButton::clicked, this, [this] { backupRestore(0); });
    connect(Button3, &QPushButton::clicked, this, [this] { backupRestore(1); });
    connect(Button4, &QPushButton::clicked, this, &TfrmSelectAccount::choose);
    connect(Button5, &QPushButton::clicked, this, &TfrmSelectAccount::makeDefault);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, &TfrmSelectAccount::choose);

    resize(640, 360);
    fillList();
}

void TfrmSelectAccount::fillList(const QString &dbName)
{
    m_rows = m_catalogue.list();
    // The row count is set first and every cell is then given a new item, replacing those from the
    // previous fill.
    DBGrid1->setRowCount(int(m_rows.size()));
    int defaultRow = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const AccountSetRow &r = m_rows.at(i);
        const QStringList cells = {r.no, r.name, r.dbName, r.kind,
                                   r.isDefault ? QStringLiteral("是") : QString()};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid1->setItem(i, c, new QTableWidgetItem(cells.at(c)));
        // If several rows are flagged as default, only the first one is remembered.
        if (r.isDefault && defaultRow < 0)
            defaultRow = i;
    }
    if (!m_rows.isEmpty()) {
        // The row of dbName is selected when it is given and found, otherwise the first default
        // row, otherwise row 0. With rows a, b (default) and c, dbName "x" selects b and "c"
        // selects c. An empty list selects nothing.
        if (dbName.isEmpty() || !selectDatabase(dbName))
            DBGrid1->selectRow(qMax(defaultRow, 0));
    }
}

int TfrmSelectAccount::rowCount() const
{
    return int(m_rows.size());
}

bool TfrmSelectAccount::currentRow(AccountSetRow *row) const
{
    const int r = DBGrid1->currentRow();
    // DBGrid1->currentRow() is -1 when no row is current, so this fails on an empty grid.
    if (r < 0 || r >= m_rows.size())
        return false;
    *row = m_rows.at(r);
    return true;
}

bool TfrmSelectAccount::selectDatabase(const QString &dbName)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).dbName == dbName) {
            DBGrid1->selectRow(i);
            return true;
        }
    }
    return false;
}

void TfrmSelectAccount::newAccountSet()
{
    // For a new set, both the database name and the number are checked against the catalogue
    // before the form may close.
    TfrmAccountDetail dlg(
        QStringLiteral("新建帐套"), TfrmAccountDetail::Mode::New,
        [this](const QString &db) { return m_catalogue.databaseNameTaken(db); }, this);
    dlg.setNumberTaken([this](const QString &no) { return m_catalogue.numberTaken(no); });
    if (dlg.exec() != QDialog::Accepted)
        return;
    AccountSetRow row;
    row.no = dlg.number();
    row.name = dlg.accountName();
    row.dbName = dlg.databaseName();
    newAccountSet(row);
}

void TfrmSelectAccount::newAccountSet(const AccountSetRow &row)
{
    Result r;
    {
        BusyProgress busy(this, QStringLiteral("新建帐套"),
                          QStringLiteral("正在创建帐套 ") + row.name + QStringLiteral("……"));
        // BusyProgress lives only inside this block, so its window is gone before the message box
        // appears; busy.fn() is passed to create.
        r = m_catalogue.create(row, busy.fn());
    }
    // A message from the catalogue is shown as it is; otherwise the text names the database and
    // says whether saving succeeded.
    InfoBox(!r.message.isEmpty() ? r.message
            : r.ok               ? row.dbName + QStringLiteral("保存成功!")
                                 : row.dbName + QStringLiteral("保存失败！"));
    // On success the new set is selected; on failure fillList falls back to the default row.
    fillList(r.ok ? row.dbName : QString());
}

void TfrmSelectAccount::editAccountSet()
{
    AccountSetRow row;
    if (!currentRow(&row))
        return;
    // No name callback is passed in Modify mode, where the database name cannot be edited and
    // serves as the key for modify.
    TfrmAccountDetail dlg(QStringLiteral("修改帐套"), TfrmAccountDetail::Mode::Modify, {}, this);
    dlg.setValues(row.no, row.name, row.dbName);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Only the number and name change; keyed by row.dbName, so fillList reselects the same row
    // afterwards.
    const Result r = m_catalogue.modify(row.dbName, dlg.number(), dlg.accountName());
    if (!r.ok)
        InfoBox(r.message.isEmpty() ? QStringLiteral("修改帐套出现错误！") : r.message);
    fillList(row.dbName);
}

void TfrmSelectAccount::deleteAccountSet()
{
    AccountSetRow row;
    if (!currentRow(&row))
        return;
    if (!ConfirmBox(QStringLiteral("确定要删除") + row.name + QStringLiteral("帐套吗？")))
        return;
    const Result r = m_catalogue.remove(row.dbName);
    if (!r.ok)
        InfoBox(r.message.isEmpty() ? QStringLiteral("删除帐套出现错误！") : r.message);
    // With no dbName, the default row or row 0 is selected after the removal.
    fillList();
}

void TfrmSelectAccount::makeDefault()
{
    AccountSetRow row;
    if (!currentRow(&row))
        return;
    if (row.isDefault) {
        InfoBox(row.name + QStringLiteral("已是默认帐套！"));
        return;
    }
    const Result r = m_catalogue.makeDefault(row.dbName);
    if (!r.message.isEmpty())
        InfoBox(r.message);
    if (r.ok) {
        // Shown at once, so that the grid's 默认帐套 column does not lie until the next start.
        fillList(row.dbName);
    }
}

void TfrmSelectAccount::choose()
{
    AccountSetRow row;
    if (!currentRow(&row)) {
        InfoBox(QStringLiteral("没有选择帐套！"));
        return;
    }
    m_chosenName = row.name;
    m_chosenDb = row.dbName;
    accept();
}

void TfrmSelectAccount::backupRestore(int operation)
{
    AccountSetRow row;
    if (!currentRow(&row))
        return;
    // The shared context's database name is set before the entry point is tested, so it is set
    // even when the feature is missing.
    app().databaseName = row.dbName;
    // openBackupRestore is a callable that may be empty, in which case the user is told the
    // feature is not installed.
    if (!app().openBackupRestore) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return;
    }
    app().openBackupRestore(row.dbName, m_catalogue.master(), 2, operation);
    // The catalogue is reread afterwards and the same database is selected again.
    fillList(row.dbName);
}

// Returns false on cancel and leaves both output strings as they were.
bool SelectAccountSet(Connection &master, QString *accountSetName, QString *databaseName)
{
    TfrmSelectAccount dlg(master);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *accountSetName = dlg.accountSetName();
    *databaseName = dlg.databaseName();
    return true;
}

} // namespace varelo::ui
