/*
 * Runs JSON batch scripts against a freshly opened stock environment and checks the stock tables
 * they leave behind. Each test opens its own environment through open(), whose setup writes
 * opening stock for two products and turns off negative stock and price editing. runBatchText
 * executes the steps in order within the test process, while loadStockThroughProgram runs the same
 * kind of script through the command-line program with runCliProgram. A step can name a saved bill
 * with "as", and later steps in the same script refer to it as "@name". After each run the tests
 * check the Result for success or for the refusal message, then read balances, bill rows and
 * ledger rows straight from the database.
 */
#include "batchfixture.h"
#include "clisupport.h"
#include "tradefixture.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Batch steps of the transfer, assembly and stocktake bills and of the stocktake state: the
// rules of the windows, prices from the line editor's sources, refusals that write nothing.
class TestStockBillBatch : public QObject
{
    Q_OBJECT

    using Env = StockEnv;

    // Stock in 主仓库: P001 10 worth 25.00, P002 4 worth 60.00.
    static Env open(const ServerInfo &server)
    {
        // The setup callback runs on the new environment. It forbids negative stock, locks
        // outgoing prices with 允许修改出库价=0, and saves one opening-stock row per product, returning
        // false at the first row that save refuses.
        return openStockEnv(server, [](TDM &dm, Env &e) {
            setAllowNegative(dm, false);
            execOk(dm, "update 参数表 set 允许修改出库价=0");
            OpeningStockService s(dm);
            // Each tuple is product, quantity and unit cost, and the amount is derived as q × c:
            // 10 × 2.5 = 25 and 4 × 15 = 60, the figures every assertion in this file starts from.
            for (auto [p, q, c] : {std::tuple{e.p1, 10.0, 2.5}, std::tuple{e.p2, 4.0, 15.0}}) {
                OpeningStockRow row;
                row.warehouseId = e.w;
                row.productId = p;
                row.quantity = q;
                row.cost = c;
                row.amount = q * c;
                if (!s.save(row))
                    return false;
            }
            return true;
        });
    }

private slots:
    void threeKindsEndToEnd_data() { addBackendColumn(); }
    // The transfer and the assembly are audited outside the stocktake state. start-stocktake then
    // opens the state for the stocktake bill, and end-stocktake closes it, so isStocktaking is
    // false at the end.
    void threeKindsEndToEnd()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QString out;
        // load-stock fills the stocktake with every product the warehouse holds at save. Only P001
        // is given a counted figure here, and the assertions below show that only P001 posts a
        // difference: the single IOFlag 4 row.
        Result r = runBatchText(dm, R"({"steps": [
            {"op": "save-bill", "kind": "调拨单", "date": "2009-05-04", "调出仓库": "主仓库",
             "调入仓库": "分仓库", "lines": [{"货品": "P001", "数量": 4}], "as": "t"},
            {"op": "audit-bill", "kind": "调拨单", "bill": "@t"},
            {"op": "save-bill", "kind": "组装拆卸单", "date": "2009-05-04", "仓库": "主仓库",
             "类型": "组装", "货品": "P003", "数量": 1, "单价": 20,
             "lines": [{"货品": "P001", "数量": 2}, {"货品": "P002", "数量": 1}], "as": "a"},
            {"op": "audit-bill", "kind": "组装拆卸单", "bill": "@a"},
            {"op": "start-stocktake"},
            {"op": "save-bill", "kind": "盘点单", "date": "2009-05-05", "仓库": "主仓库",
             "load-stock": true, "lines": [{"货品": "P001", "数量": 3}], "as": "s"},
            {"op": "audit-bill", "kind": "盘点单", "bill": "@s"},
            {"op": "end-stocktake"}
        ]})",
                                &out);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail + out));
        // Transfer at the sending warehouse's average cost.
        QCOMPARE(stockState(dm, e.w2, e.p1).balAmount, 10.0);
        // Assembly: 2 × 2.50 + 15.00 = 20.00.
        QCOMPARE(stockState(dm, e.w, e.p3).balAmount, 20.0);
        // Stocktake: P001 4 left (10 - 4 - 2), counted 3 → 7.50; the others unchanged.
        StockState s1 = stockState(dm, e.w, e.p1);
        QCOMPARE(s1.balQty, 3.0);
        QCOMPARE(s1.balAmount, 7.5);
        // P002 held 4 worth 60.00 and gave 1 to the assembly at 15.00, leaving 3 worth 45.00.
        QCOMPARE(stockState(dm, e.w, e.p2).balAmount, 45.0);
        QCOMPARE(countRows(dm, "select count(*) from 盘点单子表"), 3); // P001, P002, P003 loaded
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where IOFlag=4"), 1);
        QVERIFY(!dm.isStocktaking());

        // Unaudit and delete through the steps as well.
        const QString t = sql::scalar(dm.conn(), "select 单号 from 调拨单").toString();
        // The undo runs in the reverse order of the audits. The stocktake unaudit is wrapped in
        // start-stocktake and end-stocktake, because stocktake bills change audit state only while
        // the state runs and other bills only while it does not. Each bill number is read back
        // from its table, which holds exactly one bill.
        r = runBatchText(
            dm, QString(R"({"steps": [
            {"op": "start-stocktake"},
            {"op": "unaudit-bill", "kind": "盘点单", "bill": "%1"},
            {"op": "end-stocktake"},
            {"op": "unaudit-bill", "kind": "组装拆卸单", "bill": "%2"},
            {"op": "unaudit-bill", "kind": "调拨单", "bill": "%3"},
            {"op": "delete-bill", "kind": "调拨单", "bill": "%3"}
        ]})")
                    .arg(sql::scalar(dm.conn(), "select 单号 from 盘点单").toString(),
                         sql::scalar(dm.conn(), "select 单号 from 组装拆卸单").toString(), t)
                    .toUtf8());
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        s1 = stockState(dm, e.w, e.p1);
        // With every audit undone, P001 is back to its opening 10 worth 25.00. Deleting the
        // transfer removes its only row, and no ledger row carrying a bill number remains.
        QCOMPARE(s1.balQty, 10.0);
        QCOMPARE(s1.balAmount, 25.0);
        QCOMPARE(countRows(dm, "select count(*) from 调拨单"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 单号 is not null"), 0);
    }

    // What a window refuses, a batch refuses too; nothing is written.
    void refusals_data()
    {
        // Declares its own backend column instead of calling addBackendColumn, because each row
        // also carries the step and the expected message. The loop below crosses both backends
        // with every case, naming each row "backend/case".
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        struct Case
        {
            const char *name, *step, *msg;
        };
        // Each case breaks one rule: a transfer within one warehouse, a price or amount given
        // while open() has locked prices, an unknown, missing, negative or text-valued field,
        // assembly amounts that differ (5 against 1 × 4), or ending a stocktake that never
        // started.
        const Case cases[] = {
            {"same warehouse",
             R"({"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "主仓库",
                 "lines": [{"货品": "P001", "数量": 1}]})",
             "调出仓与调入仓不能相同！"},
            {"price locked",
             R"({"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "分仓库",
                 "lines": [{"货品": "P001", "数量": 1, "单价": 9}]})",
             "第1行：单价为仓库的平均成本，未允许修改出库价时不能指定"},
            {"unknown field",
             R"({"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "分仓库",
                 "lines": [{"货品": "P001", "数目": 1}]})",
             "第1行：字段“数目”未知"},
            {"missing quantity",
             R"({"op": "save-bill", "kind": "组装拆卸单", "仓库": "主仓库", "类型": "拆卸",
                 "货品": "P003", "数量": 1, "单价": 5, "lines": [{"货品": "P001"}]})",
             "第1行：字段“数量”缺少"},
            {"negative quantity",
             R"({"op": "save-bill", "kind": "盘点单", "仓库": "主仓库",
                 "lines": [{"货品": "P001", "数量": -1}]})",
             "第1行：字段“数量”不能为负数"},
            {"text for a number",
             R"({"op": "save-bill", "kind": "盘点单", "仓库": "主仓库",
                 "lines": [{"货品": "P001", "数量": "3"}]})",
             "第1行：字段“数量”必须是数字"},
            {"amounts differ",
             R"({"op": "save-bill", "kind": "组装拆卸单", "仓库": "主仓库", "类型": "拆卸",
                 "货品": "P003", "数量": 1, "单价": 5,
                 "lines": [{"货品": "P001", "数量": 1, "单价": 4}]})",
             "组装拆卸的货品金额与明细货品金额不等！"},
            {"counted amount locked",
             R"({"op": "save-bill", "kind": "盘点单", "仓库": "主仓库",
                 "lines": [{"货品": "P001", "数量": 2, "金额": 9}]})",
             "第1行：金额须为数量×平均成本，未允许修改出库价时不能指定"},
            {"stocktake not running", R"({"op": "end-stocktake"})", "非盘点进行状态中!"},
        };
        for (const char *b : {"sqlite", "postgresql"})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(QString("%1/%2").arg(b, c.name)))
                    << QString(b) << QString::fromUtf8(c.step) << QString::fromUtf8(c.msg);
    }
    void refusals()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, step);
        QFETCH(QString, message);
        Env e = open(server);
        QVERIFY(e.dm);
        // The single step is wrapped into a script of its own, so only that step runs.
        const Result r = runBatchText(*e.dm, (R"({"steps": [)" + step + "]}").toUtf8());
        QVERIFY(!r.ok);
        // endsWith lets the batch put its own text before the window's message; only the ending
        // has to match.
        QVERIFY2(r.message.endsWith(message), qPrintable(r.message));
        // None of the three bill tables may hold a row after the refusal.
        for (const char *t : {"调拨单", "组装拆卸单", "盘点单"})
            QCOMPARE(countRows(*e.dm, QString("select count(*) from %1").arg(t)), 0);
    }

    // With 允许修改出库价 a given price is taken, and a counted amount sets the price.
    void editablePrices_data() { addBackendColumn(); }
    void editablePrices()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Unlocks prices after open(), so the given transfer price and the counted amount are
        // kept.
        execOk(dm, "update 参数表 set 允许修改出库价=1");
        const Result r = runBatchText(dm, R"({"steps": [
            {"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "分仓库",
             "lines": [{"货品": "P001", "数量": 2, "单价": 3}]},
            {"op": "save-bill", "kind": "盘点单", "仓库": "主仓库",
             "lines": [{"货品": "P002", "数量": 2, "金额": 31}]}
        ]})");
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        // The amount is 2 × 3 = 6.00, not 2 × the average cost of 2.50.
        QCOMPARE(sql::scalar(dm.conn(), "select 金额 from 调拨单子表").toDouble(), 6.0);
        // 31 / 2 = 15.50 becomes the price, while the book amount comes from the current stock of
        // 4 worth 60.00.
        QCOMPARE(sql::scalar(dm.conn(), "select 单价 from 盘点单子表").toDouble(), 15.5);
        QCOMPARE(sql::scalar(dm.conn(), "select 帐面金额 from 盘点单子表").toDouble(), 60.0);
    }

    // The program loads every product the warehouse holds into a new stocktake, on both
    // backends: a fresh process reads its parameters while the stock rows arrive.
    void loadStockThroughProgram_data() { addBackendColumn(); }
    void loadStockThroughProgram()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Adds P004 and receives P003 2 at 7 (14.00) and P004 5 at 1.20 (6.00) through an audited
        // stock-in, so the warehouse holds four products when the program runs.
        const int p4 = addProduct(dm, "P004");
        const QString in =
            saveBill(dm, BillKindId::StockIn, e.w, {{e.p3, 2, 7}, {p4, 5, 1.2}}, "其他入库");
        QVERIFY(BillService(dm).audit(BillKindId::StockIn, in));
        QTemporaryDir dir;
        QFile f(dir.filePath("stocktake.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script gives no lines of its own; every line comes from load-stock.
        f.write(R"({"steps": [
            {"op": "save-bill", "kind": "盘点单", "date": "2009-05-05", "仓库": "主仓库",
             "load-stock": true}]})");
        f.close();
        QString out, err;
        // The program is given the database name and the script path and must exit with 0; its
        // standard output and standard error are captured.
        QCOMPARE(runCliProgram(server, {"batch", dm.conn().databaseName(), f.fileName()}, &out,
                               &err),
                 0);
        // Standard error must not contain the word "lost".
        QVERIFY2(!err.contains("lost"), qPrintable(err));
        const QList<QVariantMap> lines =
            sql::rows(dm.conn(), "select 货品ID,数量,金额,帐面数量,帐面金额 from 盘点单子表 "
                                 "order by 货品ID");
        // There is one row per held product, in 货品ID order. Each row's counted quantity and amount
        // equal its book figures; for example, P003 reads 2, 14, 2, 14.
        QCOMPARE(lines.size(), 4);
        const QList<QList<double>> expected{
            {double(e.p1), 10, 25, 10, 25},
            {double(e.p2), 4, 60, 4, 60},
            {double(e.p3), 2, 14, 2, 14},
            {double(p4), 5, 6, 5, 6}};
        // cell reads each named column, and each row is compared as a whole list of doubles.
        for (int i = 0; i < lines.size(); ++i) {
            QList<double> row;
            for (const char *c : {"货品ID", "数量", "金额", "帐面数量", "帐面金额"})
                row << cell(lines.at(i), c).toDouble();
            QCOMPARE(row, expected.at(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestStockBillBatch)
#include "tst_stockbillbatch.moc"
