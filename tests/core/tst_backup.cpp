/*
 * Checks backup and restore of an account set. A backup file is written and registered per
 * database, and a restore brings back the state at backup time. A password guards restores,
 * foreign or damaged files are refused, and a registered backup is removed only together with its
 * file. Fixture opens a fresh set through TDM, a master connection holding the backup register,
 * and a temporary directory for backup files. Each restore takes a callback that must drop the
 * open TDM, and reopen connects again afterwards so snapshots can be compared.
 */
#include "admin/backup.h"
#include "admin/systemlog.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;

namespace {

// A text dump of every table, used to compare whole databases before and after.
QStringList snapshot(Connection &conn)
{
    return test::tableSnapshot(conn);
}

void addWarehouse(TDM &dm, const QString &name)
{
    // 排序 is fixed at 99; only the name varies, and the name is what the tests add or delete.
    sql::execute(dm.conn(), QStringLiteral("insert into 仓库表 (仓库名称, 排序) values (?, 99)"),
                 {name});
}

struct Fixture
{
    ServerInfo server;
    QString db;
    // Connection to the master database, where the register table 数据备份表 is read.
    std::unique_ptr<Connection> master;
    std::unique_ptr<TDM> dm;
    QTemporaryDir dir;

    bool open(const ServerInfo &s)
    {
        server = s;
        // freshTDM fills db with the new set's name, which backup, restore and reopen all use.
        dm = test::freshTDM(server, &db);
        QString error;
        master = Catalogue::openMaster(server, &error);
        // open reports failure rather than asserting, so callers wrap it in QVERIFY.
        return dm && master && dir.isValid();
    }
    void reopen()
    {
        // The reset comes first, so no old connection to the set stays open while the new one
        // opens.
        dm.reset();
        QString error;
        dm = TDM::connect(server, db, &error);
        QVERIFY2(dm, qPrintable(error));
    }
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // automatic backups of the live set before a restore
        QVERIFY(m_data.isValid());
        // Set once for the whole run, so the automatic backups made before restores go to this
        // temporary directory.
        qputenv("VARELO_DATA_DIR", QFile::encodeName(m_data.path()));
    }
    void roundTrip_data();
    void roundTrip();
    void snapshotWhileWriting_data() { test::addBackendColumn(); }
    void snapshotWhileWriting();
    void restorePassword_data() { test::addBackendColumn(); }
    void restorePassword();
    void refusesForeignFiles_data();
    void refusesForeignFiles();
    void registerPerDatabase_data() { test::addBackendColumn(); }
    void registerPerDatabase();
    void deleteNeedsTheFile_data() { test::addBackendColumn(); }
    void deleteNeedsTheFile();
    void clearLog_data() { test::addBackendColumn(); }
    void clearLog();

private:
    QTemporaryDir m_data;
};

void TestBackup::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typedPath");
    QTest::addColumn<QString>("storedName");
    for (const char *b : {"sqlite", "postgresql"}) {
        // The stored name gains ".VRL" unless the typed path already ends in exactly ".VRL". So
        // set1 becomes set1.VRL, set2.VRL stays as it is, and set3.vrl becomes set3.vrl.VRL.
        QTest::addRow("%s-no-extension", b) << b << "set1"
                                            << "set1.VRL";
        QTest::addRow("%s-with-extension", b) << b << "set2.VRL"
                                              << "set2.VRL";
        // the rule compares the extension exactly, case included
        QTest::addRow("%s-lower-extension", b) << b << "set3.vrl"
                                               << "set3.vrl.VRL";
    }
}

void TestBackup::roundTrip()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, typedPath);
    QFETCH(QString, storedName);
    Fixture f;
    QVERIFY(f.open(server));
    addWarehouse(*f.dm, QStringLiteral("备份前仓库"));
    const QStringList before = snapshot(f.dm->conn());

    BackupService svc(*f.master);
    QString saved;
    const Result b =
        svc.backup(f.db, f.dir.filePath(typedPath), QStringLiteral("月底"), QString(), &saved);
    QVERIFY2(b.ok, qPrintable(b.message + b.detail));
    QCOMPARE(saved, f.dir.filePath(storedName));
    QVERIFY(QFile::exists(saved));
    // One backup gives one register row, holding that path and the remark.
    const QList<BackupRecord> reg = svc.list(f.db);
    QCOMPARE(reg.size(), 1);
    QCOMPARE(reg.first().path, saved);
    QCOMPARE(reg.first().remark, QStringLiteral("月底"));

    // the clerk makes a mess
    addWarehouse(*f.dm, QStringLiteral("备份后仓库"));
    sql::execute(f.dm->conn(), QStringLiteral("delete from 仓库表 where 仓库名称=?"),
                 {QStringLiteral("备份前仓库")});
    QVERIFY(snapshot(f.dm->conn()) != before);

    bool closed = false;
    // restoreRecord restores by register id. The callback closes the live TDM and sets closed,
    // which proves the restore asked for it.
    const Result r = svc.restoreRecord(reg.first().id, QString(), [&] {
        f.dm.reset();
        closed = true;
    });
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    // The message asks for a restart. The test reconnects instead, and the snapshot must then
    // equal the one taken before the changes.
    QCOMPARE(r.message, QStringLiteral("数据恢复完成,请重新启动系统！"));
    QVERIFY(closed);
    f.reopen();
    QCOMPARE(snapshot(f.dm->conn()), before);
}

void TestBackup::snapshotWhileWriting()
{
    VARELO_TEST_SERVER(server);
    Fixture f;
    QVERIFY(f.open(server));
    // another workstation is half-way through a transaction while the backup runs
    QString error;
    auto other = Connection::open(server, f.db, &error);
    QVERIFY2(other, qPrintable(error));
    QSqlQuery q(other->db());
    // A second connection opens a write transaction and inserts a row without committing it.
    QVERIFY(q.exec(other->dialect().beginWrite()));
    QVERIFY(q.exec(QStringLiteral("insert into 仓库表 (仓库名称, 排序) values ('未提交', 98)")));
    // This snapshot comes from the first connection, which cannot see the uncommitted row.
    const QStringList committed = snapshot(f.dm->conn());

    BackupService svc(*f.master);
    QString saved;
    QVERIFY(
        svc.backup(f.db, f.dir.filePath(QStringLiteral("live")), QString(), QString(), &saved).ok);
    // The commit comes only after the backup, so the row exists now but must vanish after the
    // restore. The backup holds only what was committed when it ran.
    QVERIFY(q.exec(QStringLiteral("commit")));
    other.reset();

    QVERIFY(svc.restore(f.db, saved, [&] { f.dm.reset(); }).ok);
    f.reopen();
    QCOMPARE(snapshot(f.dm->conn()), committed);
}

void TestBackup::restorePassword()
{
    VARELO_TEST_SERVER(server);
    Fixture f;
    QVERIFY(f.open(server));
    BackupService svc(*f.master);
    QVERIFY(
        svc.backup(f.db, f.dir.filePath(QStringLiteral("pw")), QString(), QStringLiteral("s3cret"))
            .ok);
    const BackupRecord rec = svc.list(f.db).first();
    // kept as a salted hash, never as typed
    const QString stored =
        sql::scalar(*f.master, QStringLiteral("select 还原密码 from 数据备份表 where ID=?"),
                    {rec.id})
            .toString();
    QVERIFY(!stored.isEmpty());
    // The typed password must not appear in the stored text; the check is case-sensitive.
    QVERIFY(!stored.contains(QLatin1String("s3cret")));

    addWarehouse(*f.dm, QStringLiteral("恢复后不应消失"));
    const QStringList current = snapshot(f.dm->conn());
    bool closed = false;
    // An empty string, the wrong case and a prefix are each refused with the same message. The
    // callback is never called, and the data stays as it was.
    for (const QString &wrong : {QString(), QStringLiteral("S3CRET"), QStringLiteral("s3cre")}) {
        const Result r = svc.restoreRecord(rec.id, wrong, [&] { closed = true; });
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("还原密码不正确！"));
    }
    QVERIFY(!closed);
    QCOMPARE(snapshot(f.dm->conn()), current);
    QVERIFY(svc.restoreRecord(rec.id, QStringLiteral("s3cret"), [&] { f.dm.reset(); }).ok);
    f.reopen();
    // With the right password the restore runs, so the warehouse added after the backup
    // disappears.
    QVERIFY(snapshot(f.dm->conn()) != current);

    // without a password nothing needs typing
    QVERIFY(svc.backup(f.db, f.dir.filePath(QStringLiteral("nopw")), QString(), QString()).ok);
    // list() returns this newest backup last.
    const BackupRecord open = svc.list(f.db).last();
    QVERIFY(!open.hasPassword());
    // A record with no password accepts the empty string.
    QVERIFY(BackupService::passwordMatches(open, QString()));
}

void TestBackup::refusesForeignFiles_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    for (const char *b : {"sqlite", "postgresql"}) {
        for (const char *k : {"truncated", "text", "empty", "missing"})
            QTest::addRow("%s-%s", b, k) << b << k;
    }
}

void TestBackup::refusesForeignFiles()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, kind);
    Fixture f;
    QVERIFY(f.open(server));
    BackupService svc(*f.master);
    QString good;
    QVERIFY(
        svc.backup(f.db, f.dir.filePath(QStringLiteral("good")), QString(), QString(), &good).ok);
    const QString bad = f.dir.filePath(QStringLiteral("bad.VRL"));
    // Four kinds of bad file: the first half of a good backup, one line of text, an empty file,
    // and, for "missing", a path never written.
    if (kind == QLatin1String("truncated")) {
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray all = in.readAll();
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(all.left(all.size() / 2));
    } else if (kind == QLatin1String("text")) {
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("这不是备份文件\n");
    } else if (kind == QLatin1String("empty")) {
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    addWarehouse(*f.dm, QStringLiteral("留下"));
    const QStringList current = snapshot(f.dm->conn());
    bool closed = false;
    // Each fails with the same message before the callback runs, so the live data, including the
    // warehouse added after the good backup, stays.
    const Result r = svc.restore(f.db, bad, [&] { closed = true; });
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("数据恢复失败！"));
    QVERIFY(!closed);
    QCOMPARE(snapshot(f.dm->conn()), current);
}

void TestBackup::registerPerDatabase()
{
    VARELO_TEST_SERVER(server);
    // Two fresh sets share one master register. list filters by database, so each sees only its
    // own single backup.
    Fixture a, b;
    QVERIFY(a.open(server));
    QVERIFY(b.open(server));
    BackupService svc(*a.master);
    QVERIFY(
        svc.backup(a.db, a.dir.filePath(QStringLiteral("a")), QStringLiteral("A"), QString()).ok);
    QVERIFY(
        svc.backup(b.db, b.dir.filePath(QStringLiteral("b")), QStringLiteral("B"), QString()).ok);
    const QList<BackupRecord> ra = svc.list(a.db);
    QCOMPARE(ra.size(), 1);
    QCOMPARE(ra.first().remark, QStringLiteral("A"));
    QCOMPARE(svc.list(b.db).size(), 1);
}

void TestBackup::deleteNeedsTheFile()
{
    VARELO_TEST_SERVER(server);
    Fixture f;
    QVERIFY(f.open(server));
    BackupService svc(*f.master);
    QString kept, gone;
    QVERIFY(
        svc.backup(f.db, f.dir.filePath(QStringLiteral("kept")), QString(), QString(), &kept).ok);
    QVERIFY(
        svc.backup(f.db, f.dir.filePath(QStringLiteral("gone")), QString(), QString(), &gone).ok);
    QList<BackupRecord> reg = svc.list(f.db);
    QCOMPARE(reg.size(), 2);
    // removed outside the program: the row is the only trace left and stays
    QVERIFY(QFile::remove(gone));
    // Removing a record whose file is already gone fails and keeps the row. Removing one whose
    // file exists deletes both the file and the row.
    QVERIFY(!svc.remove(reg.at(1).id).ok);
    QCOMPARE(svc.list(f.db).size(), 2);
    QVERIFY(svc.remove(reg.at(0).id).ok);
    QVERIFY(!QFile::exists(kept));
    reg = svc.list(f.db);
    QCOMPARE(reg.size(), 1);
    // Only the record of the missing file remains.
    QCOMPARE(reg.first().path, gone);
}

void TestBackup::clearLog()
{
    VARELO_TEST_SERVER(server);
    Fixture f;
    QVERIFY(f.open(server));
    // A user is set so log rows carry a name; 管理员 must be the user on the row left after clearing.
    f.dm->setUser({1, QStringLiteral("管理员"), 1});
    for (int i = 0; i < 3; ++i)
        f.dm->writeLog(QStringLiteral("仓库"), QStringLiteral("进入"));
    // Clearing leaves one row, recording the clearing itself by the current user, in place of the
    // three earlier entries.
    QVERIFY(clearSystemLog(*f.dm).ok);
    const QList<QVariantMap> rows =
        sql::rows(f.dm->conn(), QStringLiteral("select 模块, 操作, 用户 from 系统日志"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("模块")).toString(), QStringLiteral("系统日志"));
    QCOMPARE(rows.first().value(QStringLiteral("操作")).toString(), QStringLiteral("清除"));
    QCOMPARE(rows.first().value(QStringLiteral("用户")).toString(), QStringLiteral("管理员"));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
