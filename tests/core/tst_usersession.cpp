/*
 * Exercises the login session, the own-password change and the stocktake switch on a fresh account
 * set for each backend. The helpers insert roles and operators straight into the tables, with the
 * password passed through hashPassword so that LoginSession and checkPassword can verify it.
 * indexOf turns a row ID into the position in the loaded operator list, which is what attempt
 * takes. Each LoginSession is loaded before its attempts, and its failure count belongs to that
 * instance alone. The stocktake checks only pass once the opening flag in 企业信息表 is set.
 */
#include "admin/stocktakeswitch.h"
#include "admin/usersession.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "testsupport.h"
#include "util/password.h"

#include <QtTest>

using namespace varelo;

namespace {
// Adds a role (with no rights) and returns its ID.
int addRole(TDM &dm, const QString &code)
{
    // Returns the new row ID narrowed to int. The role name is the code with 角色 in front, so code
    // 002 gives 角色002. No rights rows are added for it.
    return int(sql::insert(
        dm.conn(), QStringLiteral("insert into 角色表(角色代码,角色名称,排序) values(?,?,?)"),
        {code, QStringLiteral("角色") + code, 9}));
}

// Stores the output of hashPassword, not the plain text. An empty password is hashed as well, so
// the row never holds the password as given.
int addOperator(TDM &dm, const QString &name, const QString &password, int roleId)
{
    return int(sql::insert(
        dm.conn(), QStringLiteral("insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)"),
        {name, hashPassword(password), roleId, 9}));
}

// Linear search over the loaded list. It returns the index that attempt expects, or -1 when no
// loaded entry has that ID.
int indexOf(const LoginSession &s, int id)
{
    for (int i = 0; i < s.operators().size(); ++i) {
        if (s.operators().at(i).id == id)
            return i;
    }
    return -1;
}
} // namespace

class TestUserSession : public QObject
{
    Q_OBJECT
private slots:
    void seededAdministrator_data() { test::addBackendColumn(); }
    void seededAdministrator()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        LoginSession s(*dm);
        QVERIFY(s.load());
        // A fresh set holds exactly one operator, so index 0 below is that administrator.
        QCOMPARE(s.operators().size(), 1);
        QCOMPARE(s.operators().at(0).name, QStringLiteral("管理员"));
        // the seed row starts with an empty password, stored as a hash
        const QString stored =
            sql::scalar(dm->conn(), QStringLiteral("select 密码 from 用户表")).toString();
        QVERIFY(!stored.isEmpty());
        // A single blank is not trimmed to the empty seed password; it counts as a wrong password.
        QCOMPARE(s.attempt(0, QStringLiteral(" ")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(s.attempt(0, QString()), LoginSession::Outcome::LoggedIn);
        QCOMPARE(s.user().name, QStringLiteral("管理员"));
        // The seeded administrator is tied to role 1.
        QCOMPARE(s.user().roleId, 1);
        QVERIFY(s.user().id > 0);
    }

    void attempts_data() { test::addBackendColumn(); }
    void attempts()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        const int id = addOperator(*dm, QStringLiteral("张三"), QStringLiteral("Abc1"), 1);

        LoginSession s(*dm);
        QVERIFY(s.load());
        const int i = indexOf(s, id);
        QVERIFY(i >= 0);
        // nothing chosen does not count as a failure
        QCOMPARE(s.attempt(-1, QStringLiteral("Abc1")), LoginSession::Outcome::NoOperator);
        QCOMPARE(s.failures(), 0);
        // passwords compare exactly: case and blanks matter
        QCOMPARE(s.attempt(i, QStringLiteral("abc1")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(s.attempt(i, QStringLiteral("Abc1 ")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(s.attempt(i, QStringLiteral("Abc1")), LoginSession::Outcome::LoggedIn);
        QCOMPARE(s.user().id, id);

        LoginSession three(*dm);
        QVERIFY(three.load());
        QCOMPARE(three.attempt(i, QStringLiteral("x")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(three.attempt(i, QStringLiteral("y")), LoginSession::Outcome::WrongPassword);
        // The third wrong password in one session gives TooManyFailures instead of WrongPassword,
        // so the limit is reached on the third failure.
        QCOMPARE(three.attempt(i, QStringLiteral("z")), LoginSession::Outcome::TooManyFailures);

        // every dialog counts on its own
        LoginSession again(*dm);
        QVERIFY(again.load());
        QCOMPARE(again.attempt(i, QStringLiteral("x")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(again.attempt(i, QStringLiteral("Abc1")), LoginSession::Outcome::LoggedIn);
    }

    void sameNameOperators_data() { test::addBackendColumn(); }
    void sameNameOperators()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        const int clerkRole = addRole(*dm, QStringLiteral("002"));
        const int first = addOperator(*dm, QStringLiteral("李四"), QStringLiteral("one"), 1);
        const int second =
            addOperator(*dm, QStringLiteral("李四"), QStringLiteral("two"), clerkRole);

        LoginSession s(*dm);
        QVERIFY(s.load());
        const int i1 = indexOf(s, first), i2 = indexOf(s, second);
        // Operators with the same name stay as separate entries in ID order. That is why the
        // session picks them by index and never by name.
        QVERIFY(i1 >= 0 && i2 >= 0 && i1 < i2);
        QCOMPARE(s.operators().at(i1).name, s.operators().at(i2).name);

        // the second entry logs in with its own password and keeps its own, smaller role
        QCOMPARE(s.attempt(i2, QStringLiteral("one")), LoginSession::Outcome::WrongPassword);
        QCOMPARE(s.attempt(i2, QStringLiteral("two")), LoginSession::Outcome::LoggedIn);
        QCOMPARE(s.user().id, second);
        QCOMPARE(s.user().roleId, clerkRole);

        LoginSession t(*dm);
        QVERIFY(t.load());
        // A new session is used so that the earlier login on s does not carry over.
        QCOMPARE(t.attempt(i1, QStringLiteral("one")), LoginSession::Outcome::LoggedIn);
        QCOMPARE(t.user().id, first);
        QCOMPARE(t.user().roleId, 1);
    }

    void changePassword_data() { test::addBackendColumn(); }
    void changePassword()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        const int id = addOperator(*dm, QStringLiteral("王五"), QStringLiteral("old"), 1);
        const int other = addOperator(*dm, QStringLiteral("赵六"), QStringLiteral("keep"), 1);
        auto &c = dm->conn();

        // The new password and its confirmation differ, so the result is Mismatch even though the
        // old password is right.
        QCOMPARE(changeOwnPassword(c, id, QStringLiteral("old"), QStringLiteral("n1"),
                                   QStringLiteral("n2")),
                 PasswordChange::Mismatch);
        // The old password is compared case by case. The line after it shows that a refused change
        // leaves the stored password as it was.
        QCOMPARE(changeOwnPassword(c, id, QStringLiteral("OLD"), QStringLiteral("new"),
                                   QStringLiteral("new")),
                 PasswordChange::WrongOldPassword);
        QVERIFY(checkPassword(c, id, QStringLiteral("old")));

        QCOMPARE(changeOwnPassword(c, id, QStringLiteral("old"), QStringLiteral("新密码9"),
                                   QStringLiteral("新密码9")),
                 PasswordChange::Changed);
        QVERIFY(checkPassword(c, id, QStringLiteral("新密码9")));
        QVERIFY(!checkPassword(c, id, QStringLiteral("old")));
        const QString stored =
            sql::scalar(c, QStringLiteral("select 密码 from 用户表 where ID=?"), {id}).toString();
        // The stored column holds a hash, so the new plain text must not appear in it.
        QVERIFY(!stored.contains(QStringLiteral("新密码9")));
        // nobody else's password moved
        QVERIFY(checkPassword(c, other, QStringLiteral("keep")));

        // an empty new password is allowed and works at the next login
        QCOMPARE(changeOwnPassword(c, id, QStringLiteral("新密码9"), QString(), QString()),
                 PasswordChange::Changed);
        QVERIFY(checkPassword(c, id, QString()));
        // a row that is gone: the old password cannot match
        QVERIFY(!checkPassword(c, 999999, QString()));
    }

    void stocktakeSwitch_data() { test::addBackendColumn(); }
    void stocktakeSwitch()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // Until the opening is complete, the check and the start are both refused, and ending is
        // refused because no stocktake is running.
        Result r = checkStartStocktake(*dm);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("期初设置尚未完成！"));
        QVERIFY(!startStocktake(*dm).ok);
        QVERIFY(!dm->isStocktaking());
        r = endStocktake(*dm);
        QCOMPARE(r.message, QStringLiteral("非盘点进行状态中!"));

        // Sets the opening flag directly in place of completing the opening.
        sql::execute(dm->conn(), QStringLiteral("update 企业信息表 set 期初=1"));
        QVERIFY(checkStartStocktake(*dm).ok);
        QVERIFY(startStocktake(*dm).ok);
        QVERIFY(dm->isStocktaking());
        // A second start while stocktaking is refused with its own message.
        r = startStocktake(*dm);
        QCOMPARE(r.message, QStringLiteral("已经是盘点状态！"));
        QVERIFY(checkEndStocktake(*dm).ok);
        QVERIFY(endStocktake(*dm).ok);
        QVERIFY(!dm->isStocktaking());
    }
};

QTEST_GUILESS_MAIN(TestUserSession)
#include "tst_usersession.moc"
