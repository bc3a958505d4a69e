#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// The short form of the stress program: two processes audit the same bills at once, their lines
// naming the same products in random orders. Every audit must succeed without a deadlock and
// the books add up.
class TestAuditStress : public QObject
{
    Q_OBJECT

private slots:
    void twoProcesses_data() { addBackendColumn(); }
    void twoProcesses()
    {
        VARELO_TEST_SERVER(server);
        const QString bench =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../bench/varelo-bench");
        if (!QFileInfo(bench).isExecutable())
            QSKIP("varelo-bench is not built");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList args{QStringLiteral("--stress"), QStringLiteral("--procs"), QStringLiteral("2"),
                         QStringLiteral("--bills"), QStringLiteral("60")};
        if (server.backend == Backend::Sqlite) {
            args << QStringLiteral("--backend") << QStringLiteral("sqlite")
                 << QStringLiteral("--data-dir") << dir.path();
        } else {
            args << QStringLiteral("--backend") << QStringLiteral("postgresql")
                 << QStringLiteral("--server")
                 << QStringLiteral("%1:%2").arg(server.host).arg(server.port)
                 << QStringLiteral("--user") << server.user;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bench, args);
        QVERIFY(p.waitForStarted());
        QVERIFY2(p.waitForFinished(180 * 1000), "the stress program did not finish");
        const QString output = QString::fromUtf8(p.readAll());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("unaudited 0, failed processes 0")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("books add up")), qPrintable(output));
        // The summary rows of a bill are locked in one order: audits queue, none deadlocks.
        QVERIFY2(output.contains(QStringLiteral("deadlocks 0,")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestAuditStress)
#include "tst_auditstress.moc"
