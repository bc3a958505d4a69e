/*
 * Qt Test cases that drive the TDM data module on each backend, plus a child mode used by the
 * bill-number race test. Each database test adds a backend column, gets a fresh module, inserts
 * rows through exec and checks the module's answers on rights, sort order, bill numbers, rounding,
 * periods, lookups and stock. The roundTo tests need no server and hold roundTo to the decimal
 * text Qt prints. main checks VARELO_CHILD_BILLNO first, so concurrentBillNumbers can start two
 * copies of this same executable that save bills into one shared database.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventoryfixture.h"
#include "testsupport.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

using namespace varelo;

// Data-module services on both backends.
class TestTdm : public QObject
{
    Q_OBJECT

private:
    // Runs one statement in its own transaction. On failure QVERIFY2 returns from this helper
    // only, so the calling test goes on, but the failure and r.detail are reported.
    static void exec(TDM &dm, const QString &s, const QVariantList &v = {})
    {
        const Result r = runTransaction(dm.conn(), [&] { sql::execute(dm.conn(), s, v); }, "x");
        QVERIFY2(r.ok, qPrintable(r.detail));
    }

private slots:
    // The _data functions add a backend column, so each test body runs once per backend row.
    void hasRight_data() { test::addBackendColumn(); }
    void hasRight()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // Creates role '002' with one module granted (有权限=1) and one denied (有权限=0).
        exec(*dm, "insert into 角色表(角色代码,角色名称,排序) values('002','仓管',2)");
        const int role = sql::scalar(dm->conn(), "select ID from 角色表 where 角色代码='002'").toInt();
        exec(*dm, "insert into 权限表(角色ID,模块名称,有权限,类别) values(?,'入库单',1,'库存')", {role});
        exec(*dm, "insert into 权限表(角色ID,模块名称,有权限,类别) values(?,'出库单',0,'库存')", {role});

        // Role 0 has no rights, and role 1 has every right even without a row. Any other role has
        // only the modules whose row grants them, so a missing row is a refusal.
        QVERIFY(!dm->hasRight(0, "入库单"));
        QVERIFY(dm->hasRight(1, "入库单"));
        QVERIFY(dm->hasRight(1, "没有这一行的模块"));
        QVERIFY(dm->hasRight(role, "入库单"));
        QVERIFY(!dm->hasRight(role, "出库单"));
        QVERIFY(!dm->hasRight(role, "没有这一行的模块"));
        // A module name carrying a quote-and-or trick must not match any row, so the name is bound
        // and not spliced into the SQL.
        QVERIFY(!dm->hasRight(role, "入库单' or '1'='1"));
        // User 1 maps to role 1, and an unknown user maps to 0.
        QCOMPARE(dm->getUserRole(1), 1);
        QCOMPARE(dm->getUserRole(999), 0);
    }

    void nextSortOrder_data() { test::addBackendColumn(); }
    void nextSortOrder()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // An empty table gives 1. After a row with 排序=7 the next value is 8, the maximum plus one.
        QCOMPARE(dm->nextSortOrder("部门表"), 1);
        exec(*dm, "insert into 部门表(部门代码,部门名称,排序) values('01','销售部',7)");
        QCOMPARE(dm->nextSortOrder("部门表"), 8);
        // seeded: six movement types
        QCOMPARE(dm->nextSortOrder("出入库类型表"), 7);
    }

    void newBillNo_data() { test::addBackendColumn(); }
    void newBillNo()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        const QDate day(2009, 5, 1);
        // A bill number is the prefix, then the date as yyyyMMdd, then a four-digit serial,
        // starting at 0001.
        QCOMPARE(dm->newBillNo("入库单", "YK", day), QString("YK200905010001"));
        // Nine bills dated that day whose numbers do not follow the pattern still move the next
        // serial to 0010.
        for (int i = 1; i <= 9; ++i)
            exec(*dm, "insert into 入库单(单号,日期) values(?,?)",
                 {QString("X%1").arg(i), dm->conn().dialect().date(day)});
        QCOMPARE(dm->newBillNo("入库单", "YK", day), QString("YK200905010010"));
        // a bill of another day kept this date's number after its date was changed
        exec(*dm, "insert into 入库单(单号,日期) values('YK200905010010',?)",
             {dm->conn().dialect().date(QDate(2009, 5, 2))});
        // Only 9 bills carry 2009-05-01, so 0010 would come next, but that number is already taken
        // by the 5-02 bill, so 0011 is drawn.
        QCOMPARE(dm->newBillNo("入库单", "YK", day), QString("YK200905010011"));

        // POS bills carry a six-digit serial after the date.
        const QString pos = dm->newBillNo("POS单", "POS", QDate(2009, 3, 7));
        QVERIFY2(QRegularExpression("^POS20090307\\d{6}$").match(pos).hasMatch(), qPrintable(pos));
    }

    // Rows for both backends. With the default setting, 2.3456 becomes 2.35, so amounts round to
    // two decimals.
    void roundAmount_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s 2.3456", b) << b << 2.3456 << 2.35;
            QTest::addRow("%s 2.344", b) << b << 2.344 << 2.34;
            QTest::addRow("%s -2.3456", b) << b << -2.3456 << -2.35;
            QTest::addRow("%s 0", b) << b << 0.0 << 0.0;
        }
    }
    void roundAmount()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, value);
        QFETCH(double, expected);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        QCOMPARE(dm->roundAmount(value), expected);
        // The decimal count lives in 参数表. reloadParameters rereads it, after which 2.3456 rounds
        // to 2.346.
        exec(*dm, "update 参数表 set 小数点位数=3");
        dm->reloadParameters();
        QCOMPARE(dm->roundAmount(2.3456), 2.346);
    }

    // Amounts round half away from zero on the exact binary value: a true tie (0.125) goes up,
    // a typed 1.005 (stored just below) goes down, carries run through the integer part.
    void roundTo_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        QTest::addRow("tie up") << 0.125 << 2 << 0.13;
        QTest::addRow("negative tie") << -0.125 << 2 << -0.13;
        QTest::addRow("tie to integer") << 2.5 << 0 << 3.0;
        QTest::addRow("binary below tie") << 1.005 << 2 << 1.0;
        QTest::addRow("binary below tie 2") << 2.675 << 2 << 2.67;
        QTest::addRow("third") << 20.0 / 3 << 2 << 6.67;
        QTest::addRow("carry") << 999.999 << 2 << 1000.0;
        QTest::addRow("carry to integer") << 99.5 << 0 << 100.0;
        // 1e15 + 0.5 is exactly representable, so it is a true tie and goes up.
        QTest::addRow("big tie") << 1e15 + 0.5 << 0 << 1e15 + 1;
        // A value far below half a unit in the fourth place rounds to 0.
        QTest::addRow("tiny") << 1e-12 << 4 << 0.0;
        QTest::addRow("ten decimals") << 0.12345678916 << 10 << 0.1234567892;
    }
    void roundTo()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        QCOMPARE(varelo::roundTo(value, decimals), expected);
        // The same as the decimal text the grids show.
        QCOMPARE(varelo::roundTo(value, decimals),
                 QString::number(value, 'f', decimals).toDouble());
    }
    void roundToMatchesText()
    {
        // Many amounts of the shapes a bill produces (quantity × price, sums), each decimals.
        quint32 seed = 12345;
        // A linear congruential generator with a fixed seed, so every run checks the same 200000
        // values. Unsigned overflow wraps modulo 2^32.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < 200000; ++i) {
            // The quantity runs from 0 to 999.99 in hundredths and the price from 0 to 999.999 in
            // thousandths. Dividing by 1 to 7 makes repeating fractions, the sign alternates, and
            // the decimal count runs from 0 to 6.
            const double qty = (next() % 100000) / 100.0;
            const double price = (next() % 1000000) / 1000.0;
            const double v = (i % 2 ? -1 : 1) * qty * price / ((next() % 7) + 1);
            const int d = int(next() % 7);
            const double want = QString::number(v, 'f', d).toDouble();
            // The first mismatch fails the test and prints 17 significant digits, so the exact
            // binary value shows.
            if (varelo::roundTo(v, d) != want)
                QFAIL(qPrintable(QStringLiteral("%1 to %2 decimals: %3, text says %4")
                                     .arg(v, 0, 'g', 17).arg(d)
                                     .arg(varelo::roundTo(v, d), 0, 'g', 17)
                                     .arg(want, 0, 'g', 17)));
        }
    }

    void periods_data() { test::addBackendColumn(); }
    void periods()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // Starting at -1 shows whether getCurrentPeriod wrote both outputs. A fresh account set
        // reports year 0 and period 0.
        int y = -1, p = -1;
        QVERIFY(dm->getCurrentPeriod(&y, &p));
        QCOMPARE(y, 0);
        QCOMPARE(p, 0);
        QVERIFY(!dm->isOpeningDone());
        QVERIFY(!dm->dateInCurrentPeriod(QDate(2009, 5, 1)));

        // Sets current year 2009, period 5 and the opening flag 期初=1, then records that period's
        // date range.
        exec(*dm, "update 企业信息表 set 当前年度=2009,当前期间=5,期初=1");
        exec(*dm, "insert into 帐套信息表(年度,期间,起始日期,终止日期) values(2009,5,?,?)",
             {dm->conn().dialect().date(QDate(2009, 5, 1)),
              dm->conn().dialect().date(QDate(2009, 5, 31))});
        QVERIFY(dm->isCurrentPeriod(2009, 5));
        QVERIFY(!dm->isCurrentPeriod(2009, 4));
        QVERIFY(dm->isOpeningDone());
        QVERIFY(!dm->dateInCurrentPeriod(QDate(2009, 4, 30)));
        QVERIFY(dm->dateInCurrentPeriod(QDate(2009, 5, 1)));
        QVERIFY(dm->dateInCurrentPeriod(QDate(2010, 1, 1))); // no upper bound
        QCOMPARE(dm->currentPeriodStart(), QDate(2009, 5, 1));

        // A 收款单 with 审核=0 makes hasUnauditedBills true.
        QVERIFY(!dm->hasUnauditedBills());
        exec(*dm, "insert into 收款单(单号,日期,审核) values('SK1',?,0)",
             {dm->conn().dialect().date(QDate(2009, 5, 3))});
        QVERIFY(dm->hasUnauditedBills());
    }

    void lookupsAndQuotes_data() { test::addBackendColumn(); }
    void lookupsAndQuotes()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // A name with a quote, a semicolon and a comment marker. It must be stored and read back
        // unchanged through bound values.
        const QString odd = "O'Brien; drop table 往来单位表; --";
        exec(*dm, "insert into 往来单位表(单位代码,单位名称,供应商,排序) values('A1',?,1,2)", {odd});
        // findCompany matches on part of the name.
        LookupResult c = dm->findCompany("Brien; drop");
        QVERIFY(c.found);
        QCOMPARE(c.name, odd);
        QVERIFY(dm->findCompany("0000").found); // the retail customer
        QCOMPARE(dm->findCompany("0000").id, 0);
        // A quote-and-or trick as search text finds nothing.
        QVERIFY(!dm->findCompany("' or '1'='1").found);

        QCOMPARE(dm->findCurrency("RMB").name, QString("人民币"));
        QVERIFY(!dm->findCurrency("RM").found); // exact matches only
        QCOMPARE(dm->findAccount("XJ").name, QString("现金帐户"));
        QCOMPARE(dm->findRole("系统").id, 1);

        // The product's 类别ID=1 relies on this being the first category row of a fresh database.
        exec(*dm, "insert into 货品类别表(类别名称,排序) values('五金',1)");
        exec(*dm, "insert into 货品表(货品编号,货品名称,类别ID,条形码,单位,采购价,批发价,排序) "
                  "values('P01','螺丝',1,'690123','个',1.5,2,1)");
        // The barcode finds the product, and the result carries its code and its category's name.
        ProductInfo p = dm->findProduct("690123");
        QVERIFY(p.found);
        QCOMPARE(p.code, QString("P01"));
        QCOMPARE(p.typeName, QString("五金"));
        QCOMPARE(dm->purchasePrice(p.id), 1.5);
        QCOMPARE(dm->wholesalePrice(p.id), 2.0);
        // No retail price was set, so it reads 0.
        QCOMPARE(dm->retailPrice(p.id), 0.0);

        // writeLog stores both the module text and the current user's name verbatim, quotes
        // included.
        dm->setUser({1, odd, 1});
        dm->writeLog(odd, "进入");
        QCOMPARE(sql::scalar(dm->conn(), "select 模块 from 系统日志 where 操作='进入'").toString(), odd);
        QCOMPARE(sql::scalar(dm->conn(), "select 用户 from 系统日志 where 操作='进入'").toString(), odd);

        // The argument selects a direction. 1 and 2 each give three movement types in sort order.
        QCOMPARE(dm->ioTypes(1), QStringList({"采购入库", "销售退货", "完工入库"}));
        QCOMPARE(dm->ioTypes(2), QStringList({"采购退货", "销售出货", "领料出库"}));
        QCOMPARE(dm->incomeExpenseTypes(1), QStringList({"收货款", "股票收益"}));
        // 0 gives all five income and expense types.
        QCOMPARE(dm->incomeExpenseTypes(0).size(), 5);
    }

    void stockFigures_data() { test::addBackendColumn(); }
    void stockFigures()
    {
        VARELO_TEST_SERVER(server);
        auto dm = test::freshTDM(server);
        QVERIFY(dm);
        // Product 1 has quantity 3 and amount 10. Product 2 has quantity 0 but amount 5.
        exec(*dm, "insert into 当前库存表(仓库ID,货品ID,数量,金额) values(1,1,3,10)");
        exec(*dm, "insert into 当前库存表(仓库ID,货品ID,数量,金额) values(1,2,0,5)");
        double q = -1, a = -1;
        dm->getStock(1, 1, &q, &a);
        QCOMPARE(q, 3.0);
        QCOMPARE(a, 10.0);
        // A missing row sets both outputs to 0 rather than leaving them unchanged.
        dm->getStock(9, 9, &q, &a);
        QCOMPARE(q, 0.0);
        QCOMPARE(a, 0.0);
        // averageCost takes the product first, then the warehouse. 10 / 3 rounds to 3.33, and zero
        // quantity or no row gives 0.
        QCOMPARE(dm->averageCost(1, 1), 3.33);
        QCOMPARE(dm->averageCost(2, 1), 0.0); // quantity 0
        QCOMPARE(dm->averageCost(7, 1), 0.0); // no row
    }

    // Rows read one by one while other statements run on the same connection all arrive (the
    // server's driver drops the unread rest of a streamed result when another statement runs):
    // a freshly connected module reads its decimals in the middle of a warehouse's stock.
    void readsWhileOtherStatementsRun_data() { test::addBackendColumn(); }
    void readsWhileOtherStatementsRun()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        int w = 0;
        QList<int> products;
        {
            // The setup callback adds a warehouse and four products. The inner scope destroys this
            // module before the reconnect below.
            auto dm = test::openedAccountSet(
                server,
                [&](TDM &dm) {
                    w = test::addWarehouse(dm, "主仓库");
                    for (const char *code : {"A1", "A2", "A3", "A4"})
                        products << test::addProduct(dm, code);
                },
                &db);
            QVERIFY(dm);
            for (int p : products)
                exec(*dm, "insert into 当前库存表(仓库ID,货品ID,数量,金额) values(?,?,3,10)", {w, p});
        }
        // A new connection to the same database, so the module loads its decimals during the stock
        // read.
        auto dm = TDM::connect(server, db);
        QVERIFY(dm);
        // Each of the four lines prices at 10 / 3, rounded to 3.33.
        const QList<StockLine> stock = dm->loadWarehouseStock(w);
        QCOMPARE(stock.size(), 4);
        for (const StockLine &l : stock)
            QCOMPARE(l.price, 3.33);

        // Streams the stock rows and runs two more statements after each one. All ids must still
        // arrive, in the order they were added.
        QSqlQuery q = sql::select(dm->conn(), "select 货品ID from 当前库存表 order by 货品ID");
        QList<int> seen;
        while (q.next()) {
            seen << q.value(0).toInt();
            sql::scalar(dm->conn(), "select count(*) from 货品表 where ID=?", {seen.last()});
            sql::exists(dm->conn(), "select 1 from 仓库表 where ID=?", {w});
        }
        QCOMPARE(seen, products);
    }

    // Two processes draw numbers for the same table and date and save at once.
    void concurrentBillNumbers_data() { test::addBackendColumn(); }
    void concurrentBillNumbers()
    {
        VARELO_TEST_SERVER(server);
        QString dbName;
        auto dm = test::freshTDM(server, &dbName);
        QVERIFY(dm);
        // Two children each save 25 bills.
        const int perProcess = 25;
        QList<QProcess *> children;
        for (int i = 0; i < 2; ++i) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // VARELO_CHILD_BILLNO both names the database and switches the child into
            // runBillNoChild.
            env.insert("VARELO_CHILD_BILLNO", dbName);
            env.insert("VARELO_CHILD_BACKEND", backend);
            env.insert("VARELO_CHILD_DATADIR", server.dataDir);
            env.insert("VARELO_CHILD_COUNT", QString::number(perProcess));
            p->setProcessEnvironment(env);
            // Forwarded channels send the children's warnings into this test's output.
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(), {});
            children << p;
        }
        for (QProcess *p : children) {
            // Each child gets 120 seconds and must exit with 0.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        // All 50 bills are saved and no bill number repeats.
        QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 出库单").toInt(), 2 * perProcess);
        QCOMPARE(sql::scalar(dm->conn(), "select count(distinct 单号) from 出库单").toInt(),
                 2 * perProcess);
    }
};

// Child process of concurrentBillNumbers: saves bills with drawn numbers.
static int runBillNoChild()
{
    // Exit codes: 3 for an unknown backend, 4 for a failed connection, 5 for a failed save, 0 for
    // success.
    ServerInfo server;
    if (!test::serverFor(qEnvironmentVariable("VARELO_CHILD_BACKEND"), &server))
        return 3;
    // For SQLite the child must use the parent's data directory to reach the same database file.
    if (server.backend == Backend::Sqlite)
        server.dataDir = qEnvironmentVariable("VARELO_CHILD_DATADIR");
    QString error;
    auto dm = TDM::connect(server, qEnvironmentVariable("VARELO_CHILD_BILLNO"), &error);
    if (!dm) {
        qWarning() << error;
        return 4;
    }
    const int n = qEnvironmentVariableIntValue("VARELO_CHILD_COUNT");
    for (int i = 0; i < n; ++i) {
        const Result r = runTransaction(
            dm->conn(),
            [&] {
                // Inside the transaction, insertWithNewBillNo hands the drawn number to the
                // callback, which inserts the bill with it.
                dm->insertWithNewBillNo("出库单", "CK", QDate(2009, 5, 1), [&](const QString &no) {
                    sql::execute(dm->conn(), "insert into 出库单(单号,日期) values(?,?)",
                                 {no, dm->conn().dialect().date(QDate(2009, 5, 1))});
                });
            },
            "保存出现错误!");
        if (!r) {
            qWarning() << r.detail;
            return 5;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child check comes before QTest, so a child never runs the test cases.
    if (qEnvironmentVariableIsSet("VARELO_CHILD_BILLNO"))
        return runBillNoChild();
    TestTdm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_tdm.moc"
