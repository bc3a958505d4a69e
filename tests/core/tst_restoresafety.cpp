/*
 * Calls BackupService directly to check several restore rules. Restores refuse backup files made
 * from altered sets before asking or changing anything. A backup's password is checked wherever
 * the file is copied, renamed or linked. The question shows the file's company, set number and
 * date, and a restore can be undone from its automatic backup. Files without a header still
 * restore. TwoSets puts a live set and a second company's set on one server with a master
 * connection and a temporary folder; the tests back up one set and restore into the other.
 */
#include "admin/backup.h"
#include "admin/backupfile.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;

namespace {

// The live set `a` and another company's set `b` on one server.
struct TwoSets
{
    ServerInfo server;
    QString a, b;
    std::unique_ptr<TDM> dmA, dmB;
    std::unique_ptr<Connection> master;
    QTemporaryDir dir;

    // open must be called first. It makes two fresh sets and returns false if either connection,
    // the master or the folder failed, so callers QVERIFY it.
    bool open(const ServerInfo &s)
    {
        server = s;
        dmA = test::freshTDM(server, &a);
        dmB = test::freshTDM(server, &b);
        master = Catalogue::openMaster(server, nullptr);
        return dmA && dmB && master && dir.isValid();
    }
    // The old connection is dropped before connecting again, for use after a restore has replaced
    // set a.
    void reopenA()
    {
        dmA.reset();
        dmA = TDM::connect(server, a);
        QVERIFY(dmA);
    }
    // QVERIFY2 marks the test failed but returns only from this helper, so the caller keeps
    // running after a failed statement.
    void run(TDM &dm, const QString &text)
    {
        QSqlQuery q(dm.conn().db());
        QVERIFY2(q.exec(text), qPrintable(text + QStringLiteral(": ") + q.lastError().text()));
    }
    // Counts backups of set a whose remark equals the automatic-backup remark.
    int autoBackups(BackupService &svc)
    {
        int n = 0;
        for (const BackupRecord &r : svc.list(a))
            n += r.remark == BackupService::autoBackupRemark() ? 1 : 0;
        return n;
    }
};

void addWarehouse(TDM &dm, const QString &name)
{
    sql::execute(dm.conn(), QStringLiteral("insert into 仓库表 (仓库名称, 排序) values (?, 99)"),
                 {name});
}

} // namespace

class TestRestoreSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // automatic backups and scratch files of server restores go to the data folder
        QVERIFY(m_data.isValid());
        qputenv("VARELO_DATA_DIR", QFile::encodeName(m_data.path()));
    }
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void passwordTravelsWithTheFile_data();
    void passwordTravelsWithTheFile();
    void askedAndUndoable_data() { test::addBackendColumn(); }
    void askedAndUndoable();
    void filesWithoutHeaderStillRestore_data() { test::addBackendColumn(); }
    void filesWithoutHeaderStillRestore();

private:
    QTemporaryDir m_data;
};

void TestRestoreSafety::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sqliteReason");
    QTest::addColumn<QString>("serverReason");
    // Each row gives the text the failure detail must contain on SQLite and on the server. An
    // empty SQLite reason leaves that kind out for SQLite, so check-function runs on the server
    // only.
    const struct
    {
        const char *kind, *sqliteReason, *serverReason;
    } rows[] = {
        {"trigger", "trigger evil", "evil"},
        {"view", "额外视图", "VIEW public 额外视图"},
        {"column", "额外", "额外"},
        {"hollow", "missing", "has no data of table"},
        {"books", "do not add up", "do not add up"},
        {"no-company", "no company row", "no company row"},
        {"check-function", "", "evil_check"},
    };
    for (const char *b : {"sqlite", "postgresql"}) {
        for (const auto &r : rows) {
            if (!*r.sqliteReason && QLatin1String(b) == QLatin1String("sqlite"))
                continue;
            QTest::addRow("%s-%s", b, r.kind) << b << r.kind << QString::fromUtf8(r.sqliteReason)
                                              << QString::fromUtf8(r.serverReason);
        }
    }
}

// A backup made by hand from a changed set: objects of its own, a changed table, a hollow set,
// books that do not add up. The restore refuses it before anything is replaced or backed up,
// and nothing of the file runs.
void TestRestoreSafety::hostileFilesAreRefused()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, kind);
    QFETCH(QString, sqliteReason);
    QFETCH(QString, serverReason);
    TwoSets s;
    QVERIFY(s.open(server));
    TDM &b = *s.dmB;
    const bool pg = server.backend == Backend::Postgres;
    // pwned is the path the check function would create if the file's code ever ran.
    const QString pwned = s.dir.filePath(QStringLiteral("pwned"));
    if (kind == QLatin1String("trigger")) {
        // The trigger sets the decimals value to 9 on insert. The final check that decimals is
        // still 2 after an insert shows it never came along.
        if (pg) {
            s.run(b, QStringLiteral("create function evil() returns trigger language plpgsql as "
                                    "$$ begin update 参数表 set 小数点位数=9; return new; end $$"));
            s.run(b, QStringLiteral("create trigger evil after insert on 仓库表 for each row "
                                    "execute function evil()"));
        } else {
            s.run(b, QStringLiteral("create trigger evil after insert on 仓库表 begin "
                                    "update 参数表 set 小数点位数=9; end"));
        }
    } else if (kind == QLatin1String("view")) {
        s.run(b, QStringLiteral("create view 额外视图 as select 1 as x"));
    } else if (kind == QLatin1String("column")) {
        s.run(b, QStringLiteral("alter table 仓库表 add column 额外 integer"));
    } else if (kind == QLatin1String("hollow")) {
        // The hollow set loses every view and every table apart from SQLite's own. It then gets
        // the listed tables with a single integer column, so the names exist but hold none of the
        // data. Foreign keys are switched off on SQLite and cascade is used on the server, so the
        // drops do not fail on references.
        const QStringList views = b.conn().db().tables(QSql::Views);
        const QStringList tables = b.conn().db().tables(QSql::Tables);
        if (!pg)
            s.run(b, QStringLiteral("pragma foreign_keys=off"));
        for (const QString &v : views)
            s.run(b, QStringLiteral("drop view if exists \"%1\"").arg(v));
        for (const QString &t : tables) {
            if (!t.startsWith(QLatin1String("sqlite_")))
                s.run(b, QStringLiteral("drop table if exists \"%1\"%2")
                             .arg(t, pg ? QStringLiteral(" cascade") : QString()));
        }
        for (const char *t : {"参数表", "帐套信息表", "用户表", "货品表", "库存明细表",
                              "库存汇总表", "当前库存表", "系统日志"})
            s.run(b, QStringLiteral("create table %1 (x integer)").arg(QString::fromUtf8(t)));
    } else if (kind == QLatin1String("books")) {
        // The last three figures are chosen so that 0 plus 5 does not give the 3 recorded, which
        // the restore reports as books that do not add up.
        s.run(b, QStringLiteral("insert into 库存汇总表 (年度,期间,仓库ID,货品ID,期初数量,"
                                "入库数量,结存数量) values (2026,1,1,1,0,5,3)"));
    } else if (kind == QLatin1String("no-company")) {
        s.run(b, QStringLiteral("delete from 企业信息表"));
    } else if (kind == QLatin1String("check-function")) {
        // harmless in the set it was made in; anywhere else it would write a file as the server
        // (whose user may write into the folder)
        QVERIFY(QFile::setPermissions(s.dir.path(), QFileDevice::Permissions(0x7777)));
        s.run(b, QStringLiteral("create function evil_check(integer) returns boolean language "
                                "plpgsql as $$ begin if current_database() <> '%1' then "
                                "copy (select 1) to program 'touch %2'; end if; return true; "
                                "end $$")
                     .arg(s.b, pwned));
        s.run(b, QStringLiteral("alter table 仓库表 add constraint evil_check "
                                "check (evil_check(排序))"));
    }
    BackupService svc(*s.master);
    QString file;
    // The altered set is backed up with no password, and the backup itself must succeed.
    const Result made =
        svc.backup(s.b, s.dir.filePath(QStringLiteral("hostile")), QString(), QString(), &file);
    QVERIFY2(made.ok, qPrintable(made.detail));

    addWarehouse(*s.dmA, QStringLiteral("留下"));
    const QStringList before = test::tableSnapshot(s.dmA->conn());
    RestoreOptions o;
    bool asked = false, closed = false;
    // confirm would record the question and accept, and closeOwnConnections records being called.
    // Neither may be reached, so the file is refused before the question and before connections
    // close.
    o.confirm = [&](const RestoreDescription &) { return asked = true; };
    o.closeOwnConnections = [&] { closed = true; };
    const Result r = svc.restore(s.a, file, o);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("数据恢复失败！"));
    const QString reason = pg ? serverReason : sqliteReason;
    QVERIFY2(r.detail.contains(reason), qPrintable(r.detail));
    QVERIFY(!asked);
    QVERIFY(!closed);
    // No automatic backup was taken and set a is unchanged.
    QCOMPARE(s.autoBackups(svc), 0);
    QCOMPARE(test::tableSnapshot(s.dmA->conn()), before);
    QVERIFY(!QFile::exists(pwned));
    // ordinary work afterwards fires nothing of the file
    addWarehouse(*s.dmA, QStringLiteral("再加"));
    QCOMPARE(s.dmA->decimals(), 2);
}

void TestRestoreSafety::passwordTravelsWithTheFile_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("how");
    for (const char *b : {"sqlite", "postgresql"}) {
        // On Unix, QFile::link makes a symbolic link.
        for (const char *h : {"copy", "rename", "link"})
            QTest::addRow("%s-%s", b, h) << b << h;
    }
}

// A protected file asks for its password wherever it is: copied, renamed or linked, with or
// without a register row naming it.
void TestRestoreSafety::passwordTravelsWithTheFile()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, how);
    TwoSets s;
    QVERIFY(s.open(server));
    BackupService svc(*s.master);
    QString file;
    QVERIFY(svc.backup(s.a, s.dir.filePath(QStringLiteral("pw")), QString(),
                       QStringLiteral("s3cret"), &file)
                .ok);
    const QString other = s.dir.filePath(QStringLiteral("elsewhere.VRL"));
    if (how == QLatin1String("copy"))
        QVERIFY(QFile::copy(file, other));
    else if (how == QLatin1String("rename"))
        QVERIFY(QFile::rename(file, other));
    else
        QVERIFY(QFile::link(file, other));
    // needsPassword is asked of the new path, which no backup was made under.
    QVERIFY(svc.needsPassword(other));
    // An empty password and one differing only in case are both refused with the password message,
    // and neither takes an automatic backup.
    for (const QString &wrong : {QString(), QStringLiteral("S3CRET")}) {
        RestoreOptions o;
        o.password = wrong;
        const Result r = svc.restore(s.a, other, o);
        QCOMPARE(r.message, QStringLiteral("还原密码不正确！"));
    }
    QCOMPARE(s.autoBackups(svc), 0);
    RestoreOptions o;
    o.password = QStringLiteral("s3cret");
    // The right password succeeds once the callback has closed the test's connection to set a.
    o.closeOwnConnections = [&] { s.dmA.reset(); };
    const Result r = svc.restore(s.a, other, o);
    QVERIFY2(r.ok, qPrintable(r.detail));
}

// The question names the company, set number and date of the file; declining changes nothing;
// a restore takes a registered backup of the live set first, and restoring that one undoes it.
void TestRestoreSafety::askedAndUndoable()
{
    VARELO_TEST_SERVER(server);
    TwoSets s;
    QVERIFY(s.open(server));
    // Set b gets another company name and its own warehouse, so its contents differ from set a's.
    s.run(*s.dmB, QStringLiteral("update 企业信息表 set 公司名称='乙公司'"));
    addWarehouse(*s.dmB, QStringLiteral("乙仓库"));
    BackupService svc(*s.master);
    QString file;
    QVERIFY(svc.backup(s.b, s.dir.filePath(QStringLiteral("b")), QString(), QString(), &file).ok);

    addWarehouse(*s.dmA, QStringLiteral("甲仓库"));
    const QStringList live = test::tableSnapshot(s.dmA->conn());
    QList<RestoreDescription> asked;
    RestoreOptions o;
    // confirm keeps each description it is shown and declines.
    o.confirm = [&](const RestoreDescription &d) {
        asked << d;
        return false;
    };
    Result r = svc.restore(s.a, file, o);
    QCOMPARE(r.message, QStringLiteral("数据恢复已取消！"));
    QCOMPARE(asked.size(), 1);
    const RestoreDescription &d = asked.first();
    QCOMPARE(d.company, QStringLiteral("乙公司"));
    QCOMPARE(d.liveCompany, QStringLiteral("Varelo公司"));
    QCOMPARE(d.file.database, s.b);
    // The set number is the last 20 characters of the database name.
    QCOMPARE(d.file.setNo, s.b.right(20));
    QVERIFY(d.file.date.isValid());
    const QString q = d.question();
    for (const QString &part : {QStringLiteral("乙公司"), s.b.right(20),
                                d.file.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                QStringLiteral("不是当前帐套")})
        QVERIFY2(q.contains(part), qPrintable(q));
    QCOMPARE(s.autoBackups(svc), 0);
    QCOMPARE(test::tableSnapshot(s.dmA->conn()), live);

    // This time confirm accepts and the test's connection to set a is closed on request.
    // Afterwards set a's tables equal set b's.
    o.confirm = [](const RestoreDescription &) { return true; };
    o.closeOwnConnections = [&] { s.dmA.reset(); };
    r = svc.restore(s.a, file, o);
    QVERIFY2(r.ok, qPrintable(r.detail));
    s.reopenA();
    QCOMPARE(test::tableSnapshot(s.dmA->conn()), test::tableSnapshot(s.dmB->conn()));

    // Exactly one automatic backup exists. On the server it lies under the data folder; on SQLite
    // the path is not checked.
    QCOMPARE(s.autoBackups(svc), 1);
    BackupRecord undo;
    for (const BackupRecord &rec : svc.list(s.a)) {
        if (rec.remark == BackupService::autoBackupRemark())
            undo = rec;
    }
    QVERIFY(undo.path.startsWith(m_data.path()) || server.backend == Backend::Sqlite);
    // Restoring that record by id, with no password, brings set a back to its state before the
    // restore.
    QVERIFY(svc.restoreRecord(undo.id, QString(), [&] { s.dmA.reset(); }).ok);
    s.reopenA();
    QCOMPARE(test::tableSnapshot(s.dmA->conn()), live);
}

// A file of an earlier version is the bare backup without a header: still restorable.
void TestRestoreSafety::filesWithoutHeaderStillRestore()
{
    VARELO_TEST_SERVER(server);
    TwoSets s;
    QVERIFY(s.open(server));
    addWarehouse(*s.dmA, QStringLiteral("旧格式"));
    const QStringList before = test::tableSnapshot(s.dmA->conn());
    BackupService svc(*s.master);
    QString file;
    QVERIFY(svc.backup(s.a, s.dir.filePath(QStringLiteral("new")), QString(), QString(), &file).ok);
    BackupFileInfo info;
    QVERIFY(readBackupFileInfo(file, &info, nullptr));
    QVERIFY(info.hasHeader);
    const QString bare = s.dir.filePath(QStringLiteral("old.VRL"));
    // extractPayload writes the file's body without its header to a new path. That file then reads
    // as headerless, with the same engine name as the live connection's dialect.
    QVERIFY(extractPayload(file, info, bare, nullptr));
    BackupFileInfo bareInfo;
    QVERIFY(readBackupFileInfo(bare, &bareInfo, nullptr));
    QVERIFY(!bareInfo.hasHeader);
    QCOMPARE(bareInfo.engine, s.dmA->conn().dialect().name());

    addWarehouse(*s.dmA, QStringLiteral("之后"));
    // restore is given only the close callback here. The warehouse added after the backup must be
    // gone afterwards.
    const Result r = svc.restore(s.a, bare, [&] { s.dmA.reset(); });
    QVERIFY2(r.ok, qPrintable(r.detail));
    s.reopenA();
    QCOMPARE(test::tableSnapshot(s.dmA->conn()), before);
}

QTEST_GUILESS_MAIN(TestRestoreSafety)
#include "tst_restoresafety.moc"
