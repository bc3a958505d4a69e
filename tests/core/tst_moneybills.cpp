/*
 * Tests payment and receipt bills on both the sqlite and postgresql backends. Most tests call
 * open() for an account set seeded with one account, one counterparty and one department. They
 * save a money bill with saveMoneyBill, audit it through BillService, then check the account
 * balance, the counterparty balance and the single money ledger row. The unaudit must then bring
 * the posting tables back to a dump taken before the audit. Other tests cover the save-time input
 * checks and rounding, the batch CLI refusing a zero amount, and the audit guard on a set whose
 * opening setup is not complete.
 */
#include "clisupport.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>
#include <cmath>

using namespace varelo;
using namespace varelo::test;

Q_DECLARE_METATYPE(varelo::BillKindId)

// Payment and receipt bills: save checks, the audit's account balance, counterparty balance
// and money ledger row, and the unaudit taking them back, on both backends.
class TestMoneyBills : public QObject
{
    Q_OBJECT

    struct Env
    {
        // Owns the data manager. The three ids are filled in by the setup callback in open().
        std::unique_ptr<TDM> dm;
        int account = 0, company = 0, dept = 0;
    };

    // The callback captures e by reference, so the ids are written into the same Env that is
    // returned together with the manager.
    static Env open(const ServerInfo &server)
    {
        Env e;
        e.dm = openedAccountSet(server, [&](TDM &dm) {
            e.account = addAccount(dm, "工商银行");
            e.company = addCompany(dm, "华东供应商");
            e.dept = addDepartment(dm, "财务部");
        });
        return e;
    }

private slots:
    void auditAndUnaudit_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<BillKindId>("kind");
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("accountAfter"); // from no balance row
        QTest::addColumn<double>("receivable");
        QTest::addColumn<double>("payable");
        // Each case is added once per backend. row() prefixes the case name with the backend and
        // pushes the backend column, so the remaining values follow the column order declared
        // above.
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            // Payment of 100 with no counterparty: the account goes from no row to 0 − 100 = −100,
            // and no counterparty row is created, so both sides read 0.
            row("payment without counterparty")
                << BillKindId::Payment << false << 100.0 << -100.0 << 0.0 << 0.0;
            // A payment lowers the counterparty's payable: 0 − 100 = −100. Receivable is
            // untouched.
            row("first payment to a counterparty")
                << BillKindId::Payment << true << 100.0 << -100.0 << 0.0 << -100.0;
            // A receipt of 80.5 raises the account by 80.5 and lowers the receivable to −80.5.
            row("first receipt from a counterparty")
                << BillKindId::Receipt << true << 80.5 << 80.5 << -80.5 << 0.0;
            // The sign carries through: paying −50 adds 50 to the account and 50 to the payable.
            row("negative payment") << BillKindId::Payment << true << -50.0 << 50.0 << 0.0 << 50.0;
            row("negative receipt without counterparty")
                << BillKindId::Receipt << false << -30.0 << -30.0 << 0.0 << 0.0;
        }
    }
    void auditAndUnaudit()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(BillKindId, kind);
        QFETCH(bool, withCompany);
        QFETCH(double, amount);
        QFETCH(double, accountAfter);
        QFETCH(double, receivable);
        QFETCH(double, payable);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const bool receipt = kind == BillKindId::Receipt;
        const QString type = receipt ? "收货款" : "付货款";
        // −1 stands for "no counterparty", and the ledger row must carry the same −1. nullptr
        // means the caller takes no Result back.
        const QString no = saveMoneyBill(dm, kind, e.account, withCompany ? e.company : -1, amount,
                                         type, nullptr, e.dept);
        QVERIFY(!no.isEmpty());
        // The bill number prefix depends on the kind.
        QVERIFY(no.startsWith(receipt ? "SK" : "FK"));
        // Snapshot of the posting tables, compared again after the unaudit.
        const QStringList before = postingTablesDump(dm);

        BillService svc(dm);
        Result r = svc.audit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(accountBalance(dm, e.account), accountAfter);
        const CompanyBalance cb = companyBalance(dm, e.company);
        // Without a counterparty, companyBalance reports no row and the whole balance table must
        // stay empty.
        QCOMPARE(cb.exists, withCompany);
        QCOMPARE(cb.receivable, receivable);
        QCOMPARE(cb.payable, payable);
        if (!withCompany)
            QCOMPARE(countRows(dm, "select count(*) from 当前应收应付表"), 0);

        const QList<QVariantMap> ledger = sql::rows(
            dm.conn(),
            "select 单号,日期,部门ID,帐户ID,往来单位ID,收支,收支类型,收入金额,支出金额,操作员ID,"
            "备注,年度,期间 from 帐户收支明细表");
        QCOMPARE(ledger.size(), 1);
        const QVariantMap &m = ledger.first();
        QCOMPARE(cell(m, "单号").toString(), no);
        // The ledger date expected is openingDay() plus four days. Year and period are expected as
        // 2009 and 5.
        QCOMPARE(cell(m, "日期").toDate(), openingDay().addDays(4));
        QCOMPARE(cell(m, "部门ID").toInt(), e.dept);
        QCOMPARE(cell(m, "帐户ID").toInt(), e.account);
        QCOMPARE(cell(m, "往来单位ID").toInt(), withCompany ? e.company : -1);
        QCOMPARE(cell(m, "收支").toString(), QString(receipt ? "收入" : "支出"));
        QCOMPARE(cell(m, "收支类型").toString(), type);
        // Only one of the two amount columns is filled, chosen by direction. A negative amount is
        // kept as it is, not moved to the other column.
        QCOMPARE(cell(m, "收入金额").toDouble(), receipt ? amount : 0.0);
        QCOMPARE(cell(m, "支出金额").toDouble(), receipt ? 0.0 : amount);
        QCOMPARE(cell(m, "操作员ID").toInt(), 1);
        QCOMPARE(cell(m, "备注").toString(), "备注" + type);
        QCOMPARE(cell(m, "年度").toInt(), 2009);
        QCOMPARE(cell(m, "期间").toInt(), 5);
        // no stock postings
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 单号 is not null"), 0);

        // The unaudit must remove the ledger row and return the account to 0.
        r = svc.unaudit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(countRows(dm, "select count(*) from 帐户收支明细表"), 0);
        QCOMPARE(accountBalance(dm, e.account), 0.0);
        const CompanyBalance back = companyBalance(dm, e.company);
        QCOMPARE(back.exists, withCompany); // a created row stays, at zero
        QCOMPARE(back.receivable, 0.0);
        QCOMPARE(back.payable, 0.0);
        QStringList now = postingTablesDump(dm);
        // The audit may have created the account and counterparty balance rows, and the unaudit
        // leaves them at zero. Their dump lines are dropped so that only the other tables are
        // compared with the earlier snapshot.
        now.removeIf([](const QString &row) {
            return row.startsWith("当前应收应付表:") || row.startsWith("当前帐户表:");
        });
        QCOMPARE(now, before);
        const BillKind &k = billKind(kind);
        // The unaudit also clears the audit flag, the auditor and the audit date in the kind's
        // header table.
        QSqlQuery h = sql::select(
            dm.conn(),
            QStringLiteral("select 审核,审核人,审核日期 from %1 where 单号=?").arg(k.headerTable),
            {no});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 0);
        QCOMPARE(h.value(1).toString(), QString());
        QVERIFY(h.value(2).isNull());
        h.finish();

        // With every row in place a second round trip restores the tables exactly.
        const QStringList settled = postingTablesDump(dm);
        // Now the balance rows already exist, so the full dump, balance tables included, must
        // match.
        QVERIFY(svc.audit(kind, no).ok);
        QVERIFY(svc.unaudit(kind, no).ok);
        QCOMPARE(postingTablesDump(dm), settled);
    }

    // Audits add to existing balances; amounts that do not add up exactly in binary still come
    // back to the old balance after the unaudit.
    void existingBalances_data() { addBackendColumn(); }
    void existingBalances()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Starting balances: account 0.1, receivable 500, payable 0.3.
        execOk(dm, "insert into 当前帐户表(帐户ID,金额) values(?,0.1)", {e.account});
        execOk(dm, "insert into 当前应收应付表(单位ID,应收款,应付款) values(?,500,0.3)",
               {e.company});
        BillService svc(dm);
        const QString pay = saveMoneyBill(dm, BillKindId::Payment, e.account, e.company, 0.3);
        const QString rec =
            saveMoneyBill(dm, BillKindId::Receipt, e.account, e.company, 200, "收货款");
        QVERIFY(svc.audit(BillKindId::Payment, pay).ok);
        QVERIFY(svc.audit(BillKindId::Receipt, rec).ok);
        // Account 0.1 − 0.3 + 200 = 199.8. Receivable 500 − 200 = 300. Payable 0.3 − 0.3 = 0.
        QCOMPARE(accountBalance(dm, e.account), 199.8);
        QCOMPARE(companyBalance(dm, e.company).receivable, 300.0);
        QCOMPARE(companyBalance(dm, e.company).payable, 0.0);
        QCOMPARE(countRows(dm, "select count(*) from 帐户收支明细表"), 2);

        QVERIFY(svc.unaudit(BillKindId::Payment, pay).ok);
        // Unauditing the payment deletes only its own ledger row, and the receipt's row remains.
        QCOMPARE(countRows(dm, "select count(*) from 帐户收支明细表 where 单号=?", {rec}), 1);
        QVERIFY(svc.unaudit(BillKindId::Receipt, rec).ok);
        // Both audits are undone, so every balance is back to its starting value.
        QCOMPARE(accountBalance(dm, e.account), 0.1);
        QCOMPARE(companyBalance(dm, e.company).receivable, 500.0);
        QCOMPARE(companyBalance(dm, e.company).payable, 0.3);
        // Exactly the rounded amounts, not within float noise of them (QCOMPARE is fuzzy).
        QVERIFY(accountBalance(dm, e.account) == 0.1);
        QVERIFY(companyBalance(dm, e.company).payable == 0.3);
    }

    // The input check and the stored amount.
    void save_data() { addBackendColumn(); }
    void save()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        Result r;
        // Account id 0 counts as no account. The message names paying or receiving according to
        // the kind.
        QVERIFY(saveMoneyBill(dm, BillKindId::Payment, 0, -1, 1, "付货款", &r).isEmpty());
        QCOMPARE(r.message, QString("请输入付款帐户！"));
        QVERIFY(saveMoneyBill(dm, BillKindId::Receipt, 0, -1, 1, "收货款", &r).isEmpty());
        QCOMPARE(r.message, QString("请输入收款帐户！"));
        // A type of only spaces is refused like an empty one. The two kinds' messages differ in
        // their trailing punctuation.
        QVERIFY(saveMoneyBill(dm, BillKindId::Payment, e.account, -1, 1, "  ", &r).isEmpty());
        QCOMPARE(r.message, QString("请输入收支类型"));
        QVERIFY(saveMoneyBill(dm, BillKindId::Receipt, e.account, -1, 1, "", &r).isEmpty());
        QCOMPARE(r.message, QString("请输入收支类型!"));

        // a bill of nothing (also one that rounds to nothing) is refused and not written
        QVERIFY(saveMoneyBill(dm, BillKindId::Payment, e.account, -1, 0, "付货款", &r).isEmpty());
        QCOMPARE(r.message, QString("付款金额不能为0，请输入金额！"));
        // 0.004 rounds to 0 at two decimals and is refused with the same message as 0.
        QVERIFY(
            saveMoneyBill(dm, BillKindId::Receipt, e.account, -1, 0.004, "收货款", &r).isEmpty());
        QCOMPARE(r.message, QString("收款金额不能为0，请输入金额！"));
        QCOMPARE(countRows(dm, "select count(*) from 付款单"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 收款单"), 0);

        // the amount is stored rounded; empty references are -1
        const QString no =
            saveMoneyBill(dm, BillKindId::Receipt, e.account, -1, 12.345678, "收货款");
        QVERIFY(!no.isEmpty());
        QSqlQuery h =
            sql::select(dm.conn(),
                        "select 金额,往来单位ID,部门ID,收支类型,审核,年度,期间 from 收款单 "
                        "where 单号=?",
                        {no});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toDouble(), 12.35);
        // Both the counterparty and the department were not given, and each is stored as −1.
        QCOMPARE(h.value(1).toInt(), -1);
        QCOMPARE(h.value(2).toInt(), -1);
        QCOMPARE(h.value(3).toString(), QString("收货款"));
        // A saved bill starts unaudited, with year 2009 and period 5.
        QCOMPARE(h.value(4).toInt(), 0);
        QCOMPARE(h.value(5).toInt(), 2009);
        QCOMPARE(h.value(6).toInt(), 5);
        h.finish();

        // the load gives back what the window shows
        Bill b;
        // load fills names with display names resolved from the stored ids, and fields with the
        // stored values.
        QVERIFY(BillService(dm).load(BillKindId::Receipt, no, &b).ok);
        QCOMPARE(b.names.value("帐户").toString(), QString("工商银行"));
        QCOMPARE(b.fields.value("金额").toDouble(), 12.35);
    }

    // The program refuses a payment or receipt of 0 as the window does, and writes nothing.
    void zeroRefusedByProgram_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s payment", backend)
                << QString(backend) << "付款单" << "付款金额不能为0，请输入金额！";
            QTest::addRow("%s receipt", backend)
                << QString(backend) << "收款单" << "收款金额不能为0，请输入金额！";
        }
    }
    void zeroRefusedByProgram()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Env e = open(server);
        QVERIFY(e.dm);
        QTemporaryDir dir;
        QFile f(dir.filePath("money.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A one-step batch script saves a bill of the chosen kind with amount 0, naming the seeded
        // account and counterparty.
        f.write(QString(R"({"steps": [{"op": "save-bill", "kind": "%1", "date": "2009-05-06",
            "帐户": "工商银行", "往来单位": "华东供应商", "收支类型": "货款", "金额": 0}]})")
                    .arg(kind)
                    .toUtf8());
        f.close();
        QString out, err;
        // The CLI batch command runs against the same database the test opened.
        const int rc = runCliProgram(server, {"batch", e.dm->conn().databaseName(), f.fileName()},
                                     &out, &err);
        // A positive exit code and the window's message on stderr. No header row may be written.
        QVERIFY2(rc > 0, qPrintable(out + err));
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(countRows(*e.dm, QString("select count(*) from %1").arg(kind)), 0);
    }

    // The guards of the audit button apply to money bills as well.
    void guards_data() { addBackendColumn(); }
    void guards()
    {
        VARELO_TEST_SERVER(server);
        // A fresh manager whose opening setup was never completed, so the audit must be refused.
        std::unique_ptr<TDM> dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        const int account = addAccount(*dm, "现金2");
        const QString no = saveMoneyBill(*dm, BillKindId::Payment, account, -1, 5);
        QVERIFY(!no.isEmpty());
        const Result r = BillService(*dm).audit(BillKindId::Payment, no);
        QCOMPARE(r.message, QString("期初设置尚未完成！不能对单据进行审核！"));
        // Nothing was posted, so there is no account row and accountBalance returns NaN.
        QVERIFY(std::isnan(accountBalance(*dm, account)));
    }
};

QTEST_GUILESS_MAIN(TestMoneyBills)
#include "tst_moneybills.moc"
