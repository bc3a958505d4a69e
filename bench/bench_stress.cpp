// varelo-bench --stress: several processes audit bills of one account set at once, their lines
// naming the same products in random orders. Every bill must end audited with no failure and
// the books adding up; the figures are the wall time and the engine's deadlock count.
#include "bench_stress.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billservice.h"
#include "inventory/bookscheck.h"
#include "inventory/openingstock.h"
#include "startup/catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace varelo {

namespace {

// Every stress bill names all ten products once. The printed line count per bill also comes from
// this value.
constexpr int kProducts = 10;
// The order matters: stressWorker maps the first table to StockIn and every other to
// SalesDelivery.
const QStringList kTables{QStringLiteral("入库单"), QStringLiteral("销售出货单")};

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Prints message and detail on failure and returns the ok flag, so callers can test and stop in
// one step.
bool report(const Result &r, const char *what)
{
    if (!r)
        out() << "FAILED " << what << ": " << r.message << ' ' << r.detail << Qt::endl;
    return r.ok;
}

void admin(TDM &dm)
{
    dm.setUser({1, QStringLiteral("管理员"), 1});
}

// Stock-in and sales-delivery bills in turn.
bool saveBills(TDM &dm, int bills, int warehouse, QList<int> products, int customer)
{
    BillService svc(dm);
    // The fixed seed gives the same bill contents on every run.
    QRandomGenerator rnd(12);
    for (int i = 0; i < bills; ++i) {
        // Even i gives a stock-in bill, odd i a delivery. Saving stops at the first failure.
        Bill b = stressBill(dm, i % 2 == 0, warehouse, products, customer, rnd);
        if (!report(svc.save(b, BillMode::New), "save bill"))
            return false;
    }
    return true;
}

// Counts bills still showing 审核=0 in both tables. Zero after the workers means every saved bill
// was audited.
int unaudited(TDM &dm)
{
    int n = 0;
    for (const QString &t : kTables) // fixed table names
        n += sql::scalar(dm.conn(), QStringLiteral("select count(*) from %1 where 审核=0").arg(t))
                 .toInt();
    return n;
}

// SQLite reports 0. PostgreSQL's counter is cumulative for the database, so the caller subtracts a
// reading taken before the run.
qint64 deadlocks(TDM &dm)
{
    if (dm.conn().dialect().isSqlite())
        return 0;
    return sql::scalar(dm.conn(), QStringLiteral("select deadlocks from pg_stat_database where "
                                                 "datname=current_database()"))
        .toLongLong();
}

} // namespace

// One warehouse, ten products with ample opening stock (deliveries never run out), one
// customer; the opening completed.
bool stressSetUp(TDM &dm, int *warehouse, QList<int> *products, int *customer)
{
    Connection &c = dm.conn();
    // Warehouse, products and customer go in one transaction. The opening rows are then saved one
    // by one, and the opening is completed for period 2026-1.
    const Result r = runTransaction(
        c,
        [&] {
            *warehouse = int(sql::insert(
                c, QStringLiteral("insert into 仓库表(仓库名称,排序) values('主仓库',1)")));
            // Product codes are S001 … S010: width 3, padded with '0'.
            for (int i = 1; i <= kProducts; ++i)
                products->append(int(sql::insert(
                    c,
                    QStringLiteral(
                        "insert into 货品表(货品编号,货品名称,单位,排序) values(?,?,?,?)"),
                    {QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("压力货品%1").arg(i), QStringLiteral("个"), i})));
            *customer = int(sql::insert(
                c, QStringLiteral("insert into 往来单位表(单位代码,单位名称,排序) values(?,?,1)"),
                {QStringLiteral("C1"), QStringLiteral("压力客户")}));
        },
        QStringLiteral("set up"));
    if (!report(r, "master rows"))
        return false;
    OpeningStockService opening(dm);
    for (int p : *products) {
        OpeningStockRow row;
        row.warehouseId = *warehouse;
        row.productId = p;
        // Each product starts with 1,000,000 units at 2.5. Delivery lines take at most 20 units
        // each.
        row.quantity = 1000000;
        row.cost = 2.5;
        if (!report(opening.save(row), "opening stock"))
            return false;
    }
    return report(opening.complete(2026, 1, QDate(2026, 1, 1)), "opening");
}

// products arrives by value, so the shuffle below reorders only this bill's copy.
Bill stressBill(TDM &dm, bool stockIn, int warehouse, QList<int> products, int customer,
                QRandomGenerator &rnd)
{
    Bill b;
    b.kind = stockIn ? BillKindId::StockIn : BillKindId::SalesDelivery;
    b.date = QDate(2026, 1, 15);
    b.setWarehouseId(warehouse);
    if (stockIn) {
        b.setBusinessType(QStringLiteral("采购入库"));
    } else {
        b.setCounterpartyId(customer);
        b.setBusinessType(QStringLiteral("销售出货"));
    }
    // Random line order makes concurrent audits reach the same products' rows in different orders.
    std::shuffle(products.begin(), products.end(), rnd);
    for (int p : products) {
        BillLine l;
        l.productId = p;
        // bounded(20) yields 0–19, so quantities are 1–20. Stock-in prices run from 1.00 to 3.99
        // (bounded(300) ÷ 100 + 1); deliveries cost 9.9.
        l.quantity = 1 + rnd.bounded(20);
        l.price = stockIn ? 1 + rnd.bounded(300) / 100.0 : 9.9;
        l.amount = dm.roundAmount(l.quantity * l.price);
        b.lines << l;
    }
    return b;
}

int runWorkerProcesses(const QStringList &args, int procs,
                       const std::function<QStringList(int)> &workerArgs)
{
    // All workers start before any is waited on, so they run at once. Their output is forwarded to
    // this process's channels.
    QList<QProcess *> workers;
    for (int k = 0; k < procs; ++k) {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), args + workerArgs(k));
        workers << p;
    }
    int failed = 0;
    for (QProcess *p : workers) {
        // Bounded: a stuck worker is ended rather than waited for forever.
        if (!p->waitForFinished(30 * 60 * 1000)) {
            p->kill();
            p->waitForFinished();
        }
        // A killed worker ends with a crash exit status and is counted as failed, the same as a
        // nonzero exit code.
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ++failed;
        delete p;
    }
    return failed;
}

// Returns 2 when it cannot connect, 1 when any audit failed, and 0 otherwise.
int stressWorker(const ServerInfo &server, const QString &dbName, int slice, int procs)
{
    QString error;
    std::unique_ptr<TDM> dm = TDM::connect(server, dbName, &error);
    if (!dm) {
        out() << "FAILED connect: " << error << Qt::endl;
        return 2;
    }
    admin(*dm);
    // This worker's share of all the bills, in number order (not only the unaudited ones: the
    // others may have begun auditing theirs already); the others audit theirs meanwhile.
    QList<QPair<BillKindId, QString>> mine;
    int index = 0;
    for (const QString &t : kTables) {
        QSqlQuery q =
            sql::select(dm->conn(), QStringLiteral("select 单号 from %1 order by 单号").arg(t));
        while (q.next()) {
            // The index runs on across both tables. With procs 3, slice 1 takes combined positions
            // 1, 4, 7, …, so the slices split the bills without overlap.
            if (index++ % procs == slice)
                mine.append({t == kTables.first() ? BillKindId::StockIn : BillKindId::SalesDelivery,
                             q.value(0).toString()});
        }
    }
    // The global generator is not seeded here, so each worker audits in its own order.
    std::shuffle(mine.begin(), mine.end(), *QRandomGenerator::global());
    BillService svc(*dm);
    int failures = 0;
    for (const auto &[kind, no] : mine) {
        const Result r = svc.audit(kind, no);
        if (!r) {
            ++failures;
            out() << "audit " << no << " failed: " << r.message << ' ' << r.detail << Qt::endl;
        }
    }
    out() << "worker " << slice << ": " << mine.size() << " audits, " << failures << " failed"
          << Qt::endl;
    return failures == 0 ? 0 : 1;
}

int benchStress(const ServerInfo &server, int procs, int bills, const QStringList &workerArgs)
{
    const bool sqlite = server.backend == Backend::Sqlite;
    const QString be = sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    QString error;
    std::unique_ptr<Connection> master = Catalogue::openMaster(server, &error);
    if (!master) {
        out() << "FAILED master: " << error << Qt::endl;
        return 2;
    }
    AccountSetRow row;
    // The process ID in the name keeps concurrent benchmark runs on one server apart.
    row.dbName = QStringLiteral("bench_stress_%1").arg(QCoreApplication::applicationPid());
    row.no = row.name = row.dbName;
    if (!report(Catalogue(*master).create(row), "create account set"))
        return 2;
    // Stays 1 when setup or saving fails, so that case reports failure but still drops the set.
    int status = 1;
    {
        std::unique_ptr<TDM> dm = TDM::connect(server, row.dbName, &error);
        if (!dm) {
            out() << "FAILED connect: " << error << Qt::endl;
            return 2;
        }
        admin(*dm);
        int warehouse = 0, customer = 0;
        QList<int> products;
        QElapsedTimer saving;
        saving.start();
        if (stressSetUp(*dm, &warehouse, &products, &customer) &&
            saveBills(*dm, bills, warehouse, products, customer)) {
            // Saving time includes the setup, since the timer started before stressSetUp.
            const double saveSeconds = saving.elapsed() / 1000.0;
            const qint64 deadlocksBefore = deadlocks(*dm);
            QElapsedTimer t;
            t.start();
            const int failedWorkers = runWorkerProcesses(workerArgs, procs, [&](int k) {
                return QStringList{QStringLiteral("--stress-worker"), row.dbName,
                                   QStringLiteral("--slice"), QString::number(k),
                                   QStringLiteral("--procs"), QString::number(procs)};
            });
            const double seconds = t.elapsed() / 1000.0;
            const int left = unaudited(*dm);
            const qint64 dl = deadlocks(*dm) - deadlocksBefore;
            const QString books = stockBooksDiscrepancy(*dm);
            out() << QStringLiteral("stress %1: %2 processes, %3 bills x %4 lines saved in %5 s, "
                                    "audited in %6 s (%7 bills/s); unaudited %8, failed "
                                    "processes %9, deadlocks %10, books %11")
                         .arg(be)
                         .arg(procs)
                         .arg(bills)
                         .arg(kProducts)
                         .arg(saveSeconds, 0, 'f', 1)
                         .arg(seconds, 0, 'f', 1)
                         .arg(bills / std::max(seconds, 0.001), 0, 'f', 0)
                         .arg(left)
                         .arg(failedWorkers)
                         .arg(dl)
                         .arg(books.isEmpty() ? QStringLiteral("add up") : QStringLiteral("WRONG"))
                  << Qt::endl;
            if (!books.isEmpty())
                out() << books << Qt::endl;
            status = left == 0 && failedWorkers == 0 && books.isEmpty() ? 0 : 1;
        }
    }
    // Runs after the inner block has destroyed the connection: the catalogue entry is removed,
    // then the database dropped.
    Catalogue cat(*master);
    cat.remove(row.dbName);
    cat.dropDatabase(row.dbName);
    return status;
}

} // namespace varelo
