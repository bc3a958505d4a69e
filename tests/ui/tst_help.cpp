#include "help/helpwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

using namespace varelo::ui;

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void topicsOfTheProgramExist_data()
    {
        QTest::addColumn<QString>("topic");
        for (const char *t :
             {"系统管理\\用户角色.html", "系统管理\\备份与恢复.html", "基础资料\\基本操作.html",
              "库房管理\\单据操作.html", "库房管理\\组装拆卸.html", "库房管理\\盘点单.html",
              "期初设置\\期初库存设置.html", "报表\\报表与帐簿.html", "关于本系统.html", ""})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void topicsOfTheProgramExist()
    {
        QFETCH(QString, topic);
        HelpWindow w;
        QVERIFY(w.showTopic(topic));
        QCOMPARE(QFileInfo(w.currentFile()).canonicalFilePath(),
                 QFileInfo(HelpWindow::topicFile(topic)).canonicalFilePath());
        QVERIFY(!w.browser()->toPlainText().trimmed().isEmpty());
    }

    void unknownTopicsShowTheStartPage_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("missing") << "库房管理\\没有这页.html";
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
                const QString target = QFileInfo(page).dir().filePath(m.next().captured(1));
                QVERIFY2(QFileInfo::exists(target), qPrintable(page + " -> " + target));
            }
        }
        QVERIFY(pages >= 10);
    }

    void oneWindowForTheProgram()
    {
        showHelpTopic("库房管理\\盘点单.html");
        HelpWindow *w = helpWindow();
        QVERIFY(w);
        showHelpTopic(QString());
        QCOMPARE(helpWindow(), w);
        QCOMPARE(QFileInfo(w->currentFile()).fileName(), QStringLiteral("index.html"));
        w->close();
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
