#include "accountsetfixture.h"
#include "cli/cli.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// What a creation stopped by a kill leaves behind: a database without a catalogue row, empty or
// holding some tables.
void leaveDatabase(Connection &master, const QString &dbName, bool withTable)
{
    if (master.backend() == Backend::Postgres) {
        QSqlQuery q(master.db());
        QVERIFY2(q.exec("create database \"" + dbName + "\""), qPrintable(q.lastError().text()));
    } else {
        QFile f(sqliteFilePath(master.server(), dbName));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (!withTable)
        return;
    QString error;
    auto conn = Connection::open(master.server(), dbName, &error);
    QVERIFY2(conn, qPrintable(error));
    QSqlQuery q(conn->db());
    QVERIFY(q.exec("create table 部门表 (ID integer)"));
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
};

void TestAccountSetRecovery::createdAfterKilledCreation_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("underRealName"); // left by older versions: empty under the real name
    QTest::addColumn<bool>("withTable");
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
    const QString left = underRealName ? name : name + "__varelo_building";
    leaveDatabase(*master, left, withTable);
    QVERIFY(databaseExists(*master, left));

    const Result r = cat.create(rowFor(name));
    QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail));
    QVERIFY(catalogueRow(cat, name));
    QVERIFY(!databaseExists(*master, name + "__varelo_building"));
    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));
    QCOMPARE(sql::scalar(*conn, "select count(*) from 出入库类型表").toInt(), 6);
}

void TestAccountSetRecovery::numberTakenCreatesNothing()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString first = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(first)).ok);
    QVERIFY(cat.numberTaken(first.right(20)));

    // the command line too, with the catalogue's message and no raw SQL error
    const QString second = test::uniqueDbName();
    QString out, err;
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
    QVERIFY(cat.makeDefault(kept).ok);

    auto cli = [&](const QStringList &a, QString *err) {
        QString out;
        err->clear();
        return runCliOn(server, a, &out, err);
    };
    QString err;
    QCOMPARE(cli({"delete-account-set", kept}, &err), 1);
    QCOMPARE(err.trimmed(), rowFor(kept).name + "是默认帐套，不能删除！");
    QVERIFY(databaseExists(*master, kept));
    QCOMPARE(cli({"delete-account-set", "nosuch_db"}, &err), 1);
    QCOMPARE(err.trimmed(), QStringLiteral("没有这个帐套：nosuch_db"));

    QCOMPARE(cli({"delete-account-set", gone}, &err), 0);
    QVERIFY(!catalogueRow(cat, gone));
    QVERIFY(!databaseExists(*master, gone));
    // the name is free again
    QVERIFY(cat.create(rowFor(gone)).ok);
}

QTEST_GUILESS_MAIN(TestAccountSetRecovery)
#include "tst_accountsetrecovery.moc"
