/*
 * Checks that an account set can be created again after a creation or a year-end was killed
 * part-way, and that deleting a set removes both its catalogue row and its database. leaveDatabase
 * fakes what a killed creation leaves behind: a database with no catalogue row, stored under the
 * real name or under the name plus "__varelo_building". killedBuildLeavesNothingBehind instead
 * starts a real varelo-cli process at a named step and kills it. tracesOf gathers, for one name,
 * the catalogue row count, the set's kind and whether either database exists. Tests use it to
 * assert that nothing is left or that exactly one finished set exists.
 */
#include "accountsetfixture.h"
#include "cli/cli.h"
#include "cliprocess.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "periods/yearend.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// What a creation stopped by a kill leaves behind: a database without a catalogue row, empty or
// holding some tables.
void leaveDatabase(Connection &master, const QString &dbName, bool withTable)
{
    // Postgres needs a real CREATE DATABASE, and the name is double-quoted so it is taken as
    // written. For SQLite a database is a file, so opening sqliteFilePath for writing creates a
    // zero-byte file that stands for a database with no tables.
    if (master.backend() == Backend::Postgres) {
        QSqlQuery q(master.db());
        QVERIFY2(q.exec("create database \"" + dbName + "\""), qPrintable(q.lastError().text()));
    } else {
        QFile f(sqliteFilePath(master.server(), dbName));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // When withTable is false the database stays empty. When it is true, one table is added so the
    // leftover looks half built rather than only created.
    if (!withTable)
        return;
    QString error;
    // This opens the leftover database itself, not master, so the table is created inside it.
    auto conn = Connection::open(master.server(), dbName, &error);
    QVERIFY2(conn, qPrintable(error));
    QSqlQuery q(conn->db());
    QVERIFY(q.exec("create table 部门表 (ID integer)"));
}

// Every row of `table` over `columns`, as text, in ID order.
QStringList tableRows(Connection &conn, const QString &table, const QStringList &columns)
{
    QStringList out;
    QSqlQuery q = sql::select(
        conn, QStringLiteral("select %1 from %2 order by ID").arg(columns.join(','), table));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join('|');
    }
    return out;
}

// Everything the catalogue and the server hold under a database name: its catalogue rows (any
// kind), the database and the database a build works in.
struct Traces
{
    // Number of catalogue rows under the name: 0 after a clean delete, 1 after a finished build.
    int rows = 0;
    QString kind;
    bool database = false;
    // Whether "<name>__varelo_building" exists. A build works in that database, so it must be gone
    // once a build finishes or is deleted.
    bool building = false;
};

Traces tracesOf(Connection &master, const QString &db)
{
    Traces t;
    // Count and kind are read by two separate queries. The count alone tells no row apart from one
    // row.
    t.rows = sql::scalar(master, "select count(*) from Varelo帐套表 where 数据库名称=?", {db}).toInt();
    t.kind = sql::scalar(master, "select 帐套类型 from Varelo帐套表 where 数据库名称=?", {db})
                 .toString()
                 .trimmed();
    t.database = databaseExists(master, db);
    t.building = databaseExists(master, db + "__varelo_building");
    return t;
}

} // namespace

// Creating an account set again after a creation was killed half-way, and deleting one with its
// database.
class TestAccountSetRecovery : public QObject
{
    Q_OBJECT
private slots:
    void createdAfterKilledCreation_data();
    void createdAfterKilledCreation();
    void numberTakenCreatesNothing_data() { test::addBackendColumn(); }
    void numberTakenCreatesNothing();
    void deleteAccountSet_data() { test::addBackendColumn(); }
    void deleteAccountSet();
    void killedBuildLeavesNothingBehind_data();
    void killedBuildLeavesNothingBehind();
    void yearEndNumberTakenCreatesNothing_data() { test::addBackendColumn(); }
    void yearEndNumberTakenCreatesNothing();
};

void TestAccountSetRecovery::createdAfterKilledCreation_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("underRealName"); // left by older versions: empty under the real name
    QTest::addColumn<bool>("withTable");
    // Each backend gets three cases: a half-built and an empty database under the building name,
    // and an empty one under the real name.
    for (const char *b : {"sqlite", "postgresql"}) {
        QTest::addRow("%s building, half built", b) << QString(b) << false << true;
        QTest::addRow("%s building, empty", b) << QString(b) << false << false;
        QTest::addRow("%s real name, empty", b) << QString(b) << true << false;
    }
}

void TestAccountSetRecovery::createdAfterKilledCreation()
{
    VARELO_TEST_SERVER(server);
    QFETCH(bool, underRealName);
    QFETCH(bool, withTable);
    VARELO_TEST_CATALOGUE(server);
    const QString name = test::uniqueDbName();
    // Picks where the leftover sits: the set's own name, or its name with the building suffix.
    const QString left = underRealName ? name : name + "__varelo_building";
    leaveDatabase(*master, left, withTable);
    // Precondition: the leftover must really exist, otherwise the case would test nothing.
    QVERIFY(databaseExists(*master, left));

    // create must succeed despite the leftover, list the set, and leave no building database
    // behind.
    const Result r = cat.create(rowFor(name));
    QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail));
    QVERIFY(catalogueRow(cat, name));
    QVERIFY(!databaseExists(*master, name + "__varelo_building"));
    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));
    // Six rows in 出入库类型表 show the new database was filled, not merely created.
    QCOMPARE(sql::scalar(*conn, "select count(*) from 出入库类型表").toInt(), 6);
}

void TestAccountSetRecovery::numberTakenCreatesNothing()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString first = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(first)).ok);
    // The number checked is the last 20 characters of the name, the same value the command line
    // below reuses as the number for a second set.
    QVERIFY(cat.numberTaken(first.right(20)));

    // the command line too, with the catalogue's message and no raw SQL error
    const QString second = test::uniqueDbName();
    QString out, err;
    // The expected result is exit code 1 with the catalogue's message on stderr. Afterwards
    // neither the second database, its building database nor a catalogue row may exist, so the
    // number is refused before anything is built.
    QCOMPARE(runCliOn(server, {"create-account-set", first.right(20), "公司", second}, &out, &err),
             1);
    QCOMPARE(err.trimmed(), "帐套编号" + first.right(20) + "已经存在！请重新输入。");
    QVERIFY(!databaseExists(*master, second));
    QVERIFY(!databaseExists(*master, second + "__varelo_building"));
    QVERIFY(!catalogueRow(cat, second));
}

void TestAccountSetRecovery::deleteAccountSet()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString kept = test::uniqueDbName();
    const QString gone = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(kept)).ok);
    QVERIFY(cat.create(rowFor(gone)).ok);
    // kept becomes the default set, so deleting it must be refused.
    QVERIFY(cat.makeDefault(kept).ok);

    // err is cleared before each run so every comparison sees only that run's message; stdout is
    // discarded.
    auto cli = [&](const QStringList &a, QString *err) {
        QString out;
        err->clear();
        return runCliOn(server, a, &out, err);
    };
    QString err;
    // Order of checks: the refused default, then an unknown name, then a real delete. Both
    // failures return 1, and the kept database stays in place.
    QCOMPARE(cli({"delete-account-set", kept}, &err), 1);
    QCOMPARE(err.trimmed(), rowFor(kept).name + "是默认帐套，不能删除！");
    QVERIFY(databaseExists(*master, kept));
    QCOMPARE(cli({"delete-account-set", "nosuch_db"}, &err), 1);
    QCOMPARE(err.trimmed(), QStringLiteral("没有这个帐套：nosuch_db"));

    // Success returns 0 and removes both the catalogue row and the database.
    QCOMPARE(cli({"delete-account-set", gone}, &err), 0);
    QVERIFY(!catalogueRow(cat, gone));
    QVERIFY(!databaseExists(*master, gone));
    // the name is free again
    QVERIFY(cat.create(rowFor(gone)).ok);
}

void TestAccountSetRecovery::killedBuildLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("deleteAfter"); // removed with delete-account-set instead of retried
    // For each backend: create and year-end each killed at three build steps and then retried, a
    // year-end killed while copying, and two cases removed with delete-account-set before the
    // retry.
    for (const char *b : {"sqlite", "postgresql"}) {
        for (const char *step : {"build-registered", "build-filled", "build-renamed"}) {
            QTest::addRow("%s create at %s", b, step) << QString(b) << "create" << step << false;
            QTest::addRow("%s year-end at %s", b, step) << QString(b) << "year-end" << step << false;
        }
        QTest::addRow("%s year-end while copying", b)
            << QString(b) << "year-end" << "year-end-copied" << false;
        QTest::addRow("%s create renamed, deleted", b)
            << QString(b) << "create" << "build-renamed" << true;
        QTest::addRow("%s year-end filled, deleted", b)
            << QString(b) << "year-end" << "build-filled" << true;
    }
}

// A real kill of varelo-cli at a chosen step of creating a set or of a year-end: the name stays
// unlisted, a retry builds the set and nothing is left over; delete-account-set removes what
// the kill left.
void TestAccountSetRecovery::killedBuildLeavesNothingBehind()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, command);
    QFETCH(QString, step);
    QFETCH(bool, deleteAfter);
    VARELO_TEST_CATALOGUE(server);
    QString oldDb;
    if (command == "year-end") {
        // A year-end needs a source set. Values are written to tables and columns the copy must
        // carry, so the comparison below has real rows to check.
        oldDb = test::createAccountSet(server);
        QVERIFY(!oldDb.isEmpty());
        auto conn = Connection::open(server, oldDb, &error);
        QVERIFY2(conn, qPrintable(error));
        // columns the project added after the first release travel too
        sql::execute(*conn, "update 参数表 set 小票打印机='/dev/usb/lp0',小票头='欢迎'");
        sql::execute(*conn, "insert into 往来单位表(单位代码,单位名称,联系人,备注,供应商,排序) "
                            "values('S1','供应商甲','王五','月结30天',1,2)");
        sql::execute(*conn, "insert into 部门表(部门代码,部门名称,排序) values('01','销售部',1)");
    }
    const QString db = test::uniqueDbName();
    // The number is "K" plus the last 12 characters of the unique name, so it changes with each
    // run's name.
    const QString no = "K" + db.right(12);
    // create takes number, name and database, and year-end puts the source database first. The
    // same args serve both the killed run and the retry.
    const QStringList args = command == "create"
                                 ? QStringList{"create-account-set", no, "新帐套", db}
                                 : QStringList{"year-end", oldDb, no, "新年度", db};

    QProcess killed;
    // The process is started at the named step and then killed. The checks that follow must hold
    // whatever that step had already written.
    QVERIFY(startStopped(killed, server, args, step));
    killHard(killed);
    QVERIFY(!catalogueRow(cat, db)); // never listed half-built
    // The number stays free as well, so the retry can take it.
    QVERIFY(!cat.numberTaken(no));

    QString out, err;
    // With deleteAfter, delete-account-set must clear the row, the database and the building
    // database even though the set was never listed; the retry then starts from nothing.
    if (deleteAfter) {
        QCOMPARE(runBinary(server, {"delete-account-set", db}, &out, &err), 0);
        const Traces t = tracesOf(*master, db);
        QCOMPARE(t.rows, 0);
        QVERIFY(!t.database);
        QVERIFY(!t.building);
    }
    // Rerunning the same command must exit 0 and leave exactly one row of kind 进销存, the database,
    // and no building database.
    QCOMPARE(runBinary(server, args, &out, &err), 0);
    const Traces t = tracesOf(*master, db);
    QCOMPARE(t.rows, 1);
    QCOMPARE(t.kind, QStringLiteral("进销存"));
    QVERIFY(t.database);
    QVERIFY(!t.building);
    QVERIFY(catalogueRow(cat, db));
    auto created = Connection::open(server, db, &error);
    QVERIFY2(created, qPrintable(error));
    QCOMPARE(sql::scalar(*created, "select count(*) from 出入库类型表").toInt(), 6);
    if (command == "year-end") {
        // every row of every copied table, every column, the new year's reset state apart
        auto old = Connection::open(server, oldDb, &error);
        QVERIFY2(old, qPrintable(error));
        // Every table that copiedTables lists for the old set is compared, row by row, over that
        // table's columns.
        for (const YearEndService::CopiedTable &c : YearEndService::copiedTables(*old)) {
            QStringList columns = c.columns;
            // A year-end resets these four columns of 企业信息表, so they are removed before the rows
            // are compared.
            if (c.table == "企业信息表") {
                for (const char *reset : {"盘点", "期初", "当前期间", "当前年度"})
                    columns.removeIf([&](const QString &n) { return n == reset; });
            }
            QCOMPARE(tableRows(*created, c.table, columns), tableRows(*old, c.table, columns));
        }
        // 小票打印机 was written above and is checked on its own.
        QCOMPARE(sql::scalar(*created, "select 小票打印机 from 参数表").toString(),
                 QStringLiteral("/dev/usb/lp0"));
        // The command's output must report zero row mismatches.
        QVERIFY2(out.contains("逐行不一致：0 / 0"), qPrintable(out));
    }
}

void TestAccountSetRecovery::yearEndNumberTakenCreatesNothing()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString oldDb = test::createAccountSet(server);
    QVERIFY(!oldDb.isEmpty());
    const QString db = test::uniqueDbName();
    QString out, err;
    // the old set's own number
    QCOMPARE(runBinary(server, {"year-end", oldDb, oldDb.right(20), "新年度", db}, &out, &err), 1);
    QCOMPARE(err.trimmed(), Catalogue::numberTakenMessage(oldDb.right(20)));
    const Traces t = tracesOf(*master, db);
    QCOMPARE(t.rows, 0);
    QVERIFY(!t.database);
    QVERIFY(!t.building);
}

QTEST_GUILESS_MAIN(TestAccountSetRecovery)
#include "tst_accountsetrecovery.moc"
