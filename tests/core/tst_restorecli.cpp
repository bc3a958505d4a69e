/*
 * Runs the varelo-cli program as a child process against fresh account sets and checks backup and
 * restore from outside: confirmation by --yes, the password carried in the file, removal of
 * scratch leftovers, recovery after the program is killed mid-swap, and a killed backup leaving no
 * pg_dump behind. Helpers in the anonymous namespace run SQL on a connection, count rows in the
 * server catalogue and pg_stat_activity, and read /proc to find and watch child processes. cli
 * merges per-call variables into the environment fixed in initTestCase and returns the program's
 * exit code.
 */
#include "clisupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace varelo;

namespace {

void addWarehouse(TDM &dm, const QString &name)
{
    // Each call adds one named row, so table snapshots taken before and after it differ.
    sql::execute(dm.conn(), QStringLiteral("insert into 仓库表 (仓库名称, 排序) values (?, 99)"),
                 {name});
}

// run logs the statement with the driver's error and returns false instead of failing. Callers
// either wrap it in QVERIFY or ignore the result.
bool run(Connection &c, const QString &text)
{
    QSqlQuery q(c.db());
    if (q.exec(text))
        return true;
    qWarning().noquote() << text << q.lastError().text();
    return false;
}

int count(Connection &c, const QString &text, const QVariantList &values)
{
    // Whatever sql::scalar returns is turned into an int with toInt, which gives 0 for a null or
    // non-numeric value.
    return sql::scalar(c, text, values).toInt();
}

bool databaseExists(Connection &master, const QString &name)
{
    return count(master, QStringLiteral("select count(*) from pg_database where datname=?"),
                 {name}) > 0;
}

// Server sessions waiting for a lock while renaming `database`.
int renamesWaiting(Connection &master, const QString &database)
{
    // Waiting sessions are matched by query text with LIKE on the pattern alter database "<name>"
    // rename%, so only renames of that quoted name count.
    return count(master,
                 QStringLiteral("select count(*) from pg_stat_activity where "
                                "wait_event_type='Lock' and query like ?"),
                 {QStringLiteral("alter database \"%1\" rename%").arg(database)});
}

int renamesRunning(Connection &master)
{
    // Counts every other active session whose query starts with alter database, leaving out this
    // session.
    return count(master,
                 QStringLiteral("select count(*) from pg_stat_activity where query like ? "
                                "and state='active' and pid<>pg_backend_pid()"),
                 {QStringLiteral("alter database %")});
}

// Processes named `name` whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent, const QString &name)
{
    QList<qint64> out;
    // Scans each numeric /proc entry. Entries that vanish or cannot be read are skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(stat.readAll());
        // The command name lies between the first ( and the last ), since a name may itself hold
        // parentheses or spaces. After ") " come the state and then the parent pid, so rest.at(1)
        // is the parent. For "123 (pg_dump) S 77 ..." rest is [S, 77, ...] and the parent is 77.
        const int open = int(text.indexOf(QLatin1Char('('))),
                  close = int(text.lastIndexOf(QLatin1Char(')')));
        if (open < 0 || close < open)
            continue;
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (text.mid(open + 1, close - open - 1) == name && rest.size() > 1 &&
            rest.at(1).toLongLong() == parent)
            out << pid;
    }
    return out;
}

bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A stat file that cannot be opened means the process is gone.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // a zombie has ended; only its parent's wait is missing
    return !QString::fromUtf8(stat.readAll()).contains(QLatin1String(") Z "));
}

} // namespace

// Backup and restore through the varelo-cli program a user runs, killed at forced moments.
class TestRestoreCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A missing program skips every test. The program's data folder is a temporary directory,
        // LANG is fixed to C.UTF-8, and any inherited restore password is dropped, so only the
        // tests that pass one have it.
        QVERIFY(m_data.isValid());
        if (!QFileInfo(test::cliProgram()).isExecutable())
            QSKIP("varelo-cli is not built");
        m_env.insert(QStringLiteral("VARELO_DATA_DIR"), m_data.path());
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_env.remove(QStringLiteral("VARELO_RESTORE_PASSWORD"));
    }
    void restoreNeedsYes_data() { test::addBackendColumn(); }
    void restoreNeedsYes();
    void copiedFileAsksItsPassword_data() { test::addBackendColumn(); }
    void copiedFileAsksItsPassword();
    void leftoversAreRemoved_data() { test::addBackendColumn(); }
    void leftoversAreRemoved();
    void killedSwapIsUndone_data();
    void killedSwapIsUndone();
    void dumpEndsWithProgram_data() { test::addBackendColumn(); }
    void dumpEndsWithProgram();

private:
    // extra is layered over the shared environment and wins on clashes. Captured output is copied
    // only into the pointers given.
    int cli(const ServerInfo &server, const QStringList &args, QString *out = nullptr,
            QString *err = nullptr, const QProcessEnvironment &extra = {})
    {
        QString o, e;
        QProcessEnvironment env = m_env;
        env.insert(extra);
        const int rc = test::runCliProcess(server, args, &o, &e, env);
        if (out)
            *out = o;
        if (err)
            *err = e;
        return rc;
    }

    QTemporaryDir m_data;
    QProcessEnvironment m_env;
};

// Without --yes the restore shows whose set the file holds and replaces nothing; with it the
// live set is backed up (listed with its remark) and replaced.
void TestRestoreCli::restoreNeedsYes()
{
    VARELO_TEST_SERVER(server);
    QString db, out, err;
    auto dm = test::freshTDM(server, &db);
    QVERIFY(dm);
    QTemporaryDir dir;
    addWarehouse(*dm, QStringLiteral("备份时"));
    const QStringList atBackup = test::tableSnapshot(dm->conn());
    const QString file = dir.filePath(QStringLiteral("月底.VRL"));
    // The backup prints the path it wrote on stdout.
    QCOMPARE(cli(server, {QStringLiteral("backup"), db, file}, &out, &err), 0);
    QCOMPARE(out.trimmed(), file);
    addWarehouse(*dm, QStringLiteral("之后"));
    const QStringList live = test::tableSnapshot(dm->conn());

    // Without --yes the restore exits 1. Its stderr names the live company, the set number (the
    // last 20 characters of the set name) and the --yes flag. The snapshot and the backups list
    // then show that nothing was replaced or backed up.
    QCOMPARE(cli(server, {QStringLiteral("restore"), db, file}, &out, &err), 1);
    for (const QString &part : {QStringLiteral("Varelo公司"), db.right(20), QStringLiteral("--yes"),
                                QStringLiteral("数据恢复已取消！")})
        QVERIFY2(err.contains(part), qPrintable(err));
    QCOMPARE(test::tableSnapshot(dm->conn()), live);
    QCOMPARE(cli(server, {QStringLiteral("backups"), db}, &out, &err), 0);
    QVERIFY(!out.contains(QStringLiteral("恢复前自动备份")));

    // The test's own connection to the set is closed before the confirmed restore and opened again
    // afterwards.
    dm.reset();
    QCOMPARE(
        cli(server, {QStringLiteral("restore"), db, file, QStringLiteral("--yes")}, &out, &err), 0);
    QCOMPARE(out.trimmed(), QStringLiteral("数据恢复完成,请重新启动系统！"));
    dm = TDM::connect(server, db);
    QVERIFY(dm);
    // The tables match the state at backup, so the warehouse added later is gone, and the backups
    // list now shows the automatic pre-restore backup.
    QCOMPARE(test::tableSnapshot(dm->conn()), atBackup);
    QCOMPARE(cli(server, {QStringLiteral("backups"), db}, &out, &err), 0);
    QVERIFY2(out.contains(QStringLiteral("恢复前自动备份")), qPrintable(out));
}

// The restore password is in the file: a copy under another name asks for it too.
void TestRestoreCli::copiedFileAsksItsPassword()
{
    VARELO_TEST_SERVER(server);
    QString out, err;
    const QString db = test::createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QTemporaryDir dir;
    QProcessEnvironment pw;
    // The password is given through the environment when the backup is made.
    pw.insert(QStringLiteral("VARELO_RESTORE_PASSWORD"), QStringLiteral("s3cret"));
    const QString file = dir.filePath(QStringLiteral("p.VRL"));
    QCOMPARE(cli(server, {QStringLiteral("backup"), db, file}, &out, &err, pw), 0);
    const QString copy = dir.filePath(QStringLiteral("拷贝.VRL"));
    QVERIFY(QFile::copy(file, copy));
    QProcessEnvironment wrong;
    wrong.insert(QStringLiteral("VARELO_RESTORE_PASSWORD"), QStringLiteral("guess"));
    // Running with no password and with a wrong one both exit 1 with the password message. Only
    // the password used at backup succeeds.
    for (const QProcessEnvironment &env : {QProcessEnvironment(), wrong}) {
        QCOMPARE(cli(server, {QStringLiteral("restore"), db, copy, QStringLiteral("--yes")}, &out,
                     &err, env),
                 1);
        QVERIFY2(err.contains(QStringLiteral("还原密码不正确！")), qPrintable(err));
    }
    QCOMPARE(
        cli(server, {QStringLiteral("restore"), db, copy, QStringLiteral("--yes")}, &out, &err, pw),
        0);
}

// Scratch copies a killed run left behind are removed by the next one.
void TestRestoreCli::leftoversAreRemoved()
{
    VARELO_TEST_SERVER(server);
    QString out, err;
    const QString db = test::createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.VRL"));
    // The junk names are those a killed run leaves behind: partial files beside the backup, and by
    // backend either scratch copies beside the SQLite file or a scratch database plus payload and
    // list files in the data folder.
    QStringList junk = {file + QStringLiteral(".part"), file + QStringLiteral(".payload.part")};
    std::unique_ptr<Connection> master;
    if (server.backend == Backend::Sqlite) {
        junk << sqliteFilePath(server, db) + QStringLiteral(".restore")
             << sqliteFilePath(server, db + QStringLiteral("-restore"));
    } else {
        master = Catalogue::openMaster(server, nullptr);
        QVERIFY(master);
        // The scratch database really exists on the server, so the later check shows the run
        // removed it.
        QVERIFY(run(*master, QStringLiteral("create database \"%1-restore\"").arg(db)));
        junk << m_data.filePath(db + QStringLiteral("-restore.payload"))
             << m_data.filePath(db + QStringLiteral("-restore.list"));
    }
    for (const QString &j : junk) {
        QFile f(j);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left by a killed run");
    }
    // After a backup and a confirmed restore, none of the leftover files exists.
    QCOMPARE(cli(server, {QStringLiteral("backup"), db, file}, &out, &err), 0);
    QCOMPARE(
        cli(server, {QStringLiteral("restore"), db, file, QStringLiteral("--yes")}, &out, &err), 0);
    for (const QString &j : junk)
        QVERIFY2(!QFile::exists(j), qPrintable(j));
    if (master)
        QVERIFY(!databaseExists(*master, db + QStringLiteral("-restore")));
}

void TestRestoreCli::killedSwapIsUndone_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("heldRename");
    QTest::addColumn<QString>("recovery");
    // All rows are PostgreSQL, since holding a rename needs another server session's lock. Each
    // row picks which rename is held and whether recovery comes from opening the set or from a
    // retried restore.
    QTest::newRow("first-rename-retry") << "postgresql"
                                        << "first"
                                        << "retry";
    QTest::newRow("second-rename-opening") << "postgresql"
                                           << "second"
                                           << "opening";
    QTest::newRow("second-rename-retry") << "postgresql"
                                         << "second"
                                         << "retry";
}

// The server swap is held at one of its renames by another session's lock and the program is
// killed there. The set is never lost: the next opening puts it back as it was, a retry
// finishes the restore, and no scratch copy stays.
void TestRestoreCli::killedSwapIsUndone()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, heldRename);
    QFETCH(QString, recovery);
    QString db, out, err;
    auto dm = test::freshTDM(server, &db);
    QVERIFY(dm);
    addWarehouse(*dm, QStringLiteral("备份时"));
    const QStringList atBackup = test::tableSnapshot(dm->conn());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.VRL"));
    QCOMPARE(cli(server, {QStringLiteral("backup"), db, file}, &out, &err), 0);
    addWarehouse(*dm, QStringLiteral("恢复前"));
    const QStringList live = test::tableSnapshot(dm->conn());
    dm.reset();

    // master is used for the counts. first and second are separate sessions that hold the locks.
    auto master = Catalogue::openMaster(server, nullptr);
    auto first = Connection::open(server, QStringLiteral("Master"));
    auto second = Connection::open(server, QStringLiteral("Master"));
    QVERIFY(master && first && second);
    const QString scratch = db + QStringLiteral("-restore");
    const QString replaced = db + QStringLiteral("-replaced");
    // The comment on the set's database, inside an open transaction, holds a lock until rollback,
    // so the program's rename of that database waits.
    QVERIFY(run(*first, QStringLiteral("begin")));
    QVERIFY(run(*first, QStringLiteral("comment on database \"%1\" is 'held'").arg(db)));

    QProcess p;
    QProcessEnvironment env = m_env;
    test::startCliProcess(p, server, {QStringLiteral("restore"), db, file, QStringLiteral("--yes")},
                          env);
    QVERIFY(p.waitForStarted());
    // Waits up to 300 seconds until the program's rename of the set is blocked.
    QTRY_VERIFY_WITH_TIMEOUT(renamesWaiting(*master, db) > 0, 300000);
    // For the second rename, the scratch database is locked before the first lock is released. The
    // program then finishes the first rename and blocks renaming the scratch database.
    if (heldRename == QLatin1String("second")) {
        QVERIFY(run(*second, QStringLiteral("begin")));
        QVERIFY(run(*second, QStringLiteral("comment on database \"%1\" is 'held'").arg(scratch)));
        QVERIFY(run(*first, QStringLiteral("rollback")));
        QTRY_VERIFY_WITH_TIMEOUT(renamesWaiting(*master, scratch) > 0, 60000);
    }
    // The program is killed while blocked, leaving the swap half done.
    p.kill();
    QVERIFY(p.waitForFinished());
    // No other session may still be running an alter database before the holding transactions end.
    QTRY_COMPARE_WITH_TIMEOUT(renamesRunning(*master), 0, 60000);
    // Results are ignored: in first-rename rows second never began, and in second-rename rows
    // first was already rolled back.
    run(*first, QStringLiteral("rollback"));
    run(*second, QStringLiteral("rollback"));
    if (heldRename == QLatin1String("second")) {
        // killed between the renames: the set has no database under its name
        QVERIFY(!databaseExists(*master, db));
        QVERIFY(databaseExists(*master, replaced));
    }
    // In every row the scratch database is still there after the kill.
    QVERIFY(databaseExists(*master, scratch));

    // Opening the set through the query command must bring back the live state, including the
    // warehouse added just before the restore.
    if (recovery == QLatin1String("opening")) {
        QCOMPARE(cli(server, {QStringLiteral("query"), db, QStringLiteral("仓库表")}, &out, &err),
                 0);
        QVERIFY(out.contains(QStringLiteral("恢复前")));
        dm = TDM::connect(server, db);
        QVERIFY(dm);
        QCOMPARE(test::tableSnapshot(dm->conn()), live);
    } else {
        // A retried restore instead completes and leaves the state at backup.
        QCOMPARE(
            cli(server, {QStringLiteral("restore"), db, file, QStringLiteral("--yes")}, &out, &err),
            0);
        dm = TDM::connect(server, db);
        QVERIFY(dm);
        QCOMPARE(test::tableSnapshot(dm->conn()), atBackup);
    }
    // Either way no scratch or replaced database remains, and the table queried by set name holds
    // no row for the set.
    QVERIFY(!databaseExists(*master, scratch));
    QVERIFY(!databaseExists(*master, replaced));
    QCOMPARE(count(*master, QStringLiteral("select count(*) from 恢复交换表 where 数据库=?"), {db}),
             0);
}

// pg_dump ends with the program that started it; the next backup to the same file works.
void TestRestoreCli::dumpEndsWithProgram()
{
    VARELO_TEST_SERVER(server);
    if (server.backend != Backend::Postgres)
        QSKIP("the embedded engine starts no programs");
    QString db, out, err;
    auto dm = test::freshTDM(server, &db);
    QVERIFY(dm);
    // The lock is held in an open transaction on the test's own connection until the rollback
    // below.
    QVERIFY(run(dm->conn(), QStringLiteral("begin")));
    // the dump waits for this lock
    QVERIFY(run(dm->conn(), QStringLiteral("lock table 仓库表 in access exclusive mode")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("k.VRL"));
    QProcess p;
    test::startCliProcess(p, server, {QStringLiteral("backup"), db, file}, m_env);
    QVERIFY(p.waitForStarted());
    QList<qint64> dumps;
    // Polls /proc for up to 120 seconds until the program has started pg_dump, keeping the pids
    // found.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(dumps = childrenOf(p.processId(), QStringLiteral("pg_dump"))).isEmpty(), 120000);
    p.kill();
    QVERIFY(p.waitForFinished());
    // Only the first pg_dump found is watched. It must end within 60 seconds of the kill, and a
    // zombie counts as ended.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(dumps.first()), 60000);
    QVERIFY(run(dm->conn(), QStringLiteral("rollback")));
    dm.reset();
    QCOMPARE(cli(server, {QStringLiteral("backup"), db, file}, &out, &err), 0);
    // The folder then holds only k.VRL, so no partial file of either run remains beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("k.VRL")));
}

QTEST_GUILESS_MAIN(TestRestoreCli)
#include "tst_restorecli.moc"
