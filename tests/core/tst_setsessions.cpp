/*
 * Tests the registry of who has an account set open and the sole-use operations it gates.
 * SetSession::open registers this program on a set and its setters update the entry; setSessions
 * lists all entries with an own flag, otherSetSessions only those of other programs, and
 * ExclusiveUse succeeds only when no other program is live. On SQLite the entries are files in a
 * .sessions directory beside the database file; on PostgreSQL they are rows of 在线用户表, live only
 * while their backend exists and holds an advisory lock. Other programs are the built command-line
 * binary, started and held after it registers.
 */
#include "accountsetfixture.h"
#include "cliprocess.h"
#include "clisupport.h"
#include "data/sql.h"
#include "sessions/setsessions.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// What the set looks like to another program once a killed program's server backend is gone.
bool nobodyElse(const ServerInfo &server, const QString &db)
{
    // True once the set shows no session of any other program; after a kill this depends on the
    // server dropping the dead backend.
    return otherSetSessions(server, db).isEmpty();
}

int rowCount(Connection &conn, const QString &table)
{
    // The table name is formatted into the text, so only the fixed names of these tests go here.
    return sql::scalar(conn, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

QString buildingKind(Connection &master, const QString &db)
{
    // Reads the 帐套类型 of a set from the master catalogue, trimmed of surrounding spaces.
    return sql::scalar(master, "select 帐套类型 from Varelo帐套表 where 数据库名称=?", {db})
        .toString()
        .trimmed();
}

} // namespace

// Who has an account set open, and the operations that need it alone.
class TestSetSessions : public QObject
{
    Q_OBJECT
private slots:
    void ownSessionListed_data() { addBackendColumn(); }
    void ownSessionListed();
    void staleEntryIgnored_data() { addBackendColumn(); }
    void staleEntryIgnored();
    void otherProgramBlocksSoleUse_data();
    void otherProgramBlocksSoleUse();
    void serverRestoreEndsOthersWhenTold_data() { addBackendColumn(); }
    void serverRestoreEndsOthersWhenTold();
    void liveAgainAfterReconnect_data();
    void liveAgainAfterReconnect();
};

void TestSetSessions::ownSessionListed()
{
    VARELO_TEST_SERVER(server);
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    // A fresh set has no sessions before one is opened.
    QVERIFY(setSessions(server, db).isEmpty());
    {
        QString error;
        auto session = SetSession::open(server, db, "系统导航", &error);
        QVERIFY2(session, qPrintable(error));
        // The operator and window set after opening show up in the listed entry right away.
        session->setOperator("管理员");
        session->setWindow("入库单");
        const QList<SetSessionInfo> all = setSessions(server, db);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].workstation, workstationName());
        QCOMPARE(all[0].operatorName, QStringLiteral("管理员"));
        QCOMPARE(all[0].window, QStringLiteral("入库单"));
        // The only entry is this program's own, so the other-sessions list stays empty.
        QVERIFY(all[0].own);
        QVERIFY(otherSetSessions(server, db).isEmpty());
        // this program's own sessions never stop its own operation
        ExclusiveUse alone(server, db, "系统初始化");
        QVERIFY2(alone, qPrintable(alone.result().message));
    }
    // Leaving the block destroys the session, which removes its entry.
    QVERIFY(setSessions(server, db).isEmpty());
}

void TestSetSessions::staleEntryIgnored()
{
    VARELO_TEST_SERVER(server);
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    // What a workstation that died without closing leaves: an entry nobody holds.
    if (server.backend == Backend::Sqlite) {
        // A file with pid 1 that nobody holds stands for a workstation that died; it must not
        // count as a session.
        const QString dir = sqliteFilePath(server, db) + ".sessions";
        QVERIFY(QDir().mkpath(dir));
        QFile f(dir + "/dead.session");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"workstation":"死机","operator":"张三","pid":1})");
        f.close();
    } else {
        QString error;
        auto session = SetSession::open(server, db, "系统导航", &error); // creates the table
        QVERIFY2(session, qPrintable(error));
        // The session is closed first, so that only the two planted rows remain.
        session.reset();
        auto conn = Connection::open(server, db, &error);
        QVERIFY2(conn, qPrintable(error));
        // a backend that no longer exists, and one whose pid a newer backend took over
        sql::execute(*conn,
                     "insert into 在线用户表 (会话,工作站,操作员,进程号,后端标识) values "
                     "('a','死机','张三',2147483000,'2147483000@1'),"
                     "('b','旧机','李四',pg_backend_pid(),pg_backend_pid()||'@1')");
    }
    // Neither planted entry is live: the first names a pid with no backend, the second reuses this
    // connection's pid but its 后端标识 suffix does not match the backend's start time.
    QVERIFY(setSessions(server, db).isEmpty());
    // Taking sole use also clears the stale entries, as the checks below show: the file is gone or
    // the table is empty.
    ExclusiveUse alone(server, db, "数据恢复");
    QVERIFY2(alone, qPrintable(alone.result().message));
    if (server.backend == Backend::Sqlite) {
        QVERIFY(!QFileInfo::exists(sqliteFilePath(server, db) + ".sessions/dead.session"));
    } else {
        auto conn = Connection::open(server, db);
        QCOMPARE(rowCount(*conn, "在线用户表"), 0);
    }
}

void TestSetSessions::otherProgramBlocksSoleUse_data()
{
    // Two backends, three operations and two ways for the other program to end give 12 rows.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("killed"); // the other program crashes instead of closing
    for (const char *b : {"sqlite", "postgresql"}) {
        for (const char *op : {"restore", "initialise", "year-end"}) {
            QTest::addRow("%s %s, other closes", b, op) << QString(b) << QString(op) << false;
            QTest::addRow("%s %s, other killed", b, op) << QString(b) << QString(op) << true;
        }
    }
}

void TestSetSessions::otherProgramBlocksSoleUse()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, operation);
    QFETCH(bool, killed);
    VARELO_TEST_CATALOGUE(server);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The backup taken now, before the 部门表 row is added, is what restore brings back.
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(runCliOn(server, {"backup", db, tmp.filePath("b")}, &out, &err), 0);
    {
        auto conn = Connection::open(server, db, &error);
        QVERIFY2(conn, qPrintable(error));
        // This row shows whether an operation ran: restore and initialise leave 部门表 without it, a
        // refused operation leaves it in place.
        sql::execute(*conn, "insert into 部门表(部门代码,部门名称,排序) values('01','销售部',1)");
    }
    // newDb is created only by year-end; its absence below proves that a refused year-end did
    // nothing.
    const QString newDb = uniqueDbName();
    QStringList args;
    if (operation == "restore")
        args = {"restore", db, tmp.filePath("b.VRL"), "--yes"};
    else if (operation == "initialise")
        args = {"initialise", db, "--yes"};
    else
        args = {"year-end", db, "Y" + newDb.right(12), "新年度", newDb};

    // Another workstation has the set open (a batch run held after it registered).
    QFile batch(tmp.filePath("empty.json"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(R"({"steps": []})");
    batch.close();
    QProcess other;
    // The other program registers as workstation 收银台2 and is held after session-open, so its
    // session is listed with the window 命令行 batch.
    QVERIFY(startStopped(other, server, {"batch", db, batch.fileName()}, "session-open", "收银台2"));
    const QList<SetSessionInfo> seen = otherSetSessions(server, db);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].workstation, QStringLiteral("收银台2"));
    QCOMPARE(seen[0].window, QStringLiteral("命令行 batch"));

    // While the other session is live every operation exits with 1 and names the blocking
    // workstation; only the PostgreSQL restore also offers --end-sessions.
    QCOMPARE(runBinary(server, args, &out, &err), 1);
    QVERIFY2(err.contains("工作站 收银台2"), qPrintable(err));
    QVERIFY2(err.contains("独占帐套") || err.contains("断开"), qPrintable(err));
    if (operation == "restore" && server.backend == Backend::Postgres)
        QVERIFY2(err.contains("--end-sessions"), qPrintable(err));
    // nothing was done
    {
        auto conn = Connection::open(server, db, &error);
        QVERIFY2(conn, qPrintable(error));
        QCOMPARE(rowCount(*conn, "部门表"), 1);
    }
    QVERIFY(!databaseExists(*master, newDb));
    QVERIFY(!catalogueRow(cat, newDb));

    // Both ways of ending the other program must free the set: a killed one only once the server
    // drops its backend, hence the 60-second wait, a closed one as soon as it has exited with 0.
    if (killed) {
        killHard(other);
        // the server notices the dead client's backend on its own time
        QTRY_VERIFY_WITH_TIMEOUT(nobodyElse(server, db), 60000);
    } else {
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(120000));
        QCOMPARE(other.exitCode(), 0);
        QVERIFY(nobodyElse(server, db));
    }
    // Once nobody else is there, the same command succeeds.
    QCOMPARE(runBinary(server, args, &out, &err), 0);
    auto conn = Connection::open(server, db, &error);
    QVERIFY2(conn, qPrintable(error));
    // Traced: restore brings back the backup taken before the row and initialise empties the set,
    // both giving 0; year-end leaves the old set's row, giving 1, and its new set is deleted
    // again.
    QCOMPARE(rowCount(*conn, "部门表"), operation == "year-end" ? 1 : 0);
    if (operation == "year-end") {
        QVERIFY(catalogueRow(cat, newDb));
        QVERIFY(cat.deleteAccountSet(newDb).ok);
    }
}

void TestSetSessions::serverRestoreEndsOthersWhenTold()
{
    VARELO_TEST_SERVER(server);
    // Only the PostgreSQL server can end another program's backend, so SQLite rows are skipped.
    if (server.backend != Backend::Postgres)
        QSKIP("the embedded engine cannot end another program");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(runCliOn(server, {"backup", db, tmp.filePath("b")}, &out, &err), 0);
    QFile batch(tmp.filePath("empty.json"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(R"({"steps": []})");
    batch.close();
    QProcess other;
    QVERIFY(startStopped(other, server, {"batch", db, batch.fileName()}, "session-open", "仓库PC"));
    // With --end-sessions the restore goes ahead while 仓库PC is still held and reports completion;
    // the other program is killed afterwards to end the test.
    QCOMPARE(runBinary(server, {"restore", db, tmp.filePath("b.VRL"), "--end-sessions", "--yes"}, &out,
                       &err),
             0);
    QVERIFY2(out.contains("数据恢复完成"), qPrintable(out + err));
    killHard(other);
}

void TestSetSessions::liveAgainAfterReconnect_data()
{
    QTest::addColumn<QString>("backend");
    // Only a PostgreSQL row, as the test uses pg_terminate_backend and the server's activity and
    // lock views.
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// The server ends the backend that registered the session (a restart, an administrator); the
// program's next action opens the link again and the others see its session as live again:
// its row names the new backend, which holds the shared lock.
void TestSetSessions::liveAgainAfterReconnect()
{
    VARELO_TEST_SERVER(server);
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QString error;
    auto session = SetSession::open(server, db, "系统导航", &error);
    QVERIFY2(session, qPrintable(error));
    auto helper = Connection::open(server, db, &error);
    QVERIFY2(helper, qPrintable(error));
    // Counts rows of a window whose pid is a running backend, whose 后端标识 is that pid with the
    // backend's start time, and whose backend holds a granted advisory lock; all three together
    // make a session live.
    const QString liveRows = QStringLiteral(
        "select count(*) from 在线用户表 s join pg_stat_activity a on a.pid=s.进程号 and "
        "s.后端标识=a.pid||'@'||extract(epoch from a.backend_start)::text join pg_locks l on "
        "l.pid=a.pid and l.locktype='advisory' and l.granted where s.当前窗口=?");
    QCOMPARE(sql::scalar(*helper, liveRows, {"系统导航"}).toInt(), 1);
    const qint64 pid =
        sql::scalar(*helper, "select 进程号 from 在线用户表 where 当前窗口=?", {"系统导航"}).toLongLong();
    // The session's backend is ended with a wait of up to 5000 ms; its row stays but no longer
    // counts as live.
    QVERIFY(sql::scalar(*helper, "select pg_terminate_backend(?, 5000)", {pid}).toBool());
    QCOMPARE(sql::scalar(*helper, liveRows, {"系统导航"}).toInt(), 0);

    // The next action reconnects: the row now names the new backend and window, counts as live
    // again, and is still the only row.
    session->setWindow("入库单");
    QCOMPARE(sql::scalar(*helper, liveRows, {"入库单"}).toInt(), 1);
    QCOMPARE(sql::scalar(*helper, "select count(*) from 在线用户表").toInt(), 1);
    const QList<SetSessionInfo> listed = setSessions(server, db);
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed.first().own);
    QCOMPARE(listed.first().window, QStringLiteral("入库单"));
}

QTEST_GUILESS_MAIN(TestSetSessions)
#include "tst_setsessions.moc"
