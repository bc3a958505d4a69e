#include "integrity/integrityservice.h"
#include "inventoryfixture.h"
#include "periods/periodservice.h"
#include "reports/reportdescriptor.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "data/statementcancel.h"
#include "clisupport.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;
using namespace varelo::reports;

// A workstation whose link to the server breaks inside an operation, and one that waits for
// rows another workstation holds.
class TestConnectionFaults : public QObject
{
    Q_OBJECT

    static int backendPid(TDM &dm)
    {
        return sql::scalar(dm.conn(), "select pg_backend_pid()").toInt();
    }

    // The proof over every period agrees.
    static bool booksAgree(TDM &dm)
    {
        QStringList differences;
        const IntegrityReport proof = IntegrityService(dm).run(
            {}, [&](const IntegrityDifference &d) { differences << d.line(); });
        if (!proof.agrees())
            qWarning().noquote() << differences.join(QLatin1Char('\n'));
        return proof.agrees();
    }

    struct Books
    {
        StockEnv env;
        QString audited;   // an audited stock-in bill
        QString unaudited; // a saved stock-out bill
        Bill typed;        // a new bill as a window holds it, saved again after a failure
        ReportInput ledger; // the condition band of a stock ledger report
    };

    static Books openBooks(const ServerInfo &server)
    {
        Books b;
        b.env = openStockEnv(server);
        if (!b.env.dm)
            return b;
        TDM &dm = *b.env.dm;
        b.audited = saveBill(dm, BillKindId::StockIn, b.env.w, {{b.env.p1, 10, 2}, {b.env.p2, 4, 3}});
        if (b.audited.isEmpty() || !BillService(dm).audit(BillKindId::StockIn, b.audited)) {
            b.env.dm.reset();
            return b;
        }
        b.unaudited = saveBill(dm, BillKindId::StockOut, b.env.w, {{b.env.p1, 3, 2}, {b.env.p2, 1, 3}},
                               QStringLiteral("其他出库"));
        if (b.unaudited.isEmpty())
            b.env.dm.reset();
        b.typed.kind = BillKindId::StockIn;
        b.typed.date = openingDay().addDays(4);
        b.typed.setWarehouseId(b.env.w);
        b.typed.setBusinessType(QStringLiteral("其他入库"));
        appendLines(dm, b.typed, {{b.env.p3, 5, 1.5}, {b.env.p1, 1, 2}});
        b.ledger = defaultInput(dm);
        b.ledger.from = openingDay().addDays(-40);
        b.ledger.texts.insert(QStringLiteral("cbbDepart"), QStringLiteral("P001"));
        b.ledger.texts.insert(QStringLiteral("cbbCK"), QStringLiteral("主仓库"));
        return b;
    }

    using Operation = std::function<Result(Books &)>;

    static QMap<QString, Operation> operations()
    {
        QMap<QString, Operation> ops;
        ops["save"] = [](Books &b) {
            return BillService(*b.env.dm).save(b.typed, BillMode::New);
        };
        ops["audit"] = [](Books &b) {
            return BillService(*b.env.dm).audit(BillKindId::StockOut, b.unaudited);
        };
        ops["unaudit"] = [](Books &b) {
            return BillService(*b.env.dm).unaudit(BillKindId::StockIn, b.audited);
        };
        ops["month-end"] = [](Books &b) {
            PeriodService svc(*b.env.dm);
            MonthEndProposal p;
            const Result read = runGuarded([&] { p = svc.proposal(); }, QStringLiteral("x"));
            if (!read)
                return read;
            return svc.monthEnd(p.newYear, p.newPeriod, p.periodStart.addMonths(1).addDays(-1));
        };
        ops["report"] = [](Books &b) {
            const ReportDescriptor *d = findReport(QStringLiteral("库存明细表"));
            ReportQuery q;
            Result r = buildReportQuery(b.env.dm->conn(), *d, b.ledger, &q);
            ReportModel m;
            if (r)
                r = m.open(b.env.dm->conn(), *d, q, b.env.dm->decimals());
            if (r && m.rowCount() == 0)
                return Result::failure(QStringLiteral("empty report"));
            return r;
        };
        return ops;
    }

private slots:
    // The backend is ended before each statement of the operation in turn (and before its
    // commit): every such attempt fails with the one message and leaves every table as it was;
    // the next attempt on the same data module reconnects by itself; in the end the operation
    // succeeds and the books add up.
    void linkLostInsideAnOperation_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("operation");
        for (const char *op : {"save", "audit", "unaudit", "month-end", "report"})
            QTest::newRow(op) << QStringLiteral("postgresql") << QString::fromLatin1(op);
    }
    void linkLostInsideAnOperation()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, operation);
        Books b = openBooks(server);
        QVERIFY(b.env.dm);
        TDM &dm = *b.env.dm;
        const Operation op = operations().value(operation);
        if (operation == "month-end") // the close refuses while a bill is unaudited
            QVERIFY(BillService(dm).audit(BillKindId::StockOut, b.unaudited));
        QString error;
        auto helper = Connection::open(server, dm.conn().databaseName(), &error);
        QVERIFY2(helper, qPrintable(error));

        int failures = 0;
        for (int k = 1;; ++k) {
            QVERIFY2(k < 2000, "the operation never ran to its end");
            const QStringList before = tableSnapshot(dm.conn());
            const int pid = backendPid(dm);
            int seen = 0;
            bool ended = false;
            dm.conn().setStatementHook([&] {
                if (++seen != k)
                    return;
                ended = true;
                sql::scalar(*helper, "select pg_terminate_backend(?, 5000)", {pid});
            });
            const Result r = op(b);
            dm.conn().setStatementHook({});
            if (!ended) {
                QVERIFY2(r, qPrintable(r.message + " " + r.detail));
                break;
            }
            ++failures;
            QVERIFY2(!r, qPrintable(QStringLiteral("succeeded with the link ended before "
                                                   "statement %1")
                                        .arg(k)));
            QCOMPARE(r.message, kConnectionLostMessage);
            // the next statement reconnects; nothing of the attempt was written
            QVERIFY(backendPid(dm) != pid);
            QCOMPARE(tableSnapshot(dm.conn()), before);
        }
        QVERIFY(failures > 0);
        QVERIFY(booksAgree(dm));
        if (operation == "save")
            QCOMPARE(countRows(dm, "select count(*) from 入库单"), 2);
        if (operation == "unaudit")
            QCOMPARE(countRows(dm, "select count(*) from 入库单 where 审核=0"), 1);
    }

    // A link ended while the program stood idle costs nothing: a transaction begins again on
    // a new link.
    void idleLinkReconnects_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    void idleLinkReconnects()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.env.dm);
        TDM &dm = *b.env.dm;
        QString error;
        auto helper = Connection::open(server, dm.conn().databaseName(), &error);
        QVERIFY2(helper, qPrintable(error));
        const int pid = backendPid(dm);
        QVERIFY(sql::scalar(*helper, "select pg_terminate_backend(?, 5000)", {pid}).toBool());
        const Result r = runTransaction(
            dm.conn(), [&] { dm.insertLog(QStringLiteral("测试"), QStringLiteral("进入")); },
            QStringLiteral("x"));
        QVERIFY2(r, qPrintable(r.message + " " + r.detail));
        QVERIFY(backendPid(dm) != pid);
        QCOMPARE(countRows(dm, "select count(*) from 系统日志 where 模块='测试'"), 1);
    }

    // The command line: its audit waits for rows another workstation holds, its backend is ended
    // meanwhile; it exits non-zero with the same message, nothing is posted, and the next run
    // audits the bill.
    void commandLineLinkLost_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    void commandLineLinkLost()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.env.dm);
        TDM &dm = *b.env.dm;
        const QString db = dm.conn().databaseName();
        execOk(dm, "update 参数表 set 锁等待秒数=60");
        // the command line logs its start and end and registers its session: the books are the rest
        const auto books = [&dm] {
            QStringList t = tableSnapshot(dm.conn());
            t.removeIf([](const QString &row) {
                return row.startsWith("系统日志:") || row.startsWith("在线用户表:");
            });
            return t;
        };
        const QStringList before = books();
        QTemporaryDir dir;
        const QString file = dir.filePath("audit.json");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral(R"({"steps": [{"op": "audit-bill", "kind": "出库单", "bill": "%1"}]})")
                        .arg(b.unaudited)
                        .toUtf8());
        }
        QString error;
        auto holder = Connection::open(server, db, &error);
        QVERIFY2(holder, qPrintable(error));
        QSqlQuery hold(holder->db());
        QVERIFY(hold.exec("BEGIN"));
        QVERIFY(hold.exec("select * from 库存汇总表 for update"));

        QProcess cli;
        startCliProcess(cli, server, {"batch", db, file});
        cli.closeWriteChannel(); // it is given no input
        int waiting = 0;
        for (QDeadlineTimer until(30000); !waiting && !until.hasExpired(); QTest::qWait(50)) {
            // (not on the holder: inside its transaction the view keeps its first snapshot)
            waiting = sql::scalar(dm.conn(),
                                  "select pid from pg_stat_activity where datname=? and "
                                  "wait_event_type='Lock' and pid<>pg_backend_pid()",
                                  {db}, 0)
                          .toInt();
        }
        if (!waiting) {
            cli.kill();
            cli.waitForFinished();
        }
        QVERIFY2(waiting, qPrintable(cli.readAllStandardError() + cli.readAllStandardOutput()));
        QVERIFY(sql::scalar(*holder, "select pg_terminate_backend(?, 5000)", {waiting}).toBool());
        QVERIFY(cli.waitForFinished(30000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY(cli.exitCode() != 0);
        QVERIFY2(err.contains(kConnectionLostMessage), qPrintable(err));
        QVERIFY(hold.exec("ROLLBACK"));
        QCOMPARE(books(), before);

        QString out, err2;
        QCOMPARE(runCliBinary(server, {"batch", db, file}, &out, &err2), 0);
        QCOMPARE(countRows(dm, "select count(*) from 出库单 where 审核=1"), 1);
        QVERIFY(booksAgree(dm));
    }

    // A long query run by a worker on its own connection (as a report window runs it) is
    // stopped from the window's thread: it fails at once as cancelled, the worker's connection
    // stays usable, and a statement that already ended is not taken for cancelled.
    void longQueryIsCancelled_data() { addBackendColumn(); }
    void longQueryIsCancelled()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.env.dm);
        TDM &dm = *b.env.dm;
        const QString db = dm.conn().databaseName();
        const QString endless =
            server.backend == Backend::Postgres
                ? QStringLiteral("select count(*) from generate_series(1,4000000000)")
                : QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n "
                                 "where i<4000000000) select count(*) from n");

        std::atomic<StatementCancel *> canceller{nullptr};
        std::atomic<bool> done{false};
        Result longRun, after;
        bool cancelled = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            auto own = Connection::open(server, db);
            if (!own)
                return;
            StatementCancel cancel(*own);
            canceller = &cancel;
            longRun = runGuarded([&] { sql::scalar(*own, endless); }, QStringLiteral("查询出错！"));
            cancelled = cancel.isCancelled();
            canceller = nullptr;
            after = runGuarded([&] { sql::scalar(*own, "select count(*) from 库存明细表"); },
                               QStringLiteral("x"));
            done = true;
        }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(canceller.load() != nullptr, 20000);
        QTest::qWait(300); // the statement is running
        canceller.load()->cancel(&dm.conn());
        QVERIFY(worker->wait(30000)); // an uncancelled count would run for many minutes
        QVERIFY(done);
        QVERIFY(!longRun);
        QVERIFY(cancelled);
        QVERIFY2(after, qPrintable(after.detail));

        // A cancel after the statement ended changes nothing of its result.
        ReportFirstRead first;
        Result read;
        std::unique_ptr<QThread> quick(QThread::create([&] {
            auto own = Connection::open(server, db);
            if (!own)
                return;
            StatementCancel cancel(*own);
            const ReportDescriptor *d = findReport(QStringLiteral("库存明细表"));
            ReportQuery q;
            read = buildReportQuery(*own, *d, b.ledger, &q);
            if (read)
                read = readReportStart(*own, *d, q, 2, 500, &first);
            cancel.cancel(nullptr);
        }));
        quick->start();
        QVERIFY(quick->wait(30000));
        QVERIFY2(read, qPrintable(read.detail));
        QVERIFY(!first.rows.isEmpty());
        QVERIFY(booksAgree(dm));
    }

    // Rows held by another workstation: the audit waits the configured bound, then refuses with
    // its message and changes nothing; once they are let go it posts.
    void auditWaitsBoundedForLocks_data() { addBackendColumn(); }
    void auditWaitsBoundedForLocks()
    {
        VARELO_TEST_SERVER(server);
        Books b = openBooks(server);
        QVERIFY(b.env.dm);
        TDM &dm = *b.env.dm;
        QCOMPARE(dm.lockWaitSeconds(), TDM::kDefaultLockWaitSeconds);
        execOk(dm, "update 参数表 set 锁等待秒数=1");
        dm.reloadParameters();
        QCOMPARE(dm.lockWaitSeconds(), 1);
        const QStringList before = tableSnapshot(dm.conn());

        QString error;
        auto other = Connection::open(server, dm.conn().databaseName(), &error);
        QVERIFY2(other, qPrintable(error));
        if (server.backend == Backend::Postgres) {
            execOk(dm, "select 1"); // keeps the workstation's link open first
            QSqlQuery q(other->db());
            QVERIFY(q.exec("BEGIN"));
            QVERIFY(q.exec("select * from 库存汇总表 for update"));
            QVERIFY(q.exec("select * from 当前库存表 for update"));
        } else {
            // the embedded engine locks the whole file for a writer
            QSqlQuery q(other->db());
            QVERIFY(q.exec("BEGIN IMMEDIATE"));
        }
        QElapsedTimer t;
        t.start();
        const Result r = BillService(dm).audit(BillKindId::StockOut, b.unaudited);
        const qint64 waited = t.elapsed();
        QVERIFY(!r);
        QCOMPARE(r.message, kLockWaitMessage);
        QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
        QSqlQuery(other->db()).exec("ROLLBACK");
        QCOMPARE(tableSnapshot(dm.conn()), before);

        const Result again = BillService(dm).audit(BillKindId::StockOut, b.unaudited);
        QVERIFY2(again, qPrintable(again.message + " " + again.detail));
        QVERIFY(booksAgree(dm));
    }
};

QTEST_GUILESS_MAIN(TestConnectionFaults)
#include "tst_connectionfaults.moc"
