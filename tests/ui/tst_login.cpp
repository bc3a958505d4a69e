/*
 * Drives the login dialog and the password-change dialog through their widgets, against a fresh
 * SQLite data module built for each test. Each test gets a new TDM in init, which cleanup drops
 * again, so operators added with addOperator exist only inside that test. test::MessageLog
 * collects the text of every message shown, and tests compare the whole sequence of texts. Failed
 * attempts are counted per dialog instance: three wrong passwords end with Outcome::Terminated,
 * and a new dialog starts again from zero.
 */
#include "admin/tfrmchangepwd.h"
#include "admin/tfrmlogin.h"
#include "admin/usersession.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "util/password.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

class TestLogin : public QObject
{
    Q_OBJECT

    ServerInfo m_server;
    // Owned per test: created in init, released in cleanup, so no rows carry over between test
    // functions.
    std::unique_ptr<TDM> m_dm;

    // Stores the password through hashPassword, never in plain text, with sort order 5. It returns
    // the new row's id as an int so tests can compare it with dlg.user().id.
    int addOperator(const QString &name, const QString &password, int role)
    {
        return int(sql::insert(m_dm->conn(),
                               "insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
                               {name, hashPassword(password), role, 5}));
    }

private slots:
    // Runs before every test function. If serverFor or freshTDM fails, QVERIFY returns from init
    // and the test is not run against a half-built module.
    void init()
    {
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &m_server));
        m_dm = test::freshTDM(m_server);
        QVERIFY(m_dm);
    }
    void cleanup() { m_dm.reset(); }

    void listHasNoPreselection()
    {
        TfrmLogin dlg(*m_dm);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("用户登录"));
        // A fresh database lists exactly one operator. Nothing is preselected (index -1), so the
        // user must choose a name before a password is checked.
        QCOMPARE(dlg.cboUserList->count(), 1);
        QCOMPARE(dlg.cboUserList->currentIndex(), -1);
        QVERIFY(!dlg.cboUserList->isEditable());
        QCOMPARE(dlg.EdtPWD->echoMode(), QLineEdit::Password);
    }

    void noOperatorChosen()
    {
        test::MessageLog log;
        TfrmLogin dlg(*m_dm);
        dlg.EdtPWD->setText("x");
        // Four clicks, one more than the failure limit. Each one only repeats the name prompt, so
        // the dialog never reaches the three-failure exit.
        for (int i = 0; i < 4; ++i)
            dlg.Button1->click();
        // asking for the name never counts as a failed attempt
        QCOMPARE(log.texts, QStringList(4, "请输入用户名！"));
        // No login happened, so the outcome stays Cancelled and the QDialog result stays Rejected.
        QCOMPARE(dlg.outcome(), TfrmLogin::Outcome::Cancelled);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void wrongTwiceThenRight()
    {
        test::MessageLog log;
        const int id = addOperator("出纳", "Pw9", 1);
        TfrmLogin dlg(*m_dm);
        dlg.show();
        dlg.cboUserList->setCurrentIndex(dlg.cboUserList->findText("出纳"));
        // "pw9" differs from the stored "Pw9" only in case. The comparison is case-sensitive, so
        // this is the first failure.
        dlg.EdtPWD->setText("pw9");
        dlg.Button1->click();
        // the wrong password is selected for typing over
        QCOMPARE(dlg.EdtPWD->selectedText(), QStringLiteral("pw9"));
        dlg.EdtPWD->setText("Pw8");
        dlg.Button1->click();
        dlg.EdtPWD->setText("Pw9");
        // The third attempt is right: two failures stay under the limit, and the dialog accepts.
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList({"密码不正确！", "密码不正确！"}));
        QCOMPARE(dlg.outcome(), TfrmLogin::Outcome::LoggedIn);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The logged-in user carries the id that sql::insert returned for the row.
        QCOMPARE(dlg.user().id, id);
        QCOMPARE(dlg.user().name, QStringLiteral("出纳"));
    }

    void threeWrongEndTheProgram()
    {
        test::MessageLog log;
        TfrmLogin dlg(*m_dm);
        // Row 0 is the fresh database's single operator. Its password is empty, as the cleared
        // field that logs in below shows.
        dlg.cboUserList->setCurrentIndex(0);
        for (const char *pw : {"1", "2", "3"}) {
            dlg.EdtPWD->setText(pw);
            dlg.Button1->click();
        }
        // One refusal per attempt, then the exit message right after the third.
        QCOMPARE(log.texts, QStringList({"密码不正确！", "密码不正确！", "密码不正确！",
                                         "你的登录错误次数超过三次！系统将要退出。"}));
        QCOMPARE(dlg.outcome(), TfrmLogin::Outcome::Terminated);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));

        // the next dialog counts from the start
        log.clear();
        // A new dialog starts at zero failures: one wrong try, then the empty password logs in.
        TfrmLogin again(*m_dm);
        again.cboUserList->setCurrentIndex(0);
        again.EdtPWD->setText("1");
        again.Button1->click();
        again.EdtPWD->clear();
        again.Button1->click();
        QCOMPARE(log.texts, QStringList("密码不正确！"));
        QCOMPARE(again.outcome(), TfrmLogin::Outcome::LoggedIn);
    }

    void twoOperatorsWithOneName()
    {
        test::MessageLog log;
        // A second role is created so that the two operators who share a name can be told apart by
        // roleId.
        const int clerk = int(sql::insert(
            m_dm->conn(), "insert into 角色表(角色代码,角色名称,排序) values('009','营业员',9)"));
        const int first = addOperator("小王", "first", 1);
        const int second = addOperator("小王", "second", clerk);
        TfrmLogin dlg(*m_dm);
        // Three rows: the fresh operator plus the two named 小王, which show identical text.
        QCOMPARE(dlg.cboUserList->count(), 3);
        QCOMPARE(dlg.cboUserList->itemText(1), dlg.cboUserList->itemText(2));
        // Row 2 is the operator added second. "first" fails against it, and "second" logs in as
        // that row, not the first 小王.
        dlg.cboUserList->setCurrentIndex(2);
        dlg.EdtPWD->setText("first");
        dlg.Button1->click();
        dlg.EdtPWD->setText("second");
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList("密码不正确！"));
        QCOMPARE(dlg.user().id, second);
        QCOMPARE(dlg.user().roleId, clerk);
        QVERIFY(dlg.user().id != first);
    }

    void changePassword()
    {
        test::MessageLog log;
        const int id = addOperator("会计", "old", 1);
        // TfrmChangePWD acts on the current user, so 会计 is made current before the dialog is
        // built.
        m_dm->setUser({id, "会计", 1});
        TfrmChangePWD dlg(*m_dm);
        QVERIFY(dlg.windowTitle().isEmpty());
        dlg.edtOldPWD->setText("old");
        dlg.edtNewPWD1->setText("new1");
        // First try: right old password, differing new ones. Second try: matching new ones, wrong
        // old one. Neither try saves, as the later checkPassword on "old" shows.
        dlg.edtNewPWD2->setText("new2");
        dlg.Button1->click();
        dlg.edtOldPWD->setText("wrong");
        dlg.edtNewPWD2->setText("new1");
        dlg.Button1->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(checkPassword(m_dm->conn(), id, "old"));
        dlg.edtOldPWD->setText("old");
        // With the old password right and both new fields equal to "new1", the change is stored
        // and the dialog accepts.
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList({"新密码不一致，请重新输入", "旧密码不正确，请重新输入",
                                         "密码修改成功！"}));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(checkPassword(m_dm->conn(), id, "new1"));

        // the next login takes the new password
        log.clear();
        // A fresh login dialog reads the stored hash, so the old password is refused and "new1"
        // logs in.
        TfrmLogin login(*m_dm);
        login.cboUserList->setCurrentIndex(login.cboUserList->findText("会计"));
        login.EdtPWD->setText("old");
        login.Button1->click();
        login.EdtPWD->setText("new1");
        login.Button1->click();
        QCOMPARE(log.texts, QStringList("密码不正确！"));
        QCOMPARE(login.outcome(), TfrmLogin::Outcome::LoggedIn);
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
