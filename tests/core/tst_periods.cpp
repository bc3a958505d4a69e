/*
 * Exercises month-end close, its cancellation, year-end carry-forward into a new database and
 * initialisation against a real account set on each backend, and judges each one by whole-table
 * dumps taken before and after. openBooks builds a set whose first period already holds audited
 * bills of most kinds. The other helpers post more bills through the same bill, money and till
 * services, and failAt throws an SQL error at a named progress step so that rollback can be
 * checked. fullDump and sameDump compare every table row by row, and booksAddUp checks the stock
 * summary against the running stock after each operation that moves periods.
 */
#include "admin/stocktakeswitch.h"
#include "admin/usersession.h"
#include "data/connection.h"
#include "inventory/stockledger.h"
#include "money/paymentposting.h"
#include "periods/periodservice.h"
#include "periods/yearend.h"
#include "pos/posservice.h"
#include "startup/catalogue.h"
#include "testsupport.h"
#include "tradefixture.h"
#include "util/password.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// Every row of every table of the account set as text, sorted; IDs kept except where a table is
// rebuilt on purpose (当前库存表 is refilled from the summary). The log may be left out.
QStringList fullDump(TDM &dm, bool withLog = false)
{
    // Sorted so that the dump order is fixed whatever order the backend lists its tables in.
    QStringList tables = dm.conn().db().tables(QSql::Tables);
    tables.sort();
    QStringList out;
    for (const QString &t : tables) {
        // SQLite's own bookkeeping tables are left out of the comparison.
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        if (!withLog && t == QStringLiteral("系统日志"))
            continue;
        // Every other table keeps its ID column, so a row that comes back under a new ID counts as
        // a difference.
        const bool keepId = t != QStringLiteral("当前库存表");
        QSqlQuery q = sql::select(dm.conn(), QStringLiteral("select * from %1").arg(t));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                if (!keepId &&
                    rec.fieldName(i).compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                    continue;
                const QVariant v = q.value(i);
                // A NULL gets its own marker, because toString() on a null QVariant would print
                // the same as empty text.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            // Each row is prefixed with its table name, so callers can pick out one table's rows
            // with a regex such as "^POS单号表:".
            rows << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
        // The select has no order by, so rows are sorted to make the comparison independent of the
        // order the backend returns them in.
        rows.sort();
        out += rows;
    }
    return out;
}

// Prints the first difference of two dumps.
bool sameDump(const QStringList &a, const QStringList &b)
{
    if (a == b)
        return true;
    // Walks up to the longer list; a row missing on one side shows as empty. Both lists are
    // sorted, so one inserted row shifts every later index, and only the first difference is worth
    // printing.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QString l = i < a.size() ? a.at(i) : QString();
        const QString r = i < b.size() ? b.at(i) : QString();
        if (l != r) {
            qWarning().noquote() << "first difference at row" << i << "\n  before:" << l
                                 << "\n  after: " << r;
            break;
        }
    }
    return false;
}

// The books add up: every summary row satisfies opening + in − out = balance, the current
// stock equals the current period's balance.
bool booksAddUp(TDM &dm)
{
    // The current period decides which summary rows must match 当前库存表.
    int year = 0, period = 0;
    dm.getCurrentPeriod(&year, &period);
    // Allows 1e-6 for floating-point drift. The amount identity is not required of rows whose
    // closing quantity is zero.
    const int bad =
        countRows(dm, "select count(*) from 库存汇总表 where abs(期初数量+入库数量-出库数量-"
                      "结存数量)>0.000001 or (abs(期初金额+入库金额-出库金额-结存金额)>"
                      "0.000001 and 结存数量<>0)");
    // Current-period summary rows that have no 当前库存表 row, or whose quantity or amount differs from
    // it; these compare exactly, with no tolerance.
    const int offCurrent = countRows(
        dm,
        "select count(*) from 库存汇总表 s left join 当前库存表 c on c.仓库ID=s.仓库ID and "
        "c.货品ID=s.货品ID where s.年度=? and s.期间=? and (c.ID is null or c.数量<>s.结存数量 or "
        "c.金额<>s.结存金额)",
        {year, period});
    // The reverse direction: 当前库存表 rows with no summary row in the current period, so neither
    // table can hold a row the other lacks.
    const int extraCurrent = countRows(
        dm,
        "select count(*) from 当前库存表 c where not exists (select 1 from 库存汇总表 s where "
        "s.仓库ID=c.仓库ID and s.货品ID=c.货品ID and s.年度=? and s.期间=?)",
        {year, period});
    // All three counts are printed so a failure shows which check broke.
    if (bad || offCurrent || extraCurrent)
        qWarning() << "books" << bad << offCurrent << extraCurrent;
    return bad == 0 && offCurrent == 0 && extraCurrent == 0;
}

// Builds a single-warehouse stock bill. Any kind other than StockIn gets the 领料出库 business type.
// The bill number comes back unaudited.
QString saveStock(TDM &dm, BillKindId kind, int w, const QList<LineSpec> &lines, QDate date)
{
    Bill b;
    b.kind = kind;
    b.date = date;
    b.setWarehouseId(w);
    b.setBusinessType(kind == BillKindId::StockIn ? QStringLiteral("采购入库")
                                                  : QStringLiteral("领料出库"));
    appendLines(dm, b, lines);
    return saveNewBill(dm, b, nullptr);
}

// Builds a receipt or payment of one amount on one account. A Receipt gets 收货款 and any other kind
// gets 付货款.
QString saveMoney(TDM &dm, BillKindId kind, int account, int company, double amount, QDate date)
{
    Bill b;
    b.kind = kind;
    b.date = date;
    b.fields.insert("帐户ID", account);
    // A negative company leaves the counterparty unset, while 0 is still set, so the tests post
    // both a counterparty of 0 and none at all.
    if (company >= 0)
        b.setCounterpartyId(company);
    b.fields.insert("金额", amount);
    b.fields.insert("收支类型", kind == BillKindId::Receipt ? "收货款" : "付货款");
    return saveNewBill(dm, b, nullptr);
}

// An empty number means the save failed, so the chained QVERIFY(audit(save…)) fails instead of
// auditing nothing.
bool audit(TDM &dm, BillKindId kind, const QString &no)
{
    if (no.isEmpty())
        return false;
    const Result r = BillService(dm).audit(kind, no);
    if (!r)
        qWarning() << r.message << r.detail;
    return r.ok;
}

// A retail ticket of one line paid at the till, through the till's own service: the cashier is
// the operator, the product's retail price is `price`, the ticket dated `date`.
bool payRetail(TDM &dm, QDate date, int w, int p, int account, double qty, double price,
               bool isReturn, QString *no = nullptr)
{
    // Written straight into the product table before the ticket is built; it is not undone, so it
    // stays for later tickets of the same product.
    execOk(dm, "update 货品表 set 零售价=? where ID=?", {price, p});
    PosService pos(dm);
    PosTicketRules rules(dm);
    // Each failing step throws a Refusal carrying its message, and the outcome is read from the
    // Result that runGuarded returns.
    Result r = runGuarded(
        [&] {
            PosTicket t = pos.newTicket();
            t.date = date;
            t.warehouseId = w;
            t.accountId = account;
            t.isReturn = isReturn;
            t.lines.append(rules.lineFor(p, w));
            if (const Result q = rules.setQuantity(t, 0, qty); !q)
                throw Refusal(q.message);
            // Pays exactly the amount due.
            if (const Result paid = pos.pay(t, t.due); !paid)
                throw Refusal(paid.message + paid.detail);
            // The number is only handed back once payment has succeeded.
            if (no)
                *no = t.billNo;
        },
        "x");
    if (!r)
        qWarning() << r.message << r.detail;
    return r.ok;
}

// The account set that openBooks built, with the IDs of its master rows. A null dm means the setup
// failed.
struct Books
{
    std::unique_ptr<TDM> dm;
    // Filled by openedAccountSet. The year-end tests use it to find the set's catalogue row and to
    // check that its database survives.
    QString dbName;
    int w = 0, w2 = 0, p1 = 0, p2 = 0, p3 = 0, supplier = 0, customer = 0, account = 0;
};

// A set opened in 2009-05 with opening stock and one bill of every kind audited in that period,
// so that every balance row the later periods touch exists already.
Books openBooks(const ServerInfo &server)
{
    Books b;
    // The setup adds two warehouses, three products, a supplier, a customer and a bank account,
    // then one opening row of 10 units of P1 at 2.5 in the main warehouse. It reports whether that
    // row saved.
    b.dm = openedAccountSet(
        server,
        [&](TDM &dm) {
            b.w = addWarehouse(dm, "主仓库");
            b.w2 = addWarehouse(dm, "门市");
            b.p1 = addProduct(dm, "P1");
            b.p2 = addProduct(dm, "P2");
            b.p3 = addProduct(dm, "P3");
            b.supplier = addCompany(dm, "供应商");
            b.customer = addCompany(dm, "客户");
            b.account = addAccount(dm, "银行");
            OpeningStockService s(dm);
            OpeningStockRow r;
            r.warehouseId = b.w;
            r.productId = b.p1;
            r.quantity = 10;
            r.cost = 2.5;
            return s.save(r).ok;
        },
        &b.dbName);
    // Setup failed; callers see the null dm through QVERIFY(b.dm).
    if (!b.dm)
        return b;
    TDM &dm = *b.dm;
    // Every bill falls in 2009-05, the first period, so the later periods only carry balances that
    // already exist.
    const QDate d(2009, 5, 10);
    // The && chain stops at the first failed save or audit. Note the second receipt with company 0
    // and the closing retail ticket of 1 unit.
    bool ok =
        audit(dm, BillKindId::StockIn,
              saveStock(dm, BillKindId::StockIn, b.w, {{b.p2, 4, 3}}, d)) &&
        audit(dm, BillKindId::StockOut,
              saveStock(dm, BillKindId::StockOut, b.w, {{b.p1, 1, 2.5}}, d)) &&
        audit(dm, BillKindId::PurchaseReceipt,
              saveTradeBill(dm, BillKindId::PurchaseReceipt, b.w, b.supplier, {{b.p1, 6, 3.1}}, 0,
                            0, nullptr, d)) &&
        audit(dm, BillKindId::SalesDelivery,
              saveTradeBill(dm, BillKindId::SalesDelivery, b.w, b.customer, {{b.p1, 2, 7.3}}, 0, 0,
                            nullptr, d)) &&
        audit(dm, BillKindId::Receipt,
              saveMoney(dm, BillKindId::Receipt, b.account, b.customer, 5.5, d)) &&
        audit(dm, BillKindId::Receipt, saveMoney(dm, BillKindId::Receipt, b.account, 0, 1.25, d)) &&
        audit(dm, BillKindId::Payment,
              saveMoney(dm, BillKindId::Payment, b.account, b.supplier, 3.3, d)) &&
        payRetail(dm, d, b.w, b.p1, b.account, 1, 9.9, false);
    // Any failure throws the whole set away rather than handing back a half-built one.
    if (!ok)
        b.dm.reset();
    return b;
}

Result closeInto(TDM &dm, int year, int period, QDate date)
{
    // monthEnd takes the new period's year and number plus the closing date. The carry-forward
    // test shows that this date ends the old period and starts the new one, so closeInto(dm, 2009,
    // 6, 31 May) moves 2009-05 into 2009-06.
    const Result r = PeriodService(dm).monthEnd(year, period, date);
    if (!r)
        qWarning() << r.message << r.detail;
    return r;
}

// Throws from inside an operation once the step text `at` is reported: an error half-way.
ProgressFn failAt(const QString &at)
{
    // The numeric progress arguments are ignored. The first step whose text contains `at` throws
    // an SqlError, as a database failure would, and the operation under test must then roll back.
    return [at](int, int, const QString &text) {
        if (text.contains(at))
            throw SqlError(
                QStringLiteral("injected"),
                QSqlError(QString(), QStringLiteral("injected failure"), QSqlError::UnknownError));
    };
}

bool databaseExists(const ServerInfo &server, const QString &name)
{
    // For SQLite a database is a file, so existence is a file check. Other backends try to open a
    // connection by name, and a successful open counts as existing.
    if (server.backend == Backend::Sqlite)
        return QFileInfo::exists(sqliteFilePath(server, name));
    return bool(Connection::open(server, name));
}

} // namespace

// Month-end close, its cancellation, year-end carry-forward and initialisation, compared table
// by table before and after, on both backends.
class TestPeriods : public QObject
{
    Q_OBJECT

private slots:
    // Adds the backend column, so the test runs once per backend.
    void cancelRestoresEveryTable_data() { addBackendColumn(); }
    void cancelRestoresEveryTable()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.dm);
        TDM &dm = *b.dm;
        // Taken in 2009-05 before the close, so cancelling must undo both the close and everything
        // posted afterwards.
        const QStringList snapshot = fullDump(dm);

        QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
        // Kept to check that cancelling puts the supplier's payable back to its value at the
        // close.
        const double payableAtClose = companyBalance(dm, b.supplier).payable;
        const QDate d(2009, 6, 5);
        // Every kind of bill of the new period, a product first stocked in it, retail takings
        // and returns, and a bill left unaudited.
        QVERIFY(audit(dm, BillKindId::StockIn,
                      saveStock(dm, BillKindId::StockIn, b.w2, {{b.p3, 5, 1.1}, {b.p1, 2, 2}}, d)));
        QVERIFY(audit(dm, BillKindId::StockOut,
                      saveStock(dm, BillKindId::StockOut, b.w, {{b.p2, 1, 3}}, d)));
        QVERIFY(audit(dm, BillKindId::PurchaseReceipt,
                      saveTradeBill(dm, BillKindId::PurchaseReceipt, b.w, b.supplier,
                                    {{b.p1, 3, 2.9}, {b.p2, 1, 3.33}}, 0, 0, nullptr, d)));
        QVERIFY(audit(dm, BillKindId::PurchaseReturn,
                      saveTradeBill(dm, BillKindId::PurchaseReturn, b.w, b.supplier,
                                    {{b.p1, 1, 2.9}}, 0, 0, nullptr, d)));
        QVERIFY(audit(dm, BillKindId::SalesDelivery,
                      saveTradeBill(dm, BillKindId::SalesDelivery, b.w, b.customer,
                                    {{b.p1, 4, 6.6}}, 0, 0, nullptr, d)));
        QVERIFY(audit(dm, BillKindId::SalesReturn,
                      saveTradeBill(dm, BillKindId::SalesReturn, b.w, b.customer, {{b.p1, 1, 6.6}},
                                    0, 0, nullptr, d)));
        QVERIFY(audit(dm, BillKindId::Receipt,
                      saveMoney(dm, BillKindId::Receipt, b.account, b.customer, 10.01, d)));
        QVERIFY(audit(dm, BillKindId::Receipt,
                      saveMoney(dm, BillKindId::Receipt, b.account, 0, 2.5, d)));
        QVERIFY(audit(dm, BillKindId::Payment,
                      saveMoney(dm, BillKindId::Payment, b.account, b.supplier, 7.77, d)));
        // Company -1 leaves this payment with no counterparty at all.
        QVERIFY(audit(dm, BillKindId::Payment,
                      saveMoney(dm, BillKindId::Payment, b.account, -1, 1.5, d)));
        // A purchase return that empties its warehouse: 70 units worth 72.00 go back at 1.20,
        // the supplier's balance falls by the bill's 84.00 while the ledger carries 72.00.
        QVERIFY(audit(dm, BillKindId::PurchaseReceipt,
                      saveTradeBill(dm, BillKindId::PurchaseReceipt, b.w2, b.supplier,
                                    {{b.p2, 30, 1}, {b.p2, 40, 1.05}}, 0, 0, nullptr, d)));
        // Read just before the return, so the 84 drop is measured for that bill alone: 70 × 1.2 =
        // 84, while the warehouse's book value is 30 × 1 + 40 × 1.05 = 72.
        const double payableBefore = companyBalance(dm, b.supplier).payable;
        QVERIFY(audit(dm, BillKindId::PurchaseReturn,
                      saveTradeBill(dm, BillKindId::PurchaseReturn, b.w2, b.supplier,
                                    {{b.p2, 70, 1.2}}, 0, 0, nullptr, d)));
        QCOMPARE(companyBalance(dm, b.supplier).payable, payableBefore - 84);
        // Exactly one ledger row with that flag carries 72 out, the book value, not the bill's 84.
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where IOFlag=6 and 出库金额=72"),
                 1);
        // A transfer, an assembly and a stocktake of the period.
        {
            Bill t;
            t.kind = BillKindId::Transfer;
            t.date = d;
            t.fields.insert("调出仓库ID", b.w);
            t.fields.insert("调入仓库ID", b.w2);
            // Moved at p1's current average cost in the source warehouse, so the transfer carries
            // that cost over.
            appendLines(dm, t, {{b.p1, 1, dm.averageCost(b.p1, b.w)}});
            QVERIFY(audit(dm, BillKindId::Transfer, saveNewBill(dm, t, nullptr)));
        }
        {
            // Read before the assembly posts. The assembled p2 is priced at two parts, rounded, so
            // its value matches the two p3 lines it consumes.
            const double part = dm.averageCost(b.p3, b.w2);
            Bill a;
            a.kind = BillKindId::Assembly;
            a.date = d;
            a.setWarehouseId(b.w2);
            a.setBusinessType("组装");
            a.fields.insert("货品ID", b.p2);
            a.fields.insert("数量", 1);
            a.fields.insert("单价", dm.roundAmount(2 * part));
            appendLines(dm, a, {{b.p3, 2, part}});
            QVERIFY(audit(dm, BillKindId::Assembly, saveNewBill(dm, a, nullptr)));
        }
        {
            // The stocktake bill is posted between startStocktake and endStocktake, and both must
            // succeed.
            QVERIFY(startStocktake(dm));
            Bill st;
            st.kind = BillKindId::Stocktake;
            st.date = d;
            st.setWarehouseId(b.w);
            // Each line copies the warehouse's stock and keeps the book figures in extra, so the
            // bill records book against counted.
            for (const StockLine &s : dm.loadWarehouseStock(b.w)) {
                BillLine l;
                l.productId = s.productId;
                l.quantity = s.quantity;
                l.price = s.price;
                l.amount = s.amount;
                l.extra.insert("帐面数量", s.bookQuantity);
                l.extra.insert("帐面金额", s.bookAmount);
                if (s.productId == b.p1) { // one unit short
                    l.quantity -= 1;
                    l.amount = dm.roundAmount(l.quantity * l.price);
                }
                st.lines.append(l);
            }
            // The main warehouse holds p1 and p2 at this point; p3 went only to the shop
            // warehouse.
            QCOMPARE(st.lines.size(), 2);
            QVERIFY(audit(dm, BillKindId::Stocktake, saveNewBill(dm, st, nullptr)));
            QVERIFY(endStocktake(dm));
        }
        // Retail takings and a return paid at the till.
        QStringList tickets;
        // A sale of 2 and then a return of 1, both at 9.9, with their ticket numbers collected for
        // the check after cancelling.
        for (const bool isReturn : {false, true}) {
            QString no;
            QVERIFY(payRetail(dm, d, b.w, b.p1, b.account, isReturn ? 1 : 2, 9.9, isReturn, &no));
            tickets << no;
        }
        // Saved but left unaudited, so cancelling also meets a bill of the period it never posted.
        QVERIFY(!saveTradeBill(dm, BillKindId::SalesDelivery, b.w, b.customer, {{b.p2, 1, 5}}, 0, 0,
                               nullptr, d)
                     .isEmpty());
        QVERIFY(booksAddUp(dm));
        // Makes sure the new period changed something, so the equality after cancelling means
        // something.
        QVERIFY(fullDump(dm) != snapshot);

        // Cancels 2009-06 back into 2009-05.
        const Result r = PeriodService(dm).cancelMonthEnd();
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(r.message, QStringLiteral("取消月终结存已完成！"));
        // Every row as before, but the till's numbers: receipts were printed with them, so they
        // stay taken.
        const QRegularExpression numbers("^POS单号表:", QRegularExpression::CaseInsensitiveOption);
        // After cancelling, the POS number table holds every earlier row plus exactly one row per
        // ticket of the period.
        const QStringList after = fullDump(dm);
        QStringList kept = after.filter(numbers);
        QCOMPARE(kept.size(), snapshot.filter(numbers).size() + tickets.size());
        for (const QString &no : tickets)
            QCOMPARE(kept.filter(no).size(), 1);
        // Copies a dump without the POS number rows, so that everything else can be compared as a
        // whole.
        auto withoutNumbers = [&](QStringList dump) {
            dump.removeIf([&](const QString &row) { return numbers.match(row).hasMatch(); });
            return dump;
        };
        // Everything else matches the snapshot taken before the close, which shows the close
        // itself was undone along with the period's bills.
        QVERIFY(sameDump(withoutNumbers(snapshot), withoutNumbers(after)));
        QCOMPARE(companyBalance(dm, b.supplier).payable, payableAtClose);
        QVERIFY(booksAddUp(dm));
        // The log is left out of the dumps, so the log entry is checked on its own: exactly one.
        QCOMPARE(countRows(dm, "select count(*) from 系统日志 where 操作='取消月终结存'"), 1);
        // No line outlives its header.
        QCOMPARE(countRows(dm, "select count(*) from 销售出货单子表 l where not exists (select 1 "
                               "from 销售出货单 h where h.单号=l.单号)"),
                 0);

        // Closed again, the period starts over.
        QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
        // A second close from the restored state must still leave the books consistent.
        QVERIFY(booksAddUp(dm));
    }

    // Each backend closes 2009-12 either into 2010-01 or into a thirteenth period of 2009.
    void monthEndCarriesForward_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("newYear");
        QTest::addColumn<int>("newPeriod");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/2009-12 into 2010-01", backend) << QString(backend) << 2010 << 1;
            QTest::addRow("%s/2009-12 into 13", backend) << QString(backend) << 2009 << 13;
        }
    }
    void monthEndCarriesForward()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(int, newYear);
        QFETCH(int, newPeriod);
        int w = 0, w2 = 0, p = 0, q = 0;
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        w = addWarehouse(*dm, "A");
        w2 = addWarehouse(*dm, "B");
        p = addProduct(*dm, "X");
        q = addProduct(*dm, "Y");
        OpeningStockService s(*dm);
        // The third row opens q in warehouse A with zero quantity, so it still makes a summary
        // row: three rows to carry in all.
        for (auto [wh, pr, qty, cost] : {std::tuple{w, p, 10.0, 2.5}, std::tuple{w2, q, 3.0, 1.0},
                                         std::tuple{w, q, 0.0, 0.0}}) {
            OpeningStockRow row;
            row.warehouseId = wh;
            row.productId = pr;
            row.quantity = qty;
            row.cost = cost;
            QVERIFY(s.save(row).ok);
        }
        // Completes the opening with 2009-12 as the current period, starting on 1 December.
        QVERIFY(s.complete(2009, 12, QDate(2009, 12, 1)).ok);
        // 10 × 2.5 = 25 less 4 × 2.5 = 10 leaves 6 units worth 15 for p in A, the figure checked
        // below.
        QVERIFY(audit(*dm, BillKindId::StockOut,
                      saveStock(*dm, BillKindId::StockOut, w, {{p, 4, 2.5}}, QDate(2009, 12, 3))));
        // The running stock rows before the close; the close must not touch them.
        const QStringList currentBefore = fullDump(*dm).filter(QRegularExpression("^当前"));

        PeriodService svc(*dm);
        // The suggestion after period 12 is period 13 of the same year, while the data rows also
        // try 2010-01.
        const MonthEndProposal proposal = svc.proposal();
        QCOMPARE(proposal.year, 2009);
        QCOMPARE(proposal.period, 12);
        QCOMPARE(proposal.newPeriod, 13);
        QCOMPARE(proposal.periodStart, QDate(2009, 12, 1));
        const QDate closing(2009, 12, 31);
        const Result r = svc.monthEnd(newYear, newPeriod, closing);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(r.message, QStringLiteral("月终结存成功！"));

        int y = 0, per = 0;
        dm->getCurrentPeriod(&y, &per);
        QCOMPARE(y, newYear);
        QCOMPARE(per, newPeriod);
        // The closing date ends the old period and starts the new one, and the new period's end
        // stays NULL until it is closed.
        QCOMPARE(
            sql::scalar(dm->conn(), "select 终止日期 from 帐套信息表 where 年度=2009 and 期间=12")
                .toDate(),
            closing);
        QCOMPARE(sql::scalar(dm->conn(), "select 起始日期 from 帐套信息表 where 年度=? and 期间=?",
                             {newYear, newPeriod})
                     .toDate(),
                 closing);
        QVERIFY(sql::scalar(dm->conn(), "select 终止日期 from 帐套信息表 where 年度=? and 期间=?",
                            {newYear, newPeriod})
                    .isNull());
        // Every old summary row carried: opening = closing = the old balance, nothing moved.
        QCOMPARE(countRows(*dm, "select count(*) from 库存汇总表 where 年度=? and 期间=?",
                           {newYear, newPeriod}),
                 3);
        QCOMPARE(
            countRows(*dm,
                      "select count(*) from 库存汇总表 n join 库存汇总表 o on o.仓库ID=n.仓库ID "
                      "and o.货品ID=n.货品ID and o.年度=2009 and o.期间=12 where n.年度=? and "
                      "n.期间=? and n.期初数量=o.结存数量 and n.期初金额=o.结存金额 and "
                      "n.结存数量=o.结存数量 and n.结存金额=o.结存金额 and n.入库数量=0 and "
                      "n.入库金额=0 and n.出库数量=0 and n.出库金额=0",
                      {newYear, newPeriod}),
            3);
        // One 期初库存 ledger row per carried row, with no bill number because no bill produced it.
        QCOMPARE(countRows(*dm,
                           "select count(*) from 库存明细表 where 年度=? and 期间=? and "
                           "业务类型='期初库存' and 单号 is null",
                           {newYear, newPeriod}),
                 3);
        // The carried ledger row for p in A holds the 15.0 worked out above.
        QCOMPARE(sql::scalar(*&dm->conn(),
                             "select 结存金额 from 库存明细表 where 年度=? and 期间=? and 仓库ID=? "
                             "and 货品ID=?",
                             {newYear, newPeriod, w, p})
                     .toDouble(),
                 15.0);
        // Running balances go on untouched.
        QCOMPARE(fullDump(*dm).filter(QRegularExpression("^当前")), currentBefore);
        // Exactly one month-end log entry is written under the 库房管理 module.
        QVERIFY(booksAddUp(*dm));
        QCOMPARE(
            countRows(*dm,
                      "select count(*) from 系统日志 where 模块='库房管理' and 操作='月终结存'"),
            1);
    }

    void threePeriodsCancelToSecond_data() { addBackendColumn(); }
    // Builds three periods: May, June with 5 of p1 in, July with 7 of p1 out. The calendar then
    // has three rows.
    void threePeriodsCancelToSecond()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.dm);
        TDM &dm = *b.dm;
        QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
        QVERIFY(audit(dm, BillKindId::StockIn,
                      saveStock(dm, BillKindId::StockIn, b.w, {{b.p1, 5, 3}}, QDate(2009, 6, 2))));
        QVERIFY(closeInto(dm, 2009, 7, QDate(2009, 6, 30)).ok);
        QVERIFY(
            audit(dm, BillKindId::StockOut,
                  saveStock(dm, BillKindId::StockOut, b.w, {{b.p1, 7, 2.8}}, QDate(2009, 7, 2))));
        QCOMPARE(PeriodService(dm).calendarRows(), 3);

        // Cancelling from July goes back to June only. June's end date is cleared, and every row
        // of period 7 (summary, ledger, stock-out bills) is gone.
        const Result r = PeriodService(dm).cancelMonthEnd();
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        int y = 0, p = 0;
        dm.getCurrentPeriod(&y, &p);
        QCOMPARE(y, 2009);
        QCOMPARE(p, 6);
        QCOMPARE(PeriodService(dm).calendarRows(), 2);
        QVERIFY(sql::scalar(dm.conn(), "select 终止日期 from 帐套信息表 where 年度=2009 and 期间=6")
                    .isNull());
        QCOMPARE(countRows(dm, "select count(*) from 库存汇总表 where 期间=7"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 库存明细表 where 期间=7"), 0);
        QCOMPARE(countRows(dm, "select count(*) from 出库单 where 期间=7"), 0);
        QVERIFY(booksAddUp(dm)); // 当前库存表 = the closing balances of 2009-06
        // Opening 10, out 1, bought 6, sold 2, retail 1, June's 5 in: 17. The July stock-out of 7
        // no longer counts.
        QCOMPARE(sql::scalar(dm.conn(), "select 数量 from 当前库存表 where 仓库ID=? and 货品ID=?",
                             {b.w, b.p1})
                     .toDouble(),
                 10.0 - 1 + 6 - 2 - 1 + 5);

        // Back to the first period, and no further.
        QVERIFY(PeriodService(dm).cancelMonthEnd().ok);
        const QStringList before = fullDump(dm, true);
        const Result again = PeriodService(dm).cancelMonthEnd();
        QVERIFY(!again.ok);
        QCOMPARE(again.message, QStringLiteral("尚未结帐！"));
        QVERIFY(sameDump(before, fullDump(dm, true)));
    }

    // An empty expected message marks the rows where an injected database error is expected to
    // come back with an empty message.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("newYear");
        QTest::addColumn<int>("newPeriod");
        QTest::addColumn<QString>("message"); // empty: a database error half-way
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            row("unaudited bill") << "month-end-unaudited" << 2009 << 6
                                  << "有未审核单据，不能进行月终结存！";
            row("opening not completed")
                << "month-end-no-opening" << 2009 << 6 << "期初设置尚未完成！";
            row("earlier year") << "month-end" << 2008 << 12 << "结存年度不能小于当前年度！";
            // Closing into the current period 2009-05 itself is refused.
            row("same period") << "month-end" << 2009 << 5 << "结存期间不能小于或等于当前年度！";
            row("error half-way through month-end") << "month-end-fail" << 2009 << 6 << "";
            row("cancel with one period") << "cancel" << 0 << 0 << "尚未结帐！";
            row("cancel before the opening")
                << "cancel-no-opening" << 0 << 0 << "期初设置尚未完成！";
            row("error half-way through cancellation") << "cancel-fail" << 0 << 0 << "";
            row("error half-way through initialisation") << "initialise-fail" << 0 << 0 << "";
        }
    }
    void refusalsChangeNothing()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, operation);
        QFETCH(int, newYear);
        QFETCH(int, newPeriod);
        QFETCH(QString, message);
        std::unique_ptr<TDM> owned;
        Books b;
        // The no-opening operations need a fresh set without opening stock, so b stays at its
        // default with all IDs 0.
        if (operation.endsWith("no-opening")) {
            owned = freshTDM(server);
            QVERIFY(owned);
            loginAdmin(*owned);
        } else {
            b = openBooks(server);
            QVERIFY(b.dm);
        }
        TDM &dm = owned ? *owned : *b.dm;
        // A stock-in of May saved but not audited blocks the month-end.
        if (operation == "month-end-unaudited")
            QVERIFY(!saveStock(dm, BillKindId::StockIn, b.w, {{b.p1, 1, 1}}, QDate(2009, 5, 20))
                         .isEmpty());
        // The failing cancel needs a closed period holding a sale, so that its 删除销售出货单 step is
        // reached.
        if (operation == "cancel-fail") {
            QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
            QVERIFY(audit(dm, BillKindId::SalesDelivery,
                          saveTradeBill(dm, BillKindId::SalesDelivery, b.w, b.customer,
                                        {{b.p1, 1, 8}}, 0, 0, nullptr, QDate(2009, 6, 1))));
        }
        // The log is included, so a refusal or rollback must not leave even a log entry.
        const QStringList before = fullDump(dm, true);
        PeriodService svc(dm);
        Result r;
        // Every month-end row closes on 31 May. Only month-end-fail injects an error, at the step
        // that writes the carried ledger rows.
        if (operation.startsWith("month-end"))
            r = svc.monthEnd(newYear, newPeriod, QDate(2009, 5, 31),
                             operation == "month-end-fail" ? failAt("写入期初库存明细")
                                                           : ProgressFn());
        else if (operation.startsWith("cancel"))
            r = svc.cancelMonthEnd(operation == "cancel-fail" ? failAt("删除销售出货单")
                                                              : ProgressFn());
        else
            r = svc.initialise(failAt("删除货品表"));
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QVERIFY(sameDump(before, fullDump(dm, true)));
    }

    void yearEnd_data() { addBackendColumn(); }
    // Adds a second operator with its own role and right, gives operator 1 a password and closes
    // into June, then runs the year end into a new database.
    void yearEnd()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.dm);
        TDM &dm = *b.dm;
        // A second operator with a password and a role of its own.
        const int role = insertRow(dm, "insert into 角色表(角色代码,角色名称,排序) values(?,?,?)",
                                   {"002", "仓管", 2});
        QVERIFY(role > 0);
        QVERIFY(insertRow(dm, "insert into 权限表(角色ID,模块名称,有权限,类别) values(?,?,?,?)",
                          {role, "入库单", 1, "库存"}) > 0);
        const int clerk =
            insertRow(dm, "insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
                      {"库管", hashPassword("秘密1"), role, 2});
        QVERIFY(clerk > 0);
        // Operator 1 gets a password, so the new set can be shown to keep it.
        QVERIFY(changePassword(dm.conn(), 1, "admin-pw").ok);
        QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
        // The log is left out here because the year end may log in the old set.
        const QStringList oldBefore = fullDump(dm);

        auto master = Catalogue::openMaster(server, nullptr);
        QVERIFY(master);
        const QString newDb = uniqueDbName();
        YearEndService svc(dm, *master);
        YearEndReport report;
        // The new set's number is "Y2010" plus the last six characters of the unique database
        // name, which keeps it apart from other runs.
        const Result r = svc.run({"Y2010" + newDb.right(6), "2010年", newDb}, &report);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(r.message, QStringLiteral("年终结存完成！请重新启动系统进入新帐套！"));
        QVERIFY(report.allMatch());
        // The report must cover at least 20 figures, and every one must match between the old and
        // new sets.
        QVERIFY(report.figures.size() >= 20);
        QVERIFY(sameDump(oldBefore, fullDump(dm))); // the old set keeps everything but its log
        QVERIFY(Catalogue(*master).databaseNameTaken(newDb));

        auto next = TDM::connect(server, newDb);
        QVERIFY(next);
        TDM &n = *next;
        // The new set starts with its opening not done and no current period (0, 0).
        QVERIFY(!n.isOpeningDone());
        int y = -1, p = -1;
        n.getCurrentPeriod(&y, &p);
        QCOMPARE(y, 0);
        QCOMPARE(p, 0);
        // 10 at 2.5, 6 bought at 3.1, 1 out at 2.5, 2 sold and 1 retail at the average cost.
        const QList<QVariantMap> opening = sql::rows(
            n.conn(),
            "select 仓库ID,货品ID,数量,成本价,金额 from 期初库存表 order by 仓库ID,货品ID");
        QCOMPARE(opening.size(), countRows(dm, "select count(*) from 当前库存表"));
        for (const QVariantMap &row : opening) {
            double qty = 0, amount = 0;
            dm.getStock(cell(row, "仓库ID").toInt(), cell(row, "货品ID").toInt(), &qty, &amount);
            QCOMPARE(cell(row, "数量").toDouble(), qty);
            QCOMPARE(cell(row, "金额").toDouble(), amount);
            QCOMPARE(cell(row, "成本价").toDouble(), qty != 0 ? dm.roundAmount(amount / qty) : 0.0);
        }
        // Ledger, calendar, bills and 项目表 all start empty in the new set.
        QCOMPARE(countRows(n, "select count(*) from 库存明细表"), 0);
        QCOMPARE(countRows(n, "select count(*) from 帐套信息表"), 0);
        QCOMPARE(countRows(n, "select count(*) from 入库单"), 0);
        QCOMPARE(countRows(n, "select count(*) from 项目表"), 0);
        // Balances carried.
        QCOMPARE(companyBalance(n, b.customer).receivable,
                 companyBalance(dm, b.customer).receivable);
        QCOMPARE(companyBalance(n, b.supplier).payable, companyBalance(dm, b.supplier).payable);
        QCOMPARE(accountBalance(n, b.account), accountBalance(dm, b.account));
        // Every operator logs in with the old password and role.
        LoginSession login(n);
        QVERIFY(login.load());
        QCOMPARE(login.operators().size(), 2);
        QCOMPARE(login.attempt(0, "admin-pw"), LoginSession::Outcome::LoggedIn);
        QCOMPARE(login.user().roleId, 1);
        LoginSession login2(n);
        QVERIFY(login2.load());
        QCOMPARE(login2.attempt(1, "秘密1"), LoginSession::Outcome::LoggedIn);
        QCOMPARE(login2.user().roleId, role);
        QVERIFY(n.hasRight(role, "入库单"));

        // The new year opens and posts; new rows number past the copied IDs.
        loginAdmin(n);
        QVERIFY(OpeningStockService(n).complete(2010, 1, QDate(2010, 1, 1)).ok);
        QVERIFY(audit(n, BillKindId::StockIn,
                      saveStock(n, BillKindId::StockIn, b.w, {{b.p1, 1, 4}}, QDate(2010, 1, 2))));
        QVERIFY(addCompany(n, "新客户") > b.customer);
        QVERIFY(booksAddUp(n));
    }

    void yearEndCostPrice_data() { addBackendColumn(); }
    // A set with no opening stock whose carried costs test the rounding: p is 10 worth 25, z is
    // bought and sold back to zero, and t is 2 units worth 2.01.
    void yearEndCostPrice()
    {
        VARELO_TEST_SERVER(server);
        int w = 0, p = 0, z = 0, t = 0;
        QString db;
        auto dm = openedAccountSet(
            server,
            [&](TDM &d) {
                w = addWarehouse(d, "A");
                p = addProduct(d, "X");
                z = addProduct(d, "Z");
                t = addProduct(d, "T");
            },
            &db);
        QVERIFY(dm);
        // 10 units worth 25, a zero row, and a cost on a rounding edge (2.01 / 2).
        QVERIFY(
            audit(*dm, BillKindId::StockIn,
                  saveStock(*dm, BillKindId::StockIn, w,
                            {{p, 10, 2.5}, {z, 1, 1}, {t, 2, 1.005, 2.01}}, QDate(2009, 5, 3))));
        QVERIFY(audit(*dm, BillKindId::StockOut,
                      saveStock(*dm, BillKindId::StockOut, w, {{z, 1, 1}}, QDate(2009, 5, 3))));
        auto master = Catalogue::openMaster(server, nullptr);
        QVERIFY(master);
        const QString newDb = uniqueDbName();
        QVERIFY(YearEndService(*dm, *master).run({"C" + newDb.right(8), "新", newDb}).ok);
        auto n = TDM::connect(server, newDb);
        QVERIFY(n);
        const QList<QVariantMap> rows =
            sql::rows(n->conn(), "select 货品ID,数量,成本价,金额 from 期初库存表 order by 货品ID");
        QCOMPARE(rows.size(), 3);
        // Compared with roundTo applied to the same quotient, so the check follows the helper's
        // rounding rather than a hand-written figure.
        QCOMPARE(cell(rows[2], "成本价").toDouble(), roundTo(2.01 / 2, 2));
        QCOMPARE(cell(rows[0], "数量").toDouble(), 10.0);
        QCOMPARE(cell(rows[0], "金额").toDouble(), 25.0);
        QCOMPARE(cell(rows[0], "成本价").toDouble(), 2.5);
        // The emptied product is still carried, with quantity 0 and cost 0.
        QCOMPARE(cell(rows[1], "数量").toDouble(), 0.0);
        QCOMPARE(cell(rows[1], "成本价").toDouble(), 0.0);
    }

    // Each fault is a pre-check refusal, an injected error, or a name clash. Catalogued is left
    // empty here because its message depends on the old set's database name.
    void yearEndFailureLeavesNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        for (const char *backend : {"sqlite", "postgresql"}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s/%s", backend, name) << QString(backend);
            };
            row("database exists") << "exists"
                                   << "年终结存失败！";
            row("number taken") << "number"
                                << "年终结存失败！";
            row("error while copying") << "copy"
                                       << "年终结存失败！";
            row("error after the check") << "check"
                                         << "年终结存失败！";
            row("empty number") << "empty-no"
                                << "帐套编号不能为空！";
            row("empty name") << "empty-name"
                              << "帐套名称不能为空！";
            row("empty database name") << "empty-db"
                                       << "数据库名称不能为空！";
            row("bad database name") << "bad-db"
                                     << "数据库名称只能使用字母、数字和下划线！";
            row("catalogued name") << "catalogued"
                                   << "";
        }
    }
    void yearEndFailureLeavesNothing()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Books b = openBooks(server);
        QVERIFY(b.dm);
        TDM &dm = *b.dm;
        auto master = Catalogue::openMaster(server, nullptr);
        QVERIFY(master);
        Catalogue cat(*master);
        // The new set's number is "N" plus the last ten characters of a unique name, and its
        // database gets another unique name.
        AccountSetRow row{"N" + uniqueDbName().right(10), "新年", uniqueDbName()};
        ProgressFn progress;
        // A database that exists outside the catalogue must make the run fail without dropping
        // that database.
        if (fault == "exists")
            QVERIFY(cat.createDatabase(row.dbName).ok); // a database outside the catalogue
        // Reuses the old set's own number from the master catalogue; the expected message is the
        // catalogue's own wording for that number.
        if (fault == "number") {
            row.no = sql::scalar(*master, "select 帐套编号 from Varelo帐套表 where 数据库名称=?",
                                 {b.dbName})
                         .toString();
            // refused before anything is made
            message = Catalogue::numberTakenMessage(row.no);
        }
        if (fault == "copy")
            progress = failAt("复制货品表");
        if (fault == "check")
            progress = failAt("核对新帐套");
        if (fault == "empty-no")
            row.no.clear();
        if (fault == "empty-name")
            row.name.clear();
        if (fault == "empty-db")
            row.dbName.clear();
        // A non-ASCII name breaks the letters, digits and underscore rule.
        if (fault == "bad-db")
            row.dbName = "新帐套";
        // The old set's own database name is refused with a message naming it.
        if (fault == "catalogued") {
            row.dbName = b.dbName;
            message = b.dbName + "已经存在！请重新输入。";
        }
        const QStringList before = fullDump(dm);
        // The catalogue rows this run could touch (other tests may add sets meanwhile).
        const auto touchable = [&] {
            QStringList out;
            for (const AccountSetRow &c : cat.list()) {
                if (c.no == row.no || c.dbName.compare(row.dbName, Qt::CaseInsensitive) == 0)
                    out << c.no + '|' + c.name + '|' + c.dbName;
            }
            return out;
        };
        const QStringList catalogued = touchable();

        const Result r = YearEndService(dm, *master).run(row, nullptr, progress);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QVERIFY(sameDump(before, fullDump(dm)));
        QCOMPARE(touchable(), catalogued);
        // The run must leave the outside database alone, so the test drops it itself.
        if (fault == "exists") {
            QVERIFY(databaseExists(server, row.dbName)); // not ours to drop
            QVERIFY(cat.dropDatabase(row.dbName).ok);
        } else if (!row.dbName.isEmpty() && Catalogue::isValidDatabaseName(row.dbName) &&
                   fault != "catalogued") {
            QVERIFY(!databaseExists(server, row.dbName));
        }
        QVERIFY(databaseExists(server, b.dbName));
    }

    void initialise_data() { addBackendColumn(); }
    void initialise()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.dm);
        TDM &dm = *b.dm;
        // Closed into June with an unaudited sale, so initialisation has periods and a pending
        // bill to clear.
        QVERIFY(closeInto(dm, 2009, 6, QDate(2009, 5, 31)).ok);
        QVERIFY(!saveTradeBill(dm, BillKindId::SalesDelivery, b.w, b.customer, {{b.p2, 1, 5}}, 0, 0,
                               nullptr, QDate(2009, 6, 2))
                     .isEmpty());
        // Counts of the tables initialisation must keep, compared afterwards.
        const int roles = countRows(dm, "select count(*) from 角色表");
        const int rights = countRows(dm, "select count(*) from 权限表");
        const int users = countRows(dm, "select count(*) from 用户表");
        const int ioTypes = countRows(dm, "select count(*) from 出入库类型表");
        const int prints = countRows(dm, "select count(*) from 打印表");
        // Full rows of the kept tables, captured so any change to them shows.
        const QStringList kept = fullDump(dm).filter(
            QRegularExpression("^(参数表|角色表|权限表|用户表|币种表|出入库类型表|收支类型表|"
                               "项目表|常用摘要表|结算方式表|支票用途表|表格宽度|表格显示|打印表|"
                               "日记帐|对帐单|POS单):"));

        QList<int> bars;
        QStringList texts;
        // Records each progress value and text, to check the reported steps and that the bar ends
        // at 100.
        const Result r = PeriodService(dm).initialise([&](int v, int, const QString &t) {
            bars << v;
            texts << t;
        });
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(r.message, QStringLiteral("系统初始化已完成！系统已回滚到初始状态"));
        QVERIFY(texts.contains("删除应收应付表......"));
        QVERIFY(texts.contains("删除帐套信息表......"));
        QVERIFY(bars.contains(20) && bars.contains(75) && bars.contains(85) && bars.contains(90));
        QCOMPARE(bars.last(), 100);

        // Every stock, money, bill, master and calendar table must be empty.
        for (const char *t :
             {"当前应收应付表", "当前帐户表", "帐户收支明细表", "当前库存表", "库存汇总表",
              "库存明细表",     "期初库存表", "入库单",         "入库单子表", "出库单子表",
              "采购收货单子表", "销售出货单", "销售出货单子表", "收款单",     "付款单",
              "货品表",         "货品类别表", "员工表",         "部门表",     "仓库表",
              "帐户表",         "帐套信息表"})
            QVERIFY2(countRows(dm, QStringLiteral("select count(*) from %1").arg(t)) == 0, t);
        // Only the company row with ID 0 remains.
        QCOMPARE(countRows(dm, "select count(*) from 往来单位表"), 1);
        QCOMPARE(countRows(dm, "select count(*) from 往来单位表 where ID=0"), 1);
        QCOMPARE(countRows(dm, "select count(*) from 角色表"), roles);
        QCOMPARE(countRows(dm, "select count(*) from 权限表"), rights);
        QCOMPARE(countRows(dm, "select count(*) from 用户表"), users);
        QCOMPARE(countRows(dm, "select count(*) from 出入库类型表"), ioTypes);
        QCOMPARE(countRows(dm, "select count(*) from 打印表"), prints);
        QCOMPARE(
            fullDump(dm).filter(QRegularExpression(
                "^(参数表|角色表|权限表|用户表|币种表|出入库类型表|收支类型表|项目表|常用摘要表|"
                "结算方式表|支票用途表|表格宽度|表格显示|打印表|日记帐|对帐单|POS单):")),
            kept);
        // After initialising, the set is back before its opening: opening not done, period 0/0.
        QVERIFY(!dm.isOpeningDone());
        int y = -1, p = -1;
        dm.getCurrentPeriod(&y, &p);
        QCOMPARE(y, 0);
        QCOMPARE(p, 0);
        QCOMPARE(countRows(dm, "select count(*) from 系统日志 where 模块='系统' and 操作='初始化'"),
                 1);
        // The operators still log in.
        LoginSession login(dm);
        QVERIFY(login.load());
        QCOMPARE(login.attempt(0, QString()), LoginSession::Outcome::LoggedIn);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestPeriods)
#include "tst_periods.moc"
