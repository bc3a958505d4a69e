/*
 * Builds a small account set through the real services and then checks it with IntegrityService.
 * The set holds opening stock and balances, audited bills of many kinds spread over a closed and
 * an open period, a paid till ticket and a stocktake. An untouched set must report no difference
 * under every pass option. Each faultIsPlaced row damages one table with direct SQL, records in a
 * Place where the damage is, and requires every reported difference to point there. Repair must
 * then either restore the posting tables exactly or refuse and change nothing. Other tests cover
 * closing, the built verify command and cancelling a run.
 */
#include "admin/stocktakeswitch.h"
#include "integrity/integrityservice.h"
#include "money/accounts.h"
#include "periods/periodservice.h"
#include "pos/posservice.h"
#include "pos/posticket.h"
#include "startup/catalogue.h"
#include "clisupport.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// Where a fault was put: a difference names it by bill number, by (warehouse, product[,
// period]), by counterparty or by account.
struct Place
{
    // An empty bill number and zero IDs mean "not set". names() only tries a rule whose key is
    // set, so a Place holding only accountId ignores every other field.
    QString billNo;
    int warehouseId = 0, productId = 0;
    int year = 0, period = 0;
    int counterpartyId = 0, accountId = 0;

    // Accepts d when any one rule matches. The stock rule needs warehouse and product to match
    // and, when year is set, the exact year and period. With year 2009 and period 6, a difference
    // for the same pair in period 5 is rejected, while year 0 accepts every period. The
    // counterparty rule only takes differences without a product, and the account rule only takes
    // ones without a bill number, so a bill-level line for the same company or account does not
    // count as the fault.
    bool names(const IntegrityDifference &d) const
    {
        if (!billNo.isEmpty() && d.billNo == billNo)
            return true;
        if (warehouseId && d.warehouseId.toInt() == warehouseId &&
            d.productId.toInt() == productId && (year == 0 || (d.year == year && d.period == period)))
            return true;
        if (counterpartyId && d.counterpartyId.toInt() == counterpartyId && d.productId.isNull())
            return true;
        return accountId && d.accountId.toInt() == accountId && d.billNo.isEmpty();
    }
};

// A set built by real bills of every kind over two periods, with a till ticket.
struct Books
{
    // The account set under test, and a connection to the master catalogue that repair() needs.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<Connection> master;
    QString dbName;
    // IDs filled in by build(). All trade and stock bills use w1 and company; w2 only receives the
    // transfer and is then counted.
    int w1 = 0, w2 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, company = 0, account = 0;
    QDate day;                // a date of the current period
    QString stockIn;          // 2009-05: W1 P3
    QString purchase;         // 2009-05: W1 P1 from the company
    QString stockOut;         // 2009-06: W1 P2
    QString sale;             // 2009-06: W1 P1 to the company
    QString ticket;           // 2009-06: W1 P2 at the till
};

// Returns each difference's text line in the order the service reports it, so two runs can be
// compared as whole lists. out and report are written only when given.
QStringList allDifferences(TDM &dm, QList<IntegrityDifference> *out = nullptr,
                           IntegrityReport *report = nullptr, const IntegrityOptions &options = {})
{
    QStringList lines;
    const IntegrityReport r = IntegrityService(dm).run(options, [&](const IntegrityDifference &d) {
        lines << d.line();
        if (out)
            out->append(d);
    });
    if (report)
        *report = r;
    return lines;
}

} // namespace

// The proof that the books add up: an untouched set of every bill kind agrees; one fault put in
// at a time is reported at exactly its place; repair mends derived figures back to the set
// before the fault and refuses, naming the bill, where a bill and its ledger rows disagree.
class TestIntegrity : public QObject
{
    Q_OBJECT

    static QString saved(Books &b, Bill &bill)
    {
        // Dating the bill from b.day puts it in whichever period build() is filling at that
        // moment. An empty returned number means the save failed, and every caller treats that as
        // a failed build.
        bill.date = b.day;
        Result r;
        const QString no = saveNewBill(*b.dm, bill, &r);
        if (no.isEmpty())
            qWarning() << r.message << r.detail;
        return no;
    }

    // Audit is what posts a saved bill; only its ok flag is passed on, and the message is logged
    // for a failing test.
    static bool audited(Books &b, BillKindId kind, const QString &no)
    {
        const Result r = BillService(*b.dm).audit(kind, no);
        if (!r)
            qWarning() << no << r.message << r.detail;
        return r.ok;
    }

    static QString stockBill(Books &b, BillKindId kind, int w, const QList<LineSpec> &lines,
                             const QString &type)
    {
        Bill bill;
        bill.kind = kind;
        bill.setWarehouseId(w);
        bill.setBusinessType(type);
        appendLines(*b.dm, bill, lines);
        return saved(b, bill);
    }

    // Trade bills always use warehouse w1 and the company, and take the business type from the
    // kind's own info rather than from the caller.
    static QString tradeBill(Books &b, BillKindId kind, const QList<LineSpec> &lines)
    {
        Bill bill;
        bill.kind = kind;
        bill.setWarehouseId(b.w1);
        bill.setCounterpartyId(b.company);
        bill.setBusinessType(bill.kindInfo().businessType);
        appendLines(*b.dm, bill, lines);
        return saved(b, bill);
    }

    // Money bills carry no lines: the account, the company and the amount all go in header fields.
    static QString moneyBill(Books &b, BillKindId kind, double amount)
    {
        Bill bill;
        bill.kind = kind;
        bill.fields.insert("帐户ID", b.account);
        bill.setCounterpartyId(b.company);
        bill.fields.insert("金额", amount);
        bill.fields.insert("收支类型", QStringLiteral("付货款"));
        return saved(b, bill);
    }

    // Any false return makes the calling QVERIFY fail. Order matters: the first-period bills must
    // be audited before the month end closes their period, and only then is b.day moved into the
    // second period.
    static bool build(const ServerInfo &server, Books &b)
    {
        b.dm = openedAccountSet(
            server,
            [&](TDM &dm) -> bool {
                b.w1 = addWarehouse(dm, "主仓库");
                b.w2 = addWarehouse(dm, "分仓库");
                b.p1 = addProduct(dm, "P001", "螺丝");
                b.p2 = addProduct(dm, "P002", "螺母");
                b.p3 = addProduct(dm, "P003", "垫片");
                b.p4 = addProduct(dm, "P004", "紧固件");
                b.company = addCompany(dm, "华东公司");
                b.account = addAccount(dm, "基本户");
                // Negative stock is refused, so every outgoing line below must be covered by stock
                // that is already posted.
                setAllowNegative(dm, false);
                execOk(dm, "update 参数表 set 零售仓库ID=?,零售帐户ID=?,抹零限额=1",
                       {b.w1, b.account});
                // Opening stock in w1: p1 is 20 at 5, giving 100, and p2 is 30 at 3, giving 90.
                for (auto [p, q, c] : {std::tuple{b.p1, 20.0, 5.0}, std::tuple{b.p2, 30.0, 3.0}}) {
                    OpeningStockRow r;
                    r.warehouseId = b.w1;
                    r.productId = p;
                    r.quantity = q;
                    r.cost = c;
                    r.amount = q * c;
                    if (!OpeningStockService(dm).save(r).ok)
                        return false;
                }
                return saveCounterpartyBalance(dm, b.company, 100, 50).ok &&
                       saveAccountBalance(dm, b.account, 1000).ok;
            },
            &b.dbName);
        if (!b.dm)
            return false;
        QString error;
        b.master = Catalogue::openMaster(server, &error);
        if (!b.master)
            return false;

        // First period: a stock-in and a purchase.
        b.day = openingDay().addDays(3);
        b.stockIn = stockBill(b, BillKindId::StockIn, b.w1, {{b.p3, 5, 4}},
                              QStringLiteral("其他入库"));
        b.purchase = tradeBill(b, BillKindId::PurchaseReceipt, {{b.p1, 10, 5.5}});
        if (!audited(b, BillKindId::StockIn, b.stockIn) ||
            !audited(b, BillKindId::PurchaseReceipt, b.purchase))
            return false;
        // Closing here means the later proofs span one closed and one open period.
        const Result closed = PeriodService(*b.dm).monthEnd(2009, 6, QDate(2009, 5, 31));
        if (!closed) {
            qWarning() << closed.message << closed.detail;
            return false;
        }

        // Second period: every other kind, money and a till ticket.
        b.day = QDate(2009, 6, 5);
        TDM &dm = *b.dm;
        // Stock leaves at its current average cost, so the line amount matches the cost the stock
        // is carried at.
        b.stockOut = stockBill(b, BillKindId::StockOut, b.w1,
                               {{b.p2, 3, dm.averageCost(b.p2, b.w1)}}, QStringLiteral("领用"));
        Bill transfer;
        transfer.kind = BillKindId::Transfer;
        transfer.fields.insert("调出仓库ID", b.w1);
        transfer.fields.insert("调入仓库ID", b.w2);
        // This transfer of 4 p1 is the only stock that w2 ever receives.
        appendLines(dm, transfer, {{b.p1, 4, dm.averageCost(b.p1, b.w1)}});
        const QString transferNo = saved(b, transfer);
        Bill assembly;
        assembly.kind = BillKindId::Assembly;
        assembly.setWarehouseId(b.w1);
        assembly.setBusinessType(QStringLiteral("组装"));
        // One p4 priced at 8 is assembled from one p1 at 5 and one p2 at 3, so the parts' 5 + 3
        // equal the product's 8.
        assembly.fields.insert("货品ID", b.p4);
        assembly.fields.insert("数量", 1);
        assembly.fields.insert("单价", 8);
        appendLines(dm, assembly, {{b.p1, 1, 5}, {b.p2, 1, 3}});
        const QString assemblyNo = saved(b, assembly);
        const QString purchaseReturn = tradeBill(b, BillKindId::PurchaseReturn, {{b.p1, 2, 5.5}});
        b.sale = tradeBill(b, BillKindId::SalesDelivery, {{b.p1, 3, 9}});
        const QString salesReturn = tradeBill(b, BillKindId::SalesReturn, {{b.p1, 1, 9}});
        const QString payment = moneyBill(b, BillKindId::Payment, 30);
        const QString receipt = moneyBill(b, BillKindId::Receipt, 20);
        // All second-period bills are saved first and audited afterwards in this order. An empty
        // number from a failed save stops the build before audit is tried.
        for (auto [kind, no] : {std::pair{BillKindId::StockOut, b.stockOut},
                                std::pair{BillKindId::Transfer, transferNo},
                                std::pair{BillKindId::Assembly, assemblyNo},
                                std::pair{BillKindId::PurchaseReturn, purchaseReturn},
                                std::pair{BillKindId::SalesDelivery, b.sale},
                                std::pair{BillKindId::SalesReturn, salesReturn},
                                std::pair{BillKindId::Payment, payment},
                                std::pair{BillKindId::Receipt, receipt}}) {
            if (no.isEmpty() || !audited(b, kind, no))
                return false;
        }

        PosTicketRules rules(dm);
        PosTicket t = PosService(dm).newTicket();
        // The ticket adds P002 by its code and is paid exactly its due amount; its bill number is
        // kept in b.ticket.
        if (!rules.addProduct(t, QStringLiteral("P002")).ok)
            return false;
        const Result paid = PosService(dm).pay(t, t.due);
        if (!paid) {
            qWarning() << paid.message << paid.detail;
            return false;
        }
        b.ticket = t.billNo;

        // A stocktake of the second warehouse: one short.
        if (!startStocktake(dm).ok)
            return false;
        Bill count;
        count.kind = BillKindId::Stocktake;
        count.setWarehouseId(b.w2);
        BillLine l;
        l.productId = b.p1;
        l.quantity = 3;
        l.price = dm.averageCost(b.p1, b.w2);
        l.amount = dm.roundAmount(3 * l.price);
        count.lines.append(l);
        const QString countNo = saved(b, count);
        if (countNo.isEmpty() || !audited(b, BillKindId::Stocktake, countNo))
            return false;
        return endStocktake(dm).ok;
    }

private slots:
    void untouchedBooksAgree_data() { addBackendColumn(); }
    void untouchedBooksAgree()
    {
        VARELO_TEST_SERVER(server);
        Books b;
        QVERIFY(build(server, b));
        IntegrityReport report;
        // The report must also agree overall, must have checked balances and must carry counts.
        const QStringList lines = allDifferences(*b.dm, nullptr, &report);
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(report.agrees());
        IntegrityOptions passes;
        // With one bill line summed per pass, the result must still be empty, so the pass size
        // does not change the outcome.
        passes.linesPerPass = 1;
        QCOMPARE(allDifferences(*b.dm, nullptr, nullptr, passes), QStringList());
        QVERIFY(report.balancesChecked);
        QVERIFY(!report.counts.isEmpty());
        // Every kind was posted: 11 audited bills.
        for (const auto &[what, n] : report.counts)
            if (what == QStringLiteral("已审核单据"))
                QCOMPARE(n, qint64(11));
        // The proof of one period, and the closing proof, agree too.
        QCOMPARE(IntegrityService(*b.dm).run({2009, 5}, {}).differences, qint64(0));
        QVERIFY(IntegrityService(*b.dm).proveBeforeClosing().ok);
    }

    void faultIsPlaced_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("repairable");
        // The second field says whether repair should mend the fault. It is "1" for derived
        // figures (summary, current stock and balances) and "0" for ledger rows and bill numbers.
        // Both backends get every fault.
        const char *faults[][2] = {
            {"summary in-amount", "1"}, {"current-stock quantity", "1"},
            {"ledger row amount", "0"}, {"counterparty balance", "1"},
            {"account balance", "1"},   {"missing ledger row", "0"},
            {"duplicated ledger row", "0"}, {"orphan ledger row", "0"},
            {"duplicated bill number", "0"}, {"summary balance", "1"},
            {"current-stock row missing", "1"},
        };
        for (const char *backend : {"sqlite", "postgresql"})
            for (const auto &f : faults)
                QTest::addRow("%s/%s", backend, f[0])
                    << QString::fromLatin1(backend) << QString::fromLatin1(f[0])
                    << (f[1][0] == '1');
    }
    void faultIsPlaced()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, fault);
        QFETCH(bool, repairable);
        Books b;
        QVERIFY(build(server, b));
        TDM &dm = *b.dm;
        // This snapshot of the posting tables is compared with the tables after a successful
        // repair.
        const QStringList before = postingTablesDump(dm);
        Place place;
        // The summary faults leave year at 0, so a difference for w1/p1 in any period counts. The
        // in-amount fault is put in the open period and the balance fault in the closed one.
        if (fault == "summary in-amount" || fault == "summary balance") {
            execOk(dm,
                   fault == "summary balance"
                       ? "update 库存汇总表 set 结存金额=结存金额+1 where 仓库ID=? and 货品ID=? and "
                         "年度=2009 and 期间=5"
                       : "update 库存汇总表 set 入库金额=入库金额+1 where 仓库ID=? and 货品ID=? and "
                         "年度=2009 and 期间=6",
                   {b.w1, b.p1});
            place.warehouseId = b.w1;
            place.productId = b.p1;
        } else if (fault == "current-stock quantity") {
            // Current-stock faults are pinned to w1/p2 in the open period, so only a difference
            // there counts.
            execOk(dm, "update 当前库存表 set 数量=数量+1 where 仓库ID=? and 货品ID=?", {b.w1, b.p2});
            place.warehouseId = b.w1;
            place.productId = b.p2;
            place.year = 2009;
            place.period = 6;
        } else if (fault == "current-stock row missing") {
            execOk(dm, "delete from 当前库存表 where 仓库ID=? and 货品ID=?", {b.w1, b.p2});
            place.warehouseId = b.w1;
            place.productId = b.p2;
            place.year = 2009;
            place.period = 6;
        } else if (fault == "ledger row amount") {
            // Raising one ledger amount of the purchase may be reported either by bill number or
            // by its stock place in the first period.
            execOk(dm, "update 库存明细表 set 入库金额=入库金额+1 where 单号=?", {b.purchase});
            place = {b.purchase, b.w1, b.p1, 2009, 5};
        } else if (fault == "counterparty balance") {
            execOk(dm, "update 当前应收应付表 set 应付款=应付款+1 where 单位ID=?", {b.company});
            place.counterpartyId = b.company;
        } else if (fault == "account balance") {
            execOk(dm, "update 当前帐户表 set 金额=金额-1 where 帐户ID=?", {b.account});
            place.accountId = b.account;
        } else if (fault == "missing ledger row") {
            // Deleting every ledger row of the stock-out leaves the audited bill without its
            // postings.
            execOk(dm, "delete from 库存明细表 where 单号=?", {b.stockOut});
            place = {b.stockOut, b.w1, b.p2, 2009, 6};
        } else if (fault == "duplicated ledger row") {
            // Copies every ledger row of the stock-in, so its postings appear twice.
            execOk(dm,
                   "insert into 库存明细表 (年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,日期,部门ID,"
                   "仓库ID,操作员ID,往来单位ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,"
                   "出库金额) select 年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,日期,部门ID,仓库ID,"
                   "操作员ID,往来单位ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额 "
                   "from 库存明细表 where 单号=?",
                   {b.stockIn});
            place = {b.stockIn, b.w1, b.p3, 2009, 5};
        } else if (fault == "orphan ledger row") {
            // The inserted row names a bill number that no bill has, with 主表ID 0: one unit in at
            // 5.
            execOk(dm,
                   "insert into 库存明细表 (年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,日期,仓库ID,"
                   "货品ID,入库数量,入库单价,入库金额) values (2009,6,0,0,1,'其他入库',"
                   "'YK-ORPHAN',?,?,?,1,5,5)",
                   {dm.conn().dialect().date(b.day), b.w1, b.p1});
            place = {QStringLiteral("YK-ORPHAN"), b.w1, b.p1, 2009, 6};
        } else if (fault == "duplicated bill number") {
            // Adds an unaudited 出库单 header that reuses the stock-in's number.
            execOk(dm, "insert into 出库单 (单号,日期,仓库ID,审核,年度,期间) values (?,?,?,0,2009,6)",
                   {b.stockIn, dm.conn().dialect().date(b.day), b.w1});
            place.billNo = b.stockIn;
        } else {
            QFAIL("unknown fault");
        }

        QList<IntegrityDifference> found;
        const QStringList lines = allDifferences(dm, &found);
        // The text lines must be identical when bill lines are summed one per pass and when every
        // kind is grouped at once. A difference in order or wording fails the test.
        QVERIFY2(!found.isEmpty(), qPrintable(fault));
        // The same differences when the bill lines are summed in many small passes, and when
        // every kind is grouped at once rather than line by line.
        IntegrityOptions passes, atOnce;
        passes.linesPerPass = 1;
        atOnce.linesLookedAtAlone = 0;
        QCOMPARE(allDifferences(dm, nullptr, nullptr, passes), lines);
        QCOMPARE(allDifferences(dm, nullptr, nullptr, atOnce), lines);
        // Every difference must point at the fault's place, so a difference reported anywhere else
        // fails the test.
        for (const IntegrityDifference &d : found)
            QVERIFY2(place.names(d), qPrintable(d.line() + "\n" + lines.join('\n')));
        // The command line names what the grid names.
        for (const IntegrityDifference &d : found) {
            // The JSON form used by the command line must carry the area, the expected and found
            // values, and the same product name the grid shows.
            const QJsonObject o = d.toJson();
            QVERIFY(o.contains("area") && o.contains("expected") && o.contains("found"));
            if (!d.productId.isNull())
                QCOMPARE(o.value("product").toObject().value("name").toString(), d.productName);
        }

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Repair is given a backup path. On success a file with the .VRL suffix must exist there.
        const Result r = IntegrityService(dm).repair(*b.master, dir.filePath("before-repair"));
        // A refused repair must name the bill and must leave the data alone. The unchanged data is
        // checked by getting the same number of difference lines again.
        if (!repairable) {
            QVERIFY(!r.ok);
            if (!place.billNo.isEmpty() && fault != "duplicated bill number")
                QVERIFY2(r.message.contains(place.billNo), qPrintable(r.message));
            QCOMPARE(allDifferences(dm).size(), lines.size()); // nothing changed
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail));
        QVERIFY(QFile::exists(dir.filePath("before-repair.VRL")));
        // After repair no difference may remain, and the posting tables must match the snapshot
        // taken before the fault.
        QVERIFY2(allDifferences(dm).isEmpty(), qPrintable(allDifferences(dm).join('\n')));
        // A current-stock row put back gets a new ID; every other figure is the same.
        auto comparable = [&](QStringList rows) {
            if (fault != "current-stock row missing")
                return rows;
            for (QString &r : rows)
                if (r.startsWith(QStringLiteral("当前库存表:")))
                    r = QStringLiteral("当前库存表:") + r.section(QLatin1Char('|'), 1);
            rows.sort();
            return rows;
        };
        QCOMPARE(comparable(postingTablesDump(dm)), comparable(before));
        // A successful repair writes exactly one log entry of its own operation.
        QCOMPARE(countRows(dm, "select count(*) from 系统日志 where 操作='账实核对修复'"), 1);
    }

    // Closing refuses while the books disagree, unless the administrator turned the proof off.
    void closingProvesFirst_data() { addBackendColumn(); }
    void closingProvesFirst()
    {
        VARELO_TEST_SERVER(server);
        Books b;
        QVERIFY(build(server, b));
        TDM &dm = *b.dm;
        // Adds 2 to w1/p2's current-stock amount, so the books disagree before the second period
        // is closed.
        execOk(dm, "update 当前库存表 set 金额=金额+2 where 仓库ID=? and 货品ID=?", {b.w1, b.p2});
        const QStringList tables = postingTablesDump(dm);
        const Result refused = PeriodService(dm).monthEnd(2009, 7, QDate(2009, 6, 30));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.message.startsWith(QStringLiteral("帐实不符，不能结帐！\n")),
                 qPrintable(refused.message));
        QVERIFY(refused.message.contains(QStringLiteral("P002")));
        // The refusal must leave the posting tables as they were. A successful close adds a row to
        // 帐套信息表, so the count stays at 2 here and reaches 3 below.
        QCOMPARE(postingTablesDump(dm), tables);
        QCOMPARE(countRows(dm, "select count(*) from 帐套信息表"), 2);

        // With 结帐前核对 set to 0, the same disagreement no longer stops the close.
        execOk(dm, "update 参数表 set 结帐前核对=0");
        const Result closed = PeriodService(dm).monthEnd(2009, 7, QDate(2009, 6, 30));
        QVERIFY2(closed.ok, qPrintable(closed.message + closed.detail));
        QCOMPARE(countRows(dm, "select count(*) from 帐套信息表"), 3);
    }

    // varelo-cli verify, the built program: 0 when the books agree, 3 with one line or one JSON
    // object per difference, 1 on a bad period; it writes nothing.
    void verifyCommand_data() { addBackendColumn(); }
    void verifyCommand()
    {
        VARELO_TEST_SERVER(server);
        Books b;
        QVERIFY(build(server, b));
        TDM &dm = *b.dm;
        // The command-line program is looked up relative to the test binary's directory.
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../app/varelo-cli");
        QVERIFY2(QFile::exists(program), qPrintable(program));
        // Returns -1 when the process is still running after ten minutes, -2 when it did not exit
        // normally, and otherwise its exit code.
        auto verify = [&](const QStringList &more, QString *out, QString *err) {
            QProcess p;
            p.setProgram(program);
            p.setArguments(cliServerArgs(server) + QStringList{"verify", b.dbName} + more);
            p.start();
            if (!p.waitForFinished(600000))
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput());
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        };
        // Log rows are counted now so the end can show that verify logged nothing.
        const int logRows = countRows(dm, "select count(*) from 系统日志");
        QString out, err;
        // Agreeing books give exit code 0 with nothing on stdout and a message on stderr.
        QCOMPARE(verify({}, &out, &err), 0);
        QVERIFY(out.isEmpty());
        QVERIFY2(err.contains(QStringLiteral("帐实相符")), qPrintable(err));

        // One unit added to w1/p2's current stock must produce exactly one difference line.
        execOk(dm, "update 当前库存表 set 数量=数量+1 where 仓库ID=? and 货品ID=?", {b.w1, b.p2});
        const QStringList tables = postingTablesDump(dm);
        QCOMPARE(verify({}, &out, &err), 3);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("P002 螺母")), qPrintable(out));
        QVERIFY(lines.first().contains(QStringLiteral("当前库存表")));

        QCOMPARE(verify({"--json"}, &out, &err), 3);
        const QStringList objects = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(objects.size(), 1);
        QJsonParseError parse;
        const QJsonObject o = QJsonDocument::fromJson(objects.first().toUtf8(), &parse).object();
        QCOMPARE(parse.error, QJsonParseError::NoError);
        QCOMPARE(o.value("product").toObject().value("code").toString(), QString("P002"));
        QCOMPARE(o.value("product").toObject().value("name").toString(), QString("螺母"));
        QCOMPARE(o.value("table").toString(), QString("当前库存表"));
        QCOMPARE(o.value("period").toString(), QString("2009-06"));
        // The found value exceeds the expected one by exactly the unit added above.
        QCOMPARE(o.value("expected").toDouble() + 1, o.value("found").toDouble());

        // The closed period alone agrees; a period the set does not have is an error.
        QCOMPARE(verify({"--period", "2009-05"}, &out, &err), 0);
        // Both a period the set does not have and text that is not a period give exit code 1.
        QCOMPARE(verify({"--period", "2008-01"}, &out, &err), 1);
        QCOMPARE(verify({"--period", "May"}, &out, &err), 1);

        // After all runs, the tables and the log must be unchanged, proving that verify writes
        // nothing.
        QCOMPARE(postingTablesDump(dm), tables);
        QCOMPARE(countRows(dm, "select count(*) from 系统日志"), logRows);
    }

    // The user sees progress and can stop a long proof.
    void cancelStops_data() { addBackendColumn(); }
    void cancelStops()
    {
        VARELO_TEST_SERVER(server);
        Books b;
        QVERIFY(build(server, b));
        int steps = 0;
        // The progress callback counts steps, and the cancel check answers true once three have
        // been seen. Getting exactly 3 shows that the run stops at the first check after that
        // step, and that a cancelled report never agrees.
        const IntegrityReport r = IntegrityService(*b.dm).run(
            {}, {}, [&](int, int, const QString &) { ++steps; }, [&] { return steps >= 3; });
        QVERIFY(r.cancelled);
        QVERIFY(!r.agrees());
        QCOMPARE(steps, 3);
    }
};

QTEST_GUILESS_MAIN(TestIntegrity)
#include "tst_integrity.moc"
