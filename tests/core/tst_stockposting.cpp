/*
 * Tests how stock-in and stock-out bills post to the stock tables through BillService: saving and
 * checking a bill, the audit and unaudit, the guards in front of them, and the refusals of
 * negative stock. Each database test opens a fresh account set with openStockEnv or freshTDM. It
 * writes bills with saveBill or BillService::save, audits or unaudits them, then reads the
 * summary, current stock, opening and ledger rows back through stockState, countRows and plain
 * SQL. Refused calls are checked for leaving those rows exactly as before. The backend column runs
 * the database tests once per backend; checkOrder needs no database.
 */
#include "inventory/billposting.h"
#include "inventoryfixture.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// The posting rules of the stock ledger through the audit and unaudit of stock-in and
// stock-out bills, on both backends.
class TestStockPosting : public QObject
{
    Q_OBJECT

    using Env = StockEnv;

    // A fresh account set with the opening completed (empty opening stock), two warehouses and
    // three products.
    static Env open(const ServerInfo &server) { return openStockEnv(server); }

private slots:
    // QtTest pairs this data function with the test of the same name; addBackendColumn supplies
    // the backend rows that VARELO_TEST_SERVER consumes.
    void stockInOfNeverHeldProductCreatesFourRows_data() { addBackendColumn(); }
    void stockInOfNeverHeldProductCreatesFourRows()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        // The three-value line gives product, quantity and price, and the amount follows from
        // them: 10 × 2.5 = 25, as asserted after the audit. The business type is free text and
        // must reach the ledger row unchanged.
        const QString no = saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 10, 2.5}}, "手填类型");
        QVERIFY(!no.isEmpty());
        // Saving alone touches no stock table: the product has neither a summary row nor an
        // opening row until the audit.
        const StockState before = stockState(*e.dm, e.w, e.p1);
        QVERIFY(!before.hasSummary);
        QCOMPARE(before.openingRows, 0);

        const Result r = svc.audit(BillKindId::StockIn, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));

        // Auditing a product the warehouse never held creates a zero opening row and a zero
        // opening ledger row, besides the summary, the current stock and the movement row.
        const StockState s = stockState(*e.dm, e.w, e.p1);
        QVERIFY(s.hasSummary);
        QCOMPARE(s.openQty, 0.0);
        QCOMPARE(s.openAmount, 0.0);
        QCOMPARE(s.inQty, 10.0);
        QCOMPARE(s.inAmount, 25.0);
        QCOMPARE(s.balQty, 10.0);
        QCOMPARE(s.balAmount, 25.0);
        QVERIFY(s.hasCurrent);
        QCOMPARE(s.curQty, 10.0);
        QCOMPARE(s.curAmount, 25.0);
        QCOMPARE(s.openingRows, 1);
        // The opening row is all zeros because the environment's opening stock is empty.
        QCOMPARE(countRows(*e.dm,
                           "select count(*) from 期初库存表 where 仓库ID=? and 货品ID=? and 数量=0 "
                           "and 成本价=0 and 金额=0",
                           {e.w, e.p1}),
                 1);
        QCOMPARE(s.openingLedgerRows, 1);
        // The opening ledger row is booked in the environment's current period, 2009/5, with a
        // zero balance.
        QCOMPARE(
            countRows(*e.dm,
                      "select count(*) from 库存明细表 where 业务类型='期初库存' and 年度=2009 "
                      "and 期间=5 and 结存数量=0 and 结存单价=0 and 结存金额=0 and 货品ID=?",
                      {e.p1}),
            1);
        QCOMPARE(s.movementRows, 1);

        // The movement row: the bill's references, the in-triple, the typed type, -1 for the
        // department and counterparty that were left empty.
        QSqlQuery m =
            sql::select(e.dm->conn(),
                        "select IOFlag,业务类型,单号,日期,部门ID,往来单位ID,操作员ID,入库数量,"
                        "入库单价,入库金额,出库数量,出库单价,出库金额,年度,期间,主表ID,"
                        "子表ID from 库存明细表 where 单号=?",
                        {no});
        QVERIFY(m.next());
        // IOFlag 1 marks a receipt; the stock-out test expects 0 for an issue.
        QCOMPARE(m.value(0).toInt(), 1);
        QCOMPARE(m.value(1).toString(), QString("手填类型"));
        QCOMPARE(m.value(2).toString(), no);
        // The expected date is the one saveBill gives the bill, three days after openingDay(), not
        // the audit day.
        QCOMPARE(m.value(3).toDate(), openingDay().addDays(3));
        QCOMPARE(m.value(4).toInt(), -1);
        QCOMPARE(m.value(5).toInt(), -1);
        QCOMPARE(m.value(6).toInt(), 1);
        QCOMPARE(m.value(7).toDouble(), 10.0);
        QCOMPARE(m.value(8).toDouble(), 2.5);
        QCOMPARE(m.value(9).toDouble(), 25.0);
        QCOMPARE(m.value(10).toDouble(), 0.0);
        QCOMPARE(m.value(11).toDouble(), 0.0);
        QCOMPARE(m.value(12).toDouble(), 0.0);
        QCOMPARE(m.value(13).toInt(), 2009);
        QCOMPARE(m.value(14).toInt(), 5);
        // The header and line IDs are found by bill number alone, which works because the bill has
        // one line.
        QCOMPARE(
            m.value(15).toLongLong(),
            sql::scalar(e.dm->conn(), "select ID from 入库单 where 单号=?", {no}).toLongLong());
        QCOMPARE(
            m.value(16).toLongLong(),
            sql::scalar(e.dm->conn(), "select ID from 入库单子表 where 单号=?", {no}).toLongLong());

        // The header: audited by the operator today, in the current period.
        QSqlQuery h = sql::select(
            e.dm->conn(), "select 审核,审核人,审核日期,年度,期间 from 入库单 where 单号=?", {no});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 1);
        QCOMPARE(h.value(1).toString(), QString("管理员"));
        // The audit date is the current date, whereas the bill date is in 2009.
        QCOMPARE(h.value(2).toDate(), QDate::currentDate());
        QCOMPARE(h.value(3).toInt(), 2009);
        QCOMPARE(h.value(4).toInt(), 5);
        // Each audit writes one log entry under the bill's module.
        QCOMPARE(countRows(*e.dm,
                           "select count(*) from 系统日志 where 模块='入库单' and 操作='审核单据'"),
                 1);
    }

    void stockOutOfExactQuantityZeroesAmount_data() { addBackendColumn(); }
    void stockOutOfExactQuantityZeroesAmount()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        // With negative stock refused, the issue below must exactly empty the warehouse.
        setAllowNegative(*e.dm, false);
        // The four-value form gives price 0 and an explicit amount, so the 3 units are worth
        // 10.00.
        QVERIFY(svc.audit(BillKindId::StockIn,
                          saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 3, 0, 10.0}})));
        // Issued at the average cost 3.33: the line's 9.99 would leave 0.01 behind; the issue
        // carries the 10.00 that remains.
        const double avg = e.dm->averageCost(e.p1, e.w);
        // 10.00 / 3 = 3.333…, rounded to 3.33, which is why an exact compare holds.
        QCOMPARE(avg, 3.33);
        const QString out = saveBill(*e.dm, BillKindId::StockOut, e.w, {{e.p1, 3, avg}}, "领用");
        const Result r = svc.audit(BillKindId::StockOut, out);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const StockState s = stockState(*e.dm, e.w, e.p1);
        QCOMPARE(s.outQty, 3.0);
        // The issue empties the quantity, so the amount is the whole 10.00 left, not 3 × 3.33 =
        // 9.99.
        QCOMPARE(s.outAmount, 10.0);
        QCOMPARE(s.balQty, 0.0);
        QCOMPARE(s.balAmount, 0.0);
        QCOMPARE(s.curQty, 0.0);
        QCOMPARE(s.curAmount, 0.0);
        // The ledger row keeps the 3.33 price but the 10.00 amount.
        QCOMPARE(
            countRows(*e.dm,
                      "select count(*) from 库存明细表 where 单号=? and IOFlag=0 and 出库数量=3 "
                      "and 出库单价=3.33 and 出库金额=10 and 入库数量=0",
                      {out}),
            1);
    }

    // Each row gives the stock received before the issue, the issue itself and either the expected
    // refusal message or the balance after posting.
    void negativeStock_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<double>("stockQty"); // received first; < 0: no summary row at all
        QTest::addColumn<double>("stockAmount");
        QTest::addColumn<double>("issueQty");
        QTest::addColumn<double>("issueAmount");
        QTest::addColumn<QString>("refusal"); // empty: posts
        QTest::addColumn<double>("balQty");
        QTest::addColumn<double>("balAmount");
        struct Case
        {
            const char *name;
            bool allow;
            double sq, sa, iq, ia;
            const char *refusal;
            double bq, ba;
        };
        // Traces: "below zero" leaves 1 − 2 = −1 and 4 − 8 = −4; "negative amount, positive
        // quantity" leaves 1 unit worth 10 − 12 = −2, refused even with negative stock allowed;
        // "negative amount with negative quantity" leaves 2 − 3 = −1 and 10 − 16 = −6, which
        // posts. Without a summary row the issue is refused when negative stock is not allowed,
        // even for quantity 0.
        const Case cases[] = {
            {"no row, not allowed, quantity 0", false, -1, 0, 0, 0,
             "系统不允许产生负库存，审核失败！", 0, 0},
            {"no row, not allowed", false, -1, 0, 2, 5, "系统不允许产生负库存，审核失败！", 0, 0},
            {"no row, allowed", true, -1, 0, 2, 5, "", -2, -5},
            {"below zero, not allowed", false, 1, 4, 2, 8, "审核将导致负库存数量，不能进行审核!", 0,
             0},
            {"below zero, allowed", true, 1, 4, 2, 8, "", -1, -4},
            {"negative amount, positive quantity, allowed", true, 2, 10, 1, 12,
             "审核将导致负库存金额，不能进行审核!", 0, 0},
            {"negative amount, positive quantity, not allowed", false, 2, 10, 1, 12,
             "审核将导致负库存金额，不能进行审核!", 0, 0},
            // an emptied quantity is zeroed before the amount check: issuing all stock posts
            {"larger amount, zero quantity is zeroed", true, 2, 10, 2, 12, "", 0, 0},
            // 3 for 20.00: average 6.67, three of them 20.01
            {"rounded average above the value, zero quantity", false, 3, 20, 3, 20.01, "", 0, 0},
            {"smaller amount, zero quantity is zeroed", false, 2, 10, 2, 9, "", 0, 0},
            {"negative amount with negative quantity, allowed", true, 2, 10, 3, 16, "", -1, -6},
        };
        // Rows are named backend/case so a failure shows both.
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const Case &c : cases) {
                QTest::newRow(qPrintable(QString("%1/%2").arg(backend, c.name)))
                    << QString(backend) << c.allow << c.sq << c.sa << c.iq << c.ia
                    << QString::fromUtf8(c.refusal) << c.bq << c.ba;
            }
        }
    }
    void negativeStock()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(bool, allowNegative);
        QFETCH(double, stockQty);
        QFETCH(double, stockAmount);
        QFETCH(double, issueQty);
        QFETCH(double, issueAmount);
        QFETCH(QString, refusal);
        QFETCH(double, balQty);
        QFETCH(double, balAmount);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        // Stock in another warehouse does not count.
        QVERIFY(svc.audit(BillKindId::StockIn,
                          saveBill(*e.dm, BillKindId::StockIn, e.w2, {{e.p1, 50, 1}})));
        // A negative stockQty skips the receipt, so the first warehouse has no summary row for the
        // product.
        if (stockQty >= 0)
            QVERIFY(svc.audit(BillKindId::StockIn, saveBill(*e.dm, BillKindId::StockIn, e.w,
                                                            {{e.p1, stockQty, 0, stockAmount}})));
        // The switch is set only after the receipts, so their audits do not depend on it.
        setAllowNegative(*e.dm, allowNegative);
        const StockState before = stockState(*e.dm, e.w, e.p1);
        // Price 0 with an explicit amount lets each case choose the issue value freely.
        const QString out =
            saveBill(*e.dm, BillKindId::StockOut, e.w, {{e.p1, issueQty, 0, issueAmount}}, "领用");
        QVERIFY(!out.isEmpty());
        const Result r = svc.audit(BillKindId::StockOut, out);
        const StockState s = stockState(*e.dm, e.w, e.p1);
        // A refusal must leave no trace: balances, opening rows, current stock and ledger as
        // before, and the bill itself still unaudited.
        if (!refusal.isEmpty()) {
            QVERIFY(!r.ok);
            QCOMPARE(r.message, refusal);
            QCOMPARE(s.hasSummary, before.hasSummary);
            QCOMPARE(s.balQty, before.balQty);
            QCOMPARE(s.balAmount, before.balAmount);
            QCOMPARE(s.outQty, 0.0);
            QCOMPARE(s.hasCurrent, before.hasCurrent);
            QCOMPARE(s.openingRows, before.openingRows);
            QCOMPARE(s.openingLedgerRows, before.openingLedgerRows);
            QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {out}), 0);
            // This query reads the bill's 审核 flag; 0 means the bill is still unaudited.
            QCOMPARE(countRows(*e.dm, "select 审核 from 出库单 where 单号=?", {out}), 0);
            return;
        }
        // Posted cases leave summary and current stock equal, with one opening row and one opening
        // ledger row, even when the issue itself created the summary.
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QVERIFY(s.hasSummary);
        QCOMPARE(s.balQty, balQty);
        QCOMPARE(s.balAmount, balAmount);
        QCOMPARE(s.curQty, balQty);
        QCOMPARE(s.curAmount, balAmount);
        QCOMPARE(s.openingRows, 1);
        QCOMPARE(s.openingLedgerRows, 1);
    }

    void refusedThirdLineLeavesNoTrace_data() { addBackendColumn(); }
    // The first two lines could post on their own; the third product was never received, so the
    // whole audit must roll back.
    void refusedThirdLineLeavesNoTrace()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        QVERIFY(svc.audit(BillKindId::StockIn,
                          saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 5, 2}, {e.p2, 5, 3}})));
        setAllowNegative(*e.dm, false);
        const StockState b1 = stockState(*e.dm, e.w, e.p1), b2 = stockState(*e.dm, e.w, e.p2);
        // Total row counts catch any partial write, including opening rows the third product would
        // have needed.
        const int ledgerBefore = countRows(*e.dm, "select count(*) from 库存明细表");
        const int openingBefore = countRows(*e.dm, "select count(*) from 期初库存表");
        const QString out = saveBill(*e.dm, BillKindId::StockOut, e.w,
                                     {{e.p1, 1, 2}, {e.p2, 2, 3}, {e.p3, 1, 1}}, "领用");
        const Result r = svc.audit(BillKindId::StockOut, out);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("系统不允许产生负库存，审核失败！"));
        const StockState a1 = stockState(*e.dm, e.w, e.p1), a2 = stockState(*e.dm, e.w, e.p2),
                         a3 = stockState(*e.dm, e.w, e.p3);
        QCOMPARE(a1.balQty, b1.balQty);
        QCOMPARE(a1.outQty, 0.0);
        QCOMPARE(a1.curQty, b1.curQty);
        QCOMPARE(a2.balAmount, b2.balAmount);
        QCOMPARE(a2.curAmount, b2.curAmount);
        QVERIFY(!a3.hasSummary);
        QVERIFY(!a3.hasCurrent);
        // Equal counts show that neither the first two lines' movements nor any opening row
        // survived the refusal.
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表"), ledgerBefore);
        QCOMPARE(countRows(*e.dm, "select count(*) from 期初库存表"), openingBefore);
        QSqlQuery h = sql::select(
            e.dm->conn(), "select 审核,coalesce(审核人,''),年度,期间 from 出库单 where 单号=?",
            {out});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 0);
        QCOMPARE(h.value(1).toString(), QString());
        QCOMPARE(h.value(2).toInt(), 2009);
        // A refused audit writes no log entry.
        QCOMPARE(countRows(*e.dm, "select count(*) from 系统日志 where 模块='出库单'"), 0);
    }

    void unauditRefusedWhenGoodsWereIssued_data() { addBackendColumn(); }
    void unauditRefusedWhenGoodsWereIssued()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        setAllowNegative(*e.dm, false);
        // 5 units at 2 = 10.00 received; issuing 3 at 2 leaves 2 units worth 4.00.
        const QString in = saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 5, 2}});
        QVERIFY(svc.audit(BillKindId::StockIn, in));
        QVERIFY(svc.audit(BillKindId::StockOut,
                          saveBill(*e.dm, BillKindId::StockOut, e.w, {{e.p1, 3, 2}}, "领用")));
        const StockState before = stockState(*e.dm, e.w, e.p1);
        // Removing the receipt would take the quantity from 2 to 2 − 5 = −3, so it is refused
        // while negative stock is not allowed.
        const Result r = svc.unaudit(BillKindId::StockIn, in);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("反审核将导致负库存数量，不能进行反审核!"));
        const StockState after = stockState(*e.dm, e.w, e.p1);
        QCOMPARE(after.balQty, before.balQty);
        QCOMPARE(after.inQty, before.inQty);
        QCOMPARE(after.curQty, 2.0);
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {in}), 1);
        // The receipt stays audited and keeps its single ledger row.
        QCOMPARE(countRows(*e.dm, "select 审核 from 入库单 where 单号=?", {in}), 1);

        // With negative stock allowed the same unaudit goes through.
        setAllowNegative(*e.dm, true);
        QVERIFY(svc.unaudit(BillKindId::StockIn, in));
        const StockState s = stockState(*e.dm, e.w, e.p1);
        // Allowed, the unaudit leaves 2 − 5 = −3 units and 4 − 10 = −6.00.
        QCOMPARE(s.balQty, -3.0);
        QCOMPARE(s.balAmount, -6.0);
        QCOMPARE(s.curQty, -3.0);
    }

    void reauditLeavesOneMovementPerLine_data() { addBackendColumn(); }
    void reauditLeavesOneMovementPerLine()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        const QString in =
            saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 4, 2.5}, {e.p2, 1, 7}, {e.p1, 1, 3}});
        QVERIFY(svc.audit(BillKindId::StockIn, in));
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {in}), 3);

        QVERIFY(svc.unaudit(BillKindId::StockIn, in));
        // Unaudit deletes the bill's movement rows.
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {in}), 0);
        // The rows the audit created stay, their values reversed.
        StockState s = stockState(*e.dm, e.w, e.p1);
        QVERIFY(s.hasSummary);
        QCOMPARE(s.inQty, 0.0);
        QCOMPARE(s.balQty, 0.0);
        QCOMPARE(s.balAmount, 0.0);
        QCOMPARE(s.curQty, 0.0);
        QCOMPARE(s.openingRows, 1);
        QCOMPARE(s.openingLedgerRows, 1);
        QSqlQuery h =
            sql::select(e.dm->conn(),
                        "select 审核,coalesce(审核人,''),审核日期 from 入库单 where 单号=?", {in});
        QVERIFY(h.next());
        // Unaudit clears the flag, the auditor and the audit date.
        QCOMPARE(h.value(0).toInt(), 0);
        QCOMPARE(h.value(1).toString(), QString());
        QVERIFY(h.value(2).toString().isEmpty());
        QCOMPARE(
            countRows(*e.dm,
                      "select count(*) from 系统日志 where 模块='入库单' and 操作='反审核单据'"),
            1);

        // Re-auditing books the same values again: p1 receives 4 + 1 = 5 units worth 10 + 3 =
        // 13.00, and no second opening row appears.
        QVERIFY(svc.audit(BillKindId::StockIn, in));
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {in}), 3);
        s = stockState(*e.dm, e.w, e.p1);
        QCOMPARE(s.inQty, 5.0);
        QCOMPARE(s.balQty, 5.0);
        QCOMPARE(s.balAmount, 13.0);
        QCOMPARE(s.curAmount, 13.0);
        QCOMPARE(s.openingRows, 1);
        QCOMPARE(s.openingLedgerRows, 1);

        // An audited bill is not audited again, an unaudited one not unaudited.
        Result r = svc.audit(BillKindId::StockIn, in);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("该单据已审核！"));
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号=?", {in}), 3);
        QVERIFY(svc.unaudit(BillKindId::StockIn, in));
        r = svc.unaudit(BillKindId::StockIn, in);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("该单据尚未审核！"));
    }

    // Receipts at different prices, then issues at the average cost: after every step the
    // average, the current stock and the summary follow the running quantity and amount.
    void movingAverage_data() { addBackendColumn(); }
    void movingAverage()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        setAllowNegative(*e.dm, false);
        struct Step
        {
            bool in;
            double qty, price; // issues: price < 0 takes the average cost
            double avg, balQty, balAmount, inQty, inAmount, outQty, outAmount;
        };
        // Trace: 20.00 + 15.50 = 35.50 over 15 gives 2.37; issuing 4 × 2.37 = 9.48 leaves 26.02;
        // adding 6.00 gives 32.02 / 14 = 2.29; issuing 7 × 2.29 = 16.03 leaves 15.99 / 7 = 2.28.
        const Step steps[] = {
            {true, 10, 2.00, 2.00, 10, 20.00, 10, 20.00, 0, 0},
            {true, 5, 3.10, 2.37, 15, 35.50, 15, 35.50, 0, 0},
            {false, 4, -1, 2.37, 11, 26.02, 15, 35.50, 4, 9.48},
            {true, 3, 2.00, 2.29, 14, 32.02, 18, 41.50, 4, 9.48},
            {false, 7, -1, 2.28, 7, 15.99, 18, 41.50, 11, 25.51},
            // 7 × 2.28 = 15.96 would leave 0.03 behind: the last issue carries the 15.99 left
            {false, 7, -1, 0, 0, 0, 18, 41.50, 18, 41.50},
            {true, 2, 4.45, 4.45, 2, 8.90, 20, 50.40, 18, 41.50},
        };
        int n = 0;
        for (const Step &st : steps) {
            ++n;
            // A negative price takes the average cost at that moment, as a user issuing at cost
            // would.
            const double price = st.price < 0 ? e.dm->averageCost(e.p1, e.w) : st.price;
            const BillKindId k = st.in ? BillKindId::StockIn : BillKindId::StockOut;
            const QString no = saveBill(*e.dm, k, e.w, {{e.p1, st.qty, price}}, "其他");
            const Result r = svc.audit(k, no);
            QVERIFY2(r.ok, qPrintable(QString("step %1: %2").arg(n).arg(r.message)));
            const StockState s = stockState(*e.dm, e.w, e.p1);
            const QByteArray at = QByteArray("step ") + QByteArray::number(n);
            // Adding 1 lets qFuzzyCompare handle expected values of zero, where it would otherwise
            // fail.
            QVERIFY2(qFuzzyCompare(1 + e.dm->averageCost(e.p1, e.w), 1 + st.avg), at);
            QVERIFY2(qFuzzyCompare(1 + s.balQty, 1 + st.balQty), at);
            QVERIFY2(qFuzzyCompare(1 + s.balAmount, 1 + st.balAmount), at);
            QVERIFY2(qFuzzyCompare(1 + s.curQty, 1 + st.balQty), at);
            QVERIFY2(qFuzzyCompare(1 + s.curAmount, 1 + st.balAmount), at);
            QVERIFY2(qFuzzyCompare(1 + s.inQty, 1 + st.inQty), at);
            QVERIFY2(qFuzzyCompare(1 + s.inAmount, 1 + st.inAmount), at);
            QVERIFY2(qFuzzyCompare(1 + s.outQty, 1 + st.outQty), at);
            QVERIFY2(qFuzzyCompare(1 + s.outAmount, 1 + st.outAmount), at);
        }
        // The ledger agrees with the summary.
        QCOMPARE(countRows(*e.dm, "select count(*) from 库存明细表 where 单号 is not null"), 7);
    }

    // The rows establish the guard order: opening finished first, then the stocktake state, then
    // the period, which is checked only for unaudit.
    void guardsInOrder_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("openingDone");
        QTest::addColumn<bool>("stocktaking");
        QTest::addColumn<bool>("unaudit");
        QTest::addColumn<bool>("otherPeriod");
        QTest::addColumn<QString>("message");
        const QString notOpen = "期初设置尚未完成！不能对单据进行审核！";
        const QString running = "系统处于盘点进行状态,不能进行审核与反审核,请先结束盘点!";
        const QString notRunning = "系统处于非盘点进行状态,不能进行审核与反审核,请先启动盘点!";
        const QString period = "非本期单据不能反审核！";
        const int in = int(BillKindId::StockIn), pd = int(BillKindId::Stocktake);
        struct Case
        {
            const char *name;
            int kind;
            bool open, taking, unaudit, other;
            QString msg;
        };
        // A running stocktake refuses every other bill kind, while the stocktake bill needs one
        // running. The period guard only refuses the unaudit of an earlier period.
        const Case cases[] = {
            {"opening first, before stocktake", in, false, true, false, false, notOpen},
            {"opening, unaudit", in, false, false, true, true, notOpen},
            {"stocktake running refuses other bills", in, true, true, false, false, running},
            {"stocktake running refuses unaudit before period", in, true, true, true, true,
             running},
            {"no stocktake refuses stocktake bill", pd, true, false, false, false, notRunning},
            {"stocktake bill passes while running", pd, true, true, false, false, ""},
            {"unaudit of earlier period", in, true, false, true, true, period},
            {"unaudit of current period", in, true, false, true, false, ""},
            {"audit ignores period", in, true, false, false, true, ""},
        };
        for (const char *backend : {"sqlite", "postgresql"})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(QString("%1/%2").arg(backend, c.name)))
                    << QString(backend) << c.kind << c.open << c.taking << c.unaudit << c.other
                    << c.msg;
    }
    void guardsInOrder()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(int, kind);
        QFETCH(bool, openingDone);
        QFETCH(bool, stocktaking);
        QFETCH(bool, unaudit);
        QFETCH(bool, otherPeriod);
        QFETCH(QString, message);
        // A bare data set is used rather than the stock environment, so the opening can be left
        // unfinished.
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        if (openingDone)
            QVERIFY(completeOpening(*dm));
        // The company 盘点 flag set to 1 puts the system into a running stocktake.
        execOk(*dm, "update 企业信息表 set 盘点=?", {stocktaking ? 1 : 0});
        BillService svc(*dm);
        // Period 4 of 2009 is earlier than the current period 5; period 5 is the current one.
        const Result r = svc.auditGuards(BillKindId(kind), unaudit, 2009, otherPeriod ? 4 : 5);
        QCOMPARE(r.message, message);
        // The guards pass exactly when no message is expected.
        QCOMPARE(r.ok, message.isEmpty());
    }

    // The guards are checked again inside the audit and the unaudit themselves.
    void guardsInsideAudit_data() { addBackendColumn(); }
    void guardsInsideAudit()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        const int w = addWarehouse(*dm, "主仓库"), p = addProduct(*dm, "P1");
        BillService svc(*dm);
        // Bills can be saved during the opening phase, not audited.
        const QString no = saveBill(*dm, BillKindId::StockIn, w, {{p, 1, 1}});
        QVERIFY(!no.isEmpty());
        Result r = svc.audit(BillKindId::StockIn, no);
        QCOMPARE(r.message, QString("期初设置尚未完成！不能对单据进行审核！"));
        QVERIFY(completeOpening(*dm));
        execOk(*dm, "update 企业信息表 set 盘点=1");
        r = svc.audit(BillKindId::StockIn, no);
        QCOMPARE(r.message, QString("系统处于盘点进行状态,不能进行审核与反审核,请先结束盘点!"));
        execOk(*dm, "update 企业信息表 set 盘点=0");
        QVERIFY(svc.audit(BillKindId::StockIn, no));
        // Month-end moved the books on: the bill belongs to an earlier period.
        execOk(*dm, "update 企业信息表 set 当前期间=6");
        r = svc.unaudit(BillKindId::StockIn, no);
        QCOMPARE(r.message, QString("非本期单据不能反审核！"));
        // The refused unaudit leaves the 审核 flag at 1.
        QCOMPARE(countRows(*dm, "select 审核 from 入库单 where 单号=?", {no}), 1);
    }

    void saveStoresRoundedTotalAndDrawnNumber_data() { addBackendColumn(); }
    void saveStoresRoundedTotalAndDrawnNumber()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        Bill b;
        b.kind = BillKindId::StockIn;
        // The typed number is replaced on a New save by a drawn one: YK, the bill date 20090520
        // and sequence 0001.
        b.billNo = "手工单号001";
        b.date = QDate(2009, 5, 20);
        b.setWarehouseId(e.w);
        b.setBusinessType("其他入库");
        // A quote and a semicolon in the memo must survive a save and load unchanged.
        b.memo = "含'引号;分号";
        // Each line amount is stored rounded: 1.00, 2.34, 0.33 and 3.33, which add up to 7.00.
        const double amounts[] = {1.004, 2.336, 0.333, 10.0 / 3};
        for (double a : amounts) {
            BillLine l;
            l.productId = e.p1;
            l.quantity = 1;
            l.price = a;
            l.amount = a;
            b.lines << l;
        }
        QVERIFY(svc.save(b, BillMode::New));
        QCOMPARE(b.billNo, QString("YK200905200001"));
        QCOMPARE(countRows(*e.dm, "select count(*) from 入库单 where 单号='手工单号001'"), 0);
        const double stored =
            sql::scalar(e.dm->conn(), "select sum(金额) from 入库单子表 where 单号=?", {b.billNo})
                .toDouble();
        const double total =
            sql::scalar(e.dm->conn(), "select 总金额 from 入库单 where 单号=?", {b.billNo})
                .toDouble();
        // The header total is the rounded sum of the stored line amounts, and is also written back
        // into the saved Bill.
        QCOMPARE(total, e.dm->roundAmount(stored));
        QCOMPARE(total, 7.0); // 1.00 + 2.34 + 0.33 + 3.33
        QCOMPARE(b.total, total);

        Bill loaded;
        QVERIFY(svc.load(BillKindId::StockIn, b.billNo, &loaded));
        QCOMPARE(loaded.memo, QString("含'引号;分号"));
        QCOMPARE(loaded.departmentId(), -1);
        QCOMPARE(loaded.counterpartyId(), -1);
        QCOMPARE(loaded.names.value("仓库").toString(), QString("主仓库"));
        QCOMPARE(loaded.names.value("操作员").toString(), QString("管理员"));
        QCOMPARE(loaded.lines.size(), 4);
        QCOMPARE(loaded.lines.at(0).productCode, QString("P001"));
        QCOMPARE(loaded.year, 2009);
        QCOMPARE(loaded.period, 5);

        // A second bill of the same day takes the next number; a change keeps number, operator
        // and period and rewrites every line with new IDs and one new common sort number.
        QCOMPARE(saveBill(*e.dm, BillKindId::StockIn, e.w, {{e.p1, 1, 1}}).left(10),
                 QString("YK20090504"));
        const qint64 firstLineId = loaded.lines.first().id;
        const int firstSort = loaded.lines.first().sortOrder;
        // Dropping the 3.33 line leaves 1.00 + 2.34 + 0.33 = 3.67.
        loaded.lines.removeLast();
        TUser other;
        other.id = 7;
        other.name = "别人";
        other.roleId = 1;
        // Another user saves the change, yet the bill must keep operator 1.
        e.dm->setUser(other);
        QVERIFY(svc.save(loaded, BillMode::Modify));
        Bill again;
        QVERIFY(svc.load(BillKindId::StockIn, b.billNo, &again));
        QCOMPARE(again.lines.size(), 3);
        // Every line is rewritten, so IDs grow, and all lines share one new sort number.
        QVERIFY(again.lines.first().id > firstLineId);
        QVERIFY(again.lines.first().sortOrder > firstSort);
        QCOMPARE(again.lines.at(1).sortOrder, again.lines.first().sortOrder);
        QCOMPARE(again.total, 3.67);
        QCOMPARE(again.operatorId, 1);

        // Deleting every line is refused; so is a date before the period.
        again.lines.clear();
        Result r = svc.save(again, BillMode::Modify);
        QCOMPARE(r.message, QString("请输入货品"));
        Bill early = b;
        // April 30 lies before period 5, so the date is refused.
        early.date = QDate(2009, 4, 30);
        r = svc.save(early, BillMode::New);
        QCOMPARE(r.message, QString("单据日期不在本期间内，请重新输入日期!"));
        // An audited bill cannot be changed any more.
        QVERIFY(svc.audit(BillKindId::StockIn, b.billNo));
        Bill audited;
        QVERIFY(svc.load(BillKindId::StockIn, b.billNo, &audited));
        // Once audited, the bill refuses a Modify save and keeps its three lines.
        r = svc.save(audited, BillMode::Modify);
        QVERIFY(!r.ok);
        QCOMPARE(countRows(*e.dm, "select count(*) from 入库单子表 where 单号=?", {b.billNo}), 3);
    }

    // The rows establish the order of BillService::check: number, warehouse, the business type
    // named after the kind, then lines. The field column names the input the message refers to.
    void checkOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("warehouse");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        const int in = int(BillKindId::StockIn), out = int(BillKindId::StockOut);
        // A single space counts as no number.
        QTest::newRow("number first") << in << " " << 0 << "" << 0 << "请输入单号!"
                                      << "单号";
        QTest::newRow("warehouse") << in << "YK1" << 0 << "" << 0 << "请输入仓库！"
                                   << "仓库ID";
        QTest::newRow("in type") << in << "YK1" << 1 << "" << 0 << "请输入入库类型!"
                                 << "业务类型";
        QTest::newRow("out type") << out << "CK1" << 1 << "" << 0 << "请输入出库类型!"
                                  << "业务类型";
        QTest::newRow("lines") << out << "CK1" << 1 << "领用" << 0 << "请输入货品"
                               << "lines";
        QTest::newRow("complete") << out << "CK1" << 1 << "领用" << 1 << ""
                                  << "";
    }
    // check is static and reads only the Bill, so no server is needed.
    void checkOrder()
    {
        QFETCH(int, kind);
        QFETCH(QString, number);
        QFETCH(int, warehouse);
        QFETCH(QString, type);
        QFETCH(int, lines);
        QFETCH(QString, message);
        QFETCH(QString, field);
        Bill b;
        b.kind = BillKindId(kind);
        b.billNo = number;
        // Warehouse 0 stands for none set, so the warehouse ID is left unset.
        if (warehouse)
            b.setWarehouseId(warehouse);
        b.setBusinessType(type);
        for (int i = 0; i < lines; ++i)
            b.lines << BillLine{};
        const BillCheck c = BillService::check(b);
        QCOMPARE(c.message, message);
        QCOMPARE(c.field, field);
    }
};

// Builds main on a non-GUI application; the moc include is needed because the Q_OBJECT class lives
// in this .cpp.
QTEST_GUILESS_MAIN(TestStockPosting)
#include "tst_stockposting.moc"
