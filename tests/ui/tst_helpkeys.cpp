/*
 * Drives real menu actions to check that F1 and the help buttons open each window's help page, and
 * runs the program's start up to the account-set dialog. init opens an SQLite account set with a
 * warehouse, an account and a product, with the parameter table's retail warehouse and account
 * pointing at them, and publishes it through app().dm. cleanup deletes every open TfrmBase window,
 * hides the shared help window and then drops the data module. The point of sale is modal and so
 * is driven from inside its exec(); the other windows are found as new visible top-level TfrmBase
 * widgets after the action runs.
 */
#include "../core/tradefixture.h"
#include "admin/actionregistry.h"
#include "admin/startsequence.h"
#include "admin/tfrmlistbfhf.h"
#include "framework/appcontext.h"
#include "framework/tfrmbase.h"
#include "help/helpwindow.h"
#include "pos/tfrmbillpos.h"
#include "startup/catalogue.h"
#include "startup/tfrmdbserverinfo.h"
#include "startup/tfrmselectaccount.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// F1 and the help buttons of the windows a clerk opens from the menu, and the start of the
// program up to the account-set dialog, whose backup and restore must open their windows.
class TestHelpKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;

    static QString shownHelpFile()
    {
        HelpWindow *h = helpWindow();
        // A hidden help window yields an empty string, so a page left from an earlier row does not
        // count as shown.
        return h && h->isVisible() ? QFileInfo(h->currentFile()).canonicalFilePath() : QString();
    }

    static QString fileOf(const QString &topic)
    {
        return QFileInfo(HelpWindow::topicFile(topic)).canonicalFilePath();
    }

    static void pressF1(QWidget *w)
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The key goes to the focused child when there is one, else to the window itself.
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_F1);
    }

private slots:
    void initTestCase() { installWindows(); }

    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        m_dm = test::openedAccountSet(server, [&](TDM &dm) {
            const int w = test::addWarehouse(dm, "门市");
            const int a = test::addAccount(dm, "门市现金");
            test::addProduct(dm, "1001", "矿泉水");
            test::execOk(dm, "update 参数表 set 零售仓库ID=?,零售帐户ID=?", {w, a});
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
    }

    void cleanup()
    {
        // QPointer guards each window, since deleting one may already delete another in the list.
        QList<QPointer<QWidget>> open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmBase *>(w))
                open << w;
        for (const QPointer<QWidget> &w : open)
            delete w.data();
        // The help window is shared across tests, so it is only hidden.
        if (helpWindow())
            helpWindow()->hide();
        app().dm = nullptr;
        m_dm.reset();
    }

    void f1OpensTheWindowsPage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("topic");
        // Each window is tried with F1 and, for most, with its help button; the till is tried with
        // F1 only.
        QTest::addColumn<bool>("button"); // the help button instead of F1
        QTest::newRow("warehouse list F1") << "actCK"
                                           << "基础资料\\基本操作.html" << false;
        QTest::newRow("warehouse list button") << "actCK"
                                               << "基础资料\\基本操作.html" << true;
        QTest::newRow("stock report F1") << "actListStore"
                                         << "报表\\报表与帐簿.html" << false;
        QTest::newRow("stock report button") << "actListStore"
                                             << "报表\\报表与帐簿.html" << true;
        QTest::newRow("stock-in bill F1") << "actInvoke"
                                          << "库房管理\\单据操作.html" << false;
        QTest::newRow("stock-in bill button") << "actInvoke"
                                              << "库房管理\\单据操作.html" << true;
        QTest::newRow("point of sale F1") << "actPOS"
                                          << "销售管理\\前台零售.html" << false;
    }

    void f1OpensTheWindowsPage()
    {
        QFETCH(QString, action);
        QFETCH(QString, topic);
        QFETCH(bool, button);
        test::MessageLog log;
        QString shown;
        auto act = [&](QWidget *w) {
            if (button) {
                auto *help = w->findChild<QPushButton *>(QStringLiteral("btnHelp"));
                QVERIFY(help);
                QTest::mouseClick(help, Qt::LeftButton);
            } else {
                pressF1(w);
            }
            // Read at once, inside the handler for the till, before the window is rejected or
            // closed.
            shown = shownHelpFile();
        };
        if (action == QLatin1String("actPOS")) {
            // The till is modal: it is driven while its exec() runs.
            test::whenShown<TfrmBillPOS>([&](TfrmBillPOS *pos) {
                act(pos);
                pos->reject();
            });
            QVERIFY(runRegisteredAction(action));
        } else {
            // Snapshot of the top-level widgets, so the window the action opens can be told apart.
            const QWidgetList before = QApplication::topLevelWidgets();
            QVERIFY(runRegisteredAction(action));
            QWidget *opened = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && qobject_cast<TfrmBase *>(w) && w->isVisible())
                    opened = w;
            QVERIFY2(opened, qPrintable(action));
            act(opened);
        }
        // No message may appear, such as one saying a window is missing.
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join('|')));
        QCOMPARE(shown, fileOf(topic));
    }

    // The program's start: the server dialog, then the account-set dialog, whose 备份 opens the
    // backup register of the chosen set (the windows are installed before the dialog shows).
    void backupFromTheAccountSetDialogAtStart()
    {
        QTemporaryDir config, data;
        // Config and data go to temporary folders and the keyring is off, so the start touches no
        // user settings.
        qputenv("VARELO_NO_KEYRING", "1");
        qputenv("VARELO_CONFIG_DIR", config.path().toUtf8());
        qputenv("VARELO_DATA_DIR", data.path().toUtf8());
        {
            QString error;
            // Creates account set 01 in the master catalogue of an embedded server in the
            // temporary data folder.
            std::unique_ptr<Connection> master =
                Catalogue::openMaster(ServerInfo::embedded(data.path()), &error);
            QVERIFY2(master, qPrintable(error));
            AccountSetRow row;
            row.no = "01";
            row.name = "甲";
            row.dbName = "jia";
            QVERIFY(Catalogue(*master).create(row).ok);
        }
        test::MessageLog log;
        QString registerOf;
        bool backupShown = false;
        // Nested handlers follow the start: the server dialog's OK, then row 0 and the backup
        // button of the set dialog, then the backup register, which rejects itself and the set
        // dialog.
        test::whenShown<TfrmDBServerInfo>([&](TfrmDBServerInfo *dlg) {
            QTest::mouseClick(dlg->Button1, Qt::LeftButton);
            test::whenShown<TfrmSelectAccount>([&](TfrmSelectAccount *set) {
                set->DBGrid1->setCurrentCell(0, 0);
                test::whenShown<TfrmListBFHF>([&](TfrmListBFHF *reg) {
                    backupShown = true;
                    registerOf = reg->database();
                    reg->reject();
                    set->reject();
                });
                QTest::mouseClick(set->Button2, Qt::LeftButton);
            });
        });
        ServerInfo server;
        std::unique_ptr<Connection> master;
        QString name, db;
        // The rejected set dialog makes the start report no chosen set.
        QVERIFY(!chooseServerAndAccountSet(&server, &master, &name, &db));
        QVERIFY2(!log.texts.contains(QStringLiteral("该功能尚未安装。")),
                 qPrintable(log.texts.join('|')));
        QVERIFY(backupShown);
        // The register opened from the dialog works on the chosen set's database name.
        QCOMPARE(registerOf, QStringLiteral("jia"));
    }
};

QTEST_MAIN(TestHelpKeys)
#include "tst_helpkeys.moc"
