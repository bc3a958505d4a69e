/*
 * Tests the opening balances of money accounts and counterparties on each backend. Each test
 * checks that ensuring a balance row twice leaves one row and that saved balances are rounded. It
 * also checks the refusal messages, and that once the opening flag is set, saving is refused while
 * ensuring a row still works.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "money/accounts.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;

namespace {

int count(TDM &dm, const QString &text, const QVariantList &values = {})
{
    return sql::scalar(dm.conn(), text, values).toInt();
}

// Sets the flag in 企业信息表 in its own transaction; the save functions refuse changes once it is set.
void setOpeningDone(TDM &dm)
{
    QVERIFY(runTransaction(
                dm.conn(), [&] { sql::execute(dm.conn(), "update 企业信息表 set 期初=1"); }, "x")
                .ok);
}

} // namespace

// Opening balances of money accounts and counterparties.
class TestAccounts : public QObject
{
    Q_OBJECT
private slots:
    // Each test gets its rows from test::addBackendColumn and its server through
    // VARELO_TEST_SERVER.
    void accountBalanceRow_data() { test::addBackendColumn(); }
    void accountBalanceRow();
    void counterpartyBalanceRow_data() { test::addBackendColumn(); }
    void counterpartyBalanceRow();
    void refusals_data() { test::addBackendColumn(); }
    void refusals();
};

void TestAccounts::accountBalanceRow()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // The seeded cash account (ID 1) has no balance row yet.
    QVERIFY(!accountBalance(*dm, 1).found);
    QVERIFY(ensureAccountBalanceRow(*dm, 1).ok);
    QVERIFY(ensureAccountBalanceRow(*dm, 1).ok); // once only
    // Two ensure calls must leave exactly one balance row.
    QCOMPARE(count(*dm, "select count(*) from 当前帐户表 where 帐户ID=1"), 1);
    AccountBalance b = accountBalance(*dm, 1);
    QVERIFY(b.found);
    QCOMPARE(b.account, QStringLiteral("现金帐户"));
    QCOMPARE(b.amount, 0.0);
    // Saved rounded to the parameters' places.
    QVERIFY(saveAccountBalance(*dm, 1, 1234.5678).ok);
    // 1234.5678 rounded to two places becomes 1234.57. The row count stays 1 because saving
    // updates the row.
    QCOMPARE(accountBalance(*dm, 1).amount, 1234.57);
    QCOMPARE(count(*dm, "select count(*) from 当前帐户表 where 帐户ID=1"), 1);
}

void TestAccounts::counterpartyBalanceRow()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // The counterparty is inserted directly, so it has no balance row yet.
    const qint64 c =
        sql::insert(dm->conn(), "insert into 往来单位表(单位名称,排序) values('甲',2)");
    // Saving a balance creates the missing row.
    QVERIFY(saveCounterpartyBalance(*dm, int(c), 100.006, 20).ok);
    CounterpartyBalance b = counterpartyBalance(*dm, int(c));
    QVERIFY(b.found);
    QCOMPARE(b.counterparty, QStringLiteral("甲"));
    // 100.006 is rounded to 100.01, and the payable 20 is stored as 20.0.
    QCOMPARE(b.receivable, 100.01);
    QCOMPARE(b.payable, 20.0);
    // Ensuring an existing row keeps its values, so the receivable stays 100.01.
    QVERIFY(ensureCounterpartyBalanceRow(*dm, int(c)).ok);
    QCOMPARE(count(*dm, "select count(*) from 当前应收应付表 where 单位ID=?", {c}), 1);
    QCOMPARE(counterpartyBalance(*dm, int(c)).receivable, 100.01);
    // The retail customer (ID 0) has a row of its own.
    QVERIFY(ensureCounterpartyBalanceRow(*dm, 0).ok);
    QCOMPARE(counterpartyBalance(*dm, 0).counterparty, QStringLiteral("零售客户"));
}

void TestAccounts::refusals()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // The negative amount is refused before any other check; 999 names no account.
    Result r = saveAccountBalance(*dm, 1, -5);
    QCOMPARE(r.message, QStringLiteral("期初余额不能为负数！"));
    r = saveCounterpartyBalance(*dm, 0, 0, -1);
    QCOMPARE(r.message, QStringLiteral("期初余额不能为负数！"));
    r = saveAccountBalance(*dm, 999, 5);
    QCOMPARE(r.message, QStringLiteral("无此帐户请检查输入！"));
    // Saving 50 before the lock lets the check below show that the refused 60 left the balance at
    // 50.
    QVERIFY(saveAccountBalance(*dm, 1, 50).ok);
    setOpeningDone(*dm);
    // After the opening the balances move only through audits.
    r = saveAccountBalance(*dm, 1, 60);
    QCOMPARE(r.message, QStringLiteral("期初设置已完成，不能修改期初余额！"));
    r = saveCounterpartyBalance(*dm, 0, 1, 1);
    QCOMPARE(r.message, QStringLiteral("期初设置已完成，不能修改期初余额！"));
    QCOMPARE(accountBalance(*dm, 1).amount, 50.0);
    // The dialogs still create a missing row to show.
    QVERIFY(ensureCounterpartyBalanceRow(*dm, 0).ok);
    QVERIFY(counterpartyBalance(*dm, 0).found);
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
