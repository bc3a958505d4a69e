/*
 * Tests the retail till end to end on both backends. PosTicketRules edits a PosTicket in memory
 * (lines, quantities, discounts, give-aways, rounding), and PosService takes the finished ticket
 * to suspend, resume or pay it. Paying posts the stock movement, the summary and current stock,
 * the account and the money ledger, and a refused payment leaves every one of these untouched.
 * Every test starts from open, which builds a set with one shop warehouse, one cash account and
 * three products with fixed opening stock, so the expected figures below follow from those
 * numbers. checkBooks is the shared cross-check after postings.
 */
#include "cli/batch.h"
#include "pos/posservice.h"
#include "pos/receipt.h"
#include "testsupport.h"
#include "tradefixture.h"
#include "util/paths.h"

#include <QtTest>
#include <latch>
#include <mutex>
#include <thread>

using namespace varelo;
using namespace varelo::test;

// Retail tickets: the ticket rules, payment posting (stock, account, money ledger), suspend and
// resume, ticket numbers of two tills, receipts and the batch step, on both backends.
class TestPos : public QObject
{
    Q_OBJECT

    struct Env
    {
        std::unique_ptr<TDM> dm;
        QString dbName;
        // The shop warehouse and cash account that open writes into 参数表 as the retail warehouse
        // and account, so a ticket posts there without naming them.
        int w = 0, account = 0;
        int p1 = 0, p2 = 0, p3 = 0; // p1: 10 @ 6 in stock, retail 10; p2: 5 @ 2, retail 3.5;
                                    // p3: never held, retail 20
    };

    // roundOffLimit becomes 抹零限额; roundOff varies it, and every other test keeps the default limit
    // of 1.
    static Env open(const ServerInfo &server, double roundOffLimit = 1)
    {
        Env e;
        e.dm = openedAccountSet(
            server,
            [&](TDM &dm) {
                e.w = addWarehouse(dm, "门市");
                e.account = addAccount(dm, "门市现金");
                e.p1 = addProduct(dm, "1001", "矿泉水");
                e.p2 = addProduct(dm, "1002", "面包");
                e.p3 = addProduct(dm, "1003", "雨伞");
                // Only p1 gets a barcode, so looking up 6901001 finds p1.
                execOk(dm, "update 货品表 set 零售价=10, 条形码='6901001' where ID=?", {e.p1});
                execOk(dm, "update 货品表 set 零售价=3.5 where ID=?", {e.p2});
                execOk(dm, "update 货品表 set 零售价=20 where ID=?", {e.p3});
                // The update has no condition, so it sets the retail warehouse, account, rounding
                // limit, receipt header and receipt footer on every row of 参数表.
                execOk(dm,
                       "update 参数表 set 零售仓库ID=?,零售帐户ID=?,抹零限额=?,小票头=?,小票尾=?",
                       {e.w, e.account, roundOffLimit, QStringLiteral("Varelo 门市"),
                        QStringLiteral("谢谢惠顾")});
                // With negative stock disallowed, a sale beyond the held quantity is refused;
                // returnTicket switches this per data row.
                setAllowNegative(dm, false);
                // Opening stock is p1 10 units at 6 (amount 60) and p2 5 units at 2 (amount 10);
                // p3 gets none, so it has no stock rows until something posts it.
                for (auto [p, q, c] : {std::tuple{e.p1, 10.0, 6.0}, std::tuple{e.p2, 5.0, 2.0}}) {
                    OpeningStockRow r;
                    r.warehouseId = e.w;
                    r.productId = p;
                    r.quantity = q;
                    r.cost = c;
                    r.amount = q * c;
                    // A failed opening save ends the setup with false instead of continuing with
                    // partial stock.
                    if (!OpeningStockService(dm).save(r).ok)
                        return false;
                }
                return true;
            },
            &e.dbName);
        return e;
    }

    static PosTicket ticket(Env &e, bool isReturn = false)
    {
        PosTicket t = PosService(*e.dm).newTicket();
        // The flag is set after the ticket is drawn; with it set, payment takes the return path
        // checked in returnTicket (inward stock, an expense row).
        t.isReturn = isReturn;
        return t;
    }

    // Every summary row: opening + in − out = balance, equal to the current stock and to what
    // the ledger adds up to.
    static void checkBooks(TDM &dm)
    {
        // Columns 2 and 3 are opening + in − out − balance for quantity and amount, which must
        // round to zero on every summary row.
        QSqlQuery q = sql::select(
            dm.conn(), "select 仓库ID,货品ID,期初数量+入库数量-出库数量-结存数量,"
                       "期初金额+入库金额-出库金额-结存金额,结存数量,结存金额 from 库存汇总表");
        int rows = 0;
        while (q.next()) {
            ++rows;
            QCOMPARE(dm.roundAmount(q.value(2).toDouble()), 0.0);
            QCOMPARE(dm.roundAmount(q.value(3).toDouble()), 0.0);
            // The summary balance must also equal the separately kept current stock.
            const StockState s = stockState(dm, q.value(0).toInt(), q.value(1).toInt());
            QCOMPARE(s.curQty, q.value(4).toDouble());
            QCOMPARE(s.curAmount, q.value(5).toDouble());
            // Ledger rows with no 单号 are left out, so the sums compare only bill movements with
            // the summary's in and out figures.
            const QVariantList key{q.value(0), q.value(1)};
            QCOMPARE(dm.roundAmount(
                         sql::scalar(dm.conn(),
                                     "select coalesce(sum(入库数量-出库数量),0) from 库存明细表 "
                                     "where 仓库ID=? and 货品ID=? and 单号 is not null",
                                     key)
                             .toDouble()),
                     dm.roundAmount(s.inQty - s.outQty));
            QCOMPARE(dm.roundAmount(
                         sql::scalar(dm.conn(),
                                     "select coalesce(sum(入库金额-出库金额),0) from 库存明细表 "
                                     "where 仓库ID=? and 货品ID=? and 单号 is not null",
                                     key)
                             .toDouble()),
                     dm.roundAmount(s.inAmount - s.outAmount));
        }
        // At least one summary row must exist, so an empty table cannot pass the loop vacuously.
        QVERIFY(rows > 0);
    }

    static QVariantMap movement(TDM &dm, const QString &no, int product)
    {
        const QList<QVariantMap> r = sql::rows(
            dm.conn(), "select * from 库存明细表 where 单号=? and 货品ID=?", {no, product});
        // Exactly one movement per bill and product is expected. Any other count yields an empty
        // map, and the cell checks that follow then fail.
        return r.size() == 1 ? r.first() : QVariantMap();
    }

private slots:
    // One line through the rules and the payment: the line and ticket figures, then the stock,
    // the ledger row, the account and the money ledger.
    void ticketFigures_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("discount"); // -1: none
        QTest::addColumn<bool>("giveAway");
        QTest::addColumn<double>("ticketDiscount"); // -1: none
        QTest::addColumn<double>("actualPrice");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("discountAmount");
        QTest::addColumn<double>("due");
        // Each backend gets the same five cases, named backend/case.
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            // Columns after the name: quantity, line discount, give-away, ticket discount, then
            // the expected price, line amount, discount amount and due. For example, 2 × 10 at 0.8
            // gives price 8, amount 16, discount amount 20 − 16 = 4 and due 16.
            row("2 × 10.00 at 0.8") << 2.0 << 0.8 << false << -1.0 << 8.0 << 16.0 << 4.0 << 16.0;
            row("no discount") << 3.0 << -1.0 << false << -1.0 << 10.0 << 30.0 << 0.0 << 30.0;
            // A give-away zeroes price and amount, so the whole list value 3 × 10 = 30 becomes
            // discount amount and nothing is due.
            row("give-away") << 3.0 << -1.0 << true << -1.0 << 0.0 << 0.0 << 30.0 << 0.0;
            row("ticket discount 0.95") << 1.0 << -1.0 << false << 0.95 << 9.5 << 9.5 << 0.5 << 9.5;
            row("discount 1 keeps price")
                << 2.0 << 1.0 << false << -1.0 << 10.0 << 20.0 << 0.0 << 20.0;
        }
    }
    void ticketFigures()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, quantity);
        QFETCH(double, discount);
        QFETCH(bool, giveAway);
        QFETCH(double, ticketDiscount);
        QFETCH(double, actualPrice);
        QFETCH(double, amount);
        QFETCH(double, discountAmount);
        QFETCH(double, due);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        PosTicketRules rules(dm);
        PosTicket t = ticket(e);
        QVERIFY(rules.addProduct(t, "6901001").ok); // by barcode
        QVERIFY(rules.setQuantity(t, 0, quantity).ok);
        if (discount >= 0)
            QVERIFY(rules.discountLine(t, 0, discount).ok);
        if (ticketDiscount >= 0)
            QVERIFY(rules.discountAll(t, ticketDiscount).ok);
        if (giveAway)
            QVERIFY(rules.giveAway(t, 0).ok);
        const PosLine l = t.lines.first(); // a copy: the payment replaces the ticket
        QCOMPARE(l.actualPrice, actualPrice);
        QCOMPARE(l.amount, amount);
        // The cost is p1's opening average of 6, whatever the discount or give-away.
        QCOMPARE(l.costPrice, 6.0);
        QCOMPARE(l.costAmount, 6.0 * quantity);
        // The ticket total is list price times quantity before any discount; discountAmount is
        // that total minus due.
        QCOMPARE(t.total, 10.0 * quantity);
        QCOMPARE(t.discountAmount, discountAmount);
        QCOMPARE(t.due, due);

        // Paying exactly the amount due means no change.
        const Result r = PosService(dm).pay(t, due);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        // Stock and cost move, also for a give-away; revenue is the line amount.
        const StockState s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.outQty, quantity);
        QCOMPARE(s.outAmount, 6.0 * quantity);
        // Opening 10 minus the quantity sold.
        QCOMPARE(s.balQty, 10 - quantity);
        const QVariantMap m = movement(dm, t.billNo, e.p1);
        QCOMPARE(cell(m, "IOFlag").toInt(), 9);
        QCOMPARE(cell(m, "业务类型").toString(), QStringLiteral("前台销售"));
        QCOMPARE(cell(m, "出库数量").toDouble(), quantity);
        QCOMPARE(cell(m, "出库单价").toDouble(), 6.0);
        QCOMPARE(cell(m, "出库金额").toDouble(), 6.0 * quantity);
        QCOMPARE(cell(m, "销售单价").toDouble(), actualPrice);
        QCOMPARE(cell(m, "销售金额").toDouble(), amount);
        QCOMPARE(cell(m, "销售折扣").toDouble(), l.discount);
        QCOMPARE(cell(m, "入库数量").toDouble(), 0.0);
        QCOMPARE(cell(m, "退货金额").toDouble(), 0.0);
        QCOMPARE(cell(m, "操作员ID").toInt(), 1);
        // The account held nothing before, so its balance is exactly the amount received.
        QCOMPARE(accountBalance(dm, e.account), due);
        const QList<QVariantMap> money =
            sql::rows(dm.conn(), "select * from 帐户收支明细表 where 单号=?", {t.billNo});
        QCOMPARE(money.size(), 1);
        QCOMPARE(cell(money[0], "收支类型").toString(), QStringLiteral("前台售货"));
        QCOMPARE(cell(money[0], "收支").toString(), QStringLiteral("收入"));
        QCOMPARE(cell(money[0], "收入金额").toDouble(), due);
        QCOMPARE(cell(money[0], "支出金额").toDouble(), 0.0);
        QCOMPARE(cell(money[0], "帐户ID").toInt(), e.account);
        checkBooks(dm);
    }

    // Refusals of the entry modes leave the ticket as it was.
    void refusals_data() { addBackendColumn(); }
    void refusals()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        PosTicketRules rules(*e.dm);
        PosTicket t = ticket(e);
        // An unknown code is refused with this message and adds no line.
        QCOMPARE(rules.addProduct(t, "9999").message, QStringLiteral("无此商品编号！"));
        QVERIFY(t.lines.isEmpty());
        QCOMPARE(rules.giveAway(t, 0).ok, false); // needs a line
        QVERIFY(rules.addProduct(t, "1001").ok);
        QVERIFY(rules.addProduct(t, "1001").ok); // the same product twice: two lines
        QCOMPARE(t.lines.size(), 2);
        QCOMPARE(rules.discountLine(t, 0, 1.2).message, QStringLiteral("折扣不能大于1!"));
        QCOMPARE(rules.discountAll(t, 1.01).message, QStringLiteral("折扣不能大于1!"));
        QCOMPARE(t.lines[0].discount, 1.0);
        // An absurd quantity is refused; the total is still the two lines at 10 each.
        QCOMPARE(rules.setQuantity(t, 0, 1e12).ok, false);
        QCOMPARE(t.total, 20.0);
        // One cent short of 20 is refused, and the exact amount passes.
        QCOMPARE(rules.checkPayment(t, 19.99).message, QStringLiteral("付款金额不够,请检查输入!"));
        QVERIFY(rules.checkPayment(t, 20).ok);
    }

    // Rounding is taken strictly below 抹零限额.
    void roundOff_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("taken");
        for (const char *backend : {"sqlite", "postgresql"}) {
            // Rows are limit, rounding amount and whether it is accepted. Equality is refused, and
            // a limit of 0 refuses even a rounding of 0.
            QTest::addRow("%s/under", backend) << QString(backend) << 1.0 << 0.5 << true;
            QTest::addRow("%s/at", backend) << QString(backend) << 1.0 << 1.0 << false;
            QTest::addRow("%s/over", backend) << QString(backend) << 1.0 << 1.5 << false;
            QTest::addRow("%s/limit 0", backend) << QString(backend) << 0.0 << 0.0 << false;
        }
    }
    void roundOff()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, limit);
        QFETCH(double, amount);
        QFETCH(bool, taken);
        Env e = open(server, limit);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        PosTicketRules rules(dm);
        PosTicket t = ticket(e);
        QVERIFY(rules.addProduct(t, "1002").ok);
        // p2 retails at 3.5, so three units come to 10.50.
        QVERIFY(rules.setQuantity(t, 0, 3).ok); // 10.50
        // The limit comes back from the retail settings that open wrote, not from the test row
        // directly.
        const Result r = rules.setRoundOff(t, amount, dm.retailSettings().roundOffLimit);
        QCOMPARE(r.ok, taken);
        if (!taken) {
            // The refusal names the limit formatted through rules.money, and the ticket keeps no
            // rounding.
            QCOMPARE(r.message, QStringLiteral("抹零金额不能大于或等于") + rules.money(limit));
            QCOMPARE(t.roundOff, 0.0);
            return;
        }
        // For example, 10.5 − 0.5 = 10 is due.
        QCOMPARE(t.due, 10.5 - amount);
        // Paying exactly the amount due: change 0, the money row carries the rounding.
        QVERIFY(PosService(dm).pay(t, t.due).ok);
        QCOMPARE(accountBalance(dm, e.account), 10.5 - amount);
        // The money row records the rounding in 收入抹零, alongside the reduced amount received.
        QCOMPARE(
            sql::scalar(dm.conn(), "select 收入抹零 from 帐户收支明细表 where 单号=?", {t.billNo})
                .toDouble(),
            amount);
    }

    // A payment below the amount due, or a sale the stock cannot cover, changes nothing.
    void refusedPaymentChangesNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("paidLess");
        QTest::addColumn<QString>("message");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/short payment", backend)
                << QString(backend) << "1001" << 1.0 << 0.01 << "付款金额不够,请检查输入!";
            // Eleven units of p1 exceed the 10 held, and with negative stock off the audit
            // refuses.
            QTest::addRow("%s/more than in stock", backend)
                << QString(backend) << "1001" << 11.0 << 0.0
                << "审核将导致负库存数量，不能进行审核!";
            // p3 has no stock rows at all, which yields a different refusal than an insufficient
            // balance.
            QTest::addRow("%s/never held", backend)
                << QString(backend) << "1003" << 1.0 << 0.0 << "系统不允许产生负库存，审核失败！";
        }
    }
    void refusedPaymentChangesNothing()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, product);
        QFETCH(double, quantity);
        QFETCH(double, paidLess);
        QFETCH(QString, message);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        PosTicketRules rules(dm);
        PosTicket t = ticket(e);
        QVERIFY(rules.addProduct(t, "1002").ok); // a line that could be posted
        QVERIFY(rules.addProduct(t, product).ok);
        QVERIFY(rules.setQuantity(t, 1, quantity).ok);
        // The posting tables, the number table and the ticket are captured before payment, so any
        // partial write by the refused payment shows as a difference.
        const QStringList before = postingTablesDump(dm);
        const int numbers = countRows(dm, "select count(*) from POS单号表");
        const PosTicket kept = t;
        const Result r = PosService(dm).pay(t, t.due - paidLess);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QCOMPARE(postingTablesDump(dm), before);
        QCOMPARE(countRows(dm, "select count(*) from POS单号表"), numbers);
        // The refusal leaves the caller's ticket with its number and lines unchanged.
        QCOMPARE(t.billNo, kept.billNo);
        QCOMPARE(t.lines.size(), kept.lines.size());
    }

    // A return is never refused for negative stock and creates a missing summary row whatever
    // 允许负库存 says; it lowers the account and writes an expense row.
    void returnTicket_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("allowNegative");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/negative off", backend) << QString(backend) << false;
            QTest::addRow("%s/negative on", backend) << QString(backend) << true;
        }
    }
    void returnTicket()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(bool, allowNegative);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        setAllowNegative(dm, allowNegative);
        // Reloading makes the changed 允许负库存 setting visible to the connection before the rules and
        // payment read it.
        dm.reloadParameters();
        PosTicketRules rules(dm);
        PosTicket t = ticket(e, true);
        QVERIFY(rules.addProduct(t, "1003").ok); // never held: cost 0
        // Two umbrellas at 20 with discount 0.5 come to 20, and the single p1 line adds 10, so 30
        // is due.
        QVERIFY(rules.setQuantity(t, 0, 2).ok);
        QVERIFY(rules.discountLine(t, 0, 0.5).ok);
        QVERIFY(rules.addProduct(t, "1001").ok); // held: back at its average cost 6
        QCOMPARE(t.due, 30.0);
        const Result r = PosService(dm).pay(t, 30);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const StockState s3 = stockState(dm, e.w, e.p3);
        // The return created p3's summary row with one opening row and one opening ledger row, and
        // also its current-stock row.
        QVERIFY(s3.hasSummary);
        QCOMPARE(s3.inQty, 2.0);
        QCOMPARE(s3.balQty, 2.0);
        QCOMPARE(s3.openingRows, 1);
        QCOMPARE(s3.openingLedgerRows, 1);
        QVERIFY(s3.hasCurrent);
        const StockState s1 = stockState(dm, e.w, e.p1);
        // p1 goes from 10 units worth 60 to 11 worth 66, with the returned unit taken back at its
        // average cost of 6.
        QCOMPARE(s1.balQty, 11.0);
        QCOMPARE(s1.balAmount, 66.0);
        const QVariantMap m = movement(dm, t.billNo, e.p3);
        QCOMPARE(cell(m, "IOFlag").toInt(), 10);
        QCOMPARE(cell(m, "业务类型").toString(), QStringLiteral("前台退货"));
        QCOMPARE(cell(m, "入库数量").toDouble(), 2.0);
        // The return price is the discounted 20 × 0.5 = 10, and two units give 20.
        QCOMPARE(cell(m, "退货单价").toDouble(), 10.0);
        QCOMPARE(cell(m, "退货金额").toDouble(), 20.0);
        QCOMPARE(cell(m, "销售折扣").toDouble(), 0.5);
        QCOMPARE(cell(m, "销售金额").toDouble(), 0.0);
        QCOMPARE(cell(m, "出库数量").toDouble(), 0.0);
        // A return pays money out, so the account starts at 0 and ends at −30.
        QCOMPARE(accountBalance(dm, e.account), -30.0);
        const QList<QVariantMap> money =
            sql::rows(dm.conn(), "select * from 帐户收支明细表 where 单号=?", {t.billNo});
        QCOMPARE(money.size(), 1);
        QCOMPARE(cell(money[0], "收支类型").toString(), QStringLiteral("前台退货"));
        QCOMPARE(cell(money[0], "收支").toString(), QStringLiteral("支出"));
        QCOMPARE(cell(money[0], "支出金额").toDouble(), 30.0);
        checkBooks(dm);
    }

    // The account balance is stored rounded: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
    void accountBalanceRounded_data() { addBackendColumn(); }
    void accountBalanceRounded()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // At 0.1 each, the two tickets below receive 0.1 and 0.2.
        execOk(dm, "update 货品表 set 零售价=? where ID=?", {0.1, e.p2});
        PosTicketRules rules(dm);
        for (double qty : {1.0, 2.0}) {
            PosTicket t = ticket(e);
            QVERIFY(rules.addProduct(t, "1002").ok);
            QVERIFY(rules.setQuantity(t, 0, qty).ok);
            QVERIFY(PosService(dm).pay(t, t.due).ok);
        }
        QCOMPARE(accountBalance(dm, e.account), 0.3);
        // The stored column itself holds 0.3, found by an equality match, not merely a value that
        // compares equal after reading.
        QCOMPARE(
            sql::scalar(dm.conn(), "select count(*) from 当前帐户表 where 金额=?", {0.3}).toInt(),
            1);
    }

    // Suspend keeps the ticket; resume loads it and keeps its rows until it is paid (then both
    // header and lines go) or suspended again (replaced, one header).
    void suspendResumePay_data() { addBackendColumn(); }
    void suspendResumePay()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        PosService svc(dm);
        PosTicketRules rules(dm);
        PosTicket t = ticket(e);
        // An empty ticket is refused before any storage is touched.
        QCOMPARE(PosService::check(t).message, QStringLiteral("请输入货品"));
        QVERIFY(rules.addProduct(t, "1001").ok);
        QVERIFY(rules.addProduct(t, "1002").ok);
        QVERIFY(rules.discountLine(t, 1, 0.5).ok);
        t.memo = QStringLiteral("稍后来取");
        // Suspending stores one header and one row per line under the ticket's number.
        QVERIFY(svc.suspend(t).ok);
        const QString no = t.billNo;
        QCOMPARE(countRows(dm, "select count(*) from POS单 where 单号=?", {no}), 1);
        QCOMPARE(countRows(dm, "select count(*) from POS单子表 where 单号=?", {no}), 2);
        QList<QVariantMap> listed;
        QVERIFY(svc.suspendedTickets(&listed).ok);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(cell(listed[0], "单据类型").toString(), QStringLiteral("销货"));
        QCOMPARE(cell(listed[0], "收银员").toString(), QStringLiteral("管理员"));

        PosTicket r;
        QVERIFY(svc.resume(no, &r).ok);
        QCOMPARE(r.billNo, no);
        QCOMPARE(r.lines.size(), 2);
        QCOMPARE(r.lines[1].discount, 0.5);
        QCOMPARE(r.lines[1].amount, 1.75);
        QCOMPARE(r.lines[0].code, QStringLiteral("1001"));
        // The resumed line keeps its stored cost price as well as its code.
        QCOMPARE(r.lines[0].costPrice, 6.0);
        QCOMPARE(r.due, 11.75);
        QCOMPARE(r.memo, QStringLiteral("稍后来取"));
        // Still stored after the resume: a till that closes now loses nothing.
        QCOMPARE(countRows(dm, "select count(*) from POS单 where 单号=?", {no}), 1);

        // Suspended again: replaced, not doubled.
        QVERIFY(rules.setQuantity(r, 0, 2).ok);
        QVERIFY(svc.suspend(r).ok);
        QCOMPARE(r.billNo, no);
        QCOMPARE(countRows(dm, "select count(*) from POS单"), 1);
        QCOMPARE(countRows(dm, "select count(*) from POS单子表"), 2);

        PosTicket again;
        QVERIFY(svc.resume(no, &again).ok);
        QCOMPARE(again.lines[0].quantity, 2.0);
        // Due is now 2 × 10 + 1.75 = 21.75, so 50 covers it. Payment removes the suspended header
        // and lines and posts one movement per line.
        QVERIFY(svc.pay(again, 50).ok);
        QCOMPARE(again.billNo, no);
        QCOMPARE(countRows(dm, "select count(*) from POS单"), 0);
        QCOMPARE(countRows(dm, "select count(*) from POS单子表"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 单号=?", {no}), 2);
        // Paid once: a second till holding the same resumed ticket cannot post it again.
        PosTicket stale = again;
        QCOMPARE(svc.pay(stale, 50).message, QStringLiteral("该挂单已被其他收银台处理！"));
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 单号=?", {no}), 2);
        checkBooks(dm);
    }

    // Two tills: the same second's number is taken only once, also when they pay at once.
    void twoTills_data() { addBackendColumn(); }
    void twoTills()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        // Same number drawn by both (the same second).
        PosTicket a = ticket(e), b = ticket(e);
        b.billNo = a.billNo;
        PosTicketRules rules(*e.dm);
        QVERIFY(rules.addProduct(a, "1002").ok);
        QVERIFY(rules.addProduct(b, "1002").ok);
        QVERIFY(PosService(*e.dm).pay(a, 10).ok);
        QVERIFY(PosService(*e.dm).pay(b, 10).ok);
        QVERIFY(a.billNo != b.billNo);

        // Two connections paying tickets of the same products at the same moment.
        const int perTill = 6;
        QStringList numbers[2];
        QStringList failures;
        std::mutex failuresLock;
        // The latch holds both threads until each has tried to connect, so their payments overlap.
        std::latch ready(2);
        auto till = [&](int which) {
            QString error;
            // Each thread opens its own connection; the fixture's connection stays with the main
            // thread.
            auto dm = TDM::connect(server, e.dbName, &error);
            // Both threads arrive before the connect result is checked, so a failed connection
            // cannot leave the other thread waiting on the latch.
            ready.arrive_and_wait();
            if (!dm) {
                std::lock_guard g(failuresLock);
                failures << error;
                return;
            }
            loginAdmin(*dm);
            PosService svc(*dm);
            PosTicketRules r(*dm);
            for (int i = 0; i < perTill; ++i) {
                PosTicket t;
                runGuarded([&] { t = svc.newTicket(); }, QString());
                // The two tills add the same products in opposite order, 0.2 each, so concurrent
                // payments touch the same stock rows in reverse sequence.
                r.addProduct(t, which ? "1002" : "1001");
                r.addProduct(t, which ? "1001" : "1002");
                r.setQuantity(t, 0, 0.2);
                r.setQuantity(t, 1, 0.2);
                const Result res = svc.pay(t, 100);
                // Failures from both threads go into one list under the mutex; each numbers entry
                // is written by one thread only.
                if (!res) {
                    std::lock_guard g(failuresLock);
                    failures << res.message + res.detail;
                } else {
                    numbers[which] << t.billNo;
                }
            }
        };
        std::thread t0(till, 0), t1(till, 1);
        t0.join();
        t1.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QStringList all = numbers[0] + numbers[1];
        QCOMPARE(all.size(), 2 * perTill);
        // Removing duplicates must leave all twelve, so no number was issued twice.
        all.removeDuplicates();
        QCOMPARE(all.size(), 2 * perTill);
        TDM &dm = *e.dm;
        // The twelve concurrent tickets plus the two paid above give 14 distinct numbers in the
        // money ledger.
        QCOMPARE(countRows(dm, "select count(distinct 单号) from 帐户收支明细表"), 2 * perTill + 2);
        // Each till sells 0.2 of each product per ticket, so p1 ends at 10 − 6 × 0.4 = 7.6. p2
        // also lost the 2 units of the first two tickets: 5 − 2 − 2.4 = 0.6.
        QCOMPARE(stockState(dm, e.w, e.p1).balQty, dm.roundAmount(10 - perTill * 0.4));
        QCOMPARE(stockState(dm, e.w, e.p2).balQty, dm.roundAmount(5 - 2 - perTill * 0.4));
        checkBooks(dm);
    }

    // The receipt of a two-line ticket, as the built-in and the seeded template print it, and
    // its way to a device file as GB18030.
    void receipt_data() { addBackendColumn(); }
    void receipt()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        PosTicketRules rules(dm);
        PosTicket t = ticket(e);
        // A fixed number and date make the rendered text match the stored expected file.
        t.billNo = QStringLiteral("POS20090504101500");
        t.date = QDate(2009, 5, 4);
        QVERIFY(rules.addProduct(t, "1001").ok);
        QVERIFY(rules.setQuantity(t, 0, 2).ok);
        QVERIFY(rules.discountLine(t, 0, 0.8).ok);
        QVERIFY(rules.addProduct(t, "面包").ok); // by a part of its name
        // Rounding 0.5 stays under the default limit of 1.
        QVERIFY(rules.setRoundOff(t, 0.5, 1).ok);
        // The receipt is rendered 50 columns wide.
        const QString text = receiptText(dm, t, 50);

        QFile expected(sourceShareDir() + QStringLiteral("/../tests/core/data/pos_receipt.txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(text, QString::fromUtf8(expected.readAll()));
        // The seeded template is the built-in one.
        QCOMPARE(receiptTemplate(dm), defaultReceiptTemplate());

        QTemporaryDir dir;
        const QString device = dir.filePath("lp0");
        // A device path that does not exist is refused and is not created.
        QVERIFY(!sendReceipt(text, device)); // a missing device is not created
        QVERIFY(!QFile::exists(device));
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(sendReceipt(text, device));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // What reaches the device is the text with three newlines appended, in receiptBytes
        // encoding.
        QCOMPARE(bytes, receiptBytes(text + "\n\n\n"));
        // 矿泉水 in GB18030 (GBK range): BF F3 C8 AA CB AE.
        QVERIFY(bytes.contains(QByteArray::fromHex("bff3c8aacbae")));
        // The UTF-8 bytes of the same name must not appear.
        QVERIFY(!bytes.contains(QString("矿泉水").toUtf8()));
        QVERIFY(!sendReceipt(text, QString())); // no printer set: nothing, no error

        QString error;
        // A malformed template gives empty text and sets the error.
        QVERIFY(renderReceipt("{{#frdbMaster}}", ReceiptData(), 32, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // The batch step rings up and pays a ticket through the same rules; a refused one leaves no
    // trace.
    void batchStep_data() { addBackendColumn(); }
    void batchStep()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QString out;
        QTextStream s(&out);
        // The first sale is 2 × 10 at 0.8 = 16 plus a give-away of one p2 at 0, less 0.5 rounding,
        // so 15.5 is due; 30 paid gives change 14.50. The second step returns one p3 at 20.
        const QByteArray ok = R"({"steps": [
            {"op": "pos-sale", "仓库": "门市", "帐户": "门市现金", "抹零金额": 0.5, "实收金额": 30,
             "lines": [{"货品": "1001", "数量": 2, "折扣": 0.8}, {"货品": "1002", "赠送": true}],
             "as": "t1"},
            {"op": "pos-sale", "退货": true, "lines": [{"货品": "1003"}]}
        ]})";
        Result r = runBatch(dm, ok, s);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail + out));
        // 15.5 received minus the 20 paid out for the return leaves −4.5.
        QCOMPARE(accountBalance(dm, e.account), 15.5 - 20);
        // The give-away still takes one p2 unit out of stock.
        QCOMPARE(stockState(dm, e.w, e.p2).outQty, 1.0);
        QCOMPARE(stockState(dm, e.w, e.p3).inQty, 1.0);
        QVERIFY(out.contains(QStringLiteral("找零:14.50")));

        // Every refused step below is checked against this dump, so none of them may leave a row
        // behind.
        const QStringList before = postingTablesDump(dm);
        const struct
        {
            const char *json, *message;
        } refused[] = {
            {R"({"steps": [{"op": "pos-sale", "lines": [{"货品": "1001", "数量": 20}]}]})",
             "审核将导致负库存数量，不能进行审核!"},
            {R"({"steps": [{"op": "pos-sale", "lines": [{"货品": "1001", "折扣": 1.5}]}]})",
             "折扣不能大于1!"},
            {R"({"steps": [{"op": "pos-sale", "抹零金额": 1, "lines": [{"货品": "1001"}]}]})",
             "抹零金额不能大于或等于1.00"},
            {R"({"steps": [{"op": "pos-sale", "实收金额": 9, "lines": [{"货品": "1001"}]}]})",
             "付款金额不够,请检查输入!"},
            {R"({"steps": [{"op": "pos-sale", "lines": [{"货品": "ABC"}]}]})", "无此商品编号！"},
            {R"({"steps": [{"op": "pos-sale", "lines": []}]})", "请输入货品"},
        };
        for (const auto &c : refused) {
            r = runBatch(dm, c.json, s);
            QVERIFY(!r.ok);
            // Only the end of the message is matched, so anything the batch puts before the rule's
            // own text does not matter.
            QVERIFY2(r.message.endsWith(QString::fromUtf8(c.message)), qPrintable(r.message));
        }
        QCOMPARE(postingTablesDump(dm), before);
        // After the successful and refused batches, the books still balance.
        checkBooks(dm);
    }
};

QTEST_GUILESS_MAIN(TestPos)
#include "tst_pos.moc"
