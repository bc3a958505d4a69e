/*
 * Tests the help window against the program's own sources and the help folder.
 * topicsNamedInTheCode scans the core, ui and app sources for quoted .html names, and each one
 * found, plus the start page, must open its own file with enough Chinese text. Other tests cover
 * the fallback to index.html for unknown or escaping topics, relative links that point to existing
 * files, closing by Escape and Ctrl+W, and the single shared window returned by helpWindow().
 */
#include "help/helpwindow.h"
#include "util/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

using namespace varelo::ui;

namespace {

// The help topics named in the program's sources: every string literal ending in ".html"
// (with "\\" written for "\"), wildcards left out.
QStringList topicsNamedInTheCode()
{
    // The share directory's parent is taken as the source root holding the core, ui and app
    // folders.
    const QDir source(varelo::sourceShareDir() + QStringLiteral("/.."));
    // Captures a quoted literal with no quote or newline inside that ends in .html.
    static const QRegularExpression literal(QStringLiteral("\"([^\"\\n]*\\.html)\""));
    QStringList topics;
    for (const QString &dir :
         {QStringLiteral("core"), QStringLiteral("ui"), QStringLiteral("app")}) {
        for (QDirIterator it(source.filePath(dir), {"*.cpp", "*.h"}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();) {
                QString topic = m.next().captured(1);
                // In source text a backslash is written doubled, so the two characters are turned
                // back into one separator.
                topic.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                // Wildcard patterns, names starting with a dot such as a bare extension, and names
                // already listed are skipped.
                if (topic.contains(QLatin1Char('*')) || topic.startsWith(QLatin1Char('.')) ||
                    topics.contains(topic))
                    continue;
                topics.append(topic);
            }
        }
    }
    // Sorted so the data rows come in a stable order from run to run.
    topics.sort();
    return topics;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    // Every topic the code names (a help button, F1, a menu item) is read from the sources, so
    // a window added later is checked too: each opens its own page with real text.
    void topicsOfTheProgramExist_data()
    {
        QTest::addColumn<QString>("topic");
        const QStringList topics = topicsNamedInTheCode();
        // Fails if almost nothing is found, listing what was found in the message.
        QVERIFY2(topics.size() >= 6, qPrintable(topics.join(", ")));
        for (const QString &t : topics)
            QTest::newRow(qPrintable(t)) << t;
        // An empty topic stands for the start page.
        QTest::newRow("start page") << QString();
    }

    void topicsOfTheProgramExist()
    {
        QFETCH(QString, topic);
        HelpWindow w;
        QVERIFY(w.showTopic(topic));
        // Canonical paths are compared so differing separators or relative parts in the two paths
        // do not matter.
        QCOMPARE(QFileInfo(w.currentFile()).canonicalFilePath(),
                 QFileInfo(HelpWindow::topicFile(topic)).canonicalFilePath());
        const QString text = w.browser()->toPlainText().trimmed();
        // A page that tells a clerk how the window is used, in Chinese (the about page only
        // names the program).
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        const int chinese = int(text.count(han));
        // The about page needs at least 20 Han characters, every other page at least 200.
        QVERIFY2(chinese >= (topic.endsWith(QStringLiteral("关于本系统.html")) ? 20 : 200),
                 qPrintable(QStringLiteral("%1: %2 Chinese characters").arg(topic).arg(chinese)));
    }

    void unknownTopicsShowTheStartPage_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("missing") << "库房管理\\没有这页.html";
        // A relative path leading out of the help folder is refused like a missing page and falls
        // back to index.html.
        QTest::newRow("outside the folder") << "..\\..\\CMakeLists.txt";
    }

    void unknownTopicsShowTheStartPage()
    {
        QFETCH(QString, topic);
        HelpWindow w;
        QVERIFY(!w.showTopic(topic));
        QCOMPARE(QFileInfo(w.currentFile()).fileName(), QStringLiteral("index.html"));
    }

    void linksLeadToPages()
    {
        const QDir root(HelpWindow::helpRoot());
        // Only href values without '#' or ':' are taken, so anchors and links with a scheme are
        // left out.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)\""));
        int pages = 0;
        for (QDirIterator it(root.path(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString page = it.next();
            ++pages;
            QFile f(page);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            QVERIFY2(text.contains("<title>"), qPrintable(page));
            for (auto m = href.globalMatch(text); m.hasNext();) {
                // Each link is resolved against the folder of the page that holds it.
                const QString target = QFileInfo(page).dir().filePath(m.next().captured(1));
                QVERIFY2(QFileInfo::exists(target), qPrintable(page + " -> " + target));
            }
        }
        QVERIFY(pages >= 10);
    }

    void escapeAndCtrlWClose_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    void escapeAndCtrlWClose()
    {
        QFETCH(QKeySequence, key);
        showHelpTopic(QStringLiteral("库房管理\\单据操作.html"));
        QPointer<HelpWindow> w = helpWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keySequence(w->browser(), key);
        // QTRY_VERIFY polls; the QPointer becomes null if the window is deleted on close rather
        // than hidden.
        QTRY_VERIFY(!w || !w->isVisible());
    }

    void oneWindowForTheProgram()
    {
        showHelpTopic("库房管理\\盘点单.html");
        HelpWindow *w = helpWindow();
        QVERIFY(w);
        showHelpTopic(QString());
        // A second request reuses the same window and only changes its page.
        QCOMPARE(helpWindow(), w);
        QCOMPARE(QFileInfo(w->currentFile()).fileName(), QStringLiteral("index.html"));
        w->close();
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
