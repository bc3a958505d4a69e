// varelo-bench --workstations N --minutes M: N processes work on one account set for M minutes as
// workstations do: tills selling tickets, clerks saving and auditing bills, an owner running year
// summaries and exports. Then the books are proved and every operation's latencies printed.
#include "bench_soak.h"

#include "bench_stress.h"
#include "benchsupport.h"
#include "data/result.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "integrity/integrityservice.h"
#include "inventory/billservice.h"
#include "pos/posservice.h"
#include "pos/posticket.h"
#include "reports/reportexport.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace varelo {

namespace {

// A single stdout stream shared by every function here, created on first use.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// What a workstation is, by its number: the first one is the owner, the others tills and clerks
// in turn.
QString roleOf(int slice)
{
    // Slice 0 is the owner, odd slices are tills and other even slices are clerks. Five
    // workstations give owner, till, clerk, till, clerk.
    if (slice == 0)
        return QStringLiteral("owner");
    return slice % 2 == 1 ? QStringLiteral("till") : QStringLiteral("clerk");
}

// One timed operation; a refusal because another workstation holds the rows is tried again
// after a short pause, as a user presses the button again (at most three times, the wait
// counted in the latency).
struct Recorder
{
    // Each run writes one tab-separated line: operation, milliseconds, 1 or 0 for success, and
    // retry count. benchSoak reads these four fields back.
    QTextStream &file;
    int failures = 0;

    // A thrown SqlError becomes a failed Result, so the retry rule and the log line apply to it
    // too. Only a failure whose message equals kLockWaitMessage is retried. That allows at most
    // four attempts, with 200 ms pauses counted in the timed latency. Any other failure, or a
    // success, ends the loop at once.
    bool run(const QString &op, const std::function<Result()> &body)
    {
        QElapsedTimer t;
        t.start();
        Result r;
        int retries = 0;
        for (;; ++retries) {
            try {
                r = body();
            } catch (const SqlError &e) {
                r = Result::failure(failureMessage(e.error(), QStringLiteral("数据库错误")), e.text());
            }
            if (r || r.message != kLockWaitMessage || retries == 3)
                break;
            QThread::msleep(200);
        }
        file << op << '\t' << t.nsecsElapsed() / 1e6 << '\t' << (r ? 1 : 0) << '\t' << retries
             << '\n';
        if (!r) {
            ++failures;
            out() << op << " failed: " << r.message << ' ' << r.detail << Qt::endl;
        }
        return r.ok;
    }
};

// The whole of 2026 as one report input, with period 1.
reports::ReportInput yearInput()
{
    reports::ReportInput in;
    in.from = QDate(2026, 1, 1);
    in.to = QDate(2026, 12, 31);
    in.year = 2026;
    in.period = 1;
    return in;
}

// Each ticket has 1 to 5 lines drawn from products S001 to S010 and is paid at exactly t.due. If a
// product cannot be added, the ticket is abandoned and that failure is what gets recorded.
void tillLoop(TDM &dm, Recorder &rec, const QDeadlineTimer &end, QRandomGenerator &rnd)
{
    PosService service(dm);
    PosTicketRules rules(dm);
    while (!end.hasExpired()) {
        rec.run(QStringLiteral("till ticket"), [&] {
            PosTicket t = service.newTicket();
            const int lines = 1 + rnd.bounded(5);
            for (int l = 0; l < lines; ++l) {
                const Result r = rules.addProduct(
                    t, QStringLiteral("S%1").arg(1 + rnd.bounded(10), 3, 10, QLatin1Char('0')));
                if (!r)
                    return r;
            }
            return service.pay(t, t.due);
        });
        // The pause is 50 to 149 ms.
        QThread::msleep(50 + rnd.bounded(100)); // the next customer steps up
    }
}

// Bills alternate the first flag of stressBill on even and odd i. When a save fails, its audit is
// skipped and the next bill starts without the pause.
void clerkLoop(TDM &dm, Recorder &rec, const QDeadlineTimer &end, QRandomGenerator &rnd,
               int warehouse, const QList<int> &products, int customer)
{
    BillService svc(dm);
    for (int i = 0; !end.hasExpired(); ++i) {
        Bill b = stressBill(dm, i % 2 == 0, warehouse, products, customer, rnd);
        if (!rec.run(QStringLiteral("clerk save 10 lines"), [&] { return svc.save(b, BillMode::New); }))
            continue;
        rec.run(QStringLiteral("clerk audit 10 lines"), [&] { return svc.audit(b.kind, b.billNo); });
        // The pause is 100 to 299 ms.
        QThread::msleep(100 + rnd.bounded(200)); // the next bill is typed
    }
}

void ownerLoop(TDM &dm, Recorder &rec, const QDeadlineTimer &end)
{
    using namespace reports;
    // Both descriptors are looked up once, by title, before the loop.
    const ReportDescriptor *summary = findReport(QStringLiteral("商品销售汇总表"));
    const ReportDescriptor *detail = findReport(QStringLiteral("部门明细表"));
    QTemporaryDir dir;
    while (!end.hasExpired()) {
        rec.run(QStringLiteral("owner year summary"), [&] {
            ReportQuery q;
            Result r = buildReportQuery(dm.conn(), *summary, yearInput(), &q);
            if (!r)
                return r;
            ReportModel m;
            r = m.open(dm.conn(), *summary, q, dm.decimals());
            // The loop is guarded by r, so no cells are read when opening the model failed.
            for (int row = 0; r && row < std::min(40, m.rowCount()); ++row) {
                for (int col = 0; col < m.columnCount(); ++col)
                    m.data(m.index(row, col));
            }
            return r;
        });
        rec.run(QStringLiteral("owner year export"), [&] {
            ReportQuery q;
            const Result r = buildReportQuery(dm.conn(), *detail, yearInput(), &q);
            if (!r)
                return r;
            return exportReport(dm.conn(), *detail, q, dm.decimals(), ExportFormat::Csv,
                                dir.filePath(QStringLiteral("year.csv")));
        });
        // A two-second pause between rounds.
        QThread::msleep(2000); // reads the figures
    }
}

// The POS settings on top of the concurrent runs' set: a cash account, the retail warehouse,
// a retail price for every product.
bool setUpTills(TDM &dm, int warehouse)
{
    // All three changes are made in one transaction, so they are kept or dropped together. The
    // parameter row's retail account is set to ID 1, alongside the account inserted here.
    Connection &c = dm.conn();
    const Result r = runTransaction(
        c,
        [&] {
            sql::execute(c, QStringLiteral("insert into 帐户表(帐户代码,帐户名称,排序) values('1','现金',1)"));
            sql::execute(c, QStringLiteral("update 参数表 set 零售仓库ID=?,零售帐户ID=1"), {warehouse});
            sql::execute(c, QStringLiteral("update 货品表 set 零售价=12"));
        },
        QStringLiteral("set up tills"));
    if (!r)
        out() << "FAILED tills: " << r.message << ' ' << r.detail << Qt::endl;
    return r.ok;
}

// Nearest rank: the index is ceil(p × n) − 1, clamped into the list. With n = 20, p = 0.95 gives
// index 18 and p = 0.5 gives 9. A single value is returned for every p, and an empty list gives 0.
// The list is taken by value, so the sort leaves the caller's list as it was.
double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int i = std::clamp(int(std::ceil(p * v.size())) - 1, 0, int(v.size()) - 1);
    return v.at(i);
}

} // namespace

// Returns 2 when it cannot connect, open its result file or load the clerk's IDs. Otherwise it
// returns 1 when any operation failed and 0 when none did.
int soakWorker(const ServerInfo &server, const QString &dbName, int slice, double minutes,
               const QString &resultFile)
{
    // numbers another till took meanwhile are drawn again: not errors of the run
    QLoggingCategory::setFilterRules(QStringLiteral("varelo.db.debug=false"));
    QString error;
    std::unique_ptr<TDM> dm = TDM::connect(server, dbName, &error);
    if (!dm) {
        out() << "FAILED connect: " << error << Qt::endl;
        return 2;
    }
    dm->setUser({1, QStringLiteral("管理员"), 1});
    QFile f(resultFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        out() << "FAILED " << resultFile << Qt::endl;
        return 2;
    }
    QTextStream file(&f);
    Recorder rec{file};
    // The seed 1000 + slice makes each workstation's random sequence repeatable and different from
    // the others'.
    QRandomGenerator rnd(quint32(1000 + slice));
    // Minutes become milliseconds, so 0.5 gives a 30,000 ms deadline.
    const QDeadlineTimer end(qint64(minutes * 60000));
    const QString role = roleOf(slice);
    if (role == QLatin1String("till")) {
        tillLoop(*dm, rec, end, rnd);
    } else if (role == QLatin1String("clerk")) {
        int warehouse = 0, customer = 0;
        QList<int> products;
        // A clerk works with the lowest warehouse ID, the lowest counterparty ID and every product
        // ID in ascending order.
        const Result found = runGuarded(
            [&] {
                Connection &c = dm->conn();
                warehouse = sql::scalar(c, QStringLiteral("select min(ID) from 仓库表")).toInt();
                customer = sql::scalar(c, QStringLiteral("select min(ID) from 往来单位表")).toInt();
                QSqlQuery q = sql::select(c, QStringLiteral("select ID from 货品表 order by ID"));
                while (q.next())
                    products << q.value(0).toInt();
            },
            QStringLiteral("clerk set up"));
        if (!found) {
            out() << "FAILED " << found.message << ' ' << found.detail << Qt::endl;
            return 2;
        }
        clerkLoop(*dm, rec, end, rnd, warehouse, products, customer);
    } else {
        ownerLoop(*dm, rec, end);
    }
    // The stream is flushed so the parent finds every line once this worker has finished.
    file.flush();
    return rec.failures == 0 ? 0 : 1;
}

int benchSoak(const ServerInfo &server, int workstations, double minutes,
              const QStringList &workerArgs)
{
    // The scratch set gets the stress data first and the till settings second. If either fails,
    // the run returns 2 before any worker starts.
    bench::ScratchSet set(server, QStringLiteral("bench_soak"));
    int warehouse = 0, customer = 0;
    QList<int> products;
    if (!stressSetUp(set.dm(), &warehouse, &products, &customer) || !setUpTills(set.dm(), warehouse))
        return 2;
    QTemporaryDir results;
    // Worker k gets slice k and its own result file, named k inside the temporary directory.
    const int failedWorkers = runWorkerProcesses(workerArgs, workstations, [&](int k) {
        return QStringList{QStringLiteral("--soak-worker"), set.name(), QStringLiteral("--slice"),
                           QString::number(k), QStringLiteral("--minutes"),
                           QString::number(minutes), QStringLiteral("--soak-out"),
                           results.filePath(QString::number(k))};
    });
    // every operation's latencies, failures and retries, from the workers' files
    QMap<QString, QList<double>> ms;
    QMap<QString, int> failures, retries;
    for (int k = 0; k < workstations; ++k) {
        QFile f(results.filePath(QString::number(k)));
        // A worker whose file cannot be opened adds nothing to the table.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!f.atEnd()) {
            const QStringList v = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
            // Lines without exactly four fields are skipped.
            if (v.size() != 4)
                continue;
            ms[v[0]] << v[1].toDouble();
            // A line counts as failed whenever its third field is anything but "1".
            failures[v[0]] += v[2] == QLatin1String("1") ? 0 : 1;
            retries[v[0]] += v[3].toInt();
        }
    }
    // The books are proved only after runWorkerProcesses has returned.
    const IntegrityReport proof = IntegrityService(set.dm()).run({}, {});
    out() << QStringLiteral("soak %1: %2 workstations x %3 min; differences %4, failed "
                            "workstations %5")
                 .arg(bench::backendName(server))
                 .arg(workstations)
                 .arg(minutes)
                 .arg(proof.differences)
                 .arg(failedWorkers)
          << Qt::endl;
    // Fixed column widths; the negative width left-aligns the operation name in 22 characters.
    const auto line = [](const QString &op, const QString &count, const QString &failed,
                         const QString &retried, const QString &p50, const QString &p95,
                         const QString &p99) {
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(op, -22)
                     .arg(count, 7)
                     .arg(failed, 7)
                     .arg(retried, 8)
                     .arg(p50, 9)
                     .arg(p95, 9)
                     .arg(p99, 9)
              << Qt::endl;
    };
    line(QStringLiteral("operation"), QStringLiteral("count"), QStringLiteral("failed"),
         QStringLiteral("retried"), QStringLiteral("p50 ms"), QStringLiteral("p95 ms"),
         QStringLiteral("p99 ms"));
    int failedOps = 0;
    // QMap iterates in key order, so operations print sorted by name.
    for (auto it = ms.cbegin(); it != ms.cend(); ++it) {
        failedOps += failures.value(it.key());
        const auto pct = [&](double p) { return QString::number(percentile(it.value(), p), 'f', 1); };
        line(it.key(), QString::number(it.value().size()),
             QString::number(failures.value(it.key())), QString::number(retries.value(it.key())),
             pct(0.50), pct(0.95), pct(0.99));
    }
    // The run succeeds only when no worker failed, no operation failed, the proof agrees and at
    // least one operation was recorded.
    return failedWorkers == 0 && failedOps == 0 && proof.agrees() && !ms.isEmpty() ? 0 : 1;
}

} // namespace varelo
