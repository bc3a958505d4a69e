/*
 * Drives the account-set dialogs against an embedded server in a fresh temporary folder for each
 * test: the list dialog TfrmSelectAccount and the detail dialog TfrmAccountDetail, which the list
 * opens for new and edit. Shown messages are collected in test::MessageLog, which also supplies
 * the yes/no answers. A modal dialog is handled by a test::whenShown callback registered before
 * the click that opens it. init opens the master catalogue for every test; cleanup closes it and
 * clears app().openBackupRestore, so a hook set by one test does not reach the next.
 */
#include "framework/appcontext.h"
#include "startup/catalogue.h"
#include "startup/tfrmaccountdetail.h"
#include "startup/tfrmselectaccount.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

class TestAccountDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ServerInfo m_server;
    // Opened in init on m_server's folder; the dialogs list and change the catalogue through it.
    std::unique_ptr<Connection> m_master;

    // Adds a catalogue row directly, without the dialogs; a failed check returns from this helper
    // only, but still marks the test failed.
    void create(const QString &no, const QString &name, const QString &db)
    {
        AccountSetRow row;
        row.no = no;
        row.name = name;
        row.dbName = db;
        const Result r = Catalogue(*m_master).create(row);
        QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail));
    }

    // A missing item reads as an empty string, which lets a test compare an unmarked default
    // column with QString().
    static QString cell(TfrmSelectAccount &dlg, int row, int col)
    {
        auto *item = dlg.DBGrid1->item(row, col);
        return item ? item->text() : QString();
    }

private slots:
    // Runs before each test function, so every test starts with an empty catalogue in its own
    // folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = ServerInfo::embedded(m_dir->path());
        QString error;
        m_master = Catalogue::openMaster(m_server, &error);
        QVERIFY2(m_master, qPrintable(error));
    }

    void cleanup()
    {
        m_master.reset();
        app().openBackupRestore = nullptr;
    }

    // Clicking Button4 with no row only shows a message and leaves the dialog rejected; after a
    // new account set is saved, the same click accepts with that row.
    void newAccountSetAndChoose()
    {
        test::MessageLog log;
        TfrmSelectAccount dlg(*m_master);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("帐套管理"));
        QCOMPARE(dlg.rowCount(), 0);
        dlg.Button4->click();
        QCOMPARE(log.texts, QStringList("没有选择帐套！"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));

        log.clear();
        test::whenShown<TfrmAccountDetail>([](TfrmAccountDetail *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("新建帐套"));
            QCOMPARE(d->lblTitle->text(), QStringLiteral("新建帐套"));
            QVERIFY(d->edtDbName->isEnabled());
            d->edtNo->setText("01");
            d->edtName->setText("甲公司");
            d->edtDbName->setText("jia2024");
            d->btnOK->click();
        });
        dlg.btnNew->click();
        QCOMPARE(log.texts, QStringList("jia2024保存成功!"));
        QCOMPARE(dlg.rowCount(), 1);
        // The embedded backend keeps each database as a file named after its database name.
        QVERIFY(QFile::exists(m_dir->path() + "/jia2024.db"));
        QCOMPARE(cell(dlg, 0, 1), QStringLiteral("甲公司"));
        QCOMPARE(cell(dlg, 0, 3), QStringLiteral("进销存"));

        dlg.Button4->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.accountSetName(), QStringLiteral("甲公司"));
        QCOMPARE(dlg.databaseName(), QStringLiteral("jia2024"));
    }

    // Each row gives the three fields, the expected message and the object name of the widget that
    // should end with focus; an empty message means the dialog accepts. "duplicate database" and
    // "number in use" clash with the "jia"/"01" entry that detailChecks creates first.
    void detailChecks_data()
    {
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no number") << ""
                                   << "乙"
                                   << "yi"
                                   << "帐套编号不能为空！"
                                   << "edtNo";
        QTest::newRow("no name") << "02"
                                 << ""
                                 << "yi"
                                 << "帐套名称不能为空！"
                                 << "edtName";
        QTest::newRow("no database") << "02"
                                     << "乙"
                                     << ""
                                     << "数据库名称不能为空！"
                                     << "edtDbName";
        QTest::newRow("chinese database name")
            << "02"
            << "乙"
            << "乙库"
            << "数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！"
            << "edtDbName";
        QTest::newRow("duplicate database") << "02"
                                            << "乙"
                                            << "jia"
                                            << "jia已经存在！请重新输入。"
                                            << "edtDbName";
        QTest::newRow("number in use") << "01"
                                       << "乙"
                                       << "yi"
                                       << "帐套编号01已经存在！请重新输入。"
                                       << "edtNo";
        QTest::newRow("fine") << "02"
                              << "乙"
                              << "yi"
                              << ""
                              << "";
    }

    void detailChecks()
    {
        QFETCH(QString, no);
        QFETCH(QString, name);
        QFETCH(QString, db);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        create("01", "甲", "jia");
        test::MessageLog log;
        Catalogue catalogue(*m_master);
        // The dialog is built directly here, with the catalogue's checks wired in for both the
        // database name and the number.
        TfrmAccountDetail d("新建帐套", TfrmAccountDetail::Mode::New,
                            [&](const QString &n) { return catalogue.databaseNameTaken(n); });
        d.setNumberTaken([&](const QString &n) { return catalogue.numberTaken(n); });
        d.show();
        // The dialog must be shown and exposed for the focus check at the end to find a focused
        // widget.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.edtNo->setText(no);
        d.edtName->setText(name);
        d.edtDbName->setText(db);
        d.btnOK->click();
        if (message.isEmpty()) {
            QVERIFY(log.texts.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(log.texts, QStringList(message));
            // After a failed check the dialog stays open with focus on the offending field.
            QVERIFY(d.isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
    }

    // Editing disables the database name field; number and name change, while the database column
    // keeps "jia".
    void modifyKeepsDatabase()
    {
        create("01", "甲", "jia");
        test::MessageLog log;
        TfrmSelectAccount dlg(*m_master);
        test::whenShown<TfrmAccountDetail>([](TfrmAccountDetail *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("修改帐套"));
            QVERIFY(!d->edtDbName->isEnabled());
            QCOMPARE(d->edtDbName->text(), QStringLiteral("jia"));
            d->edtNo->setText("07");
            d->edtName->setText("甲改");
            d->btnOK->click();
        });
        dlg.btnEdit->click();
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(cell(dlg, 0, 0), QStringLiteral("07"));
        QCOMPARE(cell(dlg, 0, 1), QStringLiteral("甲改"));
        QCOMPARE(cell(dlg, 0, 2), QStringLiteral("jia"));
    }

    void makeDefault()
    {
        create("01", "甲", "jia");
        create("02", "乙", "yi");
        test::MessageLog log;
        {
            TfrmSelectAccount dlg(*m_master);
            AccountSetRow row;
            // With no default set yet, the list opens on the first row.
            QVERIFY(dlg.currentRow(&row));
            QCOMPARE(row.dbName, QStringLiteral("jia"));
            QVERIFY(dlg.selectDatabase("yi"));
            dlg.Button5->click();
            QCOMPARE(log.texts, QStringList("乙已设为默认帐套！"));
            QCOMPARE(cell(dlg, 1, 4), QStringLiteral("是"));
            QCOMPARE(cell(dlg, 0, 4), QString());
            // A second click on the current default only reports that it already is the default.
            dlg.Button5->click();
            QCOMPARE(log.texts.last(), QStringLiteral("乙已是默认帐套！"));
        }
        // the list opens on the default entry
        TfrmSelectAccount again(*m_master);
        AccountSetRow row;
        QVERIFY(again.currentRow(&row));
        QCOMPARE(row.dbName, QStringLiteral("yi"));
        QVERIFY(row.isDefault);
    }

    void deleteAsksFirst()
    {
        create("01", "甲", "jia");
        test::MessageLog log;
        TfrmSelectAccount dlg(*m_master);
        // Answers are consumed one per confirmation: "no" keeps the row, "yes" removes it, and
        // both questions are logged with the same text.
        log.answers = {false};
        dlg.btnDel->click();
        QCOMPARE(dlg.rowCount(), 1);
        log.answers = {true};
        dlg.btnDel->click();
        QCOMPARE(log.texts, QStringList(2, "确定要删除甲帐套吗？"));
        QCOMPARE(dlg.rowCount(), 0);
        // only the catalogue entry goes; the data stays
        QVERIFY(QFile::exists(m_dir->path() + "/jia.db"));
        // nothing to act on in an empty list
        dlg.btnDel->click();
        dlg.btnEdit->click();
        dlg.Button5->click();
        QCOMPARE(log.texts.size(), 2);
    }

    void backupAndRestoreHook()
    {
        create("01", "甲", "jia");
        test::MessageLog log;
        TfrmSelectAccount dlg(*m_master);
        // Without a hook installed, Button2 only reports that the function is missing.
        dlg.Button2->click();
        QCOMPARE(log.texts, QStringList("该功能尚未安装。"));

        QList<QVariantList> calls;
        // The master connection is recorded by address to check that the dialog passes its own
        // connection.
        app().openBackupRestore = [&](const QString &db, Connection &master, int caller, int op) {
            calls.append({db, &master == m_master.get(), caller, op});
        };
        dlg.Button2->click();
        dlg.Button3->click();
        QCOMPARE(calls.size(), 2);
        // Button2 calls the hook with op 0 and Button3 with op 1, both for the current database
        // with caller 2.
        QCOMPARE(calls.at(0), QVariantList({"jia", true, 2, 0}));
        QCOMPARE(calls.at(1), QVariantList({"jia", true, 2, 1}));
        // Using the hook also sets the application's database name to the selected entry.
        QCOMPARE(app().databaseName, QStringLiteral("jia"));
    }
};

QTEST_MAIN(TestAccountDialog)
#include "tst_accountdialog.moc"
