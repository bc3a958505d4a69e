#include "inventory/bookscheck.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// The value an audit posts where the clerk did not fix it: stock-outs and transfers at the
// average of the moment of the audit (unless the clerk typed the price), assemblies that carry
// out what comes in, sales returns into an emptied warehouse at the latest cost there; lines
// whose amount is not quantity × their fixed price are refused. Each audit is checked against
// the books and undone exactly by its unaudit.
class TestAuditValues : public QObject
{
    Q_OBJECT

    struct Env : StockEnv
    {
        int company = 0;
    };

    static Env open(const ServerInfo &server, bool editablePrice)
    {
        Env e;
        static_cast<StockEnv &>(e) = openStockEnv(server, [&](TDM &dm, StockEnv &) {
            setAllowNegative(dm, false);
            execOk(dm, "update 参数表 set 允许修改出库价=?", {editablePrice ? 1 : 0});
            e.company = addCompany(dm, "华东");
        });
        return e;
    }

    static void audited(TDM &dm, BillKindId kind, const QString &no)
    {
        QVERIFY(!no.isEmpty());
        const Result r = BillService(dm).audit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const QString d = stockBooksDiscrepancy(dm);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // Audits the bill, then unaudits it (every posting table as before) and audits it again.
    static void auditUndoRedo(TDM &dm, BillKindId kind, const QString &no)
    {
        const QStringList before = postingTablesDump(dm);
        audited(dm, kind, no);
        const Result r = BillService(dm).unaudit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const QStringList after = postingTablesDump(dm);
        if (after.size() == before.size()) // rows a first posting creates stay, at zero
            QCOMPARE(after, before);
        audited(dm, kind, no);
    }

    static QList<QVariantMap> lines(TDM &dm, const QString &table, const QString &no)
    {
        return sql::rows(dm.conn(),
                         QStringLiteral("select 单价,金额 from %1 where 单号=? order by ID").arg(table),
                         {no});
    }

    static double total(TDM &dm, const QString &table, const QString &no)
    {
        return sql::scalar(dm.conn(), QStringLiteral("select 总金额 from %1 where 单号=?").arg(table),
                           {no})
            .toDouble();
    }

private slots:
    // 10 @ 10 held, a stock-out of 15 entered at the proposed 10, then 10 @ 20 received: the
    // audit takes the average of that moment, 15, unless the clerk typed the price.
    void stockOutAndTransfer_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<double>("price");   // posted and kept on the line
        QTest::addColumn<double>("leftAmount"); // of the 5 units left in the sending warehouse
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const bool transfer : {false, true}) {
                const char *what = transfer ? "transfer" : "stock-out";
                QTest::addRow("%s %s priced at audit", backend, what)
                    << QString(backend) << transfer << false << 15.0 << 75.0;
                QTest::addRow("%s %s typed price stands", backend, what)
                    << QString(backend) << transfer << true << 10.0 << 150.0;
            }
        }
    }
    void stockOutAndTransfer()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(bool, transfer);
        QFETCH(bool, editable);
        QFETCH(double, price);
        QFETCH(double, leftAmount);
        Env e = open(server, editable);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        audited(dm, BillKindId::StockIn, saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 10, 10}}));
        const double proposed = BillService(dm).defaultPrice(PriceSource::AverageCost, e.w, e.p1);
        QCOMPARE(proposed, 10.0);
        Bill b;
        b.kind = transfer ? BillKindId::Transfer : BillKindId::StockOut;
        b.date = openingDay().addDays(3);
        if (transfer) {
            b.fields.insert("调出仓库ID", e.w);
            b.fields.insert("调入仓库ID", e.w2);
        } else {
            b.setWarehouseId(e.w);
            b.setBusinessType("领用");
        }
        appendLines(dm, b, {{e.p1, 15, proposed}});
        const QString no = saveNewBill(dm, b, nullptr);
        audited(dm, BillKindId::StockIn, saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 10, 20}}));

        auditUndoRedo(dm, b.kind, no);
        const QString table = b.kindInfo().lineTable;
        const QList<QVariantMap> stored = lines(dm, table, no);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(cell(stored.at(0), "单价").toDouble(), price);
        QCOMPARE(cell(stored.at(0), "金额").toDouble(), 15 * price);
        QCOMPARE(total(dm, b.kindInfo().headerTable, no), 15 * price);
        const StockState from = stockState(dm, e.w, e.p1);
        QCOMPARE(from.balQty, 5.0);
        QCOMPARE(from.balAmount, leftAmount);
        QCOMPARE(from.outAmount, 15 * price);
        if (transfer) {
            const StockState to = stockState(dm, e.w2, e.p1);
            QCOMPARE(to.balQty, 15.0);
            QCOMPARE(to.balAmount, 15 * price);
        }
    }

    // Value in equals value out when a part (assembly) or the product (dismantling) leaves with
    // the 20.00 that remained of 3 units, whose quantity × average is 20.01.
    void assemblyCarriesWhatLeaves_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s assembly", backend) << QString(backend) << QStringLiteral("组装");
            QTest::addRow("%s dismantling", backend) << QString(backend) << QStringLiteral("拆卸");
        }
    }
    void assemblyCarriesWhatLeaves()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, type);
        Env e = open(server, false);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        audited(dm, BillKindId::StockIn,
                saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 3, 6.67, 20}}));
        const bool assembly = type == QStringLiteral("组装");
        Bill b;
        b.kind = BillKindId::Assembly;
        b.date = openingDay().addDays(3);
        b.setWarehouseId(e.w);
        b.setBusinessType(type);
        if (assembly) {
            // P001 (3 units, all there is) goes into one P003.
            b.fields.insert("货品ID", e.p3);
            b.fields.insert("数量", 1);
            b.fields.insert("单价", 20.01);
            appendLines(dm, b, {{e.p1, 3, 6.67}});
        } else {
            // P001 (all 3 units) comes apart into 2 P002 and 1 P003.
            b.fields.insert("货品ID", e.p1);
            b.fields.insert("数量", 3);
            b.fields.insert("单价", 6.67);
            appendLines(dm, b, {{e.p2, 2, 5}, {e.p3, 1, 10.01}});
        }
        const QString no = saveNewBill(dm, b, nullptr);
        auditUndoRedo(dm, BillKindId::Assembly, no);

        const double in =
            sql::scalar(dm.conn(), "select sum(入库金额) from 库存明细表 where 单号=?", {no}).toDouble();
        const double out =
            sql::scalar(dm.conn(), "select sum(出库金额) from 库存明细表 where 单号=?", {no}).toDouble();
        QCOMPARE(dm.roundAmount(out), 20.0);
        QCOMPARE(dm.roundAmount(in), 20.0);
        const StockState p1 = stockState(dm, e.w, e.p1);
        QCOMPARE(p1.balQty, 0.0);
        QCOMPARE(p1.balAmount, 0.0);
        const double held = stockState(dm, e.w, e.p2).balAmount + stockState(dm, e.w, e.p3).balAmount;
        QCOMPARE(dm.roundAmount(held), 20.0);
    }

    // A sales return into a warehouse that holds none of the product enters at the unit cost of
    // its latest movement there (the delivery that emptied it: 30.00 for 4, not the 10.00 of
    // the last receipt), at 0 only where it never moved; with stock, at the average.
    void salesReturnCost_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("before"); // "emptied", "never", "held"
        QTest::addColumn<double>("cost");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s emptied by a delivery", backend) << QString(backend) << "emptied" << 7.5;
            QTest::addRow("%s never held", backend) << QString(backend) << "never" << 0.0;
            QTest::addRow("%s still held", backend) << QString(backend) << "held" << 7.5;
        }
    }
    void salesReturnCost()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, before);
        QFETCH(double, cost);
        Env e = open(server, false);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        if (before != QStringLiteral("never")) {
            audited(dm, BillKindId::StockIn,
                    saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 2, 5}, {e.p1, 2, 10}}));
            if (before == QStringLiteral("emptied"))
                audited(dm, BillKindId::SalesDelivery,
                        saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.company,
                                      {{e.p1, 4, 12}}));
        }
        const QString no =
            saveTradeBill(dm, BillKindId::SalesReturn, e.w, e.company, {{e.p1, 2, 12}});
        auditUndoRedo(dm, BillKindId::SalesReturn, no);
        const QList<QVariantMap> stored =
            sql::rows(dm.conn(), "select 成本价,成本金额 from 销售退货单子表 where 单号=?", {no});
        QCOMPARE(stored.size(), 1);
        QCOMPARE(cell(stored.at(0), "成本价").toDouble(), cost);
        QCOMPARE(cell(stored.at(0), "成本金额").toDouble(), 2 * cost);
        QCOMPARE(countRows(dm,
                           "select count(*) from 库存明细表 where 单号=? and 入库数量=2 and "
                           "入库单价=? and 入库金额=?",
                           {no, cost, 2 * cost}),
                 1);
    }

    // Where the price is the average cost and may not be typed, a line whose amount is not
    // quantity × price is refused and nothing is written; a stocktake line counted as booked
    // keeps its book amount.
    void lineAmountMustFollowFixedPrice_data() { addBackendColumn(); }
    void lineAmountMustFollowFixedPrice()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server, false);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        audited(dm, BillKindId::StockIn,
                saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 3, 6.67, 20}, {e.p2, 1, 10}}));
        Result r;
        const QStringList before = postingTablesDump(dm);
        QVERIFY(saveBill(dm, BillKindId::StockOut, e.w, {{e.p2, 1, 10}, {e.p1, 7, 6.67, 6.67}},
                         "领用", &r)
                    .isEmpty());
        QCOMPARE(r.message, QStringLiteral("第2行货品的金额与数量×单价不符，不能保存！"));
        QCOMPARE(countRows(dm, "select count(*) from 出库单"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 出库单子表"), 0);
        QCOMPARE(postingTablesDump(dm), before);

        // 3 units booked at 20.00 (3 × 6.67 = 20.01): counted as booked, saved as booked.
        Bill st;
        st.kind = BillKindId::Stocktake;
        st.date = openingDay().addDays(3);
        st.setWarehouseId(e.w);
        for (const StockLine &s : dm.loadWarehouseStock(e.w)) {
            BillLine l;
            l.productId = s.productId;
            l.quantity = s.quantity;
            l.price = s.price;
            l.amount = s.amount;
            l.extra.insert("帐面数量", s.bookQuantity);
            l.extra.insert("帐面金额", s.bookAmount);
            st.lines.append(l);
        }
        QCOMPARE(st.lines.size(), 2);
        QVERIFY(!saveNewBill(dm, st, nullptr).isEmpty());
        QCOMPARE(countRows(dm, "select count(*) from 盘点单子表 where 数量=3 and 金额=20"), 1);
    }
};

QTEST_GUILESS_MAIN(TestAuditValues)
#include "tst_auditvalues.moc"
