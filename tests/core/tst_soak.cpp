#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Four workstations (owner, tills, clerks) on one account set for a minute, through the built
// varelo-bench: nothing fails and the books agree at the end.
class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void fourWorkstationsForAMinute_data() { addBackendColumn(); }
    void fourWorkstationsForAMinute()
    {
        VARELO_TEST_SERVER(server);
        QTemporaryDir dir;
        QStringList args{"--workstations", "4", "--minutes", "1"};
        if (server.backend == Backend::Sqlite) {
            args << "--backend" << "sqlite" << "--data-dir" << dir.path();
        } else {
            args << "--backend" << "postgresql" << "--server"
                 << QStringLiteral("%1:%2").arg(server.host).arg(server.port) << "--user"
                 << server.user;
        }
        QProcess bench;
        bench.setProcessChannelMode(QProcess::MergedChannels);
        bench.start(QStringLiteral(VARELO_BENCH_BINARY), args);
        // a bound for a stuck run, not a speed check (a run takes a minute and the proof)
        QVERIFY(bench.waitForFinished(8 * 60 * 1000));
        const QString output = QString::fromUtf8(bench.readAll());
        QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains("differences 0, failed workstations 0"), qPrintable(output));
        for (const char *op : {"till ticket", "clerk save 10 lines", "clerk audit 10 lines",
                               "owner year summary", "owner year export"})
            QVERIFY2(output.contains(op), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
