#include "inventory/bookscheck.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

enum class Op { StockIn, StockOut, PurchaseIn, Sale, SalesReturn, Unaudit };

// One step of a sequence: an audited bill of one line, or the unaudit of an earlier step.
struct Step
{
    Op op;
    double qty = 0;
    double price = 0;   // < 0: the current average cost (stock-out lines), ignored for sales
    double amount = -1; // -1: qty × price
    int target = -1;    // Unaudit: the index of the step whose bill is unaudited
    QString refusal;    // the expected refusal, empty when the step must pass
};

Step in(double q, double p, double a = -1)
{
    return {Op::StockIn, q, p, a};
}
Step out(double q, double p = -1, double a = -1)
{
    return {Op::StockOut, q, p, a};
}
Step purchase(double q, double p)
{
    return {Op::PurchaseIn, q, p};
}
Step sale(double q)
{
    return {Op::Sale, q, 20};
}
Step salesReturn(double q)
{
    return {Op::SalesReturn, q, 20};
}
Step unaudit(int target, const QString &refusal = {})
{
    return {Op::Unaudit, 0, 0, -1, target, refusal};
}

BillKindId kindOf(Op op)
{
    switch (op) {
    case Op::StockIn:
        return BillKindId::StockIn;
    case Op::StockOut:
        return BillKindId::StockOut;
    case Op::PurchaseIn:
        return BillKindId::PurchaseReceipt;
    case Op::Sale:
        return BillKindId::SalesDelivery;
    case Op::SalesReturn:
        return BillKindId::SalesReturn;
    case Op::Unaudit:
        break;
    }
    return BillKindId::StockIn;
}

const QString kUnauditNegativeAmount = QStringLiteral("反审核将导致负库存金额，不能进行反审核!");

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

// The stock books add up after every step of sequences of audits and unaudits: emptying
// issues carry exactly the value that remains, reversals refuse a negative amount before any
// zeroing, and an audit followed by its unaudit leaves every posting table as it was.
class TestPostingIdentity : public QObject
{
    Q_OBJECT

    struct Env
    {
        std::unique_ptr<TDM> dm;
        int w = 0, p = 0, company = 0;
    };

    static Env open(const ServerInfo &server)
    {
        Env e;
        e.dm = openedAccountSet(server, [&](TDM &dm) {
            e.w = addWarehouse(dm, "主仓库");
            e.p = addProduct(dm, "P001");
            e.company = addCompany(dm, "华东客户");
        });
        return e;
    }

    static QString saveStep(Env &e, const Step &s)
    {
        const BillKindId kind = kindOf(s.op);
        double price = s.price;
        if (s.op == Op::StockOut && price < 0) // the line editor proposes the average cost
            price = e.dm->averageCost(e.p, e.w);
        const QList<LineSpec> lines{{e.p, s.qty, price, s.amount}};
        if (kind == BillKindId::StockIn || kind == BillKindId::StockOut)
            return saveBill(*e.dm, kind, e.w, lines,
                            kind == BillKindId::StockIn ? QStringLiteral("其他入库")
                                                        : QStringLiteral("领用"));
        return saveTradeBill(*e.dm, kind, e.w, e.company, lines);
    }

private slots:
    void sequences_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<double>("balQty");
        QTest::addColumn<double>("balAmount");
        QTest::addColumn<double>("inAmount");
        QTest::addColumn<double>("outAmount");

        const QList<Step> emptyingOut{in(60, 15), in(140, 15.5), out(190),
                                      in(70, 16), out(30),       out(50)};
        const QList<Step> emptyingSale{in(60, 15), in(140, 15.5), sale(190),
                                       in(70, 16), sale(30),      sale(50)};
        struct Case
        {
            const char *name;
            QList<Step> steps;
            double balQty, balAmount, inAmount, outAmount;
        };
        const QList<Case> cases{
            // The last 50 units hold 795.90, not 50 × the rounded average 15.92 = 796.00.
            {"last units by stock-out", emptyingOut, 0, 0, 4190, 4190},
            {"last units by sales delivery", emptyingSale, 0, 0, 4190, 4190},
            // 3 × 6.67 = 20.01 against 20.00 held.
            {"emptying stock-out of 20.00", {in(3, 6.67, 20), out(3)}, 0, 0, 20, 20},
            {"emptying stock-out unaudited", {in(3, 6.67, 20), out(3), unaudit(1)}, 3, 20, 20, 0},
            // A clerk-typed price that empties the stock carries the remainder either way.
            {"typed price above the remainder", {in(3, 6.67, 20), out(3, 9)}, 0, 0, 20, 20},
            {"typed price below the remainder", {in(3, 6.67, 20), out(3, 1)}, 0, 0, 20, 20},
            // 2 @ 5 and 2 @ 10, 2 issued at 7.50: taking back the 20.00 of the second receipt
            // would leave 0 units worth −5.00.
            {"unaudit of a stock-in refused",
             {in(2, 5), in(2, 10), out(2), unaudit(1, kUnauditNegativeAmount)},
             2,
             15,
             30,
             15},
            {"unaudit of a purchase receipt refused",
             {in(2, 5), purchase(2, 10), out(2), unaudit(1, kUnauditNegativeAmount)},
             2,
             15,
             30,
             15},
            // 2 @ 10, a return at the average 10, 4 @ 1, 6 issued at 5.50: 2 units worth 11.00
            // cannot give back the 20.00 of the return.
            {"unaudit of a sales return refused",
             {in(2, 10), salesReturn(2), in(4, 1), out(6), unaudit(1, kUnauditNegativeAmount)},
             2,
             11,
             44,
             33},
            // Taking back the cheap receipt leaves 0 units worth 5.00: kept, not zeroed away.
            {"unaudit leaving value at zero quantity",
             {in(2, 5), in(2, 10), out(2), unaudit(0)},
             0,
             5,
             20,
             15},
        };
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const Case &c : cases)
                QTest::addRow("%s %s", backend, c.name)
                    << QString::fromLatin1(backend) << c.steps << c.balQty << c.balAmount
                    << c.inAmount << c.outAmount;
        }
    }

    // Every step is checked against the identity; every audit is also unaudited and audited
    // again, the unaudit leaving every posting table exactly as before the audit.
    void sequences()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QList<Step>, steps);
        QFETCH(double, balQty);
        QFETCH(double, balAmount);
        QFETCH(double, inAmount);
        QFETCH(double, outAmount);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        QList<QString> numbers;
        for (int i = 0; i < steps.size(); ++i) {
            const Step &s = steps.at(i);
            const QString at = QStringLiteral("step %1").arg(i);
            if (s.op == Op::Unaudit) {
                numbers.append(QString());
                const QString no = numbers.at(s.target);
                const QStringList before = postingTablesDump(*e.dm);
                const Result r = svc.unaudit(kindOf(steps.at(s.target).op), no);
                if (s.refusal.isEmpty()) {
                    QVERIFY2(r.ok, qPrintable(at + r.message + r.detail));
                } else {
                    QVERIFY2(!r.ok, qPrintable(at));
                    QCOMPARE(r.message, s.refusal);
                    QCOMPARE(postingTablesDump(*e.dm), before);
                }
                const QString d = stockBooksDiscrepancy(*e.dm);
                QVERIFY2(d.isEmpty(), qPrintable(at + QLatin1Char(' ') + d));
                continue;
            }
            const QString no = saveStep(e, s);
            QVERIFY2(!no.isEmpty(), qPrintable(at));
            numbers.append(no);
            const BillKindId kind = kindOf(s.op);
            const QStringList before = postingTablesDump(*e.dm);
            Result r = svc.audit(kind, no);
            QVERIFY2(r.ok, qPrintable(at + r.message + r.detail));
            QString d = stockBooksDiscrepancy(*e.dm);
            QVERIFY2(d.isEmpty(), qPrintable(at + QLatin1String(" audit: ") + d));

            r = svc.unaudit(kind, no);
            QVERIFY2(r.ok, qPrintable(at + r.message + r.detail));
            d = stockBooksDiscrepancy(*e.dm);
            QVERIFY2(d.isEmpty(), qPrintable(at + QLatin1String(" unaudit: ") + d));
            // The rows a first posting creates (summary, opening, current stock, counterparty
            // balance) stay, reversed to zero; otherwise nothing may differ.
            const QStringList after = postingTablesDump(*e.dm);
            if (after.size() == before.size())
                QCOMPARE(after, before);

            r = svc.audit(kind, no);
            QVERIFY2(r.ok, qPrintable(at + r.message + r.detail));
            d = stockBooksDiscrepancy(*e.dm);
            QVERIFY2(d.isEmpty(), qPrintable(at + QLatin1String(" audit again: ") + d));
        }
        const StockState st = stockState(*e.dm, e.w, e.p);
        QCOMPARE(st.balQty, balQty);
        QCOMPARE(st.balAmount, balAmount);
        QCOMPARE(st.inAmount, inAmount);
        QCOMPARE(st.outAmount, outAmount);
        QCOMPARE(st.curQty, balQty);
        QCOMPARE(st.curAmount, balAmount);
    }

    // The emptying delivery stores on its line the cost it posted, and its ledger row carries
    // the same.
    void emptyingDeliveryStoresPostedCost_data() { addBackendColumn(); }
    void emptyingDeliveryStoresPostedCost()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        QVERIFY(svc.audit(BillKindId::StockIn, saveStep(e, in(3, 6.67, 20))));
        const QString no = saveStep(e, sale(3));
        const Result r = svc.audit(BillKindId::SalesDelivery, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QSqlQuery q = sql::select(e.dm->conn(),
                                  "select 成本价,成本金额 from 销售出货单子表 where 单号=?", {no});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 6.67);
        QCOMPARE(q.value(1).toDouble(), 20.0);
        q.finish();
        QCOMPARE(countRows(*e.dm,
                           "select count(*) from 库存明细表 where 单号=? and 出库数量=3 and "
                           "出库单价=6.67 and 出库金额=20 and 销售金额=60",
                           {no}),
                 1);
    }

    // A pair that already has its zero opening-stock row (first posted in a period whose close
    // was cancelled) is posted again without a second one.
    void openingRowOnlyWhenMissing_data() { addBackendColumn(); }
    void openingRowOnlyWhenMissing()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        BillService svc(*e.dm);
        QVERIFY(svc.audit(BillKindId::StockIn, saveStep(e, in(2, 5))));
        // The period's own rows go, as a cancelled close removes them; 期初库存表 keeps its row.
        execOk(*e.dm, "delete from 库存明细表");
        execOk(*e.dm, "delete from 库存汇总表");
        execOk(*e.dm, "delete from 当前库存表");
        const QString no = saveStep(e, in(4, 3));
        const Result r = svc.audit(BillKindId::StockIn, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const StockState s = stockState(*e.dm, e.w, e.p);
        QCOMPARE(s.openingRows, 1);
        QCOMPARE(s.openingLedgerRows, 1);
        QCOMPARE(s.balQty, 4.0);
        QCOMPARE(s.balAmount, 12.0);
        QVERIFY2(stockBooksDiscrepancy(*e.dm).isEmpty(), qPrintable(stockBooksDiscrepancy(*e.dm)));
    }

    // Cancelling the opening takes the postings back from the balances and stores the results
    // rounded: 0.3 − 0.2 is 0.1, not 0.09999999999999998.
    void cancelOpeningRoundsBalances_data() { addBackendColumn(); }
    void cancelOpeningRoundsBalances()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        const int acct = 1;
        execOk(*e.dm, "insert into 当前帐户表(帐户ID,金额) values(?,0.3)", {acct});
        execOk(*e.dm, "insert into 当前应收应付表(单位ID,应收款,应付款) values(?,0.3,0.3)",
               {e.company});
        execOk(*e.dm,
               "insert into 帐户收支明细表(单号,帐户ID,收支,收入金额,支出金额) "
               "values('SK1',?,'收入',0.2,0)",
               {acct});
        execOk(*e.dm,
               "insert into 库存明细表(单号,IOFlag,往来单位ID,入库金额,出库金额,销售金额,退货金额) "
               "values('CG1',5,?,0.2,0,0,0)",
               {e.company});
        execOk(*e.dm,
               "insert into 库存明细表(单号,IOFlag,往来单位ID,入库金额,出库金额,销售金额,退货金额) "
               "values('XS1',7,?,0,0,0.2,0)",
               {e.company});
        QVERIFY(OpeningStockService(*e.dm).cancel(true));
        const QVariant account =
            sql::scalar(e.dm->conn(), "select 金额 from 当前帐户表 where 帐户ID=?", {acct});
        const QString tenth = QString::number(0.1, 'g', 17);
        QCOMPARE(QString::number(account.toDouble(), 'g', 17), tenth);
        QSqlQuery q = sql::select(
            e.dm->conn(), "select 应收款,应付款 from 当前应收应付表 where 单位ID=?", {e.company});
        QVERIFY(q.next());
        QCOMPARE(QString::number(q.value(0).toDouble(), 'g', 17), tenth);
        QCOMPARE(QString::number(q.value(1).toDouble(), 'g', 17), tenth);
    }
};

QTEST_GUILESS_MAIN(TestPostingIdentity)
#include "tst_postingidentity.moc"
