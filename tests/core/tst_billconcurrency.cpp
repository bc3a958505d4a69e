/*
 * Uses one account set from two threads at once, each with its own data module, to check that
 * concurrent audits, unaudits and saves keep the stock ledger and bill numbers consistent on each
 * backend. open builds the set: one warehouse and two products, with an opening stock of 100 at 2
 * for the first product only. Bills are saved serially beforehand, and then onTwoWorkstations
 * releases both threads together once each has connected. Afterwards checkAgreesWithLedger adds up
 * the ledger rows and compares the stock summary with the totals.
 */
#include "inventoryfixture.h"
#include "testsupport.h"

#include <QtTest>
#include <atomic>
#include <latch>
#include <thread>

using namespace varelo;
using namespace varelo::test;

// Two workstations on one account set at the same moment: each thread opens its own connection
// (a connection is used only by the thread that opened it) and they start together.
class TestBillConcurrency : public QObject
{
    Q_OBJECT

    struct Setup
    {
        // Owns the module that created the set; the worker threads connect on their own through
        // dbName.
        std::unique_ptr<TDM> dm;
        QString dbName;
        // IDs of the warehouse and the two products; only p1 gets opening stock.
        int w = 0, p1 = 0, p2 = 0;
    };

    // The callback builds the warehouse and products on the new set and returns whether the
    // opening stock was saved; dbName is filled for later connections.
    static Setup open(const ServerInfo &server)
    {
        Setup s;
        s.dm = openedAccountSet(
            server,
            [&](TDM &dm) {
                s.w = addWarehouse(dm, "主仓库");
                s.p1 = addProduct(dm, "P1");
                s.p2 = addProduct(dm, "P2");
                OpeningStockRow r;
                r.warehouseId = s.w;
                r.productId = s.p1;
                r.quantity = 100;
                r.cost = 2;
                return OpeningStockService(dm).save(r).ok;
            },
            &s.dbName);
        return s;
    }

    // Runs `work` on two threads, each with its own data module on the account set; both start
    // once both are connected.
    static void onTwoWorkstations(const ServerInfo &server, const QString &dbName,
                                  const std::function<void(int which, TDM &dm)> &work)
    {
        // Counts both threads; each waits on it after its connect attempt, so the work starts
        // together.
        std::latch ready(2);
        auto body = [&](int which) {
            QString error;
            auto dm = TDM::connect(server, dbName, &error);
            // Arrives even when connecting failed, so the other thread is never left waiting on
            // the latch.
            ready.arrive_and_wait();
            if (!dm) {
                qWarning() << "connect failed:" << error;
                return;
            }
            loginAdmin(*dm);
            work(which, *dm);
        };
        // Both threads are joined before returning, so the lambdas may capture locals by
        // reference.
        std::thread a(body, 0), b(body, 1);
        a.join();
        b.join();
    }

    // The summary and the current stock equal what the ledger adds up to.
    static void checkAgreesWithLedger(TDM &dm, int w, int p)
    {
        // Each ledger row contributes balance plus received minus issued, for quantity and amount
        // alike.
        QSqlQuery q = sql::select(dm.conn(),
                                  "select coalesce(sum(结存数量+入库数量-出库数量),0),"
                                  "coalesce(sum(结存金额+入库金额-出库金额),0) from 库存明细表 "
                                  "where 仓库ID=? and 货品ID=?",
                                  {w, p});
        QVERIFY(q.next());
        // Rounded with roundAmount so that summation noise in the doubles does not fail the exact
        // comparisons below.
        const double qty = dm.roundAmount(q.value(0).toDouble());
        const double amount = dm.roundAmount(q.value(1).toDouble());
        const StockState s = stockState(dm, w, p);
        QCOMPARE(s.balQty, qty);
        QCOMPARE(s.curQty, qty);
        QCOMPARE(s.balAmount, amount);
        QCOMPARE(s.curAmount, amount);
        // Opening plus received minus issued must also give the balance.
        QCOMPARE(dm.roundAmount(s.openQty + s.inQty - s.outQty), s.balQty);
        // Exactly one opening ledger row per product, checked for p2 as well, whose rows are first
        // written while both threads audit.
        QCOMPARE(s.openingLedgerRows, 1);
    }

private slots:
    void auditsOfTheSameProduct_data() { addBackendColumn(); }
    void auditsOfTheSameProduct()
    {
        VARELO_TEST_SERVER(server);
        Setup s = open(server);
        QVERIFY(s.dm);
        // Receipts and issues of the same products: p1 has stock, p2 none yet (both
        // workstations create its summary row at once).
        const int perSide = 12;
        // Bills are saved serially on the setup connection; only their audits run in parallel.
        QList<QPair<BillKindId, QString>> bills[2];
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < perSide; ++i) {
                // Every third bill (i % 3 == 2) is an issue, so each side has 8 receipts and 4
                // issues of 3 lines; p1's receipt price differs by side, 1.5 or 2.5.
                const bool in = i % 3 != 2;
                const BillKindId k = in ? BillKindId::StockIn : BillKindId::StockOut;
                // Issues at a token price never leave a negative amount behind a positive
                // quantity, whatever order the two workstations end up in.
                const QList<LineSpec> lines =
                    in ? QList<LineSpec>{{s.p2, 2, 5}, {s.p1, 2, 1.5 + side}, {s.p2, 1, 2}}
                       : QList<LineSpec>{{s.p2, 1, 0.01}, {s.p1, 1, 0.01}, {s.p2, 1, 0.01}};
                const QString no = saveBill(*s.dm, k, s.w, lines, "并发");
                QVERIFY(!no.isEmpty());
                bills[side].append({k, no});
            }
        }
        std::atomic<int> failures{0};
        QStringList messages[2];
        onTwoWorkstations(server, s.dbName, [&](int side, TDM &dm) {
            BillService svc(dm);
            for (const auto &[kind, no] : bills[side]) {
                const Result r = svc.audit(kind, no);
                if (!r) {
                    ++failures;
                    messages[side] << r.message + " " + r.detail;
                }
            }
        });
        QVERIFY2(failures == 0, qPrintable(messages[0].join("\n") + messages[1].join("\n")));
        // 24 bills of 3 lines each make 72 ledger rows carrying a bill number.
        QCOMPARE(countRows(*s.dm, "select count(*) from 库存明细表 where 单号 is not null"),
                 2 * perSide * 3);
        checkAgreesWithLedger(*s.dm, s.w, s.p1);
        checkAgreesWithLedger(*s.dm, s.w, s.p2);
        // One summary row and one opening row per product in the one warehouse, two of each,
        // though both threads audit the same products at once.
        QCOMPARE(countRows(*s.dm, "select count(*) from 库存汇总表"), 2);
        QCOMPARE(countRows(*s.dm, "select count(*) from 期初库存表"), 2);
    }

    void sameBillAuditedTwice_data() { addBackendColumn(); }
    void sameBillAuditedTwice()
    {
        VARELO_TEST_SERVER(server);
        Setup s = open(server);
        QVERIFY(s.dm);
        const QString no =
            saveBill(*s.dm, BillKindId::StockIn, s.w, {{s.p1, 1, 2}, {s.p2, 2, 3}, {s.p1, 3, 4}});
        BillService svc(*s.dm);
        // Five rounds of audit then unaudit, so each round starts from the unaudited bill.
        for (int round = 0; round < 5; ++round) {
            std::atomic<int> ok{0};
            QString refusal;
            onTwoWorkstations(server, s.dbName, [&](int, TDM &dm) {
                const Result r = BillService(dm).audit(BillKindId::StockIn, no);
                if (r)
                    ++ok;
                else
                    refusal = r.message;
            });
            // Exactly one of the two audits succeeds; the other is refused as already audited.
            QCOMPARE(ok.load(), 1);
            QCOMPARE(refusal, QString("该单据已审核！"));
            // The bill's 3 lines give 3 ledger rows, not 6.
            QCOMPARE(countRows(*s.dm, "select count(*) from 库存明细表 where 单号=?", {no}), 3);
            const StockState st = stockState(*s.dm, s.w, s.p1);
            // p1 goes from 100 at 2 (200) to 104 and 200 + 1 × 2 + 3 × 4 = 214.
            QCOMPARE(st.balQty, 104.0);
            QCOMPARE(st.balAmount, 214.0);

            // And unaudited by both at once: reversed once.
            ok = 0;
            onTwoWorkstations(server, s.dbName, [&](int, TDM &dm) {
                const Result r = BillService(dm).unaudit(BillKindId::StockIn, no);
                if (r)
                    ++ok;
                else
                    refusal = r.message;
            });
            QCOMPARE(ok.load(), 1);
            QCOMPARE(refusal, QString("该单据尚未审核！"));
            // Reversing once restores p1's 100 and leaves p2 at 0, as before the audit.
            QCOMPARE(stockState(*s.dm, s.w, s.p1).balQty, 100.0);
            QCOMPARE(stockState(*s.dm, s.w, s.p2).balQty, 0.0);
        }
    }

    void savesDrawDistinctNumbers_data() { addBackendColumn(); }
    void savesDrawDistinctNumbers()
    {
        VARELO_TEST_SERVER(server);
        Setup s = open(server);
        QVERIFY(s.dm);
        const int perSide = 15;
        QStringList numbers[2];
        QStringList errors[2];
        onTwoWorkstations(server, s.dbName, [&](int side, TDM &dm) {
            for (int i = 0; i < perSide; ++i) {
                Result r;
                const QString no =
                    saveBill(dm, BillKindId::StockIn, s.w, {{s.p1, 1, 1}}, "其他入库", &r);
                if (no.isEmpty())
                    errors[side] << r.message + " " + r.detail;
                else
                    numbers[side] << no;
            }
        });
        QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
                 qPrintable(errors[0].join("\n") + errors[1].join("\n")));
        const QStringList all = numbers[0] + numbers[1];
        // 30 saves must yield 30 distinct numbers; any number drawn twice would shrink the set.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 2 * perSide);
        QCOMPARE(countRows(*s.dm, "select count(*) from 入库单"), 2 * perSide);
        // The lines of every bill are stored under that bill's own number.
        QCOMPARE(countRows(*s.dm, "select count(distinct 单号) from 入库单子表"), 2 * perSide);
    }
};

QTEST_GUILESS_MAIN(TestBillConcurrency)
#include "tst_billconcurrency.moc"
