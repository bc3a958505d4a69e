#include "data/result.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QtTest>
#include <sqlite3.h>

using namespace varelo;

Q_DECLARE_METATYPE(QSqlError)

// The statement helpers (execute, insert, scalar, exists): what they write, read and report is
// what the database driver writes, reads and reports, on either engine, through transactions,
// failures and reconnections.
class TestStatements : public QObject
{
    Q_OBJECT

    static std::unique_ptr<Connection> openScratch(const ServerInfo &server, QString *name = nullptr)
    {
        const QString db = test::createAccountSet(server);
        if (db.isEmpty())
            return nullptr;
        if (name)
            *name = db;
        QString error;
        auto conn = Connection::open(server, db, &error);
        if (!conn)
            qWarning().noquote() << error;
        return conn;
    }

    static void createTable(Connection &conn, const QString &ddl)
    {
        QSqlQuery q(conn.db());
        QVERIFY2(q.exec(conn.dialect().expandScript(ddl)), qPrintable(q.lastError().text()));
    }

    // The driver's own way: a prepared query with its values bound by position.
    static QSqlQuery driverExec(Connection &conn, const QString &sql, const QVariantList &values,
                                bool *ok)
    {
        QSqlQuery q(conn.db());
        *ok = q.prepare(sql);
        for (int i = 0; *ok && i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        *ok = *ok && q.exec();
        return q;
    }

    static QSqlError helperError(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const SqlError &e) {
            return e.error();
        }
        return QSqlError();
    }

    static QString describe(const QSqlError &e)
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(int(e.type()))
            .arg(e.nativeErrorCode(), e.driverText(), e.databaseText());
    }

    // No statement of the connection is left running (holding a read of the database).
    static bool nothingRunning(Connection &conn)
    {
        sqlite3 *db = conn.sqliteHandle();
        if (!db)
            return true;
        for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
            if (sqlite3_stmt_busy(s))
                return false;
        }
        return true;
    }

private slots:
    // Each value is written by the helpers and by the driver into a column without a type:
    // the stored type and bytes are the same, and so is what scalar() reads back.
    void valuesAsTheDriverBindsThem_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("text") << QVariant(QStringLiteral("商品 A-01 ½"));
        QTest::newRow("text beyond the BMP") << QVariant(QStringLiteral("𠀀 库存"));
        QTest::newRow("text with a byte-order mark") << QVariant(QString(QChar(0xFEFF)) + "abc");
        QTest::newRow("text with a swapped mark") << QVariant(QString(QChar(0xFFFE)) + "ab");
        QTest::newRow("text with a lone surrogate") << QVariant(QString(QChar(0xD800)) + "x");
        QTest::newRow("text with a NUL") << QVariant(QString("a") + QChar(0) + "b");
        QTest::newRow("blob") << QVariant(QByteArray("\x00\x01\xff" "abc", 6));
        QTest::newRow("empty blob") << QVariant(QByteArray(""));
        QTest::newRow("null blob") << QVariant(QByteArray());
        QTest::newRow("int") << QVariant(-42);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("uint") << QVariant(4000000000u);
        QTest::newRow("int64") << QVariant(Q_INT64_C(-1) << 40);
        QTest::newRow("double") << QVariant(0.1 + 0.2);
        QTest::newRow("whole double") << QVariant(12.0);
        QTest::newRow("uint64") << QVariant(Q_UINT64_C(18446744073709551615));
        QTest::newRow("float") << QVariant(1.25f);
        QTest::newRow("date") << QVariant(QDate(2024, 1, 31));
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 1, 31), QTime(8, 5, 7, 9)));
        QTest::newRow("invalid date") << QVariant(QDate());
        QTest::newRow("time") << QVariant(QTime(23, 59, 1));
        QTest::newRow("short") << QVariant::fromValue(short(-3));
        QTest::newRow("char") << QVariant::fromValue(QChar(u'库'));
    }
    void valuesAsTheDriverBindsThem()
    {
        QFETCH(QVariant, value);
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        auto conn = openScratch(server);
        QVERIFY(conn);
        createTable(*conn, "create table 值表 ({{ID}}, 来源 text, 值)");

        const QString insertSql = "insert into 值表(来源, 值) values(?, ?)";
        const qint64 id = sql::insert(*conn, insertSql, {"helper", value});
        QCOMPARE(id, sql::scalar(*conn, "select max(ID) from 值表").toLongLong());
        bool ok = false;
        QSqlQuery q = driverExec(*conn, insertSql, {"driver", value}, &ok);
        QVERIFY2(ok, qPrintable(q.lastError().text()));
        q.finish();
        const QString stored = "select typeof(值) || ':' || coalesce(hex(值), '') from 值表 where 来源=?";
        const QString written = sql::scalar(*conn, stored, {"helper"}).toString();
        QCOMPARE(written, sql::scalar(*conn, stored, {"driver"}).toString());

        // the same value read back, typed as the driver types it
        const QString read = "select 值 from 值表 where 来源=?";
        const QVariant mine = sql::scalar(*conn, read, {"driver"}, QStringLiteral("none"));
        q = driverExec(*conn, read, {"driver"}, &ok);
        QVERIFY(ok && q.next());
        const QVariant theirs = q.value(0).isNull() ? QVariant(QStringLiteral("none")) : q.value(0);
        q.finish();
        QCOMPARE(mine.metaType(), theirs.metaType());
        QCOMPARE(mine, theirs);

        // as a condition: the helpers find the row the driver wrote with the same value
        const QString find = "select count(*) from 值表 where 来源='driver' and 值 is ?";
        q = driverExec(*conn, find, {value}, &ok);
        QVERIFY(ok && q.next());
        const qlonglong found = q.value(0).toLongLong();
        q.finish();
        QCOMPARE(found, 1);
        QCOMPARE(sql::scalar(*conn, find, {value}).toLongLong(), found);
        QVERIFY(sql::exists(*conn, "select 1 from 值表 where 值 is ? and 来源='driver'", {value}));
        QVERIFY(!sql::exists(*conn, "select 1 from 值表 where 值 is ? and 来源='none'", {value}));
        QCOMPARE(sql::execute(*conn, "update 值表 set 来源=来源 || '+' where 值 is ?", {value}), 2);
        QVERIFY(nothingRunning(*conn));
    }

    // Failures carry the driver's error, so that unique conflicts, lock waits and faults of the
    // caller are told apart as before.
    void failuresAsTheDriverReportsThem_data()
    {
        test::addBackendColumn();
    }
    void failuresAsTheDriverReportsThem()
    {
        VARELO_TEST_SERVER(server);
        QString name;
        auto conn = openScratch(server, &name);
        QVERIFY(conn);
        createTable(*conn, "create table 唯一表 ({{ID}}, 代码 varchar(10) unique, 数量 integer)");
        sql::execute(*conn, "insert into 唯一表(代码, 数量) values(?, ?)", {"A", 1});
        const bool sqlite = conn->dialect().isSqlite();

        struct Case
        {
            const char *what;
            QString sql;
            QVariantList values;
            std::function<void()> run;
        };
        QList<Case> cases;
        const QString dupSql = "insert into 唯一表(代码, 数量) values(?, ?)";
        cases.append({"unique by execute", dupSql, {"A", 2}, [&] {
                          sql::execute(*conn, dupSql, {"A", 2});
                      }});
        cases.append({"unique by insert", dupSql, {"A", 3}, [&] {
                          sql::insert(*conn, dupSql, {"A", 3});
                      }});
        const QString twoSql = "update 唯一表 set 数量=? where 代码=?";
        cases.append({"too few values", twoSql, {5}, [&] { sql::execute(*conn, twoSql, {5}); }});
        cases.append({"too many values", twoSql, {5, "A", 6}, [&] {
                          sql::execute(*conn, twoSql, {5, "A", 6});
                      }});
        const QString badSql = "select 数量 from 没有的表 where ID=?";
        cases.append({"no such table", badSql, {1}, [&] { sql::scalar(*conn, badSql, {1}); }});
        const QString twoStatements = "update 唯一表 set 数量=1; update 唯一表 set 数量=2";
        if (sqlite) // the PostgreSQL driver runs a statement without values as given
            cases.append({"two statements", twoStatements, {}, [&] {
                              sql::execute(*conn, twoStatements);
                          }});
        for (const Case &c : cases) {
            const QSqlError e = helperError(c.run);
            QVERIFY2(e.isValid(), c.what);
            if (QByteArray(c.what).startsWith("unique"))
                QVERIFY2(conn->dialect().isUniqueViolation(e), qPrintable(describe(e)));
            else
                QVERIFY2(!conn->dialect().isUniqueViolation(e), c.what);
            QVERIFY2(!isConnectionLost(e) && !isLockWait(e), qPrintable(describe(e)));
            if (sqlite) {
                bool ok = true;
                QSqlQuery q = driverExec(*conn, c.sql, c.values, &ok);
                QVERIFY2(!ok, c.what);
                QCOMPARE(describe(e), describe(q.lastError()));
            }
        }
        QCOMPARE(sql::scalar(*conn, "select sum(数量) from 唯一表").toInt(), 1);

        // Another workstation holds the rows: the wait ends as a lock wait, tried again later.
        auto other = Connection::open(server, name);
        QVERIFY(other);
        Transaction holder(*other);
        sql::execute(*other, "update 唯一表 set 数量=9 where 代码='A'");
        conn->setLockTimeoutMs(100);
        const QString waitSql = "update 唯一表 set 数量 = ? where 代码 = ?";
        const QSqlError busy = helperError([&] { sql::execute(*conn, waitSql, {7, "A"}); });
        QVERIFY2(isLockWait(busy), qPrintable(describe(busy)));
        QVERIFY(!isConnectionLost(busy));
        QCOMPARE(failureMessage(busy, "x"), kLockWaitMessage);
        if (sqlite) {
            QVERIFY(conn->dialect().isRetryable(busy));
            bool ok = true;
            QSqlQuery q = driverExec(*conn, waitSql, {7, "A"}, &ok);
            QVERIFY(!ok);
            QCOMPARE(describe(busy), describe(q.lastError()));
        }
        holder.commit();
        QCOMPARE(sql::execute(*conn, waitSql, {7, "A"}), 1);
        QCOMPARE(sql::scalar(*other, "select 数量 from 唯一表").toInt(), 7);
        QVERIFY(nothingRunning(*conn));
    }

    // The writes of a transaction go with it: undone by a rollback, kept by a commit; a
    // statement read only to its first row does not keep another workstation from writing.
    void transactionsCarryTheWrites_data() { test::addBackendColumn(); }
    void transactionsCarryTheWrites()
    {
        VARELO_TEST_SERVER(server);
        QString name;
        auto conn = openScratch(server, &name);
        QVERIFY(conn);
        createTable(*conn, "create table 流水表 ({{ID}}, 数量 integer)");
        const QString add = "insert into 流水表(数量) values(?)";
        const QString count = "select count(*) from 流水表";

        Result r = runTransaction(*conn, [&] {
            sql::insert(*conn, add, {1});
            sql::execute(*conn, "update 流水表 set 数量=数量+?", {10});
            QVERIFY(sql::exists(*conn, "select 1 from 流水表 where 数量=?", {11}));
            throw Refusal(QStringLiteral("不保存"));
        }, "x");
        QVERIFY(!r);
        QCOMPARE(sql::scalar(*conn, count).toInt(), 0);

        r = runTransaction(*conn, [&] {
            const qint64 id = sql::insert(*conn, add, {2});
            sql::insert(*conn, add, {3});
            sql::execute(*conn, add, {4});
            sql::execute(*conn, "insert into 流水表(ID, 数量) values(?, ?)", {id, 5}); // taken
        }, "x");
        QVERIFY(!r);
        QCOMPARE(sql::scalar(*conn, count).toInt(), 0);

        qint64 last = 0;
        r = runTransaction(*conn, [&] {
            for (int i = 1; i <= 5; ++i)
                last = sql::insert(*conn, add, {i});
        }, "x");
        QVERIFY2(r, qPrintable(r.detail));
        QCOMPARE(sql::scalar(*conn, "select max(ID) from 流水表").toLongLong(), last);

        // read to the first of five rows only, then another connection writes and commits
        QCOMPARE(sql::scalar(*conn, "select 数量 from 流水表 order by ID").toInt(), 1);
        QVERIFY(sql::exists(*conn, "select 数量 from 流水表 order by ID"));
        QVERIFY(nothingRunning(*conn));
        auto other = Connection::open(server, name);
        QVERIFY(other);
        other->setLockTimeoutMs(100);
        r = runTransaction(*other, [&] { sql::execute(*other, "delete from 流水表 where 数量>?", {3}); }, "x");
        QVERIFY2(r, qPrintable(r.detail));
        QCOMPARE(sql::scalar(*conn, count).toInt(), 3);
    }

    // Statements prepared before a reconnection or a close run again afterwards, each helper
    // checks the connection exactly once per statement, and closing never fails.
    void reconnectWithPreparedStatements_data() { test::addBackendColumn(); }
    void reconnectWithPreparedStatements()
    {
        VARELO_TEST_SERVER(server);
        QString name;
        auto conn = openScratch(server, &name);
        QVERIFY(conn);
        createTable(*conn, "create table 计数表 ({{ID}}, 数量 integer)");
        int checks = 0;
        conn->setStatementHook([&] { ++checks; });
        auto runAll = [&](int n) {
            QCOMPARE(sql::insert(*conn, "insert into 计数表(数量) values(?)", {n}), qint64(n));
            QCOMPARE(sql::execute(*conn, "update 计数表 set 数量=数量*? where ID=?", {10, n}), 1);
            QCOMPARE(sql::scalar(*conn, "select 数量 from 计数表 where ID=?", {n}).toInt(), n * 10);
            QVERIFY(sql::exists(*conn, "select 1 from 计数表 where ID=?", {n}));
        };
        runAll(1);
        QCOMPARE(checks, 4);

        QVERIFY(conn->reopen());
        runAll(2);
        conn->close();
        QVERIFY(!conn->db().isOpen());
        runAll(3); // opened again by the first statement
        QVERIFY(conn->db().isOpen());
        // closed by someone holding only the database object, as a restore does
        conn->db().close();
        QVERIFY(conn->reopen());
        runAll(4);
        conn->db().close();
        runAll(5);
        QCOMPARE(checks, 20);

        // nothing of the closed connections keeps the database: another connection takes it
        // whole, and a connection closed with its statements prepared is dropped cleanly
        conn.reset();
        auto other = Connection::open(server, name);
        QVERIFY(other);
        QCOMPARE(sql::scalar(*other, "select sum(数量) from 计数表").toInt(), 150);
        if (other->dialect().isSqlite()) {
            QString mode;
            const Result r = runGuarded(
                [&] { mode = sql::scalar(*other, "pragma journal_mode=delete").toString(); }, "x");
            QVERIFY2(r && mode == "delete", qPrintable(r.detail + mode));
            QVERIFY(!QFileInfo::exists(sqliteFilePath(server, name) + "-wal"));
        }
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
