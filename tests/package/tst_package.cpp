/*
 * Checks the Debian package found in VARELO_PACKAGE_DIR. initTestCase picks the newest
 * varelo_*.deb and unpacks it with dpkg -x into a temporary root shared by the later tests. A
 * missing package or a failed unpack stops the case there. The other tests read the Depends field,
 * check the installed files and desktop entry, and run the CLI from that root against a scratch
 * data directory.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The Debian package that `cpack` made in the build tree (the package_build fixture): its
// declared dependencies, its files, and the program run from a scratch root where nothing but
// the package's own files can be found.
class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void declaresWhatItNeeds();
    void installsProgramsDataAndDesktopEntry();
    void createsAnAccountSetFromTheScratchRoot();

private:
    // Returns stdout followed by stderr as one string. exitCode is set to -1 when the process
    // times out or does not exit normally.
    QString run(const QString &program, const QStringList &args, int *exitCode,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    QString m_deb;
    QTemporaryDir m_root;
};

QString TestPackage::run(const QString &program, const QStringList &args, int *exitCode,
                         const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Waits up to 120 s. This also returns false when the program could not be started, and then
    // the error text is returned in place of any output.
    if (!p.waitForFinished(120000)) {
        *exitCode = -1;
        return p.errorString();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

void TestPackage::initTestCase()
{
    const QDir dir(QStringLiteral(VARELO_PACKAGE_DIR));
    const QFileInfoList debs =
        dir.entryInfoList({QStringLiteral("varelo_*.deb")}, QDir::Files, QDir::Time);
    QVERIFY2(!debs.isEmpty(), qPrintable(QStringLiteral("no package in ") + dir.path()));
    m_deb = debs.constFirst().absoluteFilePath();
    QVERIFY(m_root.isValid());
    int rc = 0;
    const QString out =
        run(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_deb, m_root.path()}, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
}

void TestPackage::declaresWhatItNeeds()
{
    int rc = 0;
    const QString depends = run(QStringLiteral("dpkg-deb"),
                                {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")}, &rc);
    QCOMPARE(rc, 0);
    for (const char *p : {"libqt6widgets6", "libqt6charts6", "libqt6sql6-sqlite", "libqt6sql6-psql", "libsodium23",
                          "libxlsxwriter4", "fonts-wqy-microhei", "qt6-translations-l10n"})
        QVERIFY2(depends.contains(QLatin1String(p)), p);
}

void TestPackage::installsProgramsDataAndDesktopEntry()
{
    const QDir root(m_root.path());
    for (const char *f :
         {"usr/bin/varelo", "usr/bin/varelo-cli", "usr/share/varelo/db/db.sql",
          "usr/share/varelo/right.txt", "usr/share/varelo/templates/打印表.dat",
          "usr/share/varelo/help/index.html", "usr/share/varelo/help/库房管理/单据操作.html",
          "usr/share/icons/hicolor/scalable/apps/varelo.svg",
          "usr/share/applications/varelo.desktop"})
        QVERIFY2(QFileInfo::exists(root.filePath(QString::fromUtf8(f))), f);
    // The CLI is run from this root later, so it must keep its executable bit after extraction.
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("usr/bin/varelo-cli"))).isExecutable());
    QFile desktop(root.filePath(QStringLiteral("usr/share/applications/varelo.desktop")));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    // The newlines on both sides make each check match a complete line of the entry.
    QVERIFY(entry.contains(QStringLiteral("\nName=Varelo 进销存\n")));
    QVERIFY(entry.contains(QStringLiteral("\nExec=varelo\n")));
    QVERIFY(entry.contains(QStringLiteral("\nIcon=varelo\n")));
    QVERIFY(entry.contains(QStringLiteral("\nCategories=Office;Finance;\n")));
}

void TestPackage::createsAnAccountSetFromTheScratchRoot()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // Nothing points the program at the sources: it must find its data under the root.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With VARELO_SHARE gone and HOME set to the scratch directory, the program cannot be pointed
    // at the source tree.
    env.remove(QStringLiteral("VARELO_SHARE"));
    env.insert(QStringLiteral("HOME"), data.path());
    const QString cli = QDir(m_root.path()).filePath(QStringLiteral("usr/bin/varelo-cli"));
    int rc = 0;
    QString out =
        run(cli,
            {QStringLiteral("--data-dir"), data.path(), QStringLiteral("create-account-set"),
             QStringLiteral("001"), QStringLiteral("包装测试"), QStringLiteral("pkgtest")},
            &rc, env);
    QVERIFY2(rc == 0, qPrintable(out));
    // The account set is written as <name>.db in the directory given by --data-dir.
    QVERIFY(QFileInfo::exists(QDir(data.path()).filePath(QStringLiteral("pkgtest.db"))));
    // The set has the tables of the creation script and the shipped rights and templates.
    out = run(cli,
              {QStringLiteral("--data-dir"), data.path(), QStringLiteral("query"),
               QStringLiteral("pkgtest"), QStringLiteral("打印表")},
              &rc, env);
    QVERIFY2(rc == 0, qPrintable(out));
    // More than one newline means the query printed more than a single line for 打印表.
    QVERIFY2(out.count(QLatin1Char('\n')) > 1, qPrintable(out));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
