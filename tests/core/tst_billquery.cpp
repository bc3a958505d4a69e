/*
 * Tests the bill query lists on both backends. It checks the statement each kind starts from and
 * the where-clause built from a BillQueryFilter, with typed texts carried only as bound values. It
 * checks the bills each filter returns after they are saved through the trade fixture, and the
 * change and delete rules for audited and unaudited bills. Env holds the opened account set and
 * the ids of the master records the bills use. listed runs a kind's list query with a filter's
 * clause and returns bill numbers in list order. The _data functions add the backend column so
 * each database test runs once per backend.
 */
#include "testsupport.h"
#include "trade/billquery.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// The bill query lists' core: the statements of the query panel (bound values, every bill,
// the unaudited or the audited ones) and the change and delete rules, on both backends.
class TestBillQuery : public QObject
{
    Q_OBJECT

    struct Env
    {
        // Owns the data module; each id stays 0 until open fills it.
        std::unique_ptr<TDM> dm;
        int w = 0, w2 = 0, p = 0, c1 = 0, c2 = 0, bank = 0, cash = 0, man = 0;
    };

    static Env open(const ServerInfo &server)
    {
        Env e;
        // Master records are added in the callback and their ids captured into e; e.dm is null
        // when the set cannot be opened, which each test checks with QVERIFY before use.
        e.dm = openedAccountSet(server, [&](TDM &dm) {
            e.w = addWarehouse(dm, "主仓库");
            e.w2 = addWarehouse(dm, "门市仓库");
            e.p = addProduct(dm, "P001");
            e.c1 = addCompany(dm, "上海华光");
            e.c2 = addCompany(dm, "北京华光");
            e.bank = addAccount(dm, "工商银行基本户");
            e.cash = addAccount(dm, "Petty Cash");
            e.man = addEmployee(dm, "王五");
        });
        return e;
    }

    // The bill numbers the list shows for a filter, in list order.
    static QStringList listed(TDM &dm, BillKindId kind, const BillQueryFilter &f)
    {
        ListQuery q = billListQuery(kind);
        // The filter's clause replaces the query's default where-clause, which on its own matches
        // nothing (" and 1>2"); its bound values travel with the statement, not in the SQL text.
        q.where = billListFilter(kind, f, dm.conn().dialect());
        const Statement s = q.statement();
        QStringList out;
        for (const QVariantMap &row : sql::rows(dm.conn(), s.sql, s.values))
            out << row.value("单号").toString();
        return out;
    }

    // The unaudited bills of the period.
    static BillQueryFilter range()
    {
        BillQueryFilter f;
        f.from = openingDay();
        f.to = openingDay().addDays(30);
        // The tests start from unaudited bills over 30 days from the opening day; the bills saved
        // below fall on opening day + 3, inside this range.
        f.audit = BillQueryFilter::Audit::Unaudited;
        return f;
    }

private slots:
    void statementShape()
    {
        const ListQuery q = billListQuery(BillKindId::PurchaseReceipt);
        // The base select ends in "where 1=1" so each clause can be appended as " and ...".
        QCOMPARE(q.select.sql, QString("select * from view采购收货单 where 1=1"));
        QCOMPARE(q.where.sql, QString(" and 1>2"));
        QCOMPARE(q.order, QString(" order by id"));
        QCOMPARE(billListCaption(BillKindId::PurchaseReceipt), QString("收货单查询"));
        QCOMPARE(billListCaption(BillKindId::SalesDelivery), QString("出货单查询"));
        QCOMPARE(billListCaption(BillKindId::PurchaseReturn), QString("采购退货单查询"));
        QCOMPARE(billListCaption(BillKindId::Receipt), QString("收款单查询"));
        QCOMPARE(billListCaption(BillKindId::StockOut), QString("出库单查询"));

        // Typed texts never reach the statement text.
        BillQueryFilter f = range();
        f.department = "x' or '1'='1";
        f.auditor = "审核人'--";
        f.audit = BillQueryFilter::Audit::Audited;
        const Statement s = billListFilter(BillKindId::Payment, f, Dialect(Backend::Sqlite));
        // No quote character reaches the SQL: the typed department and auditor texts are only in
        // s.values.
        QVERIFY(!s.sql.contains("'"));
        QCOMPARE(s.sql,
                 QString(" and (日期>=? and 日期<=?) and 部门 like ? and 审核=1 and 审核人=?"));
        QCOMPARE(s.values.size(), 4);
        // Boxes a list does not have take no part.
        f = range();
        f.warehouse = "主";
        f.salesman = "王";
        // A payment list has no warehouse or salesman box, so only the two date values are bound.
        QCOMPARE(billListFilter(BillKindId::Payment, f, Dialect(Backend::Sqlite)).values.size(), 2);
        f.account = "银行";
        // In reverse, a delivery list ignores the account box but uses warehouse and salesman;
        // Unaudited adds 审核=0.
        QCOMPARE(
            billListFilter(BillKindId::SalesDelivery, f, Dialect(Backend::Sqlite)).sql,
            QString(" and (日期>=? and 日期<=?) and 仓库 like ? and 业务员 like ? and 审核=0"));
    }

    // The statement alone lists nothing; the panel lists every bill, the unaudited or the audited
    // ones; the auditor must match exactly, the other boxes match any part of the name.
    void tradeListFilters_data() { addBackendColumn(); }
    void tradeListFilters()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // saveTradeBill returns the bill number. a and c use warehouse w, while b uses w2, company
        // c2 and salesman e.man. Each filter below therefore picks out a distinct subset.
        const QString a = saveTradeBill(dm, BillKindId::PurchaseReceipt, e.w, e.c1, {{e.p, 1, 1}});
        const QString b =
            saveTradeBill(dm, BillKindId::PurchaseReceipt, e.w2, e.c2, {{e.p, 1, 1}}, 0, e.man);
        const QString c = saveTradeBill(dm, BillKindId::PurchaseReceipt, e.w, e.c2, {{e.p, 1, 1}});
        // Only c is audited, so Unaudited lists a and b and Audited lists c.
        QVERIFY(BillService(dm).audit(BillKindId::PurchaseReceipt, c).ok);

        {
            const ListQuery q = billListQuery(BillKindId::PurchaseReceipt);
            // The bare list statement keeps " and 1>2" and returns no rows.
            QCOMPARE(sql::rows(dm.conn(), q.statement().sql).size(), 0);
        }
        BillQueryFilter f = range();
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({a, b}));
        f.audit = BillQueryFilter::Audit::Audited;
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({c}));
        f.audit = BillQueryFilter::Audit::All;
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({a, b, c}));
        QCOMPARE(billListFilter(BillKindId::PurchaseReceipt, f, dm.conn().dialect()).sql,
                 QString(" and (日期>=? and 日期<=?)"));
        f.auditor = "管理员"; // an auditor finds audited bills only
        // An auditor limits even All to audited bills; because the match is exact, "管理" below
        // finds nothing.
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({c}));
        f.audit = BillQueryFilter::Audit::Audited;
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({c}));
        f.auditor = "管理";
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList());

        f = range();
        // Surrounding spaces are expected to be trimmed, so " 华光 " matches both 上海华光 and 北京华光.
        f.counterparty = " 华光 ";
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({a, b}));
        f.counterparty = "北京";
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({b}));
        f = range();
        f.warehouse = "门市";
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({b}));
        f = range();
        f.salesman = "王";
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({b}));
        f = range();
        f.operatorName = "管理";
        // The operator is matched on any part of the name, unlike the auditor, so "管理" finds both
        // unaudited bills.
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({a, b}));
        // the date range is inclusive at both ends
        f = range();
        f.from = f.to = openingDay().addDays(3);
        // The bills are dated opening day + 3, so a one-day range on that day finds them and one
        // on the day before finds none.
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList({a, b}));
        f.from = f.to = openingDay().addDays(2);
        QCOMPARE(listed(dm, BillKindId::PurchaseReceipt, f), QStringList());
        // other kinds' bills stay in their own lists
        QCOMPARE(listed(dm, BillKindId::PurchaseReturn, range()), QStringList());
    }

    // The payment list filters by any part of the account name (ASCII case ignored).
    void paymentListByAccount_data() { addBackendColumn(); }
    void paymentListByAccount()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const QString bankPay = saveMoneyBill(dm, BillKindId::Payment, e.bank, e.c1, 10);
        const QString cashPay = saveMoneyBill(dm, BillKindId::Payment, e.cash, -1, 20);
        const QString bankRec = saveMoneyBill(dm, BillKindId::Receipt, e.bank, -1, 30, "收货款");
        BillQueryFilter f = range();
        f.account = "银行";
        QCOMPARE(listed(dm, BillKindId::Payment, f), QStringList({bankPay}));
        // The same account text applies to the receipt list, which finds only the receipt on the
        // bank account.
        QCOMPARE(listed(dm, BillKindId::Receipt, f), QStringList({bankRec}));
        // Lowercase "petty" still matches the account "Petty Cash".
        f.account = "petty";
        QCOMPARE(listed(dm, BillKindId::Payment, f), QStringList({cashPay}));
        f.account.clear();
        f.counterparty = "上海";
        QCOMPARE(listed(dm, BillKindId::Payment, f), QStringList({bankPay}));
    }

    // Only unaudited bills may be changed or deleted; a delete takes the lines with it; a bill
    // audited and unaudited again may be deleted; an unaudited bill deleted leaves the
    // balances as they were.
    void changeAndDelete_data() { addBackendColumn(); }
    void changeAndDelete()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        BillService svc(dm);
        const QString no =
            saveTradeBill(dm, BillKindId::SalesDelivery, e.w, e.c1, {{e.p, 1, 2}, {e.p, 2, 2}});
        QVERIFY(svc.audit(BillKindId::SalesDelivery, no).ok);

        // checkBillEditable and deleteBill return a Result whose message is compared verbatim.
        Result r = checkBillEditable(dm, BillKindId::SalesDelivery, no);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("已审核单据不能修改！"));
        r = deleteBill(dm, BillKindId::SalesDelivery, no, "出货单查询");
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("已审核单据不能删除！"));
        // The refused delete leaves both lines of the bill in place.
        QCOMPARE(countRows(dm, "select count(*) from 销售出货单子表 where 单号=?", {no}), 2);

        QVERIFY(svc.unaudit(BillKindId::SalesDelivery, no).ok);
        QVERIFY(checkBillEditable(dm, BillKindId::SalesDelivery, no).ok);
        // The posting tables are captured after unaudit, so the delete is checked to leave
        // balances exactly as they were.
        const QStringList before = postingTablesDump(dm);
        r = deleteBill(dm, BillKindId::SalesDelivery, no, "出货单查询");
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(r.message, no + "单据删除完成！");
        QCOMPARE(countRows(dm, "select count(*) from 销售出货单 where 单号=?", {no}), 0);
        QCOMPARE(countRows(dm, "select count(*) from 销售出货单子表 where 单号=?", {no}), 0);
        QCOMPARE(postingTablesDump(dm), before);
        // Exactly one log row is written, under the module name passed to deleteBill.
        QCOMPARE(countRows(dm, "select count(*) from 系统日志 where 模块=? and 操作=?",
                           {"出货单查询", "删除记录"}),
                 1);

        // header-only bills
        const QString pay = saveMoneyBill(dm, BillKindId::Payment, e.bank, e.c1, 10);
        QVERIFY(deleteBill(dm, BillKindId::Payment, pay, "付款单查询").ok);
        QCOMPARE(countRows(dm, "select count(*) from 付款单"), 0);
        // The payment was never audited, so the company's payable is either absent or zero after
        // the delete.
        QVERIFY(!companyBalance(dm, e.c1).exists || companyBalance(dm, e.c1).payable == 0);

        // a bill that is gone
        r = deleteBill(dm, BillKindId::Payment, pay, "付款单查询");
        QVERIFY(!r.ok);
        // Deleting the same number a second time is refused as missing.
        QCOMPARE(r.message, QString("单据不存在！"));
    }

    void panelNames_data() { addBackendColumn(); }
    void panelNames()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QCOMPARE(queryPanelNames(dm, NameList::Warehouses), QStringList({"主仓库", "门市仓库"}));
        // The fresh set already holds 现金帐户, which is listed ahead of the two accounts added in
        // open.
        QCOMPARE(queryPanelNames(dm, NameList::Accounts),
                 QStringList({"现金帐户", "工商银行基本户", "Petty Cash"}));
        // Only the operator who opened the set appears here; the employee added in open shows
        // under Employees.
        QCOMPARE(queryPanelNames(dm, NameList::Operators), QStringList({"管理员"}));
        QCOMPARE(queryPanelNames(dm, NameList::Employees), QStringList({"王五"}));
        // The in-types come with the set itself, since open adds none.
        QCOMPARE(queryPanelNames(dm, NameList::InTypes),
                 QStringList({"采购入库", "销售退货", "完工入库"}));
        QVERIFY(queryPanelNames(dm, NameList::Counterparties).contains("上海华光"));
    }
};

QTEST_GUILESS_MAIN(TestBillQuery)
#include "tst_billquery.moc"
