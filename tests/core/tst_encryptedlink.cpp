/*
 * Checks that the program's links to a PostgreSQL test server use the encryption chosen in
 * ServerInfo or on the command line, verify the server certificate against a given CA file, and
 * report a failed check in the program's own message rather than the driver's. Each PostgreSQL
 * test first asks sslServer for a server and a CA path, both taken from environment variables, and
 * skips when either is absent. The encryption check reads pg_stat_ssl for the connection's own
 * backend, so the answer comes from the server side of each link. The command-line and backup
 * tests run the program binary with a controlled environment, so libpq variables inherited from
 * the parent can be removed or set for each row.
 */
#include "clisupport.h"
#include "data/connection.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "startup/catalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// The CA the test command signed its server's certificate with, and an unrelated one.
QString testCa()
{
    // An unset variable gives an empty string, which sslServer treats as no certificate.
    return qEnvironmentVariable("VARELO_TEST_PG_SSLROOTCERT");
}
QString otherCa()
{
    return qEnvironmentVariable("VARELO_TEST_PG_SSLOTHERCA");
}

// Whether the connection's own server backend runs over an encrypted link.
bool encrypted(Connection &conn)
{
    // pg_stat_ssl has one row per backend; filtering on pg_backend_pid() picks this connection's
    // row, and a missing row or null value converts to false.
    return sql::scalar(conn, QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"))
        .toBool();
}

} // namespace

// Server links encrypted as chosen, verified against a CA file, refused in plain words when
// the certificate does not check out.
class TestEncryptedLink : public QObject
{
    Q_OBJECT

    // The test server with the encryption asked for; skips without a server or certificate.
    bool sslServer(ServerInfo *server)
    {
        // Without a PostgreSQL test server this reports false, so the caller skips.
        if (!serverFor(QStringLiteral("postgresql"), server))
            return false;
        // The CA must also exist as a file, since the tests copy it or pass its path to the link.
        return !testCa().isEmpty() && QFileInfo::exists(testCa());
    }

private slots:
    void linkAsChosen_data();
    void linkAsChosen();
    void certificateRefused_data();
    void certificateRefused();
    void commandLine_data();
    void commandLine();
    void backupOverVerifiedLink();
};

void TestEncryptedLink::linkAsChosen_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<bool>("expectEncrypted");
    // the embedded data folder has no link: the choice is ignored there
    QTest::newRow("sqlite verify-full") << "sqlite" << "verify-full" << true << false;
    // prefer and require expect encryption because the test server offers it; verify-full is the
    // only PostgreSQL mode given the CA.
    QTest::newRow("postgresql disable") << "postgresql" << "disable" << false << false;
    QTest::newRow("postgresql prefer") << "postgresql" << "prefer" << false << true;
    QTest::newRow("postgresql require") << "postgresql" << "require" << false << true;
    QTest::newRow("postgresql verify-full") << "postgresql" << "verify-full" << true << true;
}

void TestEncryptedLink::linkAsChosen()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, mode);
    QFETCH(bool, withCa);
    QFETCH(bool, expectEncrypted);
    // The sqlite row runs without a certificate; only PostgreSQL rows depend on the CA.
    if (server.backend == Backend::Postgres && !sslServer(&server))
        QSKIP("the test server has no certificate");
    // Every mode name in the data table is one that sslModeFromName accepts, so the optional is
    // dereferenced directly.
    server.sslMode = *sslModeFromName(mode);
    QTemporaryDir dir;
    if (withCa && server.backend == Backend::Postgres) {
        // a path with a space and a quote must reach libpq whole
        const QString ca = dir.filePath(QStringLiteral("test ca's.crt"));
        QVERIFY(QFile::copy(testCa(), ca));
        server.sslRootCert = ca;
    }
    QString error;
    // Both the master catalogue link and the account set's own link are opened and checked, so the
    // chosen mode must reach each opening path.
    auto master = Catalogue::openMaster(server, &error);
    QVERIFY2(master, qPrintable(error));
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    auto dm = TDM::connect(server, db, &error);
    QVERIFY2(dm, qPrintable(error));
    if (server.backend == Backend::Postgres) {
        QCOMPARE(encrypted(*master), expectEncrypted);
        QCOMPARE(encrypted(dm->conn()), expectEncrypted);
    }
}

void TestEncryptedLink::certificateRefused_data()
{
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong CA") << "other" << "无法建立加密连接：服务器证书校验失败。";
    QTest::newRow("missing CA file") << "missing" << "无法建立加密连接：找不到或无法读取 CA 证书文件。";
}

void TestEncryptedLink::certificateRefused()
{
    ServerInfo server;
    if (!sslServer(&server))
        QSKIP("PostgreSQL with a certificate not started by the test command");
    QFETCH(QString, ca);
    QFETCH(QString, message);
    QTemporaryDir dir;
    server.sslMode = SslMode::VerifyFull;
    // The "other" row points at the unrelated CA; the other row points at a file in the empty
    // temporary folder that is never created.
    server.sslRootCert = ca == QLatin1String("other") ? otherCa() : dir.filePath("none.crt");
    QString error;
    QVERIFY(!Connection::open(server, QLatin1String(kMasterDatabase), &error));
    // startsWith lets the program add detail after its fixed message.
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // Cleared so the second check cannot pass on the first call's message.
    error.clear();
    QVERIFY(!Catalogue::openMaster(server, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestEncryptedLink::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("verify-full") << QStringList{"--sslmode", "verify-full", "--sslrootcert", "CA"}
                                 << 0 << "";
    QTest::newRow("wrong CA") << QStringList{"--sslmode", "verify-full", "--sslrootcert", "OTHER"}
                              << 1 << "无法建立加密连接：服务器证书校验失败。";
    QTest::newRow("unknown mode") << QStringList{"--sslmode", "always"} << 1
                                  << "--sslmode 只能是 disable、prefer、require 或 verify-full";
    QTest::newRow("CA file missing")
        << QStringList{"--sslmode", "verify-full", "--sslrootcert", "MISSING"} << 1
        << "CA 证书文件不存在：";
    // the environment libpq reads serves when no option is given
    QTest::newRow("PGSSLMODE") << QStringList{"ENV"} << 1 << "无法建立加密连接：服务器证书校验失败。";
}

void TestEncryptedLink::commandLine()
{
    ServerInfo server;
    if (!sslServer(&server))
        QSKIP("PostgreSQL with a certificate not started by the test command");
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrHas);
    QTemporaryDir dir;
    // The parent's PGSSLMODE and PGSSLROOTCERT are dropped so that only the row's choice decides
    // the link.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGSSLMODE"));
    env.remove(QStringLiteral("PGSSLROOTCERT"));
    // The ENV row passes no options and sets the libpq variables instead; verify-full against the
    // unrelated CA must then be refused, which shows the variables are honoured.
    if (args == QStringList{"ENV"}) {
        args.clear();
        env.insert(QStringLiteral("PGSSLMODE"), QStringLiteral("verify-full"));
        env.insert(QStringLiteral("PGSSLROOTCERT"), otherCa());
    }
    // The data rows hold placeholders: each whole argument equal to CA, OTHER or MISSING becomes
    // the matching path here, and MISSING becomes a path that does not exist.
    args.replaceInStrings(QRegularExpression("^CA$"), testCa());
    args.replaceInStrings(QRegularExpression("^OTHER$"), otherCa());
    args.replaceInStrings(QRegularExpression("^MISSING$"), dir.filePath("none.crt"));
    QString out, err;
    const int rc = runCliBinary(server, args + QStringList{"account-sets"}, &out, &err, env);
    QVERIFY2(rc == exitCode, qPrintable(QString::number(rc) + ' ' + err));
    // An empty expected text means only the exit code is checked.
    if (!stderrHas.isEmpty())
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // never the driver's own words for a certificate problem
    QVERIFY2(!err.contains("certificate verify failed"), qPrintable(err));
}

// pg_dump runs with the same encryption as the program's own link.
void TestEncryptedLink::backupOverVerifiedLink()
{
    ServerInfo server;
    if (!sslServer(&server))
        QSKIP("PostgreSQL with a certificate not started by the test command");
    const QString db = createAccountSet(server);
    QVERIFY(!db.isEmpty());
    QTemporaryDir dir;
    const QStringList ssl{"--sslmode", "verify-full", "--sslrootcert", testCa()};
    QString out, err;
    QCOMPARE(runCliBinary(server, ssl + QStringList{"backup", db, dir.filePath("set")}, &out, &err), 0);
    // Output on stderr is allowed as long as it carries no error word.
    QVERIFY2(err.isEmpty() || !err.contains("错误"), qPrintable(err));
    // The backup target name gets .VRL appended, and the file must hold data.
    QVERIFY(QFileInfo(dir.filePath("set.VRL")).size() > 0);
    // a libpq setting of the parent that would refuse the server is overridden by the choice
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited PGSSLROOTCERT names the unrelated CA; the backup still succeeds because the
    // explicit --sslrootcert wins.
    env.insert(QStringLiteral("PGSSLROOTCERT"), otherCa());
    QCOMPARE(runCliBinary(server, ssl + QStringList{"backup", db, dir.filePath("again")}, &out, &err,
                          env),
             0);
}

QTEST_GUILESS_MAIN(TestEncryptedLink)
#include "tst_encryptedlink.moc"
