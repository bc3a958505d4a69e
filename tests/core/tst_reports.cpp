/*
 * Checks the report family against a small May 2009 ledger built through real bills, the till and
 * money bills, once on each backend. Each test opens a fresh account set with open(), which
 * returns a null manager if any posting fails. Reports are read through the path findReport, then
 * buildReportQuery, then ReportModel::open. rowsOf flattens the model into name-to-value maps, and
 * sum adds one column of them. The tests then compare row counts and column totals, drill-downs,
 * the running balance, paging, exports, the command line, and that the posting tables are left
 * untouched.
 */
#include "admin/stocktakeswitch.h"
#include "cli/cli.h"
#include "clisupport.h"
#include "data/sql.h"
#include "importing/sheet.h"
#include "pos/posservice.h"
#include "pos/posticket.h"
#include "reports/reportexport.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::test;

// The report family over a small ledger built through real bills: conditions, summaries
// against their details, drill-downs, the running balance, paging, export and the command
// line, on both backends.
class TestReports : public QObject
{
    Q_OBJECT

    struct Env
    {
        // Owns the opened account set. The tests check it before use, because open() resets it
        // when any bill of the fixture fails to save or audit.
        std::unique_ptr<TDM> dm;
        // Filled in by openedAccountSet through its pointer argument. commandLine passes it to the
        // CLI as the account set to report on.
        QString dbName;
        // Row IDs of the fixture's warehouses, products, department, companies, employee and
        // account. Each stays 0 if the setup callback never ran.
        int w1 = 0, w2 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, dept = 0, supplier = 0,
            customer = 0, salesman = 0, account = 0;
    };

    // Every fixture date falls in May 2009, the same month that mayInput queries, so day(d) rows
    // always sit inside the default period.
    static QDate day(int d) { return QDate(2009, 5, d); }

    // An empty bill number means the save failed, so it counts as a failed audit without calling
    // BillService. A failed audit is logged with its message and detail before ok is returned.
    static bool audit(TDM &dm, BillKindId kind, const QString &no)
    {
        if (no.isEmpty())
            return false;
        const Result r = BillService(dm).audit(kind, no);
        if (!r)
            qWarning() << r.message << r.detail;
        return r.ok;
    }

    // The ledger of the fixture (warehouse 一号库 unless said):
    //   opening 螺丝 10 @ 5
    //   05-04 stock-in 螺母 4 @ 2.5
    //   05-05 purchase receipt 华东供应商/销售部/张三: 螺丝 5 @ 6, 100%棉'袜 3 @ 10
    //   05-06 purchase return 华东供应商/销售部: 螺丝 2 @ 6
    //   05-07 sales delivery 华南客户/销售部/张三: 螺丝 8 @ 9, 100%棉'袜 1 @ 20
    //   05-08 sales delivery 华南客户 (no department): 螺母 4 @ 3 (empties 螺母)
    //   05-09 sales return 华南客户/销售部: 螺丝 1 @ 9
    //   05-10 stock-in 螺母 2 @ 3; purchase receipt 华东供应商: 1000棉袜 1 @ 1 into 二号库
    //   05-11 retail sale 螺丝 1 for 15 and retail return 螺丝 1 for 15 through the till
    //   money: payment 华东供应商/销售部 100, receipt 华南客户 50, payment without
    //   counterparty 20, and the retail rows 前台售货 15 / 前台退货 15
    static Env open(const ServerInfo &server)
    {
        // Built by value and returned whole. On failure dm is null, but dbName and the IDs set so
        // far are still returned.
        Env e;
        // The callback runs inside openedAccountSet and lays down master data and opening stock:
        // 10 of 螺丝 at 5 into warehouse w1. Product codes P1 to P4 are looked up again later, for
        // example by the till through "P1".
        e.dm = openedAccountSet(
            server,
            [&](TDM &dm) {
                e.w1 = addWarehouse(dm, "一号库");
                e.w2 = addWarehouse(dm, "二号库");
                const int t1 = insertRow(dm, "insert into 货品类别表(类别名称,排序) values(?,1)",
                                         {QStringLiteral("五金")});
                const int t2 = insertRow(dm, "insert into 货品类别表(类别名称,排序) values(?,2)",
                                         {QStringLiteral("服装")});
                e.p1 = addProduct(dm, "P1", "螺丝");
                e.p2 = addProduct(dm, "P2", "螺母");
                e.p3 = addProduct(dm, "P3", "100%棉'袜");
                e.p4 = addProduct(dm, "P4", "1000棉袜");
                execOk(dm, "update 货品表 set 类别ID=? where ID in (?,?)", {t1, e.p1, e.p2});
                execOk(dm, "update 货品表 set 类别ID=? where ID in (?,?)", {t2, e.p3, e.p4});
                e.dept = addDepartment(dm, "销售部");
                e.supplier = addCompany(dm, "华东供应商");
                e.customer = addCompany(dm, "华南客户");
                e.salesman = addEmployee(dm, "张三");
                e.account = addAccount(dm, "工商银行");
                execOk(dm,
                       "insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,排序) "
                       "values(?,?,10,5,50,1)",
                       {e.w1, e.p1});
            },
            &e.dbName);
        // Without a manager there is nothing to post to, so the half-filled Env goes back as it
        // is.
        if (!e.dm)
            return e;
        TDM &dm = *e.dm;
        // ok is shared by all the lambdas below and chained with &&. After the first failure,
        // later saves and audits are skipped entirely, and the set is dropped at the end.
        bool ok = true;
        // Posts and audits an "其他入库" stock-in with a single line of product, quantity and price
        // into warehouse w.
        auto stockIn = [&](int w, int p, double q, double price, QDate date) {
            Bill b;
            b.kind = BillKindId::StockIn;
            b.date = date;
            b.setWarehouseId(w);
            b.setBusinessType(QStringLiteral("其他入库"));
            appendLines(dm, b, {{p, q, price}});
            // saveNewBill sits inside the && chain, so once ok is false no further bill is even
            // saved.
            ok = ok && audit(dm, BillKindId::StockIn, saveNewBill(dm, b, nullptr));
        };
        // Saves and audits a trade bill. A zero w means warehouse w1, and 0 for dept or salesman
        // leaves that field off the bill, as on the 05-08 delivery.
        auto trade = [&](BillKindId k, int company, const QList<LineSpec> &lines, int dept,
                         int salesman, QDate date, int w = 0) {
            ok = ok && audit(dm, k,
                             saveTradeBill(dm, k, w ? w : e.w1, company, lines, dept, salesman,
                                           nullptr, date));
        };
        // Order matters for balances. 螺母 arrives 05-04 before the 05-08 delivery empties it, and
        // the 05-10 stock-in brings it back. ledgerRunningBalance relies on that sequence.
        stockIn(e.w1, e.p2, 4, 2.5, day(4));
        trade(BillKindId::PurchaseReceipt, e.supplier, {{e.p1, 5, 6}, {e.p3, 3, 10}}, e.dept,
              e.salesman, day(5));
        trade(BillKindId::PurchaseReturn, e.supplier, {{e.p1, 2, 6}}, e.dept, 0, day(6));
        trade(BillKindId::SalesDelivery, e.customer, {{e.p1, 8, 9}, {e.p3, 1, 20}}, e.dept,
              e.salesman, day(7));
        trade(BillKindId::SalesDelivery, e.customer, {{e.p2, 4, 3}}, 0, 0, day(8));
        trade(BillKindId::SalesReturn, e.customer, {{e.p1, 1, 9}}, e.dept, 0, day(9));
        stockIn(e.w1, e.p2, 2, 3, day(10));
        trade(BillKindId::PurchaseReceipt, e.supplier, {{e.p4, 1, 1}}, 0, 0, day(10), e.w2);
        // Saves and audits a money bill against account e.account. The last argument is the
        // department, where 0 means none.
        auto money = [&](BillKindId k, int company, double amount, const QString &type, int d) {
            ok = ok && audit(dm, k,
                             saveMoneyBill(dm, k, e.account, company, amount, type, nullptr, d));
        };
        money(BillKindId::Payment, e.supplier, 100, QStringLiteral("付货款"), e.dept);
        money(BillKindId::Receipt, e.customer, 50, QStringLiteral("收货款"), 0);
        // A counterparty of -1 gives a payment with no company. The counterparty reports must
        // leave it out, while the account reports still count it.
        money(BillKindId::Payment, -1, 20, QStringLiteral("付货款"), 0);
        // Retail rows written by the till itself: a sale of 螺丝 for 15 and its return.
        execOk(dm, "update 货品表 set 零售价=15 where ID=?", {e.p1});
        // The till needs a retail warehouse and account before a ticket can be paid. P1 gets
        // retail price 15 so that a ticket for one unit is due exactly 15.
        execOk(dm, "update 参数表 set 零售仓库ID=?,零售帐户ID=?", {e.w1, e.account});
        // Two tickets on 05-11: a sale and then a return of one 螺丝. These produce the retail rows
        // 前台售货 and 前台退货 of 15 each, and the IOFlag 9 or above rows that billDrill expects.
        for (bool isReturn : {false, true}) {
            PosTicket t = PosService(dm).newTicket();
            t.isReturn = isReturn;
            t.date = day(11);
            PosTicketRules rules(dm);
            ok = ok && rules.addProduct(t, QStringLiteral("P1")).ok;
            // Paying exactly t.due settles the ticket with no change. A failed payment is logged
            // and ends the fixture through ok.
            const Result paid = PosService(dm).pay(t, t.due);
            if (!paid)
                qWarning() << paid.message << paid.detail;
            ok = ok && paid.ok;
        }
        // Any failure drops the whole account set, so a test sees a null manager instead of a
        // partial ledger.
        if (!ok)
            e.dm.reset();
        return e;
    }

    // The default input covers all of May 2009 both as a date range and as year 2009, period 5.
    // Dated reports and period-based ledgers therefore see the same data.
    static ReportInput mayInput(const QString &conditions = {})
    {
        ReportInput in;
        in.from = day(1);
        in.to = day(31);
        in.year = 2009;
        in.period = 5;
        // Conditions come as "field=value;field=value", split at the first '=' so that a value may
        // hold '='. For example, "cbbDepart=销售部;cbbCK=二号库" gives two texts.
        for (const QString &c : conditions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int eq = c.indexOf(QLatin1Char('='));
            in.texts.insert(c.left(eq), c.mid(eq + 1));
        }
        return in;
    }

    // Every row of a report as name -> value maps.
    static QList<QVariantMap> rowsOf(TDM &dm, const QString &title, const ReportInput &in,
                                     Result *result = nullptr)
    {
        // An unknown title is logged and yields no rows, so a misspelt report name shows up as a
        // row-count mismatch.
        const ReportDescriptor *d = findReport(title);
        if (!d) {
            qWarning() << "no report" << title;
            return {};
        }
        ReportQuery q;
        Result r = buildReportQuery(dm.conn(), *d, in, &q);
        ReportModel m;
        // The model is opened only when the query was built. When either step fails, the Result is
        // handed to the caller if it asked for it, otherwise it is logged.
        if (r)
            r = m.open(dm.conn(), *d, q, dm.decimals());
        if (result)
            *result = r;
        else if (!r)
            qWarning() << r.message << r.detail;
        // Keys are the model's field names, so a column is looked up by the name the report gives
        // it, not by its position.
        QList<QVariantMap> out;
        for (int row = 0; row < m.rowCount(); ++row) {
            QVariantMap map;
            for (int c = 0; c < m.columnCount(); ++c)
                map.insert(m.fieldNames().at(c), m.value(row, c));
            out << map;
        }
        return out;
    }

    // Adds one column over all rows as doubles. For example, the four current-stock rows 6, 2, 2
    // and 1 give 11.
    static double sum(const QList<QVariantMap> &rows, const QString &column)
    {
        double s = 0;
        for (const QVariantMap &r : rows)
            s += cell(r, column).toDouble();
        return s;
    }

private slots:
    // Each case names a report, its conditions, the expected row count, and the expected total of
    // one column, on both backends.
    void reportRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("total");
        // The same cases are registered once per backend, tagged "backend/name". reportRows uses
        // VARELO_TEST_SERVER to pick the server from the backend column.
        for (const char *backend : {"sqlite", "postgresql"}) {
            // Returns the new row after its backend cell, so that the remaining columns can be
            // streamed on.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            // Stock after every posting: 螺丝 10+5-2-8+1-1+1=6, 螺母 4-4+2=2, 100%棉'袜 3-1=2, and
            // 1000棉袜 1 in 二号库. That gives four rows totalling 11.
            row("current stock, all") << "当前库存表" << "" << 4 << "数量" << 11.0;
            row("current stock by warehouse") << "当前库存表" << "cbbCK=二号" << 1 << "数量" << 1.0;
            // No department is named "%", so a literal match finds nothing, while a wildcard match
            // would have found every row.
            row("a typed % is a literal") << "当前库存表" << "cbbDepart=%" << 0 << "数量" << 0.0;
            // the till's sale is in the period's summary as the till posts it
            row("stock summary of the period")
                << "库存汇总表" << "" << 4 << "出库数量" << 16.0;
            // 销售部 touches the purchase receipt (2 lines), the purchase return, the sales delivery
            // (2 lines) and the sales return, which makes six rows. The outgoing quantity is
            // 2+8+1=11.
            row("department detail") << "部门明细表" << "cbbDepart=销售部" << 6 << "出库数量"
                                     << 11.0;
            row("department detail, other warehouse")
                << "部门明细表" << "cbbDepart=销售部;cbbCK=二号库" << 0 << "出库数量" << 0.0;
            row("department summary") << "部门汇总表" << "" << 2 << "入库数量" << 9.0;
            row("counterparty summary, amounts as stored")
                << "往来单位汇总表" << "cbbDepart=华南" << 3 << "出库数量" << 13.0;
            row("business-type summary") << "业务类型汇总表" << "cbbDepart=销售出货" << 3
                                          << "出库数量" << 13.0;
            // The name holds both a % and a single quote. It must match only itself, so its two
            // rows are the 3-unit receipt in and the 1-unit delivery out.
            row("product detail, quote and % literal")
                << "货品明细表" << "cbbDepart=100%棉'袜" << 2 << "入库数量" << 3.0;
            row("product summary by type") << "商品汇总表" << "cbbDepart=服装" << 2 << "入库数量"
                                           << 4.0;
            row("over-stock list, nothing above a limit")
                << "物资超储表" << "" << 0 << "数量" << 0.0;
            // Purchase rows: the 05-05 receipt with two lines, the 05-06 return and the 05-10
            // receipt into 二号库. The purchased quantity is 5+3+1=9.
            row("supplier purchase detail") << "供应商采购明细表" << "" << 4 << "采购数量" << 9.0;
            row("purchase detail by product text")
                << "供应商采购明细表" << "cbbProduct=100%棉" << 1 << "采购金额" << 30.0;
            // With "_" taken literally, "100_棉" matches no product, although as a one-character
            // wildcard it would have matched 100%棉'袜.
            row("purchase detail, a typed _ is a literal")
                << "供应商采购明细表" << "cbbProduct=100_棉" << 0 << "采购金额" << 0.0;
            row("purchase detail by type") << "商品采购明细表" << "cbbType=五金" << 2 << "退货数量"
                                           << 2.0;
            row("purchase summary by salesman") << "业务员采购汇总表" << "" << 2 << "采购数量"
                                                << 8.0;
            // Six rows: the three delivery lines, the return and both till rows. Sales amount
            // 72+20+12+15=119, since returns are not counted in that column.
            row("customer sales detail with retail")
                << "客户销售明细表" << "" << 6 << "销售金额" << 119.0;
            row("department sales without retail or no-department bills")
                << "部门销售明细表" << "" << 3 << "销售数量" << 9.0;
            row("salesman sales detail") << "业务员销售明细表" << "" << 2 << "销售数量" << 9.0;
            row("product sales summary with retail")
                << "商品销售汇总表" << "cbbDepart=螺丝" << 1 << "销售数量" << 9.0;
            row("cashier detail") << "收银员销售日明细表" << "cbbDepart=管理员" << 2 << "销售毛利"
                                  << 0.0;
            row("cashier summary") << "收银员销售日汇总表" << "" << 1 << "销售金额" << 15.0;
            row("payables and receivables") << "应收应付款" << "" << 2 << "" << 0.0;
            // One account: payments 100+20 against the receipt of 50 give -70. The till's sale and
            // return of 15 each cancel out.
            row("account balances, blank finds all") << "帐户余额" << "" << 1 << "金额" << -70.0;
            row("counterparty money detail") << "往来单位收支明细表" << "" << 2 << "付款金额"
                                              << 100.0;
            row("counterparty money summary") << "往来单位收支汇总表" << "cbbDepart=华南" << 1
                                              << "收款金额" << 50.0;
            // the till's takings stay out of the counterparty reports
            row("counterparty money summary, every counterparty")
                << "往来单位收支汇总表" << "" << 2 << "收款金额" << 50.0;
            row("department money detail, no-department payments absent")
                << "部门收支明细表" << "" << 1 << "付款金额" << 100.0;
            row("department money summary") << "部门收支汇总表" << "" << 1 << "付款金额"
                                             << 100.0;
            // Five rows: the three money bills and the two till rows. Paid out 100+20 plus the 15
            // refunded by the till's return gives 135.
            row("account detail with retail rows") << "帐户收支明细表" << "" << 5 << "付款金额"
                                                   << 135.0;
            // Received: the customer's 50 plus the till's sale of 15 gives 65.
            row("account summary") << "帐户收支汇总表" << "cbbDepart=工商" << 1 << "收款金额"
                                   << 65.0;
        }
    }
    // Every case opens its own account set, so cases never see postings made by another.
    void reportRows()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        QFETCH(QString, conditions);
        QFETCH(int, rows);
        QFETCH(QString, column);
        QFETCH(double, total);
        Env e = open(server);
        QVERIFY(e.dm);
        // rowsOf logs rather than fails on a query error, so a broken report shows up here as a
        // wrong row count.
        const QList<QVariantMap> got = rowsOf(*e.dm, report, mayInput(conditions));
        QCOMPARE(got.size(), rows);
        QCOMPARE(sum(got, column), total);
    }

    // Every summary row drills into its detail; the detail's rows add up to the summary rows
    // of the same key.
    void summariesAgreeWithDetails_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("summaryColumn");
        QTest::addColumn<QString>("detailColumn");
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *s, const char *sc, const char *dc) {
                QTest::addRow("%s/%s", backend, s) << QString(backend) << s << sc << dc;
            };
            row("部门汇总表", "入库金额", "入库金额");
            row("往来单位汇总表", "出库金额", "出库金额");
            row("业务类型汇总表", "入库数量", "入库数量");
            row("商品汇总表", "出库金额", "出库金额");
            row("供应商采购汇总表", "采购金额", "采购金额");
            row("部门采购汇总表", "退货数量", "退货数量");
            row("业务员采购汇总表", "采购数量", "采购数量");
            row("商品采购汇总表", "退货金额", "退货金额");
            row("客户销售汇总表", "销售毛利", "销售毛利");
            row("部门销售汇总表", "销售金额", "销售金额");
            row("业务员销售汇总表", "销售数量", "销售数量");
            row("商品销售汇总表", "销售毛利", "销售毛利");
            row("收银员销售日汇总表", "退货金额", "退货金额");
            row("往来单位收支汇总表", "付款金额", "付款金额");
            row("部门收支汇总表", "付款金额", "付款金额");
            row("帐户收支汇总表", "收款金额", "收款金额");
        }
    }
    // Checks every key group and the grand total. A summary that double counts or drops rows will
    // fail one or the other.
    void summariesAgreeWithDetails()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, summary);
        QFETCH(QString, summaryColumn);
        QFETCH(QString, detailColumn);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const ReportDescriptor *d = findReport(summary);
        QVERIFY(d);
        const ReportInput in = mayInput();
        // An empty summary would make the loops below vacuous, so it fails first.
        const QList<QVariantMap> rows = rowsOf(dm, summary, in);
        QVERIFY(!rows.isEmpty());
        // The summary rows by the values the drill-down hands on.
        QMap<QString, double> byKey;
        // Only the first row of each key is drilled into, because every row sharing a key hands on
        // the same drill values and reaches the same detail.
        QMap<QString, QVariantMap> firstOfKey;
        for (const QVariantMap &r : rows) {
            QStringList key;
            // The key holds one part per drill value in descriptor order. Drill values with no row
            // column add an empty part, so they never split a group.
            for (const DrillValue &v : d->drill)
                key << (v.rowColumn.isEmpty() ? QString() : cell(r, v.rowColumn).toString());
            // Summary rows that share a key are added together, because a single detail covers
            // them all.
            byKey[key.join('|')] += cell(r, summaryColumn).toDouble();
            if (!firstOfKey.contains(key.join('|')))
                firstOfKey.insert(key.join('|'), r);
        }
        // Added across all keys, this must equal the whole summary column. That catches details
        // that overlap or leave rows out.
        double detailTotal = 0;
        for (auto it = firstOfKey.cbegin(); it != firstOfKey.cend(); ++it) {
            const QVariantMap r = it.value();
            // The drill-down reads the chosen row's cells through the callback and returns the
            // target report with its prepared input.
            const auto drill =
                drillDown(*d, in, [&](const QString &c) { return cell(r, c); });
            QVERIFY(drill);
            QVERIFY(drill->target);
            const QList<QVariantMap> detail = rowsOf(dm, drill->target->title, drill->input);
            QVERIFY2(!detail.isEmpty(), qPrintable(it.key()));
            // QCOMPARE on doubles uses Qt's fuzzy comparison, so sums of amounts with cents still
            // compare equal.
            QCOMPARE(sum(detail, detailColumn), byKey.value(it.key()));
            detailTotal += sum(detail, detailColumn);
        }
        QCOMPARE(detailTotal, sum(rows, summaryColumn));
    }

    // The ledger detail's running balance from the period's rows, with 螺母 emptied and
    // received again; the balances stored in the ledger are not used nor changed.
    void ledgerRunningBalance_data() { addBackendColumn(); }
    // Also checks that the ledger reports require both a warehouse and a product, and that
    // producing the report writes nothing back.
    void ledgerRunningBalance()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // A stored balance that disagrees: the report computes its own.
        execOk(dm, "update 库存明细表 set 结存数量=99, 结存金额=99 where 货品ID=? and IOFlag=7",
               {e.p2});
        // A dump taken after the deliberate update, so the final comparison shows only what the
        // report itself might have changed.
        const QStringList before = postingTablesDump(dm);
        Result r;
        // Given only a product, the warehouse ledger fails with the warehouse prompt. Given only a
        // warehouse, the stock ledger below fails with the product prompt.
        QList<QVariantMap> rows = rowsOf(dm, "仓库明细表", mayInput("cbbDepart=螺母"), &r);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("请输入要查询的仓库！"));
        rows = rowsOf(dm, "库存明细表", mayInput("cbbCK=一号库"), &r);
        QCOMPARE(r.message, QString("请输入要查询的货品！"));
        // Both conditions are given, so the stock ledger of 螺母 in 一号库 can be built.
        rows = rowsOf(dm, "库存明细表", mayInput("cbbDepart=螺母;cbbCK=一号库"));
        // The period's opening row (nothing yet), in, out to zero, in again.
        QCOMPARE(rows.size(), 4);
        // Each row holds quantity, unit price and amount. They read opening 0, then 4 at 2.5
        // giving 10, then the sale of 4 leaving 0 with price 0, then 2 at 3 giving 6. The stored
        // 99s never appear.
        const double expected[4][3] = {{0, 0, 0}, {4, 2.5, 10}, {0, 0, 0}, {2, 3, 6}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(cell(rows.at(i), "结存数量").toDouble(), expected[i][0]);
            QCOMPARE(cell(rows.at(i), "结存单价").toDouble(), expected[i][1]);
            QCOMPARE(cell(rows.at(i), "结存金额").toDouble(), expected[i][2]);
        }
        // The same balances in an export.
        QTemporaryDir tmp;
        // The export builds its own query from the same descriptor and input, instead of reading
        // the model's rows.
        const ReportDescriptor *d = findReport("库存明细表");
        ReportQuery q;
        QVERIFY(buildReportQuery(dm.conn(), *d, mayInput("cbbDepart=螺母;cbbCK=一号库"), &q));
        const QString path = tmp.filePath("ledger.csv");
        QVERIFY(exportReport(dm.conn(), *d, q, dm.decimals(), ExportFormat::Csv, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.at(3).contains(",0,0,0,"), qPrintable(lines.at(3)));
        QVERIFY2(lines.at(4).contains(",2,3,6,"), qPrintable(lines.at(4)));
        // Neither the model nor the export wrote to the posting tables, so the stored 99s are
        // still there.
        QCOMPARE(postingTablesDump(dm), before);
    }

    // Dates compare as days: a row on the end date is in, the day after is out.
    void endDateIncluded_data() { addBackendColumn(); }
    // The range 05-06 to 05-07 is inclusive on both ends.
    void endDateIncluded()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        ReportInput in = mayInput();
        in.from = day(6);
        in.to = day(7);
        // Both lines of the 05-07 delivery fall on the end date.
        QCOMPARE(rowsOf(*e.dm, "客户销售明细表", in).size(), 2);
        // Only the 05-06 purchase return falls in the range. The receipts are on 05-05 and 05-10.
        QCOMPARE(rowsOf(*e.dm, "供应商采购明细表", in).size(), 1);
        in.to = day(6);
        // With both ends on 05-06, no sales row is left.
        QCOMPARE(rowsOf(*e.dm, "客户销售明细表", in).size(), 0);
    }

    // A detail row opens its bill by IOFlag; retail rows and point-of-sale money rows open
    // nothing.
    void billDrill_data() { addBackendColumn(); }
    // Every business type the ledger holds is offered by the business-type box, and choosing
    // it in the business-type detail finds exactly its rows (transfers, assembly and
    // dismantling, stocktake surplus and shortage and the till's rows included).
    void businessTypeChoicesFindTheirRows_data() { addBackendColumn(); }
    // Adds a transfer, an assembly and a disassembly, and a stocktake to the fixture, so that
    // every business type shows up in the ledger.
    void businessTypeChoicesFindTheirRows()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        BillService svc(dm);
        // Moves one 螺丝 from 一号库 to 二号库, which gives the transfer rows.
        Bill transfer;
        transfer.kind = BillKindId::Transfer;
        transfer.date = day(12);
        transfer.fields.insert("调出仓库ID", e.w1);
        transfer.fields.insert("调入仓库ID", e.w2);
        appendLines(dm, transfer, {{e.p1, 1, 5}});
        QVERIFY(audit(dm, BillKindId::Transfer, saveNewBill(dm, transfer, nullptr)));
        // Both bills are Assembly bills told apart only by their business type. Each has 100%棉'袜
        // as header product and 螺丝 as its line.
        for (const char *type : {"组装", "拆卸"}) {
            Bill b;
            b.kind = BillKindId::Assembly;
            b.date = day(12);
            b.setWarehouseId(e.w1);
            b.setBusinessType(QString::fromUtf8(type));
            b.fields.insert("货品ID", e.p3);
            b.fields.insert("数量", 1);
            b.fields.insert("单价", 5);
            appendLines(dm, b, {{e.p1, 1, 5}});
            QVERIFY(audit(dm, BillKindId::Assembly, saveNewBill(dm, b, nullptr)));
        }
        // Counts 3 of 螺母 against the 2 in stock, a surplus, and 1 of 螺丝 against more than 1 in
        // stock, a shortage. The bill therefore yields both surplus and shortage rows.
        Bill count;
        count.kind = BillKindId::Stocktake;
        count.date = day(12);
        count.setWarehouseId(e.w1);
        for (const auto &[product, qty] : {std::pair{e.p2, 3.0}, std::pair{e.p1, 1.0}}) {
            BillLine l;
            l.productId = product;
            l.quantity = qty;
            l.price = 3;
            l.amount = qty * 3;
            count.lines.append(l);
        }
        // The count is saved before startStocktake is called, and it is audited only after that
        // call.
        const QString countNo = saveNewBill(dm, count, nullptr);
        QVERIFY(startStocktake(dm));
        QVERIFY(audit(dm, BillKindId::Stocktake, countNo));

        const ReportDescriptor *d = findReport(QStringLiteral("业务类型明细表"));
        QVERIFY(d && d->field("cbbDepart"));
        // The choices the business-type box offers, read from the field the descriptor declares.
        const QStringList choices = fieldChoices(dm.conn(), *d->field("cbbDepart"));
        // Rows without a bill number are left out, so each type found here comes from a posted
        // bill and has a count to check against.
        const QList<QVariantMap> types =
            sql::rows(dm.conn(), "select 业务类型,count(*) as 行数 from 库存明细表 where 单号 is "
                                 "not null group by 业务类型 order by 业务类型");
        QStringList seen;
        for (const QVariantMap &t : types) {
            const QString type = cell(t, "业务类型").toString();
            seen << type;
            // a type typed on a stock-in bill is not offered; typed in the box it finds its rows
            if (type != QStringLiteral("其他入库"))
                QVERIFY2(choices.contains(type), qPrintable(type + ": " + choices.join(',')));
            // Typing each type as the condition must find exactly the rows the direct count found.
            // For example, both lines of the 05-07 delivery fall under 销售出货.
            const QList<QVariantMap> rows =
                rowsOf(dm, d->title, mayInput(QStringLiteral("cbbDepart=") + type));
            QCOMPARE(rows.size(), cell(t, "行数").toInt());
        }
        // Makes sure the extra bills and the till really produced these types, so the loop above
        // covered them.
        for (const char *t : {"调拨入库", "组装入库", "组装出库", "拆卸入库", "拆卸出库",
                              "盘盈入库", "盘亏出库", "前台销售", "前台退货"})
            QVERIFY2(seen.contains(QString::fromUtf8(t)), t);
    }

    // billOfRow resolves a row to a bill from the descriptor and the row's cells. Rows with IOFlag
    // 9 or higher, the till's rows, resolve to nothing.
    void billDrill()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const ReportDescriptor *sales = findReport("客户销售明细表");
        int retail = 0, bills = 0;
        for (const QVariantMap &r : rowsOf(dm, "客户销售明细表", mayInput())) {
            const auto bill = billOfRow(*sales, [&](const QString &c) { return cell(r, c); });
            const int flag = cell(r, "IOFlag").toInt();
            // Only the two till rows reach this branch. The four bill rows are the three delivery
            // lines and the return line.
            if (flag >= 9) {
                QVERIFY(!bill);
                ++retail;
                continue;
            }
            QVERIFY(bill);
            // IOFlag 7 marks a sales-delivery row, and any other flag below 9 here belongs to the
            // sales return.
            QCOMPARE(bill->kind, flag == 7 ? BillKindId::SalesDelivery : BillKindId::SalesReturn);
            QCOMPARE(bill->billNo, cell(r, "单号").toString());
            ++bills;
        }
        // Two till rows and four bill rows make up the six rows of the customer sales detail.
        QCOMPARE(retail, 2);
        QCOMPARE(bills, 4);
        const ReportDescriptor *money = findReport("帐户收支明细表");
        QMap<QString, int> kinds;
        for (const QVariantMap &r : rowsOf(dm, "帐户收支明细表", mayInput())) {
            const auto bill = billOfRow(*money, [&](const QString &c) { return cell(r, c); });
            kinds[!bill ? "none" : bill->kind == BillKindId::Payment ? "payment" : "receipt"]++;
        }
        // Two payments (100 and 20) and one receipt (50) open their bills. The till's two money
        // rows open nothing.
        QCOMPARE(kinds.value("payment"), 2);
        QCOMPARE(kinds.value("receipt"), 1);
        QCOMPARE(kinds.value("none"), 2);
    }

    // A new warehouse adds a column and clears the saved column display of the table.
    void distributionColumns_data() { addBackendColumn(); }
    // Five fixed columns plus one per warehouse. Adding a warehouse changes both the column set
    // and the saved display rows.
    void distributionColumns()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        QList<QVariantMap> rows = rowsOf(dm, "库存分布状况表", mayInput());
        QCOMPARE(rows.size(), 4);
        // Five fixed columns plus two warehouse columns gives 7 fields per row.
        QCOMPARE(rows.first().size(), 5 + 2);
        for (const QVariantMap &r : rows) {
            if (cell(r, "货品名称") == "1000棉袜") {
                QCOMPARE(cell(r, "二号库").toDouble(), 1.0);
                QCOMPARE(cell(r, "一号库").toDouble(), 0.0);
            }
        }
        // A saved display row for the table, so that the next step has something to clear.
        execOk(dm, "insert into 表格显示(表名,字段,显示名称,显示) values('库存分布状况表',?,?,1)",
               {QStringLiteral("一号库"), QStringLiteral("一号库")});
        // A name with a double quote makes the column built from it show whether quoting holds up.
        addWarehouse(dm, "三号\"库");
        QCOMPARE(distributionWarehouses(dm).size(), 3);
        // Adding the warehouse removed the saved display rows, since their column set no longer
        // matches.
        QCOMPARE(countRows(dm, "select count(*) from 表格显示 where 表名='库存分布状况表'"), 0);
        rows = rowsOf(dm, "库存分布状况表", mayInput("cbbDepart=服装"));
        QCOMPARE(rows.size(), 2);
        // The third warehouse column is present even for the 服装 rows, which hold stock in only two
        // warehouses.
        QCOMPARE(rows.first().size(), 5 + 3);
        QVERIFY(rows.first().contains("三号\"库"));
    }

    // No report, viewed or exported, changes a table of the books.
    void viewingChangesNothing_data() { addBackendColumn(); }
    // Every report is built, opened and exported to xlsx, and the posting tables must dump the
    // same afterwards.
    void viewingChangesNothing()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        const QStringList before = postingTablesDump(dm);
        QTemporaryDir tmp;
        int n = 0;
        for (const ReportDescriptor &d : allReports()) {
            // The product and warehouse conditions are kept only for ledger reports, which refuse
            // to run without them. Every other report runs over the whole month.
            ReportInput in = mayInput("cbbDepart=螺丝;cbbCK=一号库");
            // For non-ledger reports the conditions are cleared so every row is read, exercising
            // the most data.
            if (d.kind != ReportKind::Ledger)
                in.texts.clear();
            ReportQuery q;
            QVERIFY2(buildReportQuery(dm.conn(), d, in, &q), qPrintable(d.title));
            ReportModel m;
            const Result r = m.open(dm.conn(), d, q, dm.decimals());
            QVERIFY2(r, qPrintable(d.title + r.detail));
            QVERIFY2(exportReport(dm.conn(), d, q, dm.decimals(), ExportFormat::Xlsx,
                                  tmp.filePath(QString::number(n++) + ".xlsx")),
                     qPrintable(d.title));
        }
        // Any write by a query, the model or an export would change this dump.
        QCOMPARE(postingTablesDump(dm), before);
    }

    // A detail holds only the pages the grid asked for, and reads the same rows as a whole
    // read.
    void detailPages_data() { addBackendColumn(); }
    // Adds enough rows to run past the model's page cache. The model must still match a plain read
    // of the same statement row for row.
    void detailPages()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // That is kPagesKept + 2 pages, so reading to the end must let at least two pages go.
        const int extra = ReportModel::kPageRows * (ReportModel::kPagesKept + 2);
        // Inserts in batches of 1000 statements, each posting one unit of 100%棉'袜 with bill
        // numbers G0, G1 and so on.
        for (int i = 0; i < extra; i += 1000) {
            QList<Statement> batch;
            for (int j = i; j < qMin(extra, i + 1000); ++j)
                batch << Statement{"insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,"
                                   "仓库ID,部门ID,货品ID,入库数量,入库金额) values(2009,5,1,'其他入库',"
                                   "?,?,?,?,?,1,2)",
                                   {QString("G%1").arg(j), dm.conn().dialect().date(day(20)),
                                    e.w1, e.dept, e.p3}};
            // Each batch runs through runStatements with the label "x". A failure stops the test
            // before the model is opened.
            QVERIFY(runStatements(dm.conn(), batch, "x"));
        }
        const ReportDescriptor *d = findReport("部门明细表");
        ReportQuery q;
        QVERIFY(buildReportQuery(dm.conn(), *d, mayInput("cbbDepart=销售部"), &q));
        ReportModel m;
        QVERIFY(m.open(dm.conn(), *d, q, dm.decimals()));
        // Right after opening, the model holds exactly one page, and rowCount reports only what
        // has been fetched.
        QVERIFY(m.isPaged());
        QCOMPARE(m.rowCount(), ReportModel::kPageRows);
        QCOMPARE(m.rowsHeld(), ReportModel::kPageRows);
        // Fetches until the end, so rowCount reaches the added rows plus the six 销售部 rows of the
        // fixture.
        while (m.canFetchMore())
            m.fetchMore();
        // extra rows plus the six 销售部 rows of the fixture.
        QCOMPARE(m.rowCount(), extra + 6);
        QVERIFY(m.rowsHeld() <= ReportModel::kPageRows * ReportModel::kPagesKept);
        // Read first: on the server a forward-only query is ended by the next statement.
        QStringList numbers;
        {
            // The scope closes this query before the model reads again. Otherwise the model's next
            // statement would end it on the server.
            QSqlQuery all = sql::select(dm.conn(), q.statement.sql, q.statement.values);
            while (all.next())
                numbers << sql::field(all, "单号").toString();
        }
        QCOMPARE(numbers.size(), m.rowCount());
        const int noCol = m.columnOf("单号");
        // Reading every row in order makes the model reload pages it let go. The held count must
        // stay within kPagesKept pages throughout.
        for (int row = 0; row < numbers.size(); ++row) {
            QCOMPARE(m.value(row, noCol).toString(), numbers.at(row));
            QVERIFY(m.rowsHeld() <= ReportModel::kPageRows * ReportModel::kPagesKept);
        }
        // Backwards again after the first pages were let go.
        QCOMPARE(m.value(1, noCol).toString(), numbers.at(1));
        // The middle row, like row 1, has been dropped and must be read again, returning the same
        // bill number as the plain read.
        QCOMPARE(m.value(numbers.size() / 2, noCol).toString(), numbers.at(numbers.size() / 2));
    }

    // varelo-cli report runs the same descriptors; reports lists them.
    void commandLine_data() { addBackendColumn(); }
    // Runs the command line in-process through runCliOn, and at the end through the built binary.
    void commandLine()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        auto run = [&](const QStringList &args, QString *out, QString *err) {
            return runCliOn(server, args, out, err);
        };
        QString out, err;
        // The listing has one line per descriptor, with tab-separated names such as "库存明细表\t仓库明细表"
        // on one line.
        QCOMPARE(run({"reports"}, &out, &err), 0);
        QVERIFY(out.contains("库存明细表\t仓库明细表"));
        QVERIFY(out.contains("收银员销售日汇总表"));
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), allReports().size());

        out.clear();
        // Dates come as ISO strings and conditions as name=value, named by column caption instead
        // of by box.
        QCOMPARE(run({"report", e.dbName, "部门汇总表", "--from", "2009-05-01", "--to",
                      "2009-05-31", "--where", "部门=销售部"},
                     &out, &err),
                 0);
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.first().startsWith("序号,部门,货品编号"), qPrintable(lines.first()));
        out.clear();
        // The menu caption as an alias, a quote and % found literally.
        QCOMPARE(run({"report", e.dbName, "商品明细表", "--from", "2009-05-01", "--to",
                      "2009-05-31", "--where", "货品名称=100%棉'袜"},
                     &out, &err),
                 0);
        // The header plus the two rows of 100%棉'袜: a quote and a % in the condition match only
        // that product.
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), 3);
        out.clear();
        // Several --where options combine, and year and period select the ledger's range. The five
        // lines are the header and the four balances of 螺母.
        QCOMPARE(run({"report", e.dbName, "仓库明细表", "--year", "2009", "--period", "5",
                      "--where", "货品名称=螺母", "--where", "仓库=一号库"},
                     &out, &err),
                 0);
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), 5);
        err.clear();
        // A missing condition exits with status 1, and the report's own prompt is written to the
        // error output.
        QCOMPARE(run({"report", e.dbName, "库存明细表", "--where", "货品名称=螺母"}, &out, &err), 1);
        QVERIFY(err.contains("请输入要查询的仓库！"));
        // Exits 1 for a condition on ID and for an unknown report title.
        QCOMPARE(run({"report", e.dbName, "部门汇总表", "--where", "ID=1"}, &out, &err), 1);
        QCOMPARE(run({"report", e.dbName, "没有的表"}, &out, &err), 1);
        QTemporaryDir tmp;
        out.clear();
        // No --to is given and the output path has no extension. The file is written as
        // sales.xlsx.
        QCOMPARE(run({"report", e.dbName, "客户销售明细表", "--from", "2009-05-01", "--format",
                      "xlsx", "--out", tmp.filePath("sales")},
                     &out, &err),
                 0);
        QVERIFY(QFile::exists(tmp.filePath("sales.xlsx")));
        // the built program writes a streamed workbook holding the rows its csv does
        QCOMPARE(runCliBinary(server,
                              {"report", e.dbName, "客户销售明细表", "--from", "2009-05-01",
                               "--format", "xlsx", "--out", tmp.filePath("sales.xlsx")},
                              &out, &err),
                 0);
        QCOMPARE(runCliBinary(server,
                              {"report", e.dbName, "客户销售明细表", "--from", "2009-05-01",
                               "--out", tmp.filePath("sales.csv")},
                              &out, &err),
                 0);
        // Both files are read back as sheets. The workbook must have rows, and its header and rows
        // must match the CSV's exactly.
        SheetTable book, csv;
        QVERIFY(readSheet(tmp.filePath("sales.xlsx"), {}, &book).ok);
        QVERIFY(readSheet(tmp.filePath("sales.csv"), {}, &csv).ok);
        QVERIFY(!book.rows.isEmpty());
        QCOMPARE(book.header, csv.header);
        QCOMPARE(book.rows, csv.rows);
    }
};

// Runs without a GUI application object. Every test needs only the database and the file system.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
