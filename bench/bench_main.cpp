// varelo-bench: posting and period work at scale, each figure against a raw-SQL baseline run
// in the same process, so that the ratios hold on a noisy machine.
#include "bench_reports.h"
#include "bench_soak.h"
#include "bench_stress.h"
#include "benchsupport.h"
#include "cli/clioperator.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/listmodel.h"
#include "inventory/billkind.h"
#include "inventory/billservice.h"
#include "inventory/openingstock.h"
#include "startup/catalogue.h"
#include "util/allocator.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTextStream>

using namespace varelo;
using bench::alternate;
using bench::backendName;
using bench::exec;
using bench::median;
using bench::must;
using bench::peakMiB;
using bench::printRate;
using bench::printTime;
using bench::queryPlan;
using bench::readAll;
using bench::resetPeak;
using bench::ScratchSet;

// Transfer and stocktake audits (bench_stockbills.cpp).
void benchStockBills(const ServerInfo &server, bool quick);
// benchVerify and the three declarations after the namespace are at global scope while
// benchPeriods and benchImport are inside varelo; each must match the scope of its definition for
// the program to link.
void benchVerify(const ServerInfo &server, bool quick); // bench_verify.cpp
namespace varelo {
void benchPeriods(const ServerInfo &server, bool quick); // bench_periods.cpp
void benchImport(const ServerInfo &server, bool quick);  // bench_import.cpp
}
void benchPrint(bool quick); // bench_print.cpp
void benchPos(const ServerInfo &server, bool quick, QTextStream &out); // bench_pos.cpp

namespace {

// Bound once to the shared stream, so lines written here and by the other bench files interleave
// in one output.
QTextStream &out = bench::out();

// Settings shared by the in-process figures: the server built from the command line and the
// --quick flag.
struct Options
{
    ServerInfo server;
    bool quick = false;
};

// Inserts `count` products (codes B000001 …) with set-based statements.
void addProducts(TDM &dm, int count)
{
    // The products below all refer to category 1, which relies on this being the first row of an
    // empty category table.
    exec(dm, QStringLiteral("insert into 货品类别表(类别名称,排序) values('基准',1)"));
    // The recursive query counts 1 to count; the code keeps the last six characters of
    // '000000'||i. For i = 42 that string is 00000042, length 8, so substr from 3 takes 000042 and
    // the code is B000042.
    exec(dm, QStringLiteral(
                 "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                 "insert into 货品表(货品编号,货品名称,类别ID,单位,采购价,批发价,零售价,停用,排序) "
                 "select 'B'||substr('000000'||i, length('000000'||i)-5, 6), '货品'||i, 1, '个', 2, 3, 4, 0, i from n"),
         {count});
}

// Warehouses are named 仓库1 to 仓库N; the callers assume their ids run 1 to N, so the table must
// start empty.
void addWarehouses(TDM &dm, int count)
{
    for (int i = 1; i <= count; ++i)
        exec(dm, QStringLiteral("insert into 仓库表(仓库名称,排序) values(?,?)"),
             {QStringLiteral("仓库%1").arg(i), i});
}

Bill makeBill(BillKindId kind, int warehouse, int firstProduct, int lines)
{
    Bill b;
    b.kind = kind;
    b.date = QDate(2026, 1, 15);
    b.operatorId = 1;
    b.setWarehouseId(warehouse);
    b.setDepartmentId(-1);
    // Only purchase receipts and sales deliveries count as trade bills here: they get counterparty
    // 0 and a 业务员ID of -1, the others counterparty -1.
    const bool trade = kind == BillKindId::PurchaseReceipt || kind == BillKindId::SalesDelivery;
    b.setCounterpartyId(trade ? 0 : -1);
    if (trade)
        b.fields.insert(QStringLiteral("业务员ID"), -1);
    if (kind == BillKindId::StockIn)
        b.setBusinessType(QStringLiteral("采购入库"));
    else if (kind == BillKindId::StockOut)
        b.setBusinessType(QStringLiteral("领料出库"));
    b.billNo = QStringLiteral("x");
    for (int i = 0; i < lines; ++i) {
        BillLine l;
        l.productId = firstProduct + i;
        // Outbound kinds move 1 unit a line and inbound kinds 10, each at 2.5, so a line's amount
        // is 2.5 or 25.
        l.quantity = kind == BillKindId::StockOut || kind == BillKindId::SalesDelivery ? 1 : 10;
        l.price = 2.5;
        l.amount = l.quantity * l.price;
        l.sortOrder = i + 1;
        b.lines << l;
    }
    return b;
}

// The same writes an audit makes, straight through prepared statements in one committed
// transaction: the bill's header row, per line insert the ledger row, read and update the
// summary row, update the current stock; a sales line gets its cost written back, and a trade
// bill changes its counterparty's balance in place. It writes into warehouse `warehouse`, which
// the core figures never touch.
double baselineAudit(TDM &dm, const BillKind &kind, const Bill &bill, const QList<qint64> &lineIds,
                     bool inbound, int year, int period, int warehouse)
{
    Connection &c = dm.conn();
    const bool sales = kind.id == BillKindId::SalesDelivery;
    const bool trade = sales || kind.id == BillKindId::PurchaseReceipt;
    // Table and column names come from the fixed bill kinds.
    const QString header =
        QStringLiteral("update %1 set 审核=审核 where 单号=?").arg(kind.headerTable);
    const QString lineCost =
        QStringLiteral("update %1 set 成本价=?,成本金额=? where ID=?").arg(kind.lineTable);
    // Both %1 markers take the same column, so sales deliveries change 应收款 and purchase receipts
    // 应付款.
    const QString balance = QStringLiteral("update 当前应收应付表 set %1=%1+? where 单位ID=?")
                                .arg(sales ? QStringLiteral("应收款") : QStringLiteral("应付款"));
    QElapsedTimer t;
    // The timer starts before the transaction opens, so the begin and the commit are in the
    // figure.
    t.start();
    Transaction tx(c);
    sql::execute(c, header, {bill.billNo});
    for (int i = 0; i < bill.lines.size(); ++i) {
        const BillLine &l = bill.lines.at(i);
        // One ledger row per line with a fixed business type and bill number; quantity, price and
        // amount go into the 入库 columns for inbound bills and the 出库 columns otherwise, the other
        // three set to 0.
        sql::execute(c,
                     QStringLiteral("insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,"
                                    "货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额) "
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {year, period, inbound ? 1 : 0, QStringLiteral("基准"), QStringLiteral("BASE"),
                      c.dialect().date(bill.date), warehouse, l.productId,
                      inbound ? l.quantity : 0, inbound ? l.price : 0, inbound ? l.amount : 0,
                      inbound ? 0 : l.quantity, inbound ? 0 : l.price, inbound ? 0 : l.amount});
        // Read with the dialect's locking clause, as a read-modify-write would. With no matching
        // row qty and amount start from 0, and the update below matches nothing, since it is an
        // update and not an insert; this is why benchAudits copies summary rows into warehouse 2
        // beforehand.
        QSqlQuery &q = sql::exec(c,
                                 QStringLiteral("select 结存数量,结存金额 from 库存汇总表 where 仓库ID=? "
                                                "and 货品ID=? and 年度=? and 期间=?")
                                     + c.dialect().forUpdate(),
                                 {warehouse, l.productId, year, period});
        double qty = 0, amount = 0;
        if (q.next()) {
            qty = q.value(0).toDouble();
            amount = q.value(1).toDouble();
        }
        // Releases the result set before the next statement runs on the same connection.
        q.finish();
        // For an inbound line of 10 at 25 on a row holding 10 and 25, the new balance is 20 and
        // 50; outbound lines subtract.
        const double sign = inbound ? 1 : -1;
        qty += sign * l.quantity;
        amount += sign * l.amount;
        sql::execute(c,
                     QStringLiteral("update 库存汇总表 set 结存数量=?,结存金额=? where 仓库ID=? and "
                                    "货品ID=? and 年度=? and 期间=?"),
                     {qty, amount, warehouse, l.productId, year, period});
        // Current stock is set to the summary's new balance rather than changed by its own
        // increment.
        sql::execute(c, QStringLiteral("update 当前库存表 set 数量=?,金额=? where 仓库ID=? and 货品ID=?"),
                     {qty, amount, warehouse, l.productId});
        // Only sales lines get their cost written back; lineIds.value(i) yields 0 when there are
        // fewer ids than lines.
        if (sales)
            sql::execute(c, lineCost, {l.price, l.amount, lineIds.value(i)});
    }
    if (trade)
        sql::execute(c, balance, {bill.total, bill.counterpartyId()});
    tx.commit();
    // Read after the commit, so the figure covers every statement and the commit.
    return t.nsecsElapsed() / 1e6;
}

void benchAudits(const Options &o)
{
    const QString be = backendName(o.server);
    ScratchSet dm(o.server, QStringLiteral("bench_audit"));
    const int products = 1000;
    addWarehouses(*dm, 2); // 1 for the core, 2 for the baseline
    addProducts(*dm, products);
    OpeningStockService opening(*dm);
    // Opening stock is completed before any bill is saved, which also sets the current period read
    // just below.
    must(opening.complete(2026, 1, QDate(2026, 1, 1)), "opening completion");
    BillService bills(*dm);
    int year = 0, period = 0;
    // The baseline writes its rows under the same year and period the core uses.
    dm->getCurrentPeriod(&year, &period);

    // Every product gets stock first so that all figures work on existing summary rows.
    {
        // One stock-in of every product into warehouse 1, audited through the core path.
        Bill warm = makeBill(BillKindId::StockIn, 1, 1, products);
        must(bills.save(warm, BillMode::New), "save warm-up");
        must(bills.audit(BillKindId::StockIn, warm.billNo), "audit warm-up");
        // Copies warehouse 1's summary and current-stock rows to warehouse 2, so both sides start
        // from equal existing rows and the baseline's updates find their rows.
        exec(*dm, QStringLiteral("insert into 库存汇总表(年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,"
                                 "入库金额,出库数量,出库金额,结存数量,结存金额) select 年度,期间,2,货品ID,"
                                 "期初数量,期初金额,入库数量,入库金额,出库数量,出库金额,结存数量,结存金额 "
                                 "from 库存汇总表 where 仓库ID=1"));
        exec(*dm, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) select 2,货品ID,数量,金额 "
                                 "from 当前库存表 where 仓库ID=1"));
    }

    // inbound chooses which ledger columns the baseline fills and the sign of its change to the
    // balances.
    struct Kind
    {
        BillKindId id;
        const char *name;
        bool inbound;
    };
    const QList<Kind> kinds = {{BillKindId::StockIn, "stock-in", true},
                               {BillKindId::StockOut, "stock-out", false},
                               {BillKindId::PurchaseReceipt, "purchase-receipt", true},
                               {BillKindId::SalesDelivery, "sales-delivery", false}};
    for (const Kind &k : kinds) {
        for (int lines : {1, 50, 1000}) {
            // Blocks of bills, the two sides taking turns to go first. Within a block each side
            // writes its own pages, so the checkpoints of the write-ahead log fall to the side
            // whose pages filled it. A warm-up block of each (statement caches, pages) is not
            // counted.
            const int blocks = o.quick ? 2 : (lines == 1 ? 10 : lines == 50 ? 4 : 3);
            // Bills per block by line count. A full run with 50 lines uses 4 counted blocks of 10
            // bills; quick uses 2 blocks for every size.
            const int perBlock =
                o.quick ? (lines == 1 ? 25 : lines == 50 ? 5 : 1) : (lines == 1 ? 50 : lines == 50 ? 10 : 3);
            resetPeak();
            double coreMs = 0, baseMs = 0;
            // r runs from 0 to blocks, so there are blocks + 1 blocks; r = 0 is the warm-up that
            // is not added in.
            for (int r = 0; r <= blocks; ++r) {
                QList<Bill> batch;
                // Bills are saved before either side runs, so the cost of saving is in neither
                // figure.
                for (int i = 0; i < perBlock; ++i) {
                    Bill b = makeBill(k.id, 1, 1, lines);
                    must(bills.save(b, BillMode::New), "save");
                    batch << b;
                }
                double blockCore = 0, blockBase = 0;
                // The line ids are fetched in id order because sales lines need them to write
                // their cost back; the lookup happens outside baselineAudit's timer.
                auto runBase = [&] {
                    for (const Bill &b : batch) {
                        QList<qint64> lineIds;
                        QSqlQuery q =
                            sql::select(dm->conn(),
                                        QStringLiteral("select ID from %1 where 单号=? order by ID")
                                            .arg(billKind(k.id).lineTable),
                                        {b.billNo});
                        while (q.next())
                            lineIds << q.value(0).toLongLong();
                        // The baseline writes warehouse 2 although the bills name warehouse 1, so
                        // the two sides never change each other's rows.
                        blockBase += baselineAudit(*dm, billKind(k.id), b, lineIds, k.inbound, year,
                                                   period, 2);
                    }
                };
                // The core audits the same saved bills through BillService, timing each audit on
                // its own.
                auto runCore = [&] {
                    for (const Bill &b : batch) {
                        QElapsedTimer t;
                        t.start();
                        must(bills.audit(k.id, b.billNo), "audit");
                        blockCore += t.nsecsElapsed() / 1e6;
                    }
                };
                alternate(r, runBase, runCore);
                if (r > 0) {
                    coreMs += blockCore;
                    baseMs += blockBase;
                }
            }
            // Lines counted over the measured blocks; the rates are lines per second. For example
            // 50 lines × 4 blocks × 10 bills = 2,000 lines in 800ms gives 2,500 a second.
            const double n = double(lines) * blocks * perBlock;
            printRate(be, QStringLiteral("audit %1 %2 lines").arg(QLatin1String(k.name)).arg(lines),
                      n / (coreMs / 1000.0), n / (baseMs / 1000.0));
        }
    }
}

void benchOpening(const Options &o)
{
    const QString be = backendName(o.server);
    const int warehouses = 5;
    // Five warehouses by 20,000 products gives 100,000 opening rows, 10,000 with quick.
    const int products = o.quick ? 2000 : 20000;
    // Two equal sets: the baseline commits its rows in one, the core completes the other.
    auto prepare = [&](const QString &tag) {
        auto set = std::make_unique<ScratchSet>(o.server, QStringLiteral("bench_") + tag);
        TDM &dm = **set;
        addWarehouses(dm, warehouses);
        addProducts(dm, products);
        // The cross join gives every warehouse and product pair one opening row of 10 units at
        // 2.5, worth 25.
        exec(dm, QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,排序) "
                                "select w.ID, p.ID, 10, 2.5, 25, p.ID from 仓库表 w, 货品表 p"));
        return set;
    };
    // Both sets are fully prepared before any timer starts, so their set-up is in neither figure.
    const auto baseSet = prepare(QStringLiteral("obase"));
    const auto coreSet = prepare(QStringLiteral("open"));

    // Baseline: the three bare insert … select statements the completion boils down to.
    Connection &c = (**baseSet).conn();
    resetPeak();
    QElapsedTimer t;
    t.start();
    {
        Transaction tx(c);
        // The baseline fixes year and period in its SQL to the same values the core's completion
        // is given below.
        sql::execute(c, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) "
                                       "select 仓库ID,货品ID,数量,金额 from 期初库存表"));
        sql::execute(c, QStringLiteral("insert into 库存汇总表(年度,期间,仓库ID,货品ID,期初数量,期初金额,"
                                       "结存数量,结存金额) select 2026,1,仓库ID,货品ID,数量,金额,数量,金额 "
                                       "from 期初库存表"));
        sql::execute(c, QStringLiteral("insert into 库存明细表(年度,期间,货品ID,仓库ID,业务类型,结存数量,"
                                       "结存单价,结存金额) select 2026,1,货品ID,仓库ID,'期初库存',数量,"
                                       "成本价,金额 from 期初库存表"));
        tx.commit();
    }
    const double baseMs = t.nsecsElapsed() / 1e6;
    OpeningStockService opening(**coreSet);
    t.restart();
    // Restarted after the service is built, so only the completion is timed.
    must(opening.complete(2026, 1, QDate(2026, 1, 1)), "opening completion");
    const double coreMs = t.nsecsElapsed() / 1e6;
    printTime(be, QStringLiteral("opening completion %1 rows").arg(warehouses * products), coreMs,
              baseMs);
}

// Rows read by a bare forward-only query through the driver.
double bareQueryMs(Connection &c, const Statement &st, int *rows)
{
    QElapsedTimer t;
    t.start();
    *rows = int(readAll(c, st));
    // rows receives readAll's count narrowed to int; callers keep the value from their last call.
    return t.nsecsElapsed() / 1e6;
}

void benchReports(const Options &o)
{
    const QString be = backendName(o.server);
    ScratchSet dm(o.server, QStringLiteral("bench_report"));
    const int products = 2000, warehouses = 5, periods = 12;
    const int ledgerRows = o.quick ? 50000 : 1000000;
    addWarehouses(*dm, warehouses);
    addProducts(*dm, products);
    // In the ledger insert below, i runs from 0 to ledgerRows − 1; each block of ledgerRows / 12
    // rows is one period, the warehouse is 1 + i % 5 and the product 1 + (i / 5) % 2000. Even rows
    // have IOFlag 0 and 1 unit in, odd rows IOFlag 1 and 1 unit out. For i = 7: period 1,
    // warehouse 3, product 2, bill number B2.
    Connection &c = dm->conn();
    // A ledger spread evenly over products, warehouses and the twelve periods of 2026.
    exec(*dm, QStringLiteral(
                  "with recursive n(i) as (select 0 union all select i+1 from n where i<?) "
                  "insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,部门ID,仓库ID,操作员ID,往来单位ID,"
                  "货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额) "
                  "select 2026, 1 + (i / ?) % 12, i % 2, '基准', 'B'||(i/3), ?, -1, 1 + i % ?, 1, -1, "
                  "1 + (i / ?) % ?, 1 - i % 2, 2, 2 * (1 - i % 2), i % 2, 2, 2 * (i % 2) from n"),
         {ledgerRows - 1, ledgerRows / periods, c.dialect().date(QDate(2026, 6, 15)), warehouses,
          warehouses, products});
    // Every warehouse and product pair gets a current-stock row of 10 units worth 25.
    exec(*dm, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) "
                             "select w.ID, p.ID, 10, 25 from 仓库表 w, 货品表 p"));
    // Refreshes planner statistics after the bulk load, so the plans timed and printed below fit
    // the data.
    QSqlQuery(c.db()).exec(QStringLiteral("analyze"));

    struct Figure
    {
        QString name;
        Statement st;
    };
    // The first figure filters on product 17 in warehouse 2 and the second on period 3 in
    // warehouse 1.
    const QList<Figure> figures = {
        {QStringLiteral("stock ledger detail of one product"),
         {QStringLiteral("select * from view库存明细表 where 货品ID=? and 仓库ID=? and 年度=? "
                         "order by 日期,ID"),
          {17, 2, 2026}}},
        {QStringLiteral("stock ledger of one month"),
         {QStringLiteral("select * from view库存明细表 where 年度=? and 期间=? and 仓库ID=?"),
          {2026, 3, 1}}},
        {QStringLiteral("current stock list"),
         {QStringLiteral("select * from view当前库存表 where 1=1 order by 仓库ID,货品ID"), {}}},
    };
    out << be << QStringLiteral(" ledger of %1 rows, %2 products, %3 warehouses, %4 periods")
                     .arg(ledgerRows).arg(products).arg(warehouses).arg(periods)
        << Qt::endl;
    for (const Figure &f : figures) {
        resetPeak();
        int rows = 0;
        bareQueryMs(c, f.st, &rows); // warm the page cache and first-use set-up of both
        {
            ListModel warm;
            must(warm.open(c, f.st), "open list");
        }
        // Alternating rounds; the median of each side.
        QList<double> base, core;
        // In each of the five rounds the bare query runs first, then the model opens on the same
        // statement.
        for (int r = 0; r < 5; ++r) {
            base << bareQueryMs(c, f.st, &rows);
            QElapsedTimer t;
            t.start();
            ListModel model;
            must(model.open(c, f.st), "open list");
            core << t.nsecsElapsed() / 1e6;
        }
        printTime(be, QStringLiteral("open %1 (%2 rows)").arg(f.name).arg(rows), median(core),
                  median(base));
        // The plan is fetched after the timing, so producing it costs nothing in the figures.
        out << "  plan: " << queryPlan(c, f.st) << Qt::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    varelo::tuneAllocator();
    // printing lays out text, which needs the GUI application (without a screen: offscreen)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Printing needs the GUI application, and with no screen the offscreen platform set above is
    // used unless QT_QPA_PLATFORM was already set.
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption backend(QStringLiteral("backend"), QStringLiteral("sqlite|postgresql"),
                               QStringLiteral("NAME"), QStringLiteral("sqlite"));
    QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("small sizes, a smoke check"));
    QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("embedded data folder"),
                               QStringLiteral("DIR"));
    QCommandLineOption server(QStringLiteral("server"), QStringLiteral("PostgreSQL host[:port]"),
                              QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("login"), QStringLiteral("USER"));
    // the server password from VARELO_SERVER_PASSWORD, PGPASSWORD or this file: never an option
    // value, which shows in the process list
    QCommandLineOption password(QStringLiteral("server-password-file"),
                                QStringLiteral("first line: the server password"),
                                QStringLiteral("FILE"));
    QCommandLineOption only(QStringLiteral("only"),
                            QStringLiteral("audits|opening|reports|report-family|report-export|charts|"
                                           "periods|print|"
                                           "pos|stockbills|import|verify"),
                            QStringLiteral("PART"));
    QCommandLineOption stress(QStringLiteral("stress"),
                              QStringLiteral("concurrent audits by several processes"));
    QCommandLineOption procs(QStringLiteral("procs"), QStringLiteral("stress: processes"),
                             QStringLiteral("N"), QStringLiteral("4"));
    QCommandLineOption bills(QStringLiteral("bills"), QStringLiteral("stress: bills"),
                             QStringLiteral("B"), QStringLiteral("2000"));
    QCommandLineOption worker(QStringLiteral("stress-worker"), QStringLiteral("(internal)"),
                              QStringLiteral("DB"));
    QCommandLineOption slice(QStringLiteral("slice"), QStringLiteral("(internal)"),
                             QStringLiteral("K"));
    QCommandLineOption workstations(QStringLiteral("workstations"),
                                    QStringLiteral("soak: processes working as workstations"),
                                    QStringLiteral("N"));
    QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("soak: how long"),
                               QStringLiteral("M"), QStringLiteral("10"));
    QCommandLineOption soakWorkerOption(QStringLiteral("soak-worker"), QStringLiteral("(internal)"),
                                        QStringLiteral("DB"));
    QCommandLineOption soakOut(QStringLiteral("soak-out"), QStringLiteral("(internal)"),
                               QStringLiteral("FILE"));
    // Internal options stay out of the help text; they are set only on the command lines of worker
    // processes this program starts.
    for (QCommandLineOption *o : {&worker, &slice, &soakWorkerOption, &soakOut})
        o->setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOptions({backend, quick, dataDir, server, user, password, only, stress, procs, bills,
                  worker, slice, workstations, minutes, soakWorkerOption, soakOut});
    p.process(app);

    Options o;
    o.quick = p.isSet(quick);
    // Any --backend value other than postgresql runs the embedded backend.
    if (p.value(backend) == QLatin1String("postgresql")) {
        QString secret;
        const Result read = readSecret(p.value(password),
                                       {QStringLiteral("VARELO_SERVER_PASSWORD"),
                                        QStringLiteral("PGPASSWORD")},
                                       &secret);
        // A secret that cannot be read ends the run with its message and exit code 2 before any
        // figure runs.
        if (!read) {
            QTextStream(stderr) << read.message << Qt::endl;
            return 2;
        }
        o.server = ServerInfo::fromServerName(p.value(server), p.isSet(user) ? 2 : 1,
                                              p.value(user), secret);
    } else {
        // Without --data-dir the embedded data goes to a varelo-bench folder under the temporary
        // directory.
        o.server = ServerInfo::embedded(p.isSet(dataDir)
                                            ? p.value(dataDir)
                                            : QDir::tempPath() + QStringLiteral("/varelo-bench"));
    }
    // A stress worker does only its slice and returns before any figure runs; --procs is taken as
    // at least 1.
    if (p.isSet(worker))
        return stressWorker(o.server, p.value(worker), p.value(slice).toInt(),
                            std::max(1, p.value(procs).toInt()));
    // The workers of --stress and the soak reach the same server the same way.
    QStringList args{QStringLiteral("--backend"), p.value(backend)};
    // Options given on the command line are forwarded by their first name; the password goes on
    // only as the file option, never as the secret.
    for (const QCommandLineOption &opt : {dataDir, server, user, password}) {
        if (p.isSet(opt))
            args << QStringLiteral("--") + opt.names().first() << p.value(opt);
    }
    // The resolved default folder is passed on, so embedded workers open the same data as this
    // process.
    if (!p.isSet(dataDir) && o.server.backend == Backend::Sqlite)
        args << QStringLiteral("--data-dir") << o.server.dataDir;
    // Processes are taken as at least 1 and bills as at least 2.
    if (p.isSet(stress))
        return benchStress(o.server, std::max(1, p.value(procs).toInt()),
                           std::max(2, p.value(bills).toInt()), args);
    // At least 0.05 minutes, three seconds; a value that is not a number reads as 0 and so becomes
    // 0.05.
    const double soakMinutes = std::max(0.05, p.value(minutes).toDouble());
    if (p.isSet(soakWorkerOption))
        return soakWorker(o.server, p.value(soakWorkerOption), p.value(slice).toInt(), soakMinutes,
                          p.value(soakOut));
    // The soak uses at least two workstation processes.
    if (p.isSet(workstations))
        return benchSoak(o.server, std::max(2, p.value(workstations).toInt()), soakMinutes, args);
    // With --only empty every figure runs, in the order below; a name that matches none runs
    // nothing and still returns 0.
    const QString part = p.value(only);
    if (part.isEmpty() || part == QLatin1String("audits"))
        benchAudits(o);
    if (part.isEmpty() || part == QLatin1String("opening"))
        benchOpening(o);
    if (part.isEmpty() || part == QLatin1String("reports"))
        benchReports(o);
    if (part.isEmpty() || part == QLatin1String("periods"))
        benchPeriods(o.server, o.quick);
    if (part.isEmpty() || part == QLatin1String("print"))
        benchPrint(o.quick);
    if (part.isEmpty() || part == QLatin1String("pos"))
        benchPos(o.server, o.quick, out);
    // report-family and report-export both run the report family; the last argument is true only
    // for report-export.
    if (part.isEmpty() || part == QLatin1String("report-family") ||
        part == QLatin1String("report-export"))
        benchReportFamily(o.server, o.quick, part == QLatin1String("report-export"));
    if (part.isEmpty() || part == QLatin1String("charts"))
        benchCharts(o.server, o.quick);
    if (part.isEmpty() || part == QLatin1String("stockbills"))
        benchStockBills(o.server, o.quick);
    if (part.isEmpty() || part == QLatin1String("verify"))
        benchVerify(o.server, o.quick);
    if (part.isEmpty() || part == QLatin1String("import"))
        benchImport(o.server, o.quick);
    return 0;
}
