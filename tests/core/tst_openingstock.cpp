/*
 * Tests the opening stock service on both backends. The tests cover row editing (rounding, the
 * duplicate and required-field checks, removal) and the completion that imports opening rows into
 * the current stock, summary and ledger tables and sets the current period. They also check that a
 * failed completion leaves nothing behind, and that cancelling the completion reverts balances
 * while either keeping the bills unaudited or deleting them. The row() helper builds
 * OpeningStockRow values, and an id of 0 marks a new row that save() fills in.
 */
#include "inventoryfixture.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Opening stock entry, the opening completion and its cancellation, on both backends.
class TestOpeningStock : public QObject
{
    Q_OBJECT

    static OpeningStockRow row(int w, int p, double qty, double cost, qint64 id = 0)
    {
        OpeningStockRow r;
        r.id = id;
        r.warehouseId = w;
        r.productId = p;
        r.quantity = qty;
        r.cost = cost;
        return r;
    }

private slots:
    void editRows_data() { addBackendColumn(); }
    // Runs without loginAdmin. The duplicate and required-field checks come from save() itself.
    void editRows()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        OpeningStockService svc(*dm);
        const int w = addWarehouse(*dm, "主仓库"), p1 = addProduct(*dm, "P1"),
                  p2 = addProduct(*dm, "P2");
        QVERIFY(svc.canEdit());

        // Quantity 2.346 becomes 2.35 and cost 1.234 becomes 1.23. The amount uses the rounded
        // values: 2.35 × 1.23 = 2.8905, giving 2.89.
        OpeningStockRow a = row(w, p1, 2.346, 1.234);
        QVERIFY(svc.save(a));
        QVERIFY(a.id > 0);
        QCOMPARE(a.quantity, 2.35);
        QCOMPARE(a.cost, 1.23);
        QCOMPARE(a.amount, 2.89); // 2.35 × 1.23 = 2.8905
        QSqlQuery q = sql::select(
            dm->conn(), "select 数量,成本价,金额,排序 from 期初库存表 where ID=?", {a.id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 2.35);
        QCOMPARE(q.value(1).toDouble(), 1.23);
        QCOMPARE(q.value(2).toDouble(), 2.89);
        // The first row gets sort position 1.
        QCOMPARE(q.value(3).toInt(), 1);

        // The same product in the same warehouse again, new or by changing another row.
        OpeningStockRow dup = row(w, p1, 1, 1);
        Result r = svc.save(dup);
        QCOMPARE(r.message, QString("该商品已存于仓库中，请重新核对！"));
        OpeningStockRow b = row(w, p2, 0, 5);
        QVERIFY(svc.save(b));
        // Row b re-pointed at p1 collides with row a in the same warehouse.
        OpeningStockRow moved = row(w, p1, 1, 1, b.id);
        r = svc.save(moved);
        QCOMPARE(r.message, QString("该商品已存于仓库中，请重新核对！"));
        // Changing a row in place is not a duplicate of itself.
        OpeningStockRow changed = row(w, p1, 3, 2, a.id);
        QVERIFY(svc.save(changed));
        QCOMPARE(countRows(*dm, "select count(*) from 期初库存表"), 2);
        // countRows returns the first column, so here it reads the stored quantity, 3, rather than
        // a count.
        QCOMPARE(countRows(*dm, "select 数量 from 期初库存表 where ID=?", {a.id}), 3);

        OpeningStockRow noWarehouse = row(0, p2, 1, 1);
        QCOMPARE(svc.save(noWarehouse).message, QString("请输入仓库"));
        OpeningStockRow noProduct = row(w, 0, 1, 1);
        QCOMPARE(svc.save(noProduct).message, QString("请输入货品"));

        QVERIFY(svc.remove(b.id));
        QCOMPARE(countRows(*dm, "select count(*) from 期初库存表"), 1);
    }

    void complete_data() { addBackendColumn(); }
    void complete()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        OpeningStockService svc(*dm);
        const int w = addWarehouse(*dm, "主仓库"), p1 = addProduct(*dm, "P1"),
                  p2 = addProduct(*dm, "P2");
        OpeningStockRow a = row(w, p1, 4, 2.5);
        OpeningStockRow zero = row(w, p2, 0, 0);
        QVERIFY(svc.save(a));
        QVERIFY(svc.save(zero));

        QList<QPair<int, QString>> seen;
        // The progress callback always reports a total of 100.
        const Result r =
            svc.complete(2009, 5, QDate(2009, 5, 1), [&](int done, int total, const QString &text) {
                QCOMPARE(total, 100);
                seen.append({done, text});
            });
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.message, QString("期初已完成！可以开始录入日常单据了"));
        QStringList texts;
        // Consecutive repeats are collapsed, leaving the sequence of step texts.
        for (const auto &s : seen)
            if (texts.isEmpty() || texts.last() != s.second)
                texts << s.second;
        QCOMPARE(texts, QStringList({"导入当前库存表......", "导入库存汇总表......",
                                     "导入库存明细表......", "更新企业信息表......",
                                     "更新帐套信息表......"}));
        // Progress never goes back and ends at 100.
        QCOMPARE(seen.last().first, 100);
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY(seen.at(i).first >= seen.at(i - 1).first);

        QVERIFY(!svc.canEdit());
        QVERIFY(dm->isOpeningDone());
        int y = 0, p = 0;
        QVERIFY(dm->getCurrentPeriod(&y, &p));
        QCOMPARE(y, 2009);
        QCOMPARE(p, 5);
        QCOMPARE(dm->currentPeriodStart(), QDate(2009, 5, 1));

        // p1's opening amount is 4 × 2.5 = 10. The summary balance and current stock hold the same
        // values.
        const StockState s1 = stockState(*dm, w, p1), s2 = stockState(*dm, w, p2);
        QCOMPARE(s1.openQty, 4.0);
        QCOMPARE(s1.openAmount, 10.0);
        QCOMPARE(s1.balQty, 4.0);
        QCOMPARE(s1.balAmount, 10.0);
        QCOMPARE(s1.curQty, 4.0);
        QCOMPARE(s1.curAmount, 10.0);
        QCOMPARE(s1.openingLedgerRows, 1);
        QCOMPARE(
            countRows(*dm,
                      "select count(*) from 库存明细表 where 货品ID=? and 年度=2009 and 期间=5 "
                      "and 结存数量=4 and 结存单价=2.5 and 结存金额=10",
                      {p1}),
            1);
        // A zero row is imported like any other.
        QVERIFY(s2.hasSummary);
        QVERIFY(s2.hasCurrent);
        QCOMPARE(s2.openingLedgerRows, 1);
        QCOMPARE(
            countRows(
                *dm, "select count(*) from 系统日志 where 模块='系统' and 操作='期初库存设置完成'"),
            1);

        // Completed: no more changes, no second completion.
        OpeningStockRow late = row(w, p1, 9, 9, a.id);
        // After completion, save() is refused and remove() reports the row as referenced, so the
        // quantity stays 4.
        QVERIFY(!svc.save(late));
        QCOMPARE(svc.remove(a.id).message, QString("记录已被引用,不能被删除!"));
        QCOMPARE(countRows(*dm, "select 数量 from 期初库存表 where ID=?", {a.id}), 4);
        // A second completion is refused and the account set info table still has one row.
        QCOMPARE(svc.complete(2009, 6, QDate(2009, 6, 1)).message, QString("期初设置已经完成！"));
        QCOMPARE(countRows(*dm, "select count(*) from 帐套信息表"), 1);
    }

    void completeEmptyOpening_data() { addBackendColumn(); }
    void completeEmptyOpening()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        OpeningStockService svc(*dm);
        // Completing with no opening rows still succeeds, sets period 2010/1 and imports no
        // summary rows.
        QVERIFY(svc.complete(2010, 1, QDate(2010, 1, 15)));
        QVERIFY(dm->isOpeningDone());
        QVERIFY(dm->isCurrentPeriod(2010, 1));
        QCOMPARE(countRows(*dm, "select count(*) from 库存汇总表"), 0);
        // checkDate refuses dates before the start date given to complete() and accepts it and
        // later dates.
        QVERIFY(!BillService(*dm).checkDate(QDate(2010, 1, 14)));
        QVERIFY(BillService(*dm).checkDate(QDate(2010, 1, 15)));
        QVERIFY(BillService(*dm).checkDate(QDate(2010, 3, 1)));
    }

    void completeFailsAsAWhole_data() { addBackendColumn(); }
    void completeFailsAsAWhole()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        OpeningStockService svc(*dm);
        // Year 3001 is refused with a message, and period 0 is refused as well.
        QCOMPARE(svc.complete(3001, 1, QDate(2009, 1, 1)).message, QString("年度输入有误！"));
        QVERIFY(!svc.complete(2009, 0, QDate(2009, 1, 1)));
        const int w = addWarehouse(*dm, "主仓库"), p1 = addProduct(*dm, "P1");
        OpeningStockRow a = row(w, p1, 4, 2.5);
        QVERIFY(svc.save(a));
        // A stray current-stock row makes the first step fail: nothing may stay behind.
        execOk(*dm, "insert into 当前库存表(仓库ID,货品ID,数量,金额) values(?,?,1,1)", {w, p1});
        // The failure carries no message. Opening stays undone, no summary, ledger or info row is
        // written, and the stray current row is still there.
        const Result r = svc.complete(2009, 5, QDate(2009, 5, 1));
        QVERIFY(!r.ok);
        QVERIFY(r.message.isEmpty());
        QVERIFY(!dm->isOpeningDone());
        QCOMPARE(countRows(*dm, "select count(*) from 库存汇总表"), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 库存明细表"), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 帐套信息表"), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 当前库存表"), 1);
    }

    void cancelKeepingBills_data() { addBackendColumn(); }
    void cancelKeepingBills()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        OpeningStockService svc(*dm);
        BillService bills(*dm);
        const int w = addWarehouse(*dm, "主仓库"), p1 = addProduct(*dm, "P1"),
                  p2 = addProduct(*dm, "P2");
        OpeningStockRow a = row(w, p1, 4, 2.5);
        QVERIFY(svc.save(a));
        QVERIFY(completeOpening(*dm));
        // in and out are audited below, while open is saved with the same content as out and left
        // unaudited.
        const QString in = saveBill(*dm, BillKindId::StockIn, w, {{p2, 3, 2}});
        const QString out = saveBill(*dm, BillKindId::StockOut, w, {{p1, 1, 2.5}}, "领用");
        const QString open = saveBill(*dm, BillKindId::StockOut, w, {{p1, 1, 2.5}}, "领用");
        QVERIFY(bills.audit(BillKindId::StockIn, in));
        QVERIFY(bills.audit(BillKindId::StockOut, out));
        QCOMPARE(countRows(*dm, "select count(*) from 期初库存表"), 2); // the zero row of p2

        QStringList texts;
        // Step texts are collapsed as in complete().
        const Result r = svc.cancel(true, [&](int, int, const QString &t) {
            if (texts.isEmpty() || texts.last() != t)
                texts << t;
        });
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.message, QString("取消期初设置已完成！系统已回滚到初始状态"));
        QCOMPARE(texts.first(), QString("更新应收应付表......"));
        QCOMPARE(texts.last(), QString("更新单据......"));
        // Nine distinct steps, from the counterparty balances to the bills.
        QCOMPARE(texts.size(), 9);

        QVERIFY(!dm->isOpeningDone());
        QVERIFY(dm->isCurrentPeriod(0, 0));
        // These tables are emptied, but the opening rows are kept.
        for (const char *t :
             {"当前库存表", "库存汇总表", "库存明细表", "帐户收支明细表", "帐套信息表"})
            QCOMPARE(countRows(*dm, QString("select count(*) from %1").arg(t)), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 期初库存表"), 2);
        // The audited stock-in is back to unaudited with an empty auditor. Both stock-outs are
        // unaudited and their lines kept.
        QCOMPARE(countRows(*dm, "select count(*) from 入库单 where 审核=0 and 审核人=''"), 1);
        QCOMPARE(countRows(*dm, "select count(*) from 出库单 where 审核=0"), 2);
        QCOMPARE(countRows(*dm, "select count(*) from 出库单子表"), 2);
        QCOMPARE(countRows(*dm, "select count(*) from 系统日志 where 操作='取消期初库存设置完成'"),
                 1);
        QVERIFY(svc.canEdit());
        QVERIFY(!open.isEmpty());

        // Back in the opening phase: complete again and audit the kept bills again.
        QVERIFY(completeOpening(*dm));
        QVERIFY(bills.audit(BillKindId::StockIn, in));
        QVERIFY(bills.audit(BillKindId::StockOut, out));
        // p1: 4 − 1 = 3, with amount 10 − 2.5 = 7.5. p2 opens at 0 and holds the 3 received.
        const StockState s1 = stockState(*dm, w, p1), s2 = stockState(*dm, w, p2);
        QCOMPARE(s1.balQty, 3.0);
        QCOMPARE(s1.curAmount, 7.5);
        QCOMPARE(s2.openQty, 0.0);
        QCOMPARE(s2.balQty, 3.0);
        QCOMPARE(s2.openingLedgerRows, 1);
    }

    void cancelDeletingBills_data() { addBackendColumn(); }
    void cancelDeletingBills()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        OpeningStockService svc(*dm);
        const int w = addWarehouse(*dm, "主仓库"), p1 = addProduct(*dm, "P1");
        // Completed with no opening rows.
        QVERIFY(completeOpening(*dm));
        const QString in = saveBill(*dm, BillKindId::StockIn, w, {{p1, 3, 2}});
        QVERIFY(BillService(*dm).audit(BillKindId::StockIn, in));
        // Header rows of other kinds are inserted directly and must go as well.
        execOk(*dm, "insert into 付款单(单号,日期,审核) values('FK1','2009-05-02',1)");
        execOk(*dm, "insert into POS单(单号,日期) values('POS1','2009-05-02')");
        // With false, cancel clears the header and line tables of every kind in billKinds().
        QVERIFY(svc.cancel(false));
        for (const BillKind &k : billKinds()) {
            QCOMPARE(countRows(*dm, QString("select count(*) from %1").arg(k.headerTable)), 0);
            if (k.hasLines())
                QCOMPARE(countRows(*dm, QString("select count(*) from %1").arg(k.lineTable)), 0);
        }
        // Once cancelled, a second cancel is refused.
        QCOMPARE(svc.cancel(false).message, QString("期初设置尚未完成！"));
    }

    // Cancelling takes back what bills and money movements did to the running balances.
    void cancelTakesBackBalances_data() { addBackendColumn(); }
    void cancelTakesBackBalances()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        QVERIFY(completeOpening(*dm));
        const int c = 5, acct = 1;
        // Counterparty 6 has no postings and its balances must stay as inserted.
        execOk(*dm, "insert into 当前应收应付表(单位ID,应收款,应付款) values(?,100,200)", {c});
        execOk(*dm, "insert into 当前应收应付表(单位ID,应收款,应付款) values(6,1,1)");
        execOk(*dm, "insert into 当前帐户表(帐户ID,金额) values(?,500)", {acct});
        const char *ledger =
            "insert into 库存明细表(单号,IOFlag,往来单位ID,入库金额,出库金额,销售金额,"
            "退货金额) values(?,?,?,?,?,?,?)";
        // The expected totals count only the in-amount of flag 5 and the out-amount of flag 6
        // toward payable, and the sales amount of flag 7 and the return amount of flag 8 toward
        // receivable. XC1's 8, XT1's 3 and YK1's 999 therefore leave the balances unchanged.
        execOk(*dm, ledger, {"CS1", 5, c, 50, 0, 0, 0});
        execOk(*dm, ledger, {"CT1", 6, c, 0, 10, 0, 0});
        execOk(*dm, ledger, {"XC1", 7, c, 0, 8, 30, 0});
        execOk(*dm, ledger, {"XT1", 8, c, 3, 0, 0, 5});
        execOk(*dm, ledger, {"YK1", 1, c, 999, 0, 0, 0});
        const char *money =
            "insert into 帐户收支明细表(单号,帐户ID,往来单位ID,收支,收入金额,支出金额) "
            "values(?,?,?,?,?,?)";
        // A payment of 20 and a receipt of 40 on the same account and counterparty.
        execOk(*dm, money, {"FK1", acct, c, "支出", 0, 20});
        execOk(*dm, money, {"SK1", acct, c, "收入", 40, 0});
        QVERIFY(OpeningStockService(*dm).cancel(true));
        QSqlQuery q =
            sql::select(dm->conn(), "select 应收款,应付款 from 当前应收应付表 where 单位ID=?", {c});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 115.0); // 100 − (30 − 5) + 40
        QCOMPARE(q.value(1).toDouble(), 180.0); // 200 − (50 − 10) + 20
        // Counterparty 6's payable is still 1.
        QCOMPARE(countRows(*dm, "select 应付款 from 当前应收应付表 where 单位ID=6"), 1);
        QCOMPARE(sql::scalar(dm->conn(), "select 金额 from 当前帐户表 where 帐户ID=?", {acct})
                     .toDouble(),
                 480.0); // 500 − 40 + 20
    }
};

QTEST_GUILESS_MAIN(TestOpeningStock)
#include "tst_openingstock.moc"
