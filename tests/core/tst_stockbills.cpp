/*
 * Tests transfer, assembly/dismantling and stocktake bills through BillService save, audit and
 * unaudit on each backend, checking the stock tables directly. Each test opens an environment with
 * negative stock forbidden and no opening stock, builds stock with receive(), and saves a bill
 * with saveTransfer, saveAssembly or saveStocktake. It then audits the bill and inspects its
 * ledger rows through movements(), val() and txt(). stockTables takes a text snapshot of the stock
 * tables before an audit, so that the unaudit, or a refused audit, can be compared against it.
 * booksAddUp checks that the summary, the current stock and the ledger agree for the current
 * period; stocktake bills are audited only after startStocktake, and other bills only outside that
 * state.
 */
#include "admin/stocktakeswitch.h"
#include "inventory/billposting.h"
#include "inventoryfixture.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Transfer, assembly and dismantling, and stocktake bills: their saves, audits and unaudits
// through the posting engine, with the books checked to add up after every step, on both
// backends.
class TestStockBills : public QObject
{
    Q_OBJECT

    using Env = StockEnv;

    // Forbids negative stock and writes no opening stock; each test receives the stock it needs.
    static Env open(const ServerInfo &server)
    {
        return openStockEnv(server, [](TDM &dm, Env &) { setAllowNegative(dm, false); });
    }

    // Formats to two decimals, so money values are compared to the cent and floating-point noise
    // below a cent is ignored.
    static QString money(double v) { return QString::number(v, 'f', 2); }

    // Every summary row of the current period: opening + in − out = balance; its in and out
    // equal the sums of its ledger rows; the current stock equals the balance.
    static bool booksAddUp(TDM &dm, QString *why)
    {
        // Only the current period's summary rows are checked.
        int year = 0, period = 0;
        dm.getCurrentPeriod(&year, &period);
        // The left join keeps summary rows that have no current-stock row. Their cq and ca come
        // back null and read as 0, which must then match a zero balance; coalesce turns absent in
        // and out figures into 0.
        const QList<QVariantMap> rows = sql::rows(
            dm.conn(),
            "select s.仓库ID as w,s.货品ID as p,s.期初数量 as oq,s.期初金额 as oa,"
            "coalesce(s.入库数量,0) as iq,coalesce(s.入库金额,0) as ia,coalesce(s.出库数量,0) as "
            "xq,coalesce(s.出库金额,0) as xa,s.结存数量 as bq,s.结存金额 as ba,c.数量 as cq,"
            "c.金额 as ca from 库存汇总表 s left join 当前库存表 c on c.仓库ID=s.仓库ID and "
            "c.货品ID=s.货品ID where s.年度=? and s.期间=?",
            {year, period});
        for (const QVariantMap &r : rows) {
            // Looks up a column ignoring case, so the lookup works whatever case the backend
            // reports for the aliases. An absent key reads as 0.
            auto v = [&r](const char *k) {
                for (auto it = r.begin(); it != r.end(); ++it)
                    if (it.key().compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                        return it.value().toDouble();
                return 0.0;
            };
            const QString at = QString("仓库%1 货品%2: ").arg(v("w")).arg(v("p"));
            // For example, opening 0, in 10 and out 4 must give a balance of 6. Quantities and
            // amounts are both compared at two decimals.
            if (money(v("oq") + v("iq") - v("xq")) != money(v("bq")) ||
                money(v("oa") + v("ia") - v("xa")) != money(v("ba"))) {
                *why = at + "opening + in - out != balance";
                return false;
            }
            if (money(v("cq")) != money(v("bq")) || money(v("ca")) != money(v("ba"))) {
                *why = at + "current stock != balance";
                return false;
            }
            // Only ledger rows that carry a bill number are summed, so rows without one stay out
            // of the in and out totals.
            QSqlQuery q =
                sql::select(dm.conn(),
                            "select coalesce(sum(入库数量),0),coalesce(sum(入库金额),0),"
                            "coalesce(sum(出库数量),0),coalesce(sum(出库金额),0) from "
                            "库存明细表 where 仓库ID=? and 货品ID=? and 年度=? and 期间=? "
                            "and 单号 is not null",
                            {int(v("w")), int(v("p")), year, period});
            // An aggregate without group by yields one row, so next() lands on it.
            q.next();
            if (money(q.value(0).toDouble()) != money(v("iq")) ||
                money(q.value(1).toDouble()) != money(v("ia")) ||
                money(q.value(2).toDouble()) != money(v("xq")) ||
                money(q.value(3).toDouble()) != money(v("xa"))) {
                *why = at + "ledger sums != summary";
                return false;
            }
        }
        return true;
    }

    // The stock tables as text, leaving out the zero rows an audit creates and its unaudit
    // leaves behind.
    static QStringList stockTables(TDM &dm)
    {
        QStringList out;
        struct Table
        {
            const char *sql;
            // Leading key columns are written as text and every later column as money.
            int keys; // leading columns that name the row
        };
        // The ledger table uses 仓库ID, 货品ID, 单号 and 业务类型 as keys and is ordered by ID, so the
        // snapshot also catches a change in posting order.
        const Table tables[] = {
            {"select 仓库ID,货品ID,年度,期间,期初数量,期初金额,coalesce(入库数量,0),"
             "coalesce(入库金额,0),coalesce(出库数量,0),coalesce(出库金额,0),结存数量,结存金额 "
             "from 库存汇总表 order by 仓库ID,货品ID,年度,期间",
             4},
            {"select 仓库ID,货品ID,数量,金额 from 当前库存表 order by 仓库ID,货品ID", 2},
            {"select 仓库ID,货品ID,数量,成本价,金额 from 期初库存表 order by 仓库ID,货品ID", 2},
            {"select 仓库ID,货品ID,coalesce(单号,''),业务类型,coalesce(入库数量,0),"
             "coalesce(入库金额,0),coalesce(出库数量,0),coalesce(出库金额,0),"
             "coalesce(结存数量,0),coalesce(结存金额,0) from 库存明细表 order by ID",
             4},
        };
        for (const Table &t : tables) {
            QSqlQuery q = sql::select(dm.conn(), QString::fromUtf8(t.sql));
            while (q.next()) {
                QStringList f;
                bool zero = true;
                for (int i = 0; i < q.record().count(); ++i) {
                    const QVariant v = q.value(i);
                    if (i < t.keys) {
                        f << v.toString();
                        continue;
                    }
                    f << money(v.toDouble());
                    // A row is kept only if some non-key value is non-zero. Key values never
                    // count, so the zero rows an audit leaves behind compare equal to their
                    // absence.
                    if (v.toDouble() != 0)
                        zero = false;
                }
                if (!zero)
                    out << f.join(',');
            }
        }
        return out;
    }

    static void audited(TDM &dm, BillKindId kind, const QString &no)
    {
        // Audits the bill and reports the message and detail if the service refuses.
        const Result r = BillService(dm).audit(kind, no);
        QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail));
    }

    // A stock-in of one line, audited.
    static void receive(TDM &dm, int w, int p, double qty, double price, double amount = -1)
    {
        // The optional amount is passed as the line's fourth value; its default of -1 is passed on
        // unchanged.
        const QString no = saveBill(dm, BillKindId::StockIn, w, {{p, qty, price, amount}});
        QVERIFY(!no.isEmpty());
        audited(dm, BillKindId::StockIn, no);
    }

    static QString saveTransfer(TDM &dm, int from, int to, const QList<LineSpec> &lines,
                                Result *result = nullptr)
    {
        Bill b;
        b.kind = BillKindId::Transfer;
        // Dated three days after openingDay, like the other bill builders. Warehouse ids of 0 are
        // inserted as given, which the input checks use to stand for a missing warehouse; result,
        // when given, receives the outcome of the save.
        b.date = openingDay().addDays(3);
        b.fields.insert("调出仓库ID", from);
        b.fields.insert("调入仓库ID", to);
        appendLines(dm, b, lines);
        return saveNewBill(dm, b, result);
    }

    static QString saveAssembly(TDM &dm, int w, const QString &type, int product, double qty,
                                double price, const QList<LineSpec> &parts,
                                Result *result = nullptr)
    {
        Bill b;
        b.kind = BillKindId::Assembly;
        b.date = openingDay().addDays(3);
        // The header holds the product being assembled or dismantled, with its quantity and unit
        // price, and the parts become the lines. The type string goes in as the business type, so
        // any text can be used.
        b.setWarehouseId(w);
        b.setBusinessType(type);
        b.fields.insert("货品ID", product);
        b.fields.insert("数量", qty);
        b.fields.insert("单价", price);
        appendLines(dm, b, parts);
        return saveNewBill(dm, b, result);
    }

    // A stocktake line: counted quantity and amount, book figures as captured (-1: from the
    // current stock at save).
    struct Count
    {
        int productId;
        double qty, amount;
        double bookQty = -1, bookAmount = -1;
    };
    static QString saveStocktake(TDM &dm, int w, const QList<Count> &counts)
    {
        Bill b;
        b.kind = BillKindId::Stocktake;
        b.date = openingDay().addDays(3);
        b.setWarehouseId(w);
        for (const Count &c : counts) {
            BillLine l;
            l.productId = c.productId;
            l.quantity = c.qty;
            l.amount = c.amount;
            // The price is the counted amount divided by the quantity, rounded by dm; for example,
            // 12.50 over 5 gives 2.50. A zero count gets price 0 instead of dividing by zero.
            l.price = c.qty ? dm.roundAmount(c.amount / c.qty) : 0;
            // Book fields are written into the line only when bookQty is 0 or more.
            if (c.bookQty >= 0) {
                l.extra.insert("帐面数量", c.bookQty);
                l.extra.insert("帐面金额", c.bookAmount);
            }
            b.lines.append(l);
        }
        return saveNewBill(dm, b, nullptr);
    }

    static QList<QVariantMap> movements(TDM &dm, const QString &no)
    {
        // Returns every ledger row posted under the bill number, in ID order, which is the order
        // of posting.
        return sql::rows(dm.conn(),
                         "select 仓库ID,货品ID,IOFlag,业务类型,入库数量,入库单价,入库金额,出库数量,"
                         "出库单价,出库金额,子表ID from 库存明细表 where 单号=? order by ID",
                         {no});
    }
    // Looks up a column ignoring case. A missing column yields NaN here and an empty string from
    // txt, and neither matches any expected value these tests compare against.
    static double val(const QVariantMap &m, const char *k)
    {
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.key().compare(QString::fromUtf8(k), Qt::CaseInsensitive) == 0)
                return it.value().toDouble();
        return qQNaN();
    }
    static QString txt(const QVariantMap &m, const char *k)
    {
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.key().compare(QString::fromUtf8(k), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        return {};
    }

// The do-while makes the macro act as one statement. Because QVERIFY2 sits in the test body, a
// mismatch ends the test and reports booksAddUp's reason.
#define BOOKS_ADD_UP(dm)                                                                           \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2(booksAddUp(dm, &why), qPrintable(why));                                           \
    } while (0)

private slots:
    // --- transfer ---------------------------------------------------------------------------

    void transferIntoNeverHeldWarehouse_data()
    {
        addBackendColumn();
    }
    void transferIntoNeverHeldWarehouse()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Puts 10 worth 25.00 in e.w. The snapshot is taken before the transfer is saved, so the
        // unaudit must leave the tables exactly as the receipt left them.
        receive(dm, e.w, e.p1, 10, 2.5);
        const QStringList before = stockTables(dm);
        const QString no = saveTransfer(dm, e.w, e.w2, {{e.p1, 4, 2.5}});
        QVERIFY(!no.isEmpty());
        // The business type is filled in at save even though none was given.
        QCOMPARE(
            sql::scalar(dm.conn(), "select 业务类型 from 调拨单 where 单号=?", {no}).toString(),
            QString("仓库调拨"));
        audited(dm, BillKindId::Transfer, no);

        // The receiving warehouse had no row for the product before the audit. The audit creates
        // its summary row, current stock, one opening row and one opening ledger row, with opening
        // quantity 0. 4 units at 2.50 arrive worth 10.00, and 6 worth 15.00 stay behind.
        const StockState to = stockState(dm, e.w2, e.p1);
        QVERIFY(to.hasSummary && to.hasCurrent);
        QCOMPARE(to.openQty, 0.0);
        QCOMPARE(to.balQty, 4.0);
        QCOMPARE(to.balAmount, 10.0);
        QCOMPARE(to.openingRows, 1);
        QCOMPARE(to.openingLedgerRows, 1);
        const StockState from = stockState(dm, e.w, e.p1);
        QCOMPARE(from.balQty, 6.0);
        QCOMPARE(from.balAmount, 15.0);
        // The receiving side first, then the sending side; both with IOFlag 2.
        const QList<QVariantMap> m = movements(dm, no);
        QCOMPARE(m.size(), 2);
        QCOMPARE(txt(m[0], "业务类型"), QString("调拨入库"));
        QCOMPARE(int(val(m[0], "仓库ID")), e.w2);
        QCOMPARE(val(m[0], "入库金额"), 10.0);
        QCOMPARE(val(m[0], "出库数量"), 0.0);
        QCOMPARE(txt(m[1], "业务类型"), QString("调拨出库"));
        QCOMPARE(int(val(m[1], "仓库ID")), e.w);
        QCOMPARE(val(m[1], "出库金额"), 10.0);
        QCOMPARE(int(val(m[0], "IOFlag")), 2);
        QCOMPARE(int(val(m[1], "IOFlag")), 2);
        BOOKS_ADD_UP(dm);

        // The unaudit must restore the snapshot; rows created with zero values drop out of it.
        const Result r = BillService(dm).unaudit(BillKindId::Transfer, no);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(stockTables(dm), before);
        BOOKS_ADD_UP(dm);
    }

    // A refusal on the sending side leaves no trace of the receiving side (nor of earlier
    // lines).
    void transferSendingSideRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("earlierLine");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::newRow(qPrintable(QString(b) + "/one line")) << QString(b) << false;
            QTest::newRow(qPrintable(QString(b) + "/second line")) << QString(b) << true;
        }
    }
    void transferSendingSideRefused()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(bool, earlierLine);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Puts 5 of p1 and 1 of p2 in e.w.
        receive(dm, e.w, e.p1, 5, 2);
        receive(dm, e.w, e.p2, 1, 3);
        QList<LineSpec> lines;
        // With earlierLine, the first line can be posted in full before p2's line fails, so the
        // test also checks that this posting is undone.
        if (earlierLine)
            lines << LineSpec{e.p1, 5, 2};
        lines << LineSpec{e.p2, 2, 3}; // one more than the sending warehouse holds
        const QString no = saveTransfer(dm, e.w, e.w2, lines);
        // Saving does not check stock; only the audit refuses.
        QVERIFY(!no.isEmpty());
        const QStringList before = stockTables(dm);
        const Result r = BillService(dm).audit(BillKindId::Transfer, no);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("审核将导致负库存数量，不能进行审核!"));
        QCOMPARE(stockTables(dm), before);
        // The refused audit creates no summary row at the receiving warehouse and leaves the bill
        // unaudited.
        QVERIFY(!stockState(dm, e.w2, e.p1).hasSummary);
        QVERIFY(!stockState(dm, e.w2, e.p2).hasSummary);
        QCOMPARE(countRows(dm, "select count(*) from 调拨单 where 单号=? and 审核=0", {no}), 1);
    }

    // The value leaving the sending warehouse is the value arriving in the receiving one; an
    // emptying transfer takes exactly what remained.
    void transferValueOutEqualsValueIn_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("moved"); // value in = value out
        QTest::addColumn<double>("leftQty");
        QTest::addColumn<double>("leftAmount");
        // In the "all" case the transfer moves exactly the 20.00 held, not 20.01, and leaves 0
        // worth 0.00.
        for (const char *b : {"sqlite", "postgresql"}) {
            // 3 units worth 20.00: the average cost 6.67 makes a line of 3 worth 20.01.
            QTest::newRow(qPrintable(QString(b) + "/all"))
                << QString(b) << 3.0 << 20.0 << 0.0 << 0.0;
            // In the "part" case 2 × 6.67 = 13.34 moves, leaving 1 unit worth 20.00 − 13.34 =
            // 6.66.
            QTest::newRow(qPrintable(QString(b) + "/part"))
                << QString(b) << 2.0 << 13.34 << 1.0 << 6.66;
        }
    }
    void transferValueOutEqualsValueIn()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, qty);
        QFETCH(double, moved);
        QFETCH(double, leftQty);
        QFETCH(double, leftAmount);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Receives 3 units at 6.67 with the amount given as 20, so the average cost is 20 / 3,
        // rounded to 6.67.
        receive(dm, e.w, e.p1, 3, 6.67, 20);
        const double avg = dm.averageCost(e.p1, e.w);
        QCOMPARE(avg, 6.67);
        const QString no = saveTransfer(dm, e.w, e.w2, {{e.p1, qty, avg}});
        audited(dm, BillKindId::Transfer, no);
        // Both sides of the transfer are summed from the ledger: the value coming in and the value
        // going out must each equal moved.
        const QVariantMap sums = sql::rows(dm.conn(),
                                           "select sum(入库金额) as i,sum(出库金额) as o from "
                                           "库存明细表 where 单号=?",
                                           {no})
                                     .value(0);
        QCOMPARE(money(val(sums, "i")), money(moved));
        QCOMPARE(money(val(sums, "o")), money(moved));
        const StockState from = stockState(dm, e.w, e.p1), to = stockState(dm, e.w2, e.p1);
        QCOMPARE(from.balQty, leftQty);
        QCOMPARE(money(from.balAmount), money(leftAmount));
        QCOMPARE(money(to.balAmount), money(moved));
        BOOKS_ADD_UP(dm);
        // After the unaudit, the sending warehouse holds its 20.00 again.
        QVERIFY(BillService(dm).unaudit(BillKindId::Transfer, no));
        QCOMPARE(money(stockState(dm, e.w, e.p1).balAmount), money(20));
        BOOKS_ADD_UP(dm);
    }

    void transferUnauditRefusedWhenReceivedGoodsIssued_data()
    {
        addBackendColumn();
    }
    void transferUnauditRefusedWhenReceivedGoodsIssued()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // 10 go into e.w, 5 move to e.w2, then 3 are issued from e.w2, leaving 2 there. Unauditing
        // would take 5 back out of e.w2, 3 below zero, so it is refused, and the tables and the
        // audited flag stay as they were.
        receive(dm, e.w, e.p1, 10, 2);
        const QString no = saveTransfer(dm, e.w, e.w2, {{e.p1, 5, 2}});
        audited(dm, BillKindId::Transfer, no);
        const QString out = saveBill(dm, BillKindId::StockOut, e.w2, {{e.p1, 3, 2}}, "领用");
        audited(dm, BillKindId::StockOut, out);
        const QStringList before = stockTables(dm);
        const Result r = BillService(dm).unaudit(BillKindId::Transfer, no);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QString("反审核将导致负库存数量，不能进行反审核!"));
        QCOMPARE(stockTables(dm), before);
        QCOMPARE(countRows(dm, "select count(*) from 调拨单 where 单号=? and 审核=1", {no}), 1);
    }

    void transferInputChecks_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("from"); // 1: 主仓库, 2: 分仓库, 0: none
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<QString>("message");
        struct Case
        {
            const char *name;
            int from, to;
            bool lines;
            const char *msg;
        };
        // "Neither chosen" gives the same-warehouse message: both ids are 0 and therefore equal,
        // and that is reported before either missing warehouse.
        const Case cases[] = {
            {"same warehouse", 1, 1, true, "调出仓与调入仓不能相同！"},
            {"neither chosen", 0, 0, false, "调出仓与调入仓不能相同！"},
            {"no sending", 0, 2, true, "请输入调出仓库！"},
            {"no receiving", 1, 0, true, "请输入调入仓库！"},
            {"no lines", 1, 2, false, "请输入货品"},
        };
        for (const char *b : {"sqlite", "postgresql"})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(QString("%1/%2").arg(b, c.name)))
                    << QString(b) << c.from << c.to << c.lines << QString(c.msg);
    }
    void transferInputChecks()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, lines);
        QFETCH(QString, message);
        Env e = open(server);
        QVERIFY(e.dm);
        // Maps the case codes to warehouses; 0 stays 0, meaning no warehouse.
        auto wh = [&e](int i) { return i == 1 ? e.w : i == 2 ? e.w2 : 0; };
        Result r;
        QList<LineSpec> l;
        if (lines)
            l << LineSpec{e.p1, 1, 1};
        const QString no = saveTransfer(*e.dm, wh(from), wh(to), l, &r);
        // A refused save returns no number, reports its message in r and writes no transfer row.
        QVERIFY(no.isEmpty());
        QCOMPARE(r.message, message);
        QCOMPARE(countRows(*e.dm, "select count(*) from 调拨单"), 0);
    }

    // --- assembly and dismantling ------------------------------------------------------------

    void assemblyAmountMustMatchParts_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("part1");
        QTest::addColumn<double>("part2");
        QTest::addColumn<double>("productPrice");
        QTest::addColumn<bool>("saved");
        for (const char *b : {"sqlite", "postgresql"}) {
            // 0.1 + 0.2 = 0.3 must pass even though those doubles do not add up exactly, so the
            // sums cannot be compared raw; 24.99 against 25 must fail.
            QTest::newRow(qPrintable(QString(b) + "/10+15=25"))
                << QString(b) << 10.0 << 15.0 << 25.0 << true;
            QTest::newRow(qPrintable(QString(b) + "/10+15!=24.99"))
                << QString(b) << 10.0 << 15.0 << 24.99 << false;
            QTest::newRow(qPrintable(QString(b) + "/0.1+0.2=0.3"))
                << QString(b) << 0.1 << 0.2 << 0.3 << true;
        }
    }
    void assemblyAmountMustMatchParts()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, part1);
        QFETCH(double, part2);
        QFETCH(double, productPrice);
        QFETCH(bool, saved);
        Env e = open(server);
        QVERIFY(e.dm);
        Result r;
        // Saves one product at productPrice against one unit of each part, priced at part1 and
        // part2.
        const QString no = saveAssembly(*e.dm, e.w, "组装", e.p3, 1, productPrice,
                                        {{e.p1, 1, part1}, {e.p2, 1, part2}}, &r);
        QCOMPARE(r.ok, saved);
        if (!saved)
            QCOMPARE(r.message, QString("组装拆卸的货品金额与明细货品金额不等！"));
        QCOMPARE(countRows(*e.dm, "select count(*) from 组装拆卸单"), saved ? 1 : 0);
        // The saved header amount is quantity 1 × the product price.
        if (saved)
            QCOMPARE(sql::scalar(e.dm->conn(), "select 金额 from 组装拆卸单").toDouble(),
                     productPrice);
    }

    void assemblyPostsProductAndParts_data()
    {
        addBackendColumn();
    }
    void assemblyPostsProductAndParts()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Receives 2 of p1 at 10 and 2 of p2 at 15. Assembling one p3 at 25 takes one of each
        // part, leaving 10.00 of p1 and 15.00 of p2.
        receive(dm, e.w, e.p1, 2, 10);
        receive(dm, e.w, e.p2, 2, 15);
        const QStringList before = stockTables(dm);
        const QString no =
            saveAssembly(dm, e.w, "组装", e.p3, 1, 25, {{e.p1, 1, 10}, {e.p2, 1, 15}});
        QVERIFY(!no.isEmpty());
        audited(dm, BillKindId::Assembly, no);
        const QList<QVariantMap> m = movements(dm, no);
        QCOMPARE(m.size(), 3); // the product and its two parts
        // The assembled product is posted first, as 组装入库, then the parts as 组装出库, all with IOFlag
        // 3.
        QCOMPARE(txt(m[0], "业务类型"), QString("组装入库"));
        QCOMPARE(int(val(m[0], "货品ID")), e.p3);
        QCOMPARE(val(m[0], "入库金额"), 25.0);
        QCOMPARE(txt(m[1], "业务类型"), QString("组装出库"));
        QCOMPARE(txt(m[2], "业务类型"), QString("组装出库"));
        for (const QVariantMap &row : m)
            QCOMPARE(int(val(row, "IOFlag")), 3);
        QCOMPARE(stockState(dm, e.w, e.p3).balAmount, 25.0);
        QCOMPARE(stockState(dm, e.w, e.p1).balAmount, 10.0);
        QCOMPARE(stockState(dm, e.w, e.p2).balAmount, 15.0);
        BOOKS_ADD_UP(dm);
        // The unaudit deletes every ledger row of the bill and restores the snapshot.
        QVERIFY(BillService(dm).unaudit(BillKindId::Assembly, no));
        QCOMPARE(movements(dm, no).size(), 0);
        QCOMPARE(stockTables(dm), before);
        BOOKS_ADD_UP(dm);
    }

    // Parts out of stock: the audit is refused and not even the product is posted.
    void assemblyPartsOutOfStock_data()
    {
        addBackendColumn();
    }
    void assemblyPartsOutOfStock()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Only p1 is in stock, so p2's part line has nothing to take.
        receive(dm, e.w, e.p1, 1, 10);
        const QString no =
            saveAssembly(dm, e.w, "组装", e.p3, 1, 25, {{e.p1, 1, 10}, {e.p2, 1, 15}});
        const QStringList before = stockTables(dm);
        const Result r = BillService(dm).audit(BillKindId::Assembly, no);
        QVERIFY(!r.ok);
        // The assembly refusal uses a different message from the transfer's.
        QCOMPARE(r.message, QString("系统不允许产生负库存，审核失败！"));
        QCOMPARE(stockTables(dm), before);
        // No summary row appears for the product, so nothing of the refused audit is kept.
        QVERIFY(!stockState(dm, e.w, e.p3).hasSummary);
        QCOMPARE(countRows(dm, "select count(*) from 组装拆卸单 where 审核=0"), 1);
    }

    // Dismantling takes the product out at the bill's price and brings the parts in at the
    // prices given; a hand-typed type takes everything out.
    void dismantlingAndTypedType_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("partsIn");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::newRow(qPrintable(QString(b) + "/拆卸")) << QString(b) << "拆卸" << true;
            QTest::newRow(qPrintable(QString(b) + "/typed")) << QString(b) << "报废" << false;
        }
    }
    void dismantlingAndTypedType()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, type);
        QFETCH(bool, partsIn);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // Receives 2 of p3 worth 60.00, 1 of p1 at 12 and 1 of p2 at 18. Dismantling one p3 at 30
        // leaves 1 worth 30.00. With 拆卸 the parts come in, taking p1 to 2 worth 24.00; with the
        // typed 报废 they go out as well, taking p1 to 0.
        receive(dm, e.w, e.p3, 2, 30);
        receive(dm, e.w, e.p1, 1, 12);
        receive(dm, e.w, e.p2, 1, 18);
        const QString no = saveAssembly(dm, e.w, type, e.p3, 1, 30, {{e.p1, 1, 12}, {e.p2, 1, 18}});
        QVERIFY(!no.isEmpty());
        audited(dm, BillKindId::Assembly, no);
        const StockState product = stockState(dm, e.w, e.p3);
        QCOMPARE(product.balQty, 1.0);
        QCOMPARE(product.balAmount, 30.0);
        QCOMPARE(product.outAmount, 30.0);
        const StockState part = stockState(dm, e.w, e.p1);
        QCOMPARE(part.balQty, partsIn ? 2.0 : 0.0);
        QCOMPARE(part.balAmount, partsIn ? 24.0 : 0.0);
        const QList<QVariantMap> m = movements(dm, no);
        QCOMPARE(m.size(), 3);
        // The product row comes first, with the type plus 出库. The part rows take the type plus 入库
        // for 拆卸, and the type plus 出库 for any other text.
        QCOMPARE(txt(m[0], "业务类型"), type + "出库");
        QCOMPARE(txt(m[1], "业务类型"), type + (partsIn ? "入库" : "出库"));
        BOOKS_ADD_UP(dm);
        // The unaudit brings p3 back to 2 and p1 back to its 12.00.
        QVERIFY(BillService(dm).unaudit(BillKindId::Assembly, no));
        QCOMPARE(stockState(dm, e.w, e.p3).balQty, 2.0);
        QCOMPARE(stockState(dm, e.w, e.p1).balAmount, 12.0);
        BOOKS_ADD_UP(dm);
    }

    void assemblyInputChecks_data()
    {
        addBackendColumn();
    }
    void assemblyInputChecks()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        Result r;
        // Each call leaves out one field: warehouse 0, an empty type, product 0, then no part
        // lines. r is reused, and each save overwrites its message.
        saveAssembly(*e.dm, 0, "组装", e.p3, 1, 1, {{e.p1, 1, 1}}, &r);
        QCOMPARE(r.message, QString("请输入仓库！"));
        saveAssembly(*e.dm, e.w, "", e.p3, 1, 1, {{e.p1, 1, 1}}, &r);
        QCOMPARE(r.message, QString("请输入入库类型!"));
        saveAssembly(*e.dm, e.w, "组装", 0, 1, 1, {{e.p1, 1, 1}}, &r);
        QCOMPARE(r.message, QString("请输入组装拆卸的货品!"));
        saveAssembly(*e.dm, e.w, "组装", e.p3, 1, 0, {}, &r);
        QCOMPARE(r.message, QString("请输入被组装或拆卸的货品"));
    }

    // --- stocktake ---------------------------------------------------------------------------

    // Counted against book: the differences posted, the balance set to the counted figures.
    void stocktakeDifferences_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("countedQty");
        QTest::addColumn<double>("countedAmount");
        QTest::addColumn<QString>("type"); // empty: nothing posted
        QTest::addColumn<double>("rowQty");
        QTest::addColumn<double>("rowPrice");
        QTest::addColumn<double>("rowAmount");
        QTest::addColumn<double>("balAmount");
        struct Case
        {
            const char *name;
            double q, a;
            const char *type;
            double rq, rp, ra, ba;
        };
        // Book: 5 units worth 12.50.
        const Case cases[] = {
            {"unchanged", 5, 12.5, "", 0, 0, 0, 12.5},
            {"counted 0", 0, 0, "盘亏出库", 5, 2.5, 12.5, 0},
            {"counted 0 with a value", 0, 3, "盘亏出库", 5, 2.5, 12.5, 0},
            {"shortage", 3, 7.5, "盘亏出库", 2, 2.5, 5, 7.5},
            {"surplus", 8, 20, "盘盈入库", 3, 2.5, 7.5, 20},
            {"same quantity, more value", 5, 13, "盘盈入库", 0, 0, 0.5, 13},
            {"same quantity, less value", 5, 12, "盘盈入库", 0, 0, -0.5, 12},
        };
        for (const char *b : {"sqlite", "postgresql"})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(QString("%1/%2").arg(b, c.name)))
                    << QString(b) << c.q << c.a << QString::fromUtf8(c.type) << c.rq << c.rp << c.ra
                    << c.ba;
    }
    void stocktakeDifferences()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, countedQty);
        QFETCH(double, countedAmount);
        QFETCH(QString, type);
        QFETCH(double, rowQty);
        QFETCH(double, rowPrice);
        QFETCH(double, rowAmount);
        QFETCH(double, balAmount);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        receive(dm, e.w, e.p1, 5, 2.5);
        const QStringList before = stockTables(dm);
        // No book figures are given, so the save captures the current 5 as 帐面数量.
        const QString no = saveStocktake(dm, e.w, {{e.p1, countedQty, countedAmount}});
        QVERIFY(!no.isEmpty());
        QCOMPARE(sql::scalar(dm.conn(), "select 帐面数量 from 盘点单子表").toDouble(), 5.0);
        // Auditing a stocktake bill needs the stocktake state; the unaudit below runs while the
        // state is still on.
        QVERIFY(startStocktake(dm));
        audited(dm, BillKindId::Stocktake, no);
        QCOMPARE(countRows(dm, "select count(*) from 盘点单 where 审核=1"), 1);
        const QList<QVariantMap> m = movements(dm, no);
        // An unchanged count posts no ledger row; any difference posts one row with IOFlag 4, on
        // the in side or the out side only.
        QCOMPARE(m.size(), type.isEmpty() ? 0 : 1);
        if (!type.isEmpty()) {
            const bool in = type == "盘盈入库";
            QCOMPARE(txt(m[0], "业务类型"), type);
            QCOMPARE(int(val(m[0], "IOFlag")), 4);
            QCOMPARE(val(m[0], in ? "入库数量" : "出库数量"), rowQty);
            QCOMPARE(val(m[0], in ? "入库单价" : "出库单价"), rowPrice);
            QCOMPARE(val(m[0], in ? "入库金额" : "出库金额"), rowAmount);
            QCOMPARE(val(m[0], in ? "出库金额" : "入库金额"), 0.0);
        }
        const StockState s = stockState(dm, e.w, e.p1);
        // The balance becomes exactly the counted quantity, with the case's balance amount.
        QCOMPARE(s.balQty, countedQty);
        QCOMPARE(s.balAmount, balAmount);
        BOOKS_ADD_UP(dm);
        const Result r = BillService(dm).unaudit(BillKindId::Stocktake, no);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(stockTables(dm), before);
        BOOKS_ADD_UP(dm);
    }

    // Book figures captured before other postings (a bill saved before the stocktake started,
    // two bills of one warehouse) are replaced at audit by the balance as it stands.
    void stocktakeStaleBookFigures_data()
    {
        addBackendColumn();
    }
    void stocktakeStaleBookFigures()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        receive(dm, e.w, e.p1, 10, 2.5);
        // Both bills are saved while the book stands at 10 worth 25.00, so both capture 10.
        const QString first = saveStocktake(dm, e.w, {{e.p1, 12, 30}});
        const QString second = saveStocktake(dm, e.w, {{e.p1, 9, 22.5}, {e.p2, 1, 4}});
        QCOMPARE(countRows(dm, "select count(*) from 盘点单子表 where 帐面数量=10"), 2);
        receive(dm, e.w, e.p1, 5, 3); // 15 worth 40.00 now
        QVERIFY(startStocktake(dm));
        audited(dm, BillKindId::Stocktake, first);
        // Shortage of 3 against the balance at audit, not a surplus of 2 against 10.
        QList<QVariantMap> m = movements(dm, first);
        // Counted 12 worth 30 against 15 worth 40.00 at audit: 3 go out worth 40 − 30 = 10.00, and
        // the line's 帐面金额 is rewritten to 40.00.
        QCOMPARE(m.size(), 1);
        QCOMPARE(txt(m[0], "业务类型"), QString("盘亏出库"));
        QCOMPARE(val(m[0], "出库数量"), 3.0);
        QCOMPARE(val(m[0], "出库金额"), 10.0);
        QCOMPARE(sql::scalar(dm.conn(), "select 帐面金额 from 盘点单子表 where 单号=?", {first})
                     .toDouble(),
                 40.0);
        BOOKS_ADD_UP(dm);
        // The second bill then meets 12 worth 30.00 for p1 and nothing for p2. p1 drops to 9 worth
        // 22.50, and p2 comes in at 1 worth 4.00.
        audited(dm, BillKindId::Stocktake, second);
        StockState s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.balQty, 9.0);
        QCOMPARE(s.balAmount, 22.5);
        QCOMPARE(stockState(dm, e.w, e.p2).balAmount, 4.0);
        BOOKS_ADD_UP(dm);
        // The unaudits run in reverse order and bring p1 back to 15 worth 40.00.
        QVERIFY(BillService(dm).unaudit(BillKindId::Stocktake, second));
        QVERIFY(BillService(dm).unaudit(BillKindId::Stocktake, first));
        s = stockState(dm, e.w, e.p1);
        QCOMPARE(s.balQty, 15.0);
        QCOMPARE(s.balAmount, 40.0);
        BOOKS_ADD_UP(dm);
    }

    // The stocktake state: other bills refuse audit while it runs, the stocktake bill outside
    // it; the state is a column, so it survives a new connection.
    void stocktakeStateGuards_data()
    {
        addBackendColumn();
    }
    void stocktakeStateGuards()
    {
        VARELO_TEST_SERVER(server);
        Env e = open(server);
        QVERIFY(e.dm);
        TDM &dm = *e.dm;
        // in is a saved but unaudited stock-in; pd is a stocktake counting 1 worth 1.
        const QString in = saveBill(dm, BillKindId::StockIn, e.w, {{e.p1, 1, 1}});
        const QString pd = saveStocktake(dm, e.w, {{e.p1, 1, 1}});
        BillService svc(dm);
        // Before the stocktake starts, the stocktake bill is refused.
        Result r = svc.audit(BillKindId::Stocktake, pd);
        QCOMPARE(r.message, QString("系统处于非盘点进行状态,不能进行审核与反审核,请先启动盘点!"));
        QVERIFY(startStocktake(dm));
        // While the stocktake runs, audits of the stock-in, transfer and assembly kinds are all
        // refused with the same message, even though each is given the stock-in's number.
        for (BillKindId k : {BillKindId::StockIn, BillKindId::Transfer, BillKindId::Assembly}) {
            r = svc.audit(k, in);
            QCOMPARE(r.message, QString("系统处于盘点进行状态,不能进行审核与反审核,请先结束盘点!"));
        }
        // The stocktake bill can be audited only now.
        QVERIFY(svc.audit(BillKindId::Stocktake, pd));
        QVERIFY(endStocktake(dm));
        // After endStocktake, the stocktake bill's unaudit is refused again, and the stock-in can
        // now be audited.
        r = svc.unaudit(BillKindId::Stocktake, pd);
        QCOMPARE(r.message, QString("系统处于非盘点进行状态,不能进行审核与反审核,请先启动盘点!"));
        QVERIFY(svc.audit(BillKindId::StockIn, in));
        BOOKS_ADD_UP(dm);
    }
};

QTEST_GUILESS_MAIN(TestStockBills)
#include "tst_stockbills.moc"
