/*
 * Tests the windows for roles, rights, operators, system parameters and company information, and
 * the main window used by an operator whose role has limited rights. Each case works on a set from
 * test::openCurrentSet. Modal dialogs are driven by callbacks registered with test::whenShown
 * before the click that opens them; closeAtEnd rejects a dialog still visible when its callback
 * leaves, so a failed check cannot block the run. test::MessageLog records the messages shown and
 * answers questions from its answers list. Results are read back with SQL through value() and
 * granted(). cleanup closes visible windows, flushes deferred deletes and then drops the module.
 */
#include "admin/actionregistry.h"
#include "admin/parameters.h"
#include "admin/rights.h"
#include "admin/roles.h"
#include "admin/tfrmcompanyinfo.h"
#include "admin/tfrmlistactor.h"
#include "admin/tfrmlogin.h"
#include "admin/tfrmmain.h"
#include "admin/tfrmsetright.h"
#include "admin/tfrmsystemedit.h"
#include "admin/usersession.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "masterdata/installmasterdata.h"
#include "masterdata/masterwindows.h"
#include "masterdata/tfrmlistdictionary.h"
#include "masterdata/tlookupedit.h"
#include "uifixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// Builds the list window for the descriptor under this key in Browse mode and loads its rows; the
// caller owns the window through the returned pointer.
std::unique_ptr<TfrmListDictionary> openList(const char *key)
{
    std::unique_ptr<TfrmListDictionary> list(
        createDictionaryList(*anyDescriptor(QString::fromUtf8(key)), TfrmBaseList::Browse));
    list->openList();
    return list;
}

// Every row must have an item in this column, since each item is dereferenced without a check.
QStringList column(QTableWidget *grid, int col)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->item(r, col)->text();
    return out;
}

// Searches only the direct children of the tree's first top-level item, comparing their text
// exactly; returns null when no child matches.
QTreeWidgetItem *category(TfrmSetRight *dlg, const QString &name)
{
    QTreeWidgetItem *root = dlg->tvRightType()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

// Closes a modal dialog at the end of a check, so that a failed check cannot leave it open.
auto closeAtEnd(QDialog *dlg)
{
    // dlg is captured by value; the guard fires when the returned object goes out of scope at the
    // end of the callback.
    return qScopeGuard([dlg] {
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
    });
}

} // namespace

// Roles, rights, operators, parameters and company information through their windows, and an
// operator of a limited role at the main window.
class TestRightsWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDM> m_dm;

    // Returns the new role's ID, or 0 if the save did not set it.
    int addRole(const QString &name)
    {
        qint64 id = 0;
        saveDictionaryRecord(*m_dm, roleDescriptor(), 1, 0, {{"角色名称", name}}, &id);
        return int(id);
    }
    QVariant value(const QString &text, const QVariantList &values = {})
    {
        return sql::scalar(m_dm->conn(), text, values);
    }
    // Asks the data module rather than querying 权限表 directly, so it reflects whatever hasRight
    // reads.
    bool granted(int role, const QString &module) { return m_dm->hasRight(role, module); }

private slots:
    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
    }
    void cleanup()
    {
        // Closing comes first, then deferred deletes are flushed, so windows that delete
        // themselves are gone before the module they use is reset.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app().dm = nullptr;
        m_dm.reset();
    }

    void builtInRole();
    void rightsDialog();
    void rightsDialogQuestions();
    void deletingRoles();
    void operatorDialog();
    void parameterDialog();
    void companyDialog();
    void limitedRoleAtTheMainWindow();
};

// Role ID 1 is the built-in role: edit, delete and set-rights each show their refusal, and the
// tables show the role unchanged with no rights rows created.
void TestRightsWindows::builtInRole()
{
    test::MessageLog log;
    auto list = openList("Actor");
    auto *actors = qobject_cast<TfrmListActor *>(list.get());
    QVERIFY(actors && actors->locateId(1));
    list->button("btnEdit")->click();
    list->button("btnDelete")->click();
    list->button("btnSetRight")->click();
    QCOMPARE(log.texts, QStringList({"系统内置角色，不能修改！", "系统内置角色，不能删除！",
                                     "系统管理员角色，拥有所有权限！"}));
    QCOMPARE(value("select count(*) from 角色表").toInt(), 1);
    QCOMPARE(value("select count(*) from 权限表").toInt(), 0);
}

void TestRightsWindows::rightsDialog()
{
    test::MessageLog log;
    const int role = addRole("仓管");
    // One row per entry of the rights file; the first opening of the dialog stores this many rows
    // for the role.
    const int fileRows = int(readRightsFile(defaultRightsFile()).size());
    auto list = openList("Actor");
    list->locateId(role);
    bool checked = false;
    test::whenShown<TfrmSetRight>([&](TfrmSetRight *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("权限设定"));
        QCOMPARE(dlg->lblActName()->text(), QStringLiteral("仓管 权限设置"));
        // The first role ever opened: rows from the file, all refused; the tree has no categories
        // yet.
        QTreeWidgetItem *root = dlg->tvRightType()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("所有权限"));
        QCOMPARE(root->childCount(), 0);
        // On the first opening the grid lists every file entry, all refused, and the root node
        // still has no category children.
        QCOMPARE(dlg->dbgrdRight()->rowCount(), fileRows);
        QVERIFY(!column(dlg->dbgrdRight(), 1).contains("√"));
        // A double-click toggles without storing; moving to another row stores it.
        const QString first = dlg->dbgrdRight()->item(0, 0)->text();
        // The signal is emitted directly, standing in for a real double-click.
        emit dlg->dbgrdRight()->cellDoubleClicked(0, 0);
        QCOMPARE(dlg->dbgrdRight()->item(0, 1)->text(), QStringLiteral("√"));
        QVERIFY(!granted(role, first));
        // Moving the current row stores the pending toggle of row 0.
        dlg->dbgrdRight()->setCurrentCell(1, 0);
        QVERIFY(granted(role, first));
        // "修改权限" stores at once.
        const QString second = dlg->dbgrdRight()->item(1, 0)->text();
        // btnChange toggles the current row and stores it at once, so two clicks leave the right
        // refused again.
        dlg->findChild<QPushButton *>("btnChange")->click();
        QVERIFY(granted(role, second));
        dlg->findChild<QPushButton *>("btnChange")->click();
        QVERIFY(!granted(role, second));
        // The grab goes to a temporary directory, so that the check only proves the dialog can be
        // painted.
        const QTemporaryDir shots; // never a fixed path: two runs must not collide
        QVERIFY(dlg->grab().save(shots.filePath("rights_dialog.png")));
        dlg->findChild<QPushButton *>("btnExit")->click();
        checked = true;
    });
    list->button("btnSetRight")->click();
    QVERIFY(checked);
    QVERIFY(log.texts.isEmpty());
    QCOMPARE(value("select count(*) from 权限表 where 角色ID=?", {role}).toInt(), fileRows);

    // Opened again: the categories are there, no rows are added.
    checked = false;
    test::whenShown<TfrmSetRight>([&](TfrmSetRight *dlg) {
        const auto guard = closeAtEnd(dlg);
        // The categories now exist, and selecting one narrows the grid to its modules, such as 入库单
        // but not 付款单.
        QVERIFY(dlg->tvRightType()->topLevelItem(0)->childCount() >= 10);
        QTreeWidgetItem *store = category(dlg, "库房管理");
        QVERIFY(store);
        dlg->tvRightType()->setCurrentItem(store);
        QVERIFY(column(dlg->dbgrdRight(), 0).contains("入库单"));
        QVERIFY(!column(dlg->dbgrdRight(), 0).contains("付款单"));
        const int shown = dlg->dbgrdRight()->rowCount();
        dlg->findChild<QPushButton *>("btnSelectAll")->click();
        QCOMPARE(column(dlg->dbgrdRight(), 1).count("√"), shown);
        const QTemporaryDir shots; // never a fixed path: two runs must not collide
        QVERIFY(dlg->grab().save(shots.filePath("rights_dialog.png")));
        // The dialog is rejected, yet the select-all is already stored, as the grants checked
        // below show.
        dlg->reject();
        checked = true;
    });
    list->button("btnSetRight")->click();
    QVERIFY(checked);
    // The second opening adds no rows; the count stays equal to the file's entries.
    QCOMPARE(value("select count(*) from 权限表 where 角色ID=?", {role}).toInt(), fileRows);
    QVERIFY(granted(role, "入库单") && granted(role, "盘点单") && granted(role, "月终结存"));
    QVERIFY(!granted(role, "付款单"));

    // A second role starts refused, with the tree of the first.
    const int other = addRole("出纳");
    checked = false;
    test::whenShown<TfrmSetRight>([&](TfrmSetRight *dlg) {
        const auto guard = closeAtEnd(dlg);
        QVERIFY(category(dlg, "财务管理"));
        dlg->tvRightType()->setCurrentItem(category(dlg, "财务管理"));
        dlg->findChild<QPushButton *>("btnSelectAll")->click();
        dlg->findChild<QPushButton *>("btnCancelAll")->click();
        QCOMPARE(column(dlg->dbgrdRight(), 1).count("×"), dlg->dbgrdRight()->rowCount());
        dlg->reject();
        checked = true;
    });
    // Opened through ShowRights directly rather than from the list; the new role starts with every
    // right refused even after select-all and cancel-all.
    ShowRights(other, "出纳");
    QVERIFY(checked);
    QVERIFY(!granted(other, "付款单"));
    QVERIFY(granted(role, "入库单"));
}

void TestRightsWindows::rightsDialogQuestions()
{
    test::MessageLog log;
    const int role = addRole("仓管");
    bool checked = false;
    test::whenShown<TfrmSetRight>([&](TfrmSetRight *dlg) {
        const auto guard = closeAtEnd(dlg);
        const QString first = dlg->dbgrdRight()->item(0, 0)->text();
        // Another tree node with an unsaved toggle: No discards it.
        emit dlg->dbgrdRight()->cellDoubleClicked(0, 0);
        // The queued answer is taken by the next question asked, here the save prompt raised when
        // the tree node changes.
        log.answers = {false};
        dlg->tvRightType()->setCurrentItem(dlg->tvRightType()->topLevelItem(0)->child(0));
        QCOMPARE(log.texts.last(), QStringLiteral("数据已修改，是否保存?"));
        QVERIFY(!granted(role, first));
        // Yes stores it.
        dlg->tvRightType()->setCurrentItem(dlg->tvRightType()->topLevelItem(0));
        emit dlg->dbgrdRight()->cellDoubleClicked(0, 0);
        log.answers = {true};
        // With Yes queued, leaving the root node stores the toggle, so the first module becomes
        // granted.
        dlg->tvRightType()->setCurrentItem(dlg->tvRightType()->topLevelItem(0)->child(0));
        QVERIFY(granted(role, first));
        // Closing with a toggle: No keeps the dialog open, Yes stores and closes.
        dlg->tvRightType()->setCurrentItem(dlg->tvRightType()->topLevelItem(0));
        emit dlg->dbgrdRight()->cellDoubleClicked(0, 0);
        // No at exit keeps the dialog open and stores nothing, so the grant made just before
        // stays.
        log.answers = {false};
        dlg->findChild<QPushButton *>("btnExit")->click();
        QCOMPARE(log.texts.last(), QStringLiteral("数据未保存，确定要退出吗？"));
        QVERIFY(dlg->isVisible());
        QVERIFY(granted(role, first));
        // Yes at exit stores the last toggle, which refuses the first module again before the
        // dialog closes.
        log.answers = {true};
        dlg->findChild<QPushButton *>("btnExit")->click();
        checked = true;
    });
    // The tree needs categories: an earlier role has created them.
    QVERIFY(createRoleRights(*m_dm, addRole("先前"), readRightsFile(defaultRightsFile())).ok);
    ShowRights(role, "仓管");
    QVERIFY(checked);
    // The role's first stored right by ID has to be refused after the final Yes at exit.
    QVERIFY(!granted(
        role, value("select 模块名称 from 权限表 where 角色ID=? order by ID", {role}).toString()));
}

void TestRightsWindows::deletingRoles()
{
    test::MessageLog log;
    const int used = addRole("仓管");
    const int unused = addRole("临时");
    for (int r : {used, unused})
        QVERIFY(createRoleRights(*m_dm, r, readRightsFile(defaultRightsFile())).ok);
    // Operator 王五 refers to the role used, which makes that role undeletable.
    QVERIFY(saveDictionaryRecord(*m_dm, operatorDescriptor(), 1, 0,
                                 {{"用户名", "王五"}, {"角色ID", used}})
                .ok);
    const int rights = value("select count(*) from 权限表 where 角色ID=?", {used}).toInt();
    auto list = openList("Actor");
    list->locateId(used);
    list->button("btnDelete")->click();
    // The refused delete keeps all of the used role's rights rows.
    QCOMPARE(log.texts.last(), QStringLiteral("记录已被引用,不能被删除!"));
    QCOMPARE(value("select count(*) from 权限表 where 角色ID=?", {used}).toInt(), rights);
    // Not confirmed: role and rights stay.
    list->locateId(unused);
    // A No to the confirmation leaves both the role and its rights in place.
    log.answers = {false};
    list->button("btnDelete")->click();
    QCOMPARE(log.texts.last(), QStringLiteral("确定要删除吗"));
    QCOMPARE(value("select count(*) from 权限表 where 角色ID=?", {unused}).toInt(), rights);
    // A Yes removes the role together with its rights, leaving the built-in role and the used role
    // in the list.
    log.answers = {true};
    list->button("btnDelete")->click();
    QCOMPARE(value("select count(*) from 角色表 where ID=?", {unused}).toInt(), 0);
    QCOMPARE(value("select count(*) from 权限表 where 角色ID=?", {unused}).toInt(), 0);
    QCOMPARE(list->model()->rowCount(), 2);
}

void TestRightsWindows::operatorDialog()
{
    test::MessageLog log;
    const int clerk = addRole("仓库管理员");
    auto list = openList("User");
    QCOMPARE(list->title(), QStringLiteral("用户"));
    // A No is queued for the first question the log is asked during this dialog.
    log.answers = {false};
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        TLookupEdit *actor = dlg->lookup("角色ID");
        dlg->findChild<QLineEdit *>("edtName")->setText("仓管员");
        dlg->findChild<QLineEdit *>("edtPW")->setText("pw1");
        // Saving without a role shows the prompt and keeps the dialog open.
        dlg->findChild<QPushButton *>("Button1")->click();
        QCOMPARE(log.texts.last(), QStringLiteral("请输入用户角色"));
        // An unknown text shows a message; the partial "仓库" resolves to the single role whose name
        // starts with it.
        actor->lineEdit()->setText("会计");
        emit actor->lineEdit()->editingFinished();
        QCOMPARE(log.texts.last(), QStringLiteral("无此角色代码或名称！"));
        actor->lineEdit()->setText("仓库");
        emit actor->lineEdit()->editingFinished();
        QCOMPARE(actor->text(), QStringLiteral("仓库管理员"));
        dlg->findChild<QPushButton *>("Button1")->click();
        checked = true;
    });
    list->button("btnAddNew")->click();
    QVERIFY(checked);
    const int id = value("select ID from 用户表 where 用户名='仓管员'").toInt();
    QCOMPARE(value("select 角色ID from 用户表 where ID=?", {id}).toInt(), clerk);
    // The password is checked through checkPassword rather than compared with the stored column.
    QVERIFY(checkPassword(m_dm->conn(), id, "pw1"));

    // Changing: the stored password is never shown; empty keeps it.
    list->locateId(id);
    checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // When editing, the password field opens empty, and saving with it empty keeps "pw1".
        QCOMPARE(dlg->findChild<QLineEdit *>("edtPW")->text(), QString());
        QCOMPARE(dlg->lookup("角色ID")->text(), QStringLiteral("仓库管理员"));
        dlg->findChild<QLineEdit *>("edtName")->setText("仓管");
        dlg->findChild<QPushButton *>("Button1")->click();
        checked = true;
    });
    list->button("btnEdit")->click();
    QVERIFY(checked);
    QCOMPARE(value("select 用户名 from 用户表 where ID=?", {id}).toString(),
             QStringLiteral("仓管"));
    QVERIFY(checkPassword(m_dm->conn(), id, "pw1"));

    // ID 1 is the built-in administrator; its deletion is refused, leaving the administrator and
    // the new operator.
    list->locateId(1);
    list->button("btnDelete")->click();
    QCOMPARE(log.texts.last(), QStringLiteral("管理员是系统内置帐号，不能删除！"));
    QCOMPARE(value("select count(*) from 用户表").toInt(), 2);
}

void TestRightsWindows::parameterDialog()
{
    test::MessageLog log;
    // The warehouse is inserted directly with 排序 1, before the dialog loads its lookups.
    const qint64 shop =
        sql::insert(m_dm->conn(), "insert into 仓库表(仓库名称,排序) values('门店',1)");
    // Installed here so that runRegisteredAction("actSystem") below has a window to open.
    installMasterDataWindows();
    bool checked = false;
    test::whenShown<TfrmSystemEdit>([&](TfrmSystemEdit *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("参数"));
        QVERIFY(dlg->edit1()->isEnabled());
        // The number of places starts at 2 and can still be edited, because the opening of the
        // books has not been done.
        QCOMPARE(dlg->edit1()->value(), 2);
        QVERIFY(dlg->chk1()->isChecked());
        dlg->edit1()->setValue(3);
        // A warehouse that does not exist: the message, the field emptied, the kept ID stays.
        dlg->edtCHCK()->lineEdit()->setText("门");
        emit dlg->edtCHCK()->lineEdit()->editingFinished();
        QCOMPARE(dlg->edtCHCK()->text(), QStringLiteral("门店"));
        dlg->edtCHCK()->lineEdit()->setText("总部");
        emit dlg->edtCHCK()->lineEdit()->editingFinished();
        QCOMPARE(log.texts.last(), QStringLiteral("无此仓库请检查输入！"));
        QCOMPARE(dlg->edtCHCK()->text(), QString());
        QCOMPARE(dlg->edtCHCK()->id(), shop);
        // The memos take line breaks.
        dlg->mmoPosHead()->setFocus();
        dlg->activateWindow();
        QTest::keyClicks(dlg->mmoPosHead(), "Welcome");
        // Enter moves on from a memo; the line break goes in directly (the Ctrl+Enter key
        // depends on the window being active, which an offscreen run does not promise)
        dlg->mmoPosHead()->insertPlainText(QStringLiteral("\n"));
        QTest::keyClicks(dlg->mmoPosHead(), "Thanks");
        // A lone "." passes the keys but is no number: refused, the dialog stays.
        dlg->edtMLXE()->setText(".");
        dlg->findChild<QPushButton *>("Button1")->click();
        QCOMPARE(log.texts.last(), QStringLiteral("“.”不是有效的数字！"));
        QVERIFY(dlg->isVisible());
        dlg->edtMLXE()->setText("0");
        // Typed after "0", the filter drops "-" and "a", leaving "00.5", which is stored as 0.5.
        QTest::keyClicks(dlg->edtMLXE(), "-0.5a");
        QCOMPARE(dlg->edtMLXE()->text(), QStringLiteral("00.5"));
        // The reporting server takes a host name and port only; the lag 0 to 3600 seconds.
        auto *server = dlg->findChild<QLineEdit *>("edtReportServer");
        auto *lag = dlg->findChild<QSpinBox *>("spnReportLag");
        QVERIFY(server && lag);
        QCOMPARE(server->text(), QString());
        QCOMPARE(lag->value(), 30);
        // Spaces, ";" and the quote are filtered out, leaving a host name and port.
        QTest::keyClicks(server, "db 2;x'.lan:5433");
        QCOMPARE(server->text(), QStringLiteral("db2x.lan:5433"));
        lag->selectAll();
        // The lag spin box stops at 999 because a fourth 9 would make 9999, above the 3600
        // maximum.
        QTest::keyClicks(lag, "9999");
        QCOMPARE(lag->value(), 999);
        dlg->findChild<QPushButton *>("Button1")->click();
        checked = true;
    });
    QVERIFY(runRegisteredAction("actSystem"));
    QVERIFY(checked);
    // The last message after the dialog closes confirms the save; the stored values are then read
    // back.
    QCOMPARE(log.texts.last(), QStringLiteral("保存成功！"));
    Parameters p = loadParameters(*m_dm);
    QCOMPARE(p.decimals, 3);
    QCOMPARE(m_dm->decimals(), 3);
    QCOMPARE(p.retailWarehouseId, int(shop));
    QCOMPARE(p.receiptHeader, QStringLiteral("Welcome\nThanks"));
    QCOMPARE(p.roundOffLimit, 0.5);
    QCOMPARE(p.reportServer, QStringLiteral("db2x.lan:5433"));
    QCOMPARE(p.reportMaxLagSeconds, 999);

    // After the opening the places are locked in the dialog.
    QVERIFY(
        runTransaction(
            m_dm->conn(), [&] { sql::execute(m_dm->conn(), "update 企业信息表 set 期初=1"); }, "x")
            .ok);
    checked = false;
    test::whenShown<TfrmSystemEdit>([&](TfrmSystemEdit *dlg) {
        const auto guard = closeAtEnd(dlg);
        // The places field is disabled after the opening while the negative-stock box still works;
        // saving changes that flag and keeps 3 places.
        QVERIFY(!dlg->edit1()->isEnabled());
        QVERIFY(dlg->chk1()->isEnabled());
        dlg->chk1()->setChecked(false);
        dlg->findChild<QPushButton *>("Button1")->click();
        checked = true;
    });
    openSystemParameters();
    QVERIFY(checked);
    QVERIFY(!loadParameters(*m_dm).allowNegativeStock);
    QCOMPARE(loadParameters(*m_dm).decimals, 3);
}

void TestRightsWindows::companyDialog()
{
    test::MessageLog log;
    bool checked = false;
    test::whenShown<TfrmCompanyInfo>([&](TfrmCompanyInfo *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->titleText(), QStringLiteral("修改企业信息"));
        QCOMPARE(dlg->findChild<QLineEdit *>("edtName")->text(), QStringLiteral("Varelo公司"));
        // A new account set: no year or period, both state boxes unticked and disabled.
        QCOMPARE(dlg->edtYear()->text(), QString());
        QCOMPARE(dlg->edtMonth()->text(), QString());
        QVERIFY(!dlg->chkQC()->isChecked() && !dlg->chkPD()->isChecked());
        QVERIFY(!dlg->chkQC()->isEnabled());
        // A name of one space counts as empty and is refused with a prompt.
        dlg->findChild<QLineEdit *>("edtName")->setText(" ");
        dlg->findChild<QPushButton *>("Button1")->click();
        QCOMPARE(log.texts.last(), QStringLiteral("请输入公司名称"));
        dlg->findChild<QLineEdit *>("edtName")->setText("新公司");
        dlg->findChild<QLineEdit *>("edtMail")->setText("x@y.cn");
        dlg->findChild<QPushButton *>("Button1")->click();
        checked = true;
    });
    openCompanyInfo();
    QVERIFY(checked);
    QCOMPARE(m_dm->companyName(), QStringLiteral("新公司"));
    QCOMPARE(value("select Email from 企业信息表").toString(), QStringLiteral("x@y.cn"));
}

void TestRightsWindows::limitedRoleAtTheMainWindow()
{
    test::MessageLog log;
    // A role granted departments, products and the company information through its rights.
    const int role = addRole("录入员");
    // Grants three modules to the new role; every right not listed stays refused.
    QVERIFY(setRightsByModule(*m_dm, role, {"部门", "货品资料", "企业信息"}, true).ok);
    qint64 op = 0;
    QVERIFY(saveDictionaryRecord(*m_dm, operatorDescriptor(), 1, 0,
                                 {{"用户名", "录入"}, {"密码", "9"}, {"角色ID", role}}, &op)
                .ok);
    installWindows();
    TfrmMain w;
    // The automatic login on first show is turned off, so that firstLogin runs the login dialog
    // under the callback.
    w.setLoginOnFirstShow(false);
    test::whenShown<TfrmLogin>([](TfrmLogin *dlg) {
        const auto guard = closeAtEnd(dlg);
        dlg->cboUserList->setCurrentIndex(dlg->cboUserList->findText("录入"));
        dlg->EdtPWD->setText("9");
        dlg->Button1->click();
    });
    QVERIFY(w.firstLogin());
    QCOMPARE(m_dm->user().roleId, role);
    log.clear();

    // The four granted actions open their lists; each of the thirteen refused ones shows one
    // message.
    const QStringList granted = {"actDepart", "actProduct", "actUseful", "actSZType"};
    const QStringList refused = {"actEmployee", "actCK",        "actCompany", "ActProductType",
                                 "actIOType",   "actMoenyType", "actAccount", "actActor",
                                 "actUser",     "actSystem",    "actProject", "actMemo",
                                 "actPayType"};
    for (const QString &a : granted + refused)
        w.action(a)->trigger();
    // Each refused action shows exactly one message, and the granted actions show none.
    QCOMPARE(log.texts.count("无此项目操作权限！"), int(refused.size()));
    QCOMPARE(log.texts.size(), int(refused.size()));
    QStringList open;
    for (QWidget *child : w.childWindows())
        open << child->objectName();
    // Exactly the four granted lists are open as child windows.
    QCOMPARE(open.size(), 4);
    for (const char *name : {"frmListDepart", "frmListProduct", "frmListUseful", "frmListSZType"})
        QVERIFY2(open.contains(name), name);

    // The granted dialog opens; the next click sees a right changed meanwhile.
    bool shown = false;
    test::whenShown<TfrmCompanyInfo>([&](TfrmCompanyInfo *dlg) {
        const auto guard = closeAtEnd(dlg);
        shown = true;
        dlg->reject();
    });
    w.action("ActCompanyInfo")->trigger();
    QVERIFY(shown);
    // The right is revoked while the main window is open; the next trigger reads it again and is
    // refused.
    QVERIFY(setRightsByModule(*m_dm, role, {"企业信息"}, false).ok);
    log.clear();
    w.action("ActCompanyInfo")->trigger();
    QCOMPARE(log.texts, QStringList("无此项目操作权限！"));
}

QTEST_MAIN(TestRightsWindows)
#include "tst_rightswindows.moc"
