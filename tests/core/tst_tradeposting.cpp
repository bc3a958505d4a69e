#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

Q_DECLARE_METATYPE(varelo::BillKindId)

// Audit and unaudit of the purchase and sales bills: stock, cost of sales, ledger rows and the
// counterparty balance, on both backends.
class TestTradePosting : public QObject
{
    Q_OBJECT

    struct Env
    {
        std::unique_ptr<TDM> dm;
        int w = 0, p1 = 0, p2 = 0, company = 0, supplier = 0;
    };

    // Opening completed with no opening stock; one warehouse, two products, two counterparties.
    static Env open(const ServerInfo &server)
    {
        Env e;
        e.dm = openedAccountSet(server, [&](TDM &dm) {
            e.w = addWarehouse(dm, "主仓库");
            e.p1 = addProduct(dm, "P001");
            e.p2 = addProduct(dm, "P002");
            e.company = addCompany(dm, "华东客户");
            e.supplier = addCompany(dm, "其他单位");
        });
        return e;
    }

    // Puts stock in through an audited stock-in bill (no counterparty involved).
    static bool stockIn(Env &e, int product, double qty, double amount)
    {
        const QString no =
            saveBill(*e.dm, BillKindId::StockIn, e.w, {{product, qty, amount / qty, amount}});
        const Result r = BillService(*e.dm).audit(BillKindId::StockIn, no);
        if (!r)
            qWarning() << r.message << r.detail;
        return r.ok;
    }

private slots:
    // Each kind on a counterparty without a balance row: the row is created with ± total, stock
    // moves at the line amount (purchase) or at the average cost fixed on the line (sales), the
    // ledger row carries the kind's figures; the unaudit takes it all back, and a second audit
    // and unaudit leave every posting table exactly as before.
    void auditAndUnauditEachKind_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<BillKindId>("kind");
        QTest::addColumn<double>("receivable");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("balQty"); // stock after the audit (10 @ 3 before)
        QTest::addColumn<double>("balAmount");
        QTest::addColumn<double>("ledgerPrice");
        QTest::addColumn<double>("ledgerAmount");
        QTest::addColumn<double>("costPrice"); // written to the line (sales only)
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            row("采购收货") << BillKindId::PurchaseReceipt << 0.0 << 20.0 << 14.0 << 50.0 << 5.0
                            << 20.0 << 0.0;
            row("采购退货") << BillKindId::PurchaseReturn << 0.0 << -20.0 << 6.0 << 10.0 << 5.0
                            << 20.0 << 0.0;
            row("销售出货") << BillKindId::SalesDelivery << 20.0 << 0.0 << 6.0 << 18.0 << 3.0
                            << 12.0 << 3.0;
            row("销售退货") << BillKindId::SalesReturn << -20.0 << 0.0 << 14.0 << 42.0 << 3.0
                            << 12.0 << 3.0;
        }
    }
    void auditAndUnauditEachKind()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(BillKindId, kind);
        QFETCH(double, receivable);
        QFETCH(double, payable);
        QFETCH(double, balQty);
        QFETCH(double, balAmount);
        QFETCH(double, ledgerPrice);
        QFETCH(double, ledgerAmount);
        QFETCH(double, costPrice);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QVERIFY(stockIn(e, e.p1, 10, 30));
        const int salesman = addEmployee(dm, "张三");
        const BillKind &k = billKind(kind);
        const bool sales = kind == BillKindId::SalesDelivery || kind == BillKindId::SalesReturn;
        const bool inbound = k.direction == StockDirection::In;

        const QString no = saveTradeBill(dm, kind, e.w, e.company, {{e.p1, 4, 5}}, 0, salesman);
        QVERIFY(!no.isEmpty());
        QVERIFY(no.startsWith(k.prefix));
        QVERIFY(!companyBalance(dm, e.company).exists);
        const QStringList before = postingTablesDump(dm);

        BillService svc(dm);
        Result r = svc.audit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));

        const CompanyBalance cb = companyBalance(dm, e.company);
        QVERIFY(cb.exists);
        QCOMPARE(cb.receivable, receivable);
        QCOMPARE(cb.payable, payable);
        const StockState s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.balQty, balQty);
        QCOMPARE(s.balAmount, balAmount);
        QCOMPARE(s.curQty, balQty);
        QCOMPARE(s.curAmount, balAmount);

        QSqlQuery m =
            sql::select(dm.conn(),
                        "select IOFlag,业务类型,业务员ID,部门ID,往来单位ID,入库数量,入库单价,"
                        "入库金额,出库数量,出库单价,出库金额,销售单价,销售金额,退货单价,"
                        "退货金额,年度,期间 from 库存明细表 where 单号=?",
                        {no});
        QVERIFY(m.next());
        QCOMPARE(m.value(0).toInt(), k.ioFlag);
        QCOMPARE(m.value(1).toString(), k.businessType);
        QCOMPARE(m.value(2).toInt(), salesman);
        QCOMPARE(m.value(3).toInt(), -1);
        QCOMPARE(m.value(4).toInt(), e.company);
        const int moving = inbound ? 5 : 8, other = inbound ? 8 : 5;
        QCOMPARE(m.value(moving).toDouble(), 4.0);
        QCOMPARE(m.value(moving + 1).toDouble(), ledgerPrice);
        QCOMPARE(m.value(moving + 2).toDouble(), ledgerAmount);
        QCOMPARE(m.value(other).toDouble(), 0.0);
        QCOMPARE(m.value(other + 2).toDouble(), 0.0);
        // selling figures on the delivery, refund figures on the return, nothing elsewhere
        const bool delivery = kind == BillKindId::SalesDelivery;
        const bool salesReturn = kind == BillKindId::SalesReturn;
        QCOMPARE(m.value(11).toDouble(), delivery ? 5.0 : 0.0);
        QCOMPARE(m.value(12).toDouble(), delivery ? 20.0 : 0.0);
        QCOMPARE(m.value(13).toDouble(), salesReturn ? 5.0 : 0.0);
        QCOMPARE(m.value(14).toDouble(), salesReturn ? 20.0 : 0.0);
        QCOMPARE(m.value(15).toInt(), 2009);
        QCOMPARE(m.value(16).toInt(), 5);
        QVERIFY(!m.next());
        m.finish();
        if (sales) {
            QSqlQuery l = sql::select(
                dm.conn(),
                QStringLiteral("select 成本价,成本金额 from %1 where 单号=?").arg(k.lineTable),
                {no});
            QVERIFY(l.next());
            QCOMPARE(l.value(0).toDouble(), costPrice);
            QCOMPARE(l.value(1).toDouble(), ledgerAmount);
        }

        r = svc.unaudit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        // Back to the state before, except the counterparty row the audit created: it stays
        // with zeros.
        const CompanyBalance after = companyBalance(dm, e.company);
        QVERIFY(after.exists);
        QCOMPARE(after.receivable, 0.0);
        QCOMPARE(after.payable, 0.0);
        QStringList now = postingTablesDump(dm);
        QCOMPARE(now.filter("当前应收应付表:").size(), 1);
        now.removeIf([](const QString &row) { return row.startsWith("当前应收应付表:"); });
        QCOMPARE(now, before);
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 单号=?", {no}), 0);
        QSqlQuery h = sql::select(
            dm.conn(),
            QStringLiteral("select 审核,审核人,审核日期 from %1 where 单号=?").arg(k.headerTable),
            {no});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 0);
        QCOMPARE(h.value(1).toString(), QString());
        QVERIFY(h.value(2).isNull());
        h.finish();
        if (sales) // the cost fixed at audit stays on the line
            QCOMPARE(countRows(dm,
                               QStringLiteral("select count(*) from %1 where 单号=? and 成本价=?")
                                   .arg(k.lineTable),
                               {no, costPrice}),
                     1);

        // Every row now exists: a second round trip restores everything exactly.
        const QStringList settled = postingTablesDump(dm);
        QVERIFY(svc.audit(kind, no).ok);
        QVERIFY(postingTablesDump(dm) != settled);
        QVERIFY(svc.unaudit(kind, no).ok);
        QCOMPARE(postingTablesDump(dm), settled);
    }

    // Without a stock row and with negative stock allowed, a delivery goes out at cost 0 and
    // keeps its full revenue; with negative stock refused nothing of the audit remains.
    void deliveryWithoutStock_data() { addBackendColumn(); }
    void deliveryWithoutStock()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        BillService svc(dm);

        setAllowNegative(dm, false);
        const QString refused =
            saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.company, {{e.p2, 3, 7.5}});
        const QStringList before = postingTablesDump(dm);
        Result r = svc.audit(BillKindId::SalesDelivery, refused);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("系统不允许产生负库存，审核失败！"));
        QCOMPARE(postingTablesDump(dm), before);
        QVERIFY(!companyBalance(dm, e.company).exists);
        QCOMPARE(
            countRows(dm, "select count(*) from 销售出货单 where 单号=? and 审核=0", {refused}), 1);

        setAllowNegative(dm, true);
        r = svc.audit(BillKindId::SalesDelivery, refused);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QSqlQuery l = sql::select(
            dm.conn(), "select 成本价,成本金额 from 销售出货单子表 where 单号=?", {refused});
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toDouble(), 0.0);
        QCOMPARE(l.value(1).toDouble(), 0.0);
        l.finish();
        QSqlQuery m =
            sql::select(dm.conn(),
                        "select 出库数量,出库单价,出库金额,销售单价,销售金额 from 库存明细表 "
                        "where 单号=?",
                        {refused});
        QVERIFY(m.next());
        QCOMPARE(m.value(0).toDouble(), 3.0);
        QCOMPARE(m.value(1).toDouble(), 0.0);
        QCOMPARE(m.value(2).toDouble(), 0.0);
        QCOMPARE(m.value(3).toDouble(), 7.5);
        QCOMPARE(m.value(4).toDouble(), 22.5);
        m.finish();
        const StockState s = stockState(dm, e.w, e.p2);
        QCOMPARE(s.curQty, -3.0);
        QCOMPARE(s.curAmount, 0.0);
        QCOMPARE(s.openingRows, 1);
        QCOMPARE(companyBalance(dm, e.company).receivable, 22.5);
    }

    // A return re-enters at the average cost of the moment, not at the cost of the earlier
    // sale; a product never held comes back at cost 0.
    void salesReturnAtCurrentAverage_data() { addBackendColumn(); }
    void salesReturnAtCurrentAverage()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        BillService svc(dm);
        QVERIFY(stockIn(e, e.p1, 10, 30));
        const QString sale =
            saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.company, {{e.p1, 4, 9}});
        QVERIFY(svc.audit(BillKindId::SalesDelivery, sale).ok); // out at 3.00
        const QString buy =
            saveTradeBill(dm, BillKindId::PurchaseReceipt, e.w, e.supplier, {{e.p1, 6, 6}});
        QVERIFY(svc.audit(BillKindId::PurchaseReceipt, buy).ok); // 12 for 54: 4.50 each

        const QString back = saveTradeBill(dm, BillKindId::SalesReturn, e.w, e.company,
                                           {{e.p1, 2, 9}, {e.p2, 1, 8}});
        const Result r = svc.audit(BillKindId::SalesReturn, back);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const QList<QVariantMap> lines = sql::rows(
            dm.conn(), "select 货品ID,成本价,成本金额 from 销售退货单子表 where 单号=? order by ID",
            {back});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("成本价").toDouble(), 4.5);
        QCOMPARE(lines[0].value("成本金额").toDouble(), 9.0);
        QCOMPARE(lines[1].value("成本价").toDouble(), 0.0);
        QCOMPARE(lines[1].value("成本金额").toDouble(), 0.0);
        QCOMPARE(stockState(dm, e.w, e.p1).curAmount, 63.0);
        QCOMPARE(stockState(dm, e.w, e.p2).curQty, 1.0);
        QCOMPARE(stockState(dm, e.w, e.p2).curAmount, 0.0);
        // receivable: +36 from the sale, -26 from the return
        QCOMPARE(companyBalance(dm, e.company).receivable, 10.0);
        QCOMPARE(companyBalance(dm, e.supplier).payable, 36.0);
    }

    // The second line of the same product is costed after the first has left stock: 3 for 10,
    // two go at 3.33 (6.66), the last one at what remains (3.34).
    void twoLinesOfOneProductInADelivery_data() { addBackendColumn(); }
    void twoLinesOfOneProductInADelivery()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QVERIFY(stockIn(e, e.p1, 3, 10));
        const QString no = saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.company,
                                         {{e.p1, 2, 5}, {e.p1, 1, 5}});
        BillService svc(dm);
        QVERIFY(svc.audit(BillKindId::SalesDelivery, no).ok);
        const QList<QVariantMap> lines = sql::rows(
            dm.conn(), "select 成本价,成本金额 from 销售出货单子表 where 单号=? order by ID", {no});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("成本价").toDouble(), 3.33);
        QCOMPARE(lines[0].value("成本金额").toDouble(), 6.66);
        QCOMPARE(lines[1].value("成本价").toDouble(), 3.34);
        QCOMPARE(lines[1].value("成本金额").toDouble(), 3.34);
        StockState s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.curQty, 0.0);
        QCOMPARE(s.curAmount, 0.0);
        QCOMPARE(s.outAmount, 10.0);

        // The unaudit takes back the stored costs: the stock is 3 for 10 again.
        QVERIFY(svc.unaudit(BillKindId::SalesDelivery, no).ok);
        s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.curQty, 3.0);
        QCOMPARE(s.curAmount, 10.0);
    }

    // Department and salesman are optional: left empty they are stored, and posted, as -1.
    void optionalReferences_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("withDepartment");
        QTest::addColumn<bool>("withSalesman");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/none", backend) << QString(backend) << false << false;
            QTest::addRow("%s/department", backend) << QString(backend) << true << false;
            QTest::addRow("%s/salesman", backend) << QString(backend) << false << true;
        }
    }
    void optionalReferences()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(bool, withDepartment);
        QFETCH(bool, withSalesman);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const int dept = addDepartment(dm, "销售部");
        const int man = addEmployee(dm, "李四");
        const QString no =
            saveTradeBill(dm, BillKindId::PurchaseReceipt, e.w, e.supplier, {{e.p1, 1, 1}},
                          withDepartment ? dept : 0, withSalesman ? man : 0);
        QVERIFY(!no.isEmpty());
        const int wantDept = withDepartment ? dept : -1, wantMan = withSalesman ? man : -1;
        QSqlQuery h =
            sql::select(dm.conn(), "select 部门ID,业务员ID from 采购收货单 where 单号=?", {no});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), wantDept);
        QCOMPARE(h.value(1).toInt(), wantMan);
        h.finish();
        QVERIFY(BillService(dm).audit(BillKindId::PurchaseReceipt, no).ok);
        QSqlQuery m =
            sql::select(dm.conn(), "select 部门ID,业务员ID from 库存明细表 where 单号=?", {no});
        QVERIFY(m.next());
        QCOMPARE(m.value(0).toInt(), wantDept);
        QCOMPARE(m.value(1).toInt(), wantMan);
    }

    // Warehouse, counterparty and lines are required, in this order.
    void saveRefusals_data() { addBackendColumn(); }
    void saveRefusals()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        Result r;
        QVERIFY(saveTradeBill(dm, BillKindId::SalesDelivery, 0, -1, {}, 0, 0, &r).isEmpty());
        QCOMPARE(r.message, QString("请输入仓库！"));
        QVERIFY(saveTradeBill(dm, BillKindId::SalesDelivery, e.w, -1, {}, 0, 0, &r).isEmpty());
        QCOMPARE(r.message, QString("请输入往来单位！"));
        QVERIFY(
            saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.company, {}, 0, 0, &r).isEmpty());
        QCOMPARE(r.message, QString("请输入货品"));
        // the retail customer (ID 0) is a counterparty like any other
        QVERIFY(!saveTradeBill(dm, BillKindId::SalesDelivery, e.w, 0, {{e.p1, 1, 1}}, 0, 0, &r)
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTradePosting)
#include "tst_tradeposting.moc"
