#include "admin/parameters.h"
#include "clisupport.h"
#include "data/reportingstandby.h"
#include "inventoryfixture.h"
#include "reports/reportdescriptor.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "standbyfixture.h"
#include "testsupport.h"

#include <QScopeGuard>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;
using namespace varelo::reports;

#define VARELO_STANDBY_ENV(e, server)                                                              \
    VARELO_TEST_SERVER(server);                                                                    \
    if (server.backend != Backend::Postgres)                                                       \
        QSKIP("a reporting standby is a server's");                                                \
    if (standbyPort() == 0)                                                                        \
        QSKIP("no reporting standby started by the test command");                                 \
    Env e = openEnv(server);                                                                       \
    QVERIFY(e.stock.dm);                                                                           \
    TDM &dm = *e.stock.dm

// Reports read from the set's read-only reporting server (a streaming standby of the main
// server) while it is current enough, and from the main server otherwise; writes never go there.
class TestReportingStandby : public QObject
{
    Q_OBJECT

    static Result setReportServer(TDM &dm, const QString &server, int maxLag)
    {
        Parameters p = loadParameters(dm);
        p.reportServer = server;
        p.reportMaxLagSeconds = maxLag;
        return saveParameters(dm, p);
    }

    // A set with one audited stock-in of P001 and P002, replayed on the standby; `admin` is a
    // connection to the standby's maintenance database.
    struct Env
    {
        StockEnv stock;
        std::unique_ptr<Connection> admin;
    };

    static Env openEnv(const ServerInfo &server)
    {
        Env e;
        e.stock = openStockEnv(server);
        if (!e.stock.dm)
            return e;
        TDM &dm = *e.stock.dm;
        const QString no =
            saveBill(dm, BillKindId::StockIn, e.stock.w, {{e.stock.p1, 10, 2}, {e.stock.p2, 4, 3}});
        if (no.isEmpty() || !BillService(dm).audit(BillKindId::StockIn, no)) {
            e.stock.dm.reset();
            return e;
        }
        QString error;
        e.admin = openStandbyAdmin(server, &error);
        if (!e.admin || !waitForReplay(dm.conn(), *e.admin)) {
            qWarning().noquote() << "standby not ready:" << error;
            e.stock.dm.reset();
        }
        return e;
    }

    // Every row of the current stock report read on `conn`, as text.
    static QStringList stockRows(TDM &dm, Connection &conn)
    {
        const ReportDescriptor *d = findReport(QStringLiteral("当前库存表"));
        ReportQuery q;
        if (!d || !buildReportQuery(dm.conn(), *d, defaultInput(dm), &q))
            return {QStringLiteral("no query")};
        ReportModel m;
        const Result r = m.open(conn, *d, q, dm.decimals());
        if (!r)
            return {r.message + r.detail};
        QStringList rows;
        for (int row = 0; row < m.rowCount(); ++row) {
            QStringList cells;
            for (int c = 1; c < m.columnCount(); ++c)
                cells << m.displayText(row, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    // A report reads its rows from the standby, and they are the main server's rows; the
    // standby's connection refuses a write while saving and auditing go on on the main server.
    void readsFromStandby_data() { addBackendColumn(); }
    void readsFromStandby()
    {
        VARELO_STANDBY_ENV(e, server);
        QVERIFY(setReportServer(dm, standbyName(), 3600));
        const ReportSource src = dm.reportSource();
        QVERIFY2(src.standby, qPrintable(src.reason));
        QVERIFY(src.configured);
        QVERIFY(src.conn != &dm.conn());
        QVERIFY2(src.status().startsWith("报表服务器，延迟 "), qPrintable(src.status()));
        QVERIFY(sql::scalar(*src.conn, "select pg_is_in_recovery()").toBool());
        QCOMPARE(sql::scalar(*src.conn, "select inet_server_port()").toInt(), standbyPort());
        QCOMPARE(sql::scalar(*src.conn, "select current_setting('default_transaction_read_only')").toString(),
                 QString("on"));

        const QStringList onMain = stockRows(dm, dm.conn());
        QCOMPARE(onMain.size(), 2);
        QCOMPARE(stockRows(dm, *src.conn), onMain);

        // a write on the reporting connection is refused
        bool refused = false;
        try {
            sql::execute(*src.conn, "insert into 系统日志(模块,操作) values('报表','写入')");
        } catch (const SqlError &err) {
            refused = err.error().databaseText().contains("read-only");
        }
        QVERIFY(refused);
        // ... and also when the server would take it: the connection's own setting refuses it
        // (the session setting stays after a reconnect)
        QVERIFY(src.conn->reopen());
        QCOMPARE(sql::scalar(*src.conn, "select current_setting('default_transaction_read_only')").toString(),
                 QString("on"));

        // saving and auditing while the reports read on the standby go to the main server
        const QString no = saveBill(dm, BillKindId::StockIn, e.stock.w, {{e.stock.p3, 5, 1}});
        QVERIFY(!no.isEmpty());
        QVERIFY(BillService(dm).audit(BillKindId::StockIn, no));
        QVERIFY(waitForReplay(dm.conn(), *e.admin));
        const ReportSource again = dm.reportSource();
        QVERIFY(again.standby);
        QCOMPARE(again.conn, src.conn); // the connection is kept
        QCOMPARE(stockRows(dm, *again.conn).size(), 3);
        QCOMPARE(stockRows(dm, *again.conn), stockRows(dm, dm.conn()));
    }

    // With its replay paused the standby misses a new bill: the built varelo-cli report shows
    // the standby's rows (within the bound) and the main server's once the lag passes it.
    void laggingStandby_data() { addBackendColumn(); }
    void laggingStandby()
    {
        VARELO_STANDBY_ENV(e, server);
        QVERIFY(setReportServer(dm, standbyName(), 3600));
        QVERIFY(waitForReplay(dm.conn(), *e.admin));
        sql::scalar(*e.admin, "select pg_wal_replay_pause()");
        const auto resume = qScopeGuard([&] {
            try {
                sql::scalar(*e.admin, "select pg_wal_replay_resume()");
            } catch (const SqlError &) {
            }
        });
        const QString no = saveBill(dm, BillKindId::StockIn, e.stock.w, {{e.stock.p3, 7, 1}});
        QVERIFY(!no.isEmpty());
        QVERIFY(BillService(dm).audit(BillKindId::StockIn, no));

        auto report = [&](QString *err) {
            QString out;
            const int rc = runCliBinary(
                server, {"report", e.stock.dm->conn().databaseName(), "当前库存表"}, &out, err);
            return rc == 0 ? out : QStringLiteral("failed: ") + *err;
        };
        QString err;
        QString out = report(&err);
        QVERIFY2(err.startsWith("报表服务器，延迟 "), qPrintable(err));
        QVERIFY2(out.contains("P001") && !out.contains("P003"), qPrintable(out));

        QVERIFY(setReportServer(dm, standbyName(), 0));
        const ReportSource src = dm.reportSource();
        QVERIFY(!src.standby);
        QVERIFY(src.configured);
        QCOMPARE(src.conn, &dm.conn());
        QCOMPARE(src.status(), QString("主服务器"));
        QVERIFY2(src.reason.contains("超过 0 秒"), qPrintable(src.reason));
        err.clear();
        out = report(&err);
        QVERIFY2(err.startsWith("主服务器（报表服务器延迟"), qPrintable(err));
        QVERIFY2(out.contains("P003"), qPrintable(out));
    }

    // A named server that cannot serve leaves the reports on the main server, saying why; a
    // server named again is tried at once.
    void fallsBackToMain_data() { addBackendColumn(); }
    void fallsBackToMain()
    {
        VARELO_STANDBY_ENV(e, server);
        const int freePort = 1; // nothing listens on port 1 of loopback
        struct Case
        {
            QString name;
            QString reason;
        };
        const QList<Case> cases = {
            {QStringLiteral("127.0.0.1:%1").arg(freePort), QStringLiteral("报表服务器无法连接")},
            {QStringLiteral("127.0.0.1:%1").arg(server.port),
             QStringLiteral("报表服务器不是备用服务器")},
        };
        for (const Case &c : cases) {
            QVERIFY(setReportServer(dm, c.name, 30));
            const ReportSource src = dm.reportSource();
            QVERIFY2(!src.standby, qPrintable(c.name));
            QVERIFY(src.configured);
            QCOMPARE(src.conn, &dm.conn());
            QCOMPARE(src.reason, c.reason);
            QCOMPARE(src.status(), QString("主服务器"));
            QCOMPARE(stockRows(dm, *src.conn).size(), 2);
        }
        // the unreachable one is given a rest; the standby named again serves at once
        QVERIFY(setReportServer(dm, cases.first().name, 30));
        QCOMPARE(dm.reportSource().reason, QString("报表服务器无法连接"));
        QCOMPARE(dm.reportSource().reason, QString("报表服务器暂时无法连接"));
        QVERIFY(setReportServer(dm, standbyName(), 30));
        QVERIFY(dm.reportSource().standby);
        // no reporting server: the main server, and nothing to show
        QVERIFY(setReportServer(dm, QString(), 30));
        const ReportSource none = dm.reportSource();
        QVERIFY(!none.standby);
        QVERIFY(!none.configured);
        QVERIFY(none.reason.isEmpty());
    }

    // The fields' checks: a bad name or bound is refused and changes nothing; the embedded
    // engine keeps the setting but always reads its own file.
    void parameterChecks_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lag");
        QTest::addColumn<QString>("message");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/host and port", b) << b << "report-1.example.com:5433" << 0 << "";
            QTest::addRow("%s/address", b) << b << "10.0.0.7" << 3600 << "";
            QTest::addRow("%s/statement in the name", b)
                << b << "db';drop table 参数表;--" << 30
                << "报表服务器只能包含字母、数字和 . - : ！";
            QTest::addRow("%s/space", b)
                << b << "db host" << 30 << "报表服务器只能包含字母、数字和 . - : ！";
            QTest::addRow("%s/negative lag", b)
                << b << "db" << -1 << "报表最大延迟秒数应在0到3600之间";
            QTest::addRow("%s/lag over an hour", b)
                << b << "db" << 3601 << "报表最大延迟秒数应在0到3600之间";
        }
    }
    void parameterChecks()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, name);
        QFETCH(int, lag);
        QFETCH(QString, message);
        std::unique_ptr<TDM> dm = freshTDM(server);
        QVERIFY(dm);
        const Parameters before = loadParameters(*dm);
        QCOMPARE(before.reportServer, QString());
        QCOMPARE(before.reportMaxLagSeconds, TDM::kDefaultReportMaxLagSeconds);
        const QStringList snapshot = tableSnapshot(dm->conn());
        const Result r = setReportServer(*dm, name, lag);
        QCOMPARE(r.message, message);
        if (!message.isEmpty()) {
            QVERIFY(!r);
            QCOMPARE(tableSnapshot(dm->conn()), snapshot);
            return;
        }
        QVERIFY(r);
        const Parameters after = loadParameters(*dm);
        QCOMPARE(after.reportServer, name);
        QCOMPARE(after.reportMaxLagSeconds, lag);
        if (server.backend == Backend::Sqlite) {
            const ReportSource src = dm->reportSource();
            QCOMPARE(src.conn, &dm->conn());
            QVERIFY(!src.configured);
            QVERIFY(src.status() == QString("主服务器"));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportingStandby)
#include "tst_reportingstandby.moc"
