/*
 * Gives each test a server per backend and fresh account sets on it. serverFor turns the
 * data-table "backend" row into a ServerInfo: SQLite shares one temporary folder for the whole
 * process, and PostgreSQL comes from the VARELO_TEST_PG_* environment variables. createAccountSet
 * registers a uniquely named account set through the master catalogue, and freshTDM then connects
 * a data module to it. tableSnapshot flattens a database into sorted text so that two states of
 * the books can be compared.
 */
#include "testsupport.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "startup/catalogue.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace varelo::test {

namespace {

// One data folder per test process, removed when the process ends.
QTemporaryDir &sqliteDir()
{
    // QTemporaryDir replaces the trailing XXXXXX with random characters, so separate test
    // processes get separate folders.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varelo-test-XXXXXX"));
    return dir;
}

// Atomic so that concurrent calls still get distinct numbers.
QAtomicInt g_dbCounter;

} // namespace

void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

bool serverFor(const QString &backend, ServerInfo *out)
{
    if (backend == QLatin1String("sqlite")) {
        *out = ServerInfo::embedded(sqliteDir().path());
        // The path is assigned first; false only when the temporary folder could not be made.
        return sqliteDir().isValid();
    }
    const QString host = qEnvironmentVariable("VARELO_TEST_PG_HOST");
    if (host.isEmpty())
        return false;
    ServerInfo s;
    s.backend = Backend::Postgres;
    s.host = host;
    bool ok = false;
    const int port = qEnvironmentVariable("VARELO_TEST_PG_PORT").toInt(&ok);
    // An unset, non-numeric or zero port falls back to 5432.
    s.port = ok && port > 0 ? port : 5432;
    s.loginType = 2;
    s.user = qEnvironmentVariable("VARELO_TEST_PG_USER", QStringLiteral("postgres"));
    // With the password empty, startCliWithEnvironment adds no VARELO_SERVER_PASSWORD to the
    // child's environment.
    s.password.clear();
    *out = s;
    return true;
}

QString uniqueDbName()
{
    // The random part keeps names apart across runs on a server that outlives one run.
    static const QString run =
        QString::number(QRandomGenerator::global()->bounded(36 * 36 * 36), 36);
    // For example, pid 4321 on the third call with run "k9" gives "t4321_3_k9".
    return QStringLiteral("t%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(g_dbCounter.fetchAndAddRelaxed(1) + 1)
        .arg(run)
        .toLower();
}

QString createAccountSet(const ServerInfo &server, QString dbName)
{
    if (dbName.isEmpty())
        dbName = uniqueDbName();
    QString error;
    auto master = Catalogue::openMaster(server, &error);
    // Failures are printed to stderr and returned as an empty name, which freshTDM treats as
    // failure.
    if (!master) {
        std::fprintf(stderr, "createAccountSet: cannot open master: %s\n", qPrintable(error));
        return QString();
    }
    Catalogue catalogue(*master);
    AccountSetRow row;
    // Only the last 20 characters go into the number and the name, so a longer database name keeps
    // its tail.
    row.no = dbName.right(20);
    row.name = QStringLiteral("测试") + dbName.right(20);
    row.dbName = dbName;
    const Result r = catalogue.create(row);
    if (!r) {
        std::fprintf(stderr, "createAccountSet: %s %s\n", qPrintable(r.message),
                     qPrintable(r.detail));
        return QString();
    }
    return dbName;
}

std::unique_ptr<TDM> freshTDM(const ServerInfo &server, QString *dbName)
{
    // The name is written out even when empty, so the caller can see that creation failed.
    const QString name = createAccountSet(server);
    if (dbName)
        *dbName = name;
    if (name.isEmpty())
        return nullptr;
    QString error;
    auto dm = TDM::connect(server, name, &error);
    if (!dm)
        std::fprintf(stderr, "freshTDM: %s\n", qPrintable(error));
    return dm;
}

QStringList tableSnapshot(Connection &conn)
{
    QStringList out;
    QStringList tables = conn.db().tables(QSql::Tables);
    // Sorting makes the table order independent of the driver.
    tables.sort();
    for (const QString &t : tables) {
        // SQLite's own bookkeeping tables are left out.
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        QSqlQuery q = sql::select(conn, QStringLiteral("select * from \"%1\"").arg(t));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // Rows are sorted so that the order in which select returns them does not matter; cells
        // are joined with '|' and rows with " / ".
        rows.sort();
        out << t + QStringLiteral(": ") + rows.join(QLatin1String(" / "));
    }
    return out;
}

} // namespace varelo::test
