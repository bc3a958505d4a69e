/*
 * Drives the database server dialog and the server list through their widgets, then checks the
 * connection each returns, the messages shown and what is written to the settings file. Before
 * every test, init points VARELO_CONFIG_DIR and VARELO_DATA_DIR at new temporary folders, so each
 * test starts with no settings file and an empty data folder. initTestCase sets VARELO_NO_KEYRING
 * once, so the round-trip test can expect the password to come back empty. Messages are read from
 * test::MessageLog, whose texts list collects what was shown while it lives. Tests that need a
 * live PostgreSQL server, or certificates for it, skip unless the test command supplies them
 * through the environment.
 */
#include "startup/catalogue.h"
#include "startup/serversettings.h"
#include "startup/tfrmdbserverinfo.h"
#include "startup/tfrmsqllist.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

class TestServerDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_config;
    // Replaced in init before every test together with m_config; destroying the previous
    // QTemporaryDir removes its folder, so a master.db or settings file from one test never
    // reaches the next.
    std::unique_ptr<QTemporaryDir> m_data;

    // Returns the raw bytes of the settings file as text, or an empty string when the file is
    // missing or cannot be opened. This lets tests look for things QSettings would hide, such as
    // an "@Invalid" marker or a password in plain text.
    QString iniText() const
    {
        QFile f(ServerSettings::filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() { qputenv("VARELO_NO_KEYRING", "1"); }

    // The tests expect ServerSettings::filePath() to lie under m_config and the embedded database
    // under m_data, as the dataDir comparison shows. The variables are therefore set before any
    // dialog is built.
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        m_data = std::make_unique<QTemporaryDir>();
        qputenv("VARELO_CONFIG_DIR", m_config->path().toUtf8());
        qputenv("VARELO_DATA_DIR", m_data->path().toUtf8());
    }

    // RadioButton2 is checked by default, yet a blank name accepts without a login. It selects the
    // Sqlite backend in the data folder, creates master.db there with an empty catalogue, and
    // saves the name as an empty value.
    void emptyNameIsTheEmbeddedDefault()
    {
        test::MessageLog log;
        TfrmDBServerInfo dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("数据库服务器信息"));
        QVERIFY(dlg.RadioButton2->isChecked());
        // Three spaces count as blank, so the name is trimmed before the backend is chosen.
        dlg.ComboBox1->setCurrentText(QStringLiteral("   "));
        // no login is needed for the data folder, whatever the authentication says
        dlg.Button1->click();
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.server().backend, Backend::Sqlite);
        QCOMPARE(dlg.server().dataDir, m_data->path());
        QVERIFY(QFile::exists(m_data->path() + "/master.db"));
        // takeMaster hands the open connection over as a unique_ptr. After this, the test owns it
        // and builds the Catalogue on it.
        std::unique_ptr<Connection> master = dlg.takeMaster();
        QVERIFY(master);
        Catalogue catalogue(*master);
        QVERIFY(catalogue.list().isEmpty());
        QVERIFY(!catalogue.databaseNameTaken("abc"));
        // The Name key must exist with an empty value. The Recent key must be absent rather than
        // written as an empty list.
        QSettings ini(ServerSettings::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value("SQLServer/Name").toString(), QString());
        // Only real values are written: no empty server list as "@Invalid()".
        QVERIFY2(!iniText().contains("@Invalid"), qPrintable(iniText()));
        QVERIFY(!ini.contains("SQLServer/Recent"));
    }

    // With login-and-password chosen and no user name, the dialog refuses before trying to
    // connect. Otherwise the unreachable address would produce a connection message instead. The
    // dialog stays open with edtUser focused, and no settings file is written.
    void emptyLoginRefused()
    {
        test::MessageLog log;
        TfrmDBServerInfo dlg;
        // The dialog is shown and exposed so that the final check of QApplication::focusWidget has
        // a window whose focus it can report.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.ComboBox1->setCurrentText("127.0.0.1:1");
        dlg.RadioButton2->setChecked(true);
        dlg.edtPWD->setText("pw");
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList("用户名不能为空！"));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(QApplication::focusWidget(), dlg.edtUser);
        QVERIFY(!QFile::exists(ServerSettings::filePath()));
    }

    // With the operating-system login, edtUser is disabled and no name is needed, so the click
    // does try to connect. The failure message names the address, takeMaster returns nothing and
    // nothing is saved.
    void unreachableServer()
    {
        test::MessageLog log;
        TfrmDBServerInfo dlg;
        dlg.ComboBox1->setCurrentText("127.0.0.1:1");
        // the operating-system user needs no login name
        dlg.RadioButton1->setChecked(true);
        QVERIFY(!dlg.edtUser->isEnabled());
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList("未能连接到127.0.0.1:1！"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.takeMaster());
        QVERIFY(!QFile::exists(ServerSettings::filePath()));
    }

    // loginType 1 selects RadioButton1 and 2 selects RadioButton2. save drives CheckBox2, stored
    // as Flag, and autoStart drives CheckBox1, stored as AutoStart.
    void settingsRoundTrip_data()
    {
        QTest::addColumn<int>("loginType");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("autoStart");
        QTest::newRow("login and password, saved") << 2 << true << true;
        QTest::newRow("login and password, not saved") << 2 << false << false;
        QTest::newRow("operating-system user") << 1 << true << false;
    }

    // The first dialog accepts the embedded default, so no server is needed. A second dialog then
    // reads the file back. The braces end the first dialog before the file is read, so everything
    // it writes is on disk.
    void settingsRoundTrip()
    {
        QFETCH(int, loginType);
        QFETCH(bool, save);
        QFETCH(bool, autoStart);
        test::MessageLog log;
        {
            TfrmDBServerInfo dlg;
            dlg.ComboBox1->setCurrentText(QString());
            (loginType == 1 ? dlg.RadioButton1 : dlg.RadioButton2)->setChecked(true);
            dlg.edtUser->setText("sa");
            dlg.edtPWD->setText("Geheim-42");
            dlg.CheckBox2->setChecked(save);
            dlg.CheckBox1->setChecked(autoStart);
            dlg.Button1->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QVERIFY(log.texts.isEmpty());
        const QString text = iniText();
        QVERIFY(!text.isEmpty());
        // The password must never reach the file in plain text. The PassWord key below exists but
        // is empty.
        QVERIFY2(!text.contains("Geheim-42"), qPrintable(text));
        QSettings ini(ServerSettings::filePath(), QSettings::IniFormat);
        ini.beginGroup("SQLServer");
        // All six keys are written for every row, even with save off or the operating-system
        // login.
        for (const char *key : {"Name", "UserID", "PassWord", "Flag", "AutoStart", "LoginType"})
            QVERIFY2(ini.contains(key), key);
        // UserID holds "sa" even in the "not saved" row. The flag, not the stored name, decides
        // what the next dialog shows.
        QCOMPARE(ini.value("UserID").toString(), QStringLiteral("sa"));
        QCOMPARE(ini.value("PassWord").toString(), QString());
        QCOMPARE(ini.value("Flag").toInt(), save ? 1 : 0);
        QCOMPARE(ini.value("AutoStart").toInt(), autoStart ? 1 : 0);
        QCOMPARE(ini.value("LoginType").toInt(), loginType);

        TfrmDBServerInfo again;
        QCOMPARE(again.RadioButton1->isChecked(), loginType == 1);
        QCOMPARE(again.RadioButton2->isChecked(), loginType == 2);
        // The user box is enabled only for login type 2, and CheckBox2 is hidden for type 1.
        QCOMPARE(again.edtUser->isEnabled(), loginType == 2);
        QCOMPARE(again.CheckBox2->isHidden(), loginType == 1);
        QCOMPARE(again.CheckBox1->isChecked(), autoStart);
        QCOMPARE(again.CheckBox2->isChecked(), save);
        // Example from the "not saved" row: Flag is 0, so edtUser comes back empty although UserID
        // in the file is "sa".
        QCOMPARE(again.edtUser->text(), save ? QStringLiteral("sa") : QString());
        // without a keyring the password is simply not kept
        QCOMPARE(again.edtPWD->text(), QString());
    }

    // test::serverFor fills pg with the server the test command started, and its displayName typed
    // as the server name must yield the Postgres backend with pg's host and port. A later dialog
    // must preselect that name, and the recent list must hold exactly that one entry.
    void serverLogin()
    {
        ServerInfo pg;
        if (!test::serverFor("postgresql", &pg))
            QSKIP("PostgreSQL not started by the test command");
        test::MessageLog log;
        const QString name = pg.displayName();
        {
            TfrmDBServerInfo dlg;
            dlg.ComboBox1->setCurrentText(name);
            dlg.RadioButton2->setChecked(true);
            dlg.edtUser->setText(pg.user);
            dlg.edtPWD->setText(pg.password);
            dlg.Button1->click();
            QCOMPARE(log.texts, QStringList());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(dlg.server().backend, Backend::Postgres);
            QCOMPARE(dlg.server().host, pg.host);
            QCOMPARE(dlg.server().port, pg.port);
            auto master = dlg.takeMaster();
            QVERIFY(master);
            QVERIFY(master->db().isOpen());
        }
        // remembered: in the combo box and in the server list
        TfrmDBServerInfo again;
        QCOMPARE(again.ComboBox1->currentText(), name);
        // The list is built from the recent servers loaded from the settings file. Button1 with
        // row 0 selected returns that name.
        TfrmSQLList list(ServerSettings::load().recent);
        QCOMPARE(list.ListBox1->count(), 1);
        list.ListBox1->setCurrentRow(0);
        list.Button1->click();
        QCOMPARE(list.selectedServer(), name);
    }

    // 加密连接 and its CA file are chosen with the keyboard (the file through the picker) and
    // remembered; the link they open is encrypted.
    void encryptedLinkByKeys()
    {
        ServerInfo pg;
        // The CA file path comes from the environment. Without it, or without the server, the test
        // skips.
        const QString ca = qEnvironmentVariable("VARELO_TEST_PG_SSLROOTCERT");
        if (!test::serverFor("postgresql", &pg) || ca.isEmpty())
            QSKIP("PostgreSQL with a certificate not started by the test command");
        test::MessageLog log;
        {
            TfrmDBServerInfo dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            // the data folder has no link to encrypt
            QVERIFY(!dlg.cboSslMode->isEnabled());
            dlg.ComboBox1->setFocus();
            QTest::keyClicks(dlg.ComboBox1->lineEdit(), pg.displayName());
            QVERIFY(dlg.cboSslMode->isEnabled());
            QVERIFY(!dlg.edtSslRootCert->isEnabled());
            QTest::keyClick(dlg.ComboBox1->lineEdit(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dlg.cboSslMode);
            // End jumps to the last entry of the mode box, which must be VerifyFull. That mode
            // then enables the CA box.
            QTest::keyClick(dlg.cboSslMode, Qt::Key_End);
            QCOMPARE(dlg.cboSslMode->currentData().toInt(), int(SslMode::VerifyFull));
            QVERIFY(dlg.edtSslRootCert->isEnabled());
            // The tab order checked here is server name, SSL mode, CA file, then the picker
            // button.
            QTest::keyClick(dlg.cboSslMode, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dlg.edtSslRootCert);
            QTest::keyClick(dlg.edtSslRootCert, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dlg.btnSslRootCert);
            bool picked = false;
            // The callback is registered before Space opens the picker, so it runs once the
            // QFileDialog appears. picked becomes true only if clicking Open closed it. If no
            // button box with an Open button is found, nothing is selected and the QVERIFY(picked)
            // check fails.
            test::whenShown<QFileDialog>([&](QFileDialog *files) {
                auto *box = files->findChild<QDialogButtonBox *>();
                if (box && box->button(QDialogButtonBox::Open)) {
                    files->selectFile(ca);
                    QTest::mouseClick(box->button(QDialogButtonBox::Open), Qt::LeftButton);
                    picked = !files->isVisible();
                }
                if (files->isVisible())
                    files->reject(); // fail rather than hang
            });
            QTest::keyClick(dlg.btnSslRootCert, Qt::Key_Space);
            QVERIFY(picked);
            QCOMPARE(dlg.edtSslRootCert->text(), ca);
            // the window system gives the dialog back the keyboard once the picker closed (the
            // offscreen platform has no window manager to do it)
            dlg.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            dlg.edtUser->setFocus();
            QTest::keyClicks(dlg.edtUser, pg.user);
            // Return in the user box moves focus to the password box. Return in the password box
            // then accepts the dialog, as Button1 would.
            QTest::keyClick(dlg.edtUser, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), dlg.edtPWD);
            QTest::keyClicks(dlg.edtPWD, "unused");
            QTest::keyClick(dlg.edtPWD, Qt::Key_Return);
            QCOMPARE(log.texts, QStringList());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(dlg.server().sslMode, SslMode::VerifyFull);
            QCOMPARE(dlg.server().sslRootCert, ca);
            auto master = dlg.takeMaster();
            QVERIFY(master);
            QSqlQuery q(master->db());
            // pg_stat_ssl reports, for this connection's own backend process, whether the link is
            // encrypted.
            QVERIFY(q.exec("select ssl from pg_stat_ssl where pid = pg_backend_pid()") && q.next());
            QVERIFY(q.value(0).toBool());
        }
        QSettings ini(ServerSettings::filePath(), QSettings::IniFormat);
        // The mode is stored as the text "verify-full", not as the enum's number. Reopening the
        // dialog maps it back to VerifyFull and re-enables the CA box.
        QCOMPARE(ini.value("SQLServer/SslMode").toString(), QStringLiteral("verify-full"));
        QCOMPARE(ini.value("SQLServer/SslRootCert").toString(), ca);
        TfrmDBServerInfo again;
        QCOMPARE(again.cboSslMode->currentData().toInt(), int(SslMode::VerifyFull));
        QCOMPARE(again.edtSslRootCert->text(), ca);
        QVERIFY(again.edtSslRootCert->isEnabled());
    }

    // "OTHER" and "MISSING" are placeholders that the test replaces with the other CA from the
    // environment or a missing file. The semicolon path is used as written. Messages are compared
    // by prefix, so text after it, such as a file name, may vary.
    void encryptedLinkRefused_data()
    {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong CA") << "OTHER" << "无法建立加密连接：服务器证书校验失败。";
        QTest::newRow("no such file") << "MISSING" << "CA 证书文件不存在：";
        QTest::newRow("semicolon") << "a;b.crt" << "CA 证书文件的路径不能含有分号（;）。";
    }

    void encryptedLinkRefused()
    {
        QFETCH(QString, caFile);
        QFETCH(QString, message);
        ServerInfo pg;
        const QString other = qEnvironmentVariable("VARELO_TEST_PG_SSLOTHERCA");
        if (!test::serverFor("postgresql", &pg) || other.isEmpty())
            QSKIP("PostgreSQL with a certificate not started by the test command");
        // Nothing is ever created in dir, so none.crt inside it cannot exist.
        QTemporaryDir dir;
        if (caFile == "OTHER")
            caFile = other;
        else if (caFile == "MISSING")
            caFile = dir.filePath("none.crt");
        test::MessageLog log;
        TfrmDBServerInfo dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.ComboBox1->setCurrentText(pg.displayName());
        dlg.edtUser->setText(pg.user);
        dlg.edtPWD->setText("unused");
        // Focusing the mode box and pressing End selects VerifyFull, which enables edtSslRootCert
        // for the typed path.
        dlg.cboSslMode->setFocus();
        QTest::keyClick(dlg.cboSslMode, Qt::Key_End);
        QTest::keyClicks(dlg.edtSslRootCert, caFile);
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(log.texts.size(), 1);
        QVERIFY2(log.texts.first().startsWith(message), qPrintable(log.texts.first()));
        // A refused encrypted link keeps the dialog open and saves nothing, not even the server
        // name.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(ServerSettings::filePath()));
    }

    // Button2 cancels, so the selection is empty even though row 1 was chosen. With no servers,
    // Button1 also yields an empty name.
    void serverListCancel()
    {
        TfrmSQLList list({"db1", "db2:5433"});
        QCOMPARE(list.windowTitle(), QStringLiteral("选择服务器"));
        QCOMPARE(list.ListBox1->count(), 2);
        list.ListBox1->setCurrentRow(1);
        list.Button2->click();
        QCOMPARE(list.selectedServer(), QString());
        TfrmSQLList none({});
        none.Button1->click();
        QCOMPARE(none.selectedServer(), QString());
    }
};

QTEST_MAIN(TestServerDialog)
#include "tst_serverdialog.moc"
