/*
 * Exercises the backup register window, the backup and restore dialogs and the system log window
 * against a data set that is opened fresh for each test, alongside a master connection.
 * test::MessageLog records the text of each message box and supplies scripted yes/no answers.
 * test::whenShown queues an action for the next dialog of a given type, so modal dialogs can be
 * driven without user input. Restores end through TfrmListBFHF::afterRestore, which the tests
 * replace so that the end-of-program step only sets a flag or does nothing.
 */
#include "admin/backup.h"
#include "admin/tfrmlistbfhf.h"
#include "admin/tfrmlistsyslog.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "startup/catalogue.h"
#include "uifixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

class TestBackupWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // automatic backups of the live set before a restore
        QVERIFY(m_data.isValid());
        // m_data is a member, so the directory lasts until the whole test case ends; the variable
        // is set before any test runs a restore.
        qputenv("VARELO_DATA_DIR", QFile::encodeName(m_data.path()));
    }
    void init()
    {
        // Each test gets a freshly opened set and master connection; cleanup releases them in
        // reverse order, master first.
        m_dm = test::openCurrentSet(&m_server, &m_db);
        QVERIFY(m_dm);
        QString error;
        m_master = Catalogue::openMaster(m_server, &error);
        QVERIFY(m_master);
    }
    void cleanup()
    {
        m_master.reset();
        test::closeCurrentSet(m_dm);
    }

    // The register window offers backup or restore, never both; the backup dialog refuses an
    // empty path, appends ".VRL" and registers the file; the password never shows.
    void backupThroughTheWindow()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        TfrmListBFHF list(m_db, *m_master, 2);
        // Operation 0 is backup mode, where only btnBackup is visible; operation 1 swaps the
        // buttons, as checked further down.
        list.setOperation(0);
        list.show();
        QVERIFY(list.findChild<QPushButton *>(QStringLiteral("btnBackup"))->isVisible());
        QVERIFY(!list.findChild<QPushButton *>(QStringLiteral("btnRestore"))->isVisible());

        BackupService svc(*m_master);
        TfrmEditBF dlg(svc, m_db, nullptr, &list);
        QVERIFY(dlg.edtName->text().endsWith(QStringLiteral("[备份]")));
        // With the path field empty, save fails and shows only the path prompt.
        QVERIFY(!dlg.save());
        QCOMPARE(log.texts, QStringList(QStringLiteral("请输入备份路径")));
        log.clear();
        dlg.edtNumber->setText(dir.filePath(QStringLiteral("日结")));
        dlg.edtPWD->setText(QStringLiteral("pw"));
        // The false answer declines the continue question after a successful backup, so save
        // returns true without starting another.
        log.answers = {false}; // do not go on adding
        QVERIFY(dlg.save());
        QCOMPARE(log.texts, QStringList(QStringLiteral("备份完成！是否继续备份？")));
        list.refreshList();
        QCOMPARE(list.grid()->rowCount(), 1);
        // The path was typed without an extension and comes back in column 2 with ".VRL" appended;
        // column 5 masks the password as six asterisks.
        QCOMPARE(list.grid()->item(0, 2)->text(), dir.filePath(QStringLiteral("日结.VRL")));
        QCOMPARE(list.grid()->item(0, 5)->text(), QStringLiteral("******"));

        list.setOperation(1);
        QVERIFY(!list.findChild<QPushButton *>(QStringLiteral("btnBackup"))->isVisible());
        QVERIFY(list.findChild<QPushButton *>(QStringLiteral("btnRestore"))->isVisible());
        const QString shot = dir.filePath(QStringLiteral("bfhf.png"));
        // Only checks that the window can be rendered and written out as an image.
        QVERIFY(list.grab().save(shot));
    }

    // The restore dialog waits for a password where one was set and refuses a wrong one.
    void restoreDialogChecksPassword()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        BackupService svc(*m_master);
        QVERIFY(svc.backup(m_db, dir.filePath(QStringLiteral("a")), QString(), QStringLiteral("pw"))
                    .ok);
        const BackupRecord rec = svc.list(m_db).first();
        TfrmEditHF dlg(svc, rec);
        dlg.show();
        // Button1 stays disabled while the password field is empty, because this backup has a
        // password, and it enables once any text is typed.
        QVERIFY(!dlg.Button1->isEnabled());
        QTest::keyClicks(dlg.edtPWD, QStringLiteral("wrong"));
        QVERIFY(dlg.Button1->isEnabled());
        QVERIFY(!dlg.confirm());
        QCOMPARE(log.texts, QStringList(QStringLiteral("还原密码不正确！")));
        // After a wrong password, the typed text is left selected so the next keys replace it.
        QCOMPARE(dlg.edtPWD->selectedText(), QStringLiteral("wrong"));
        dlg.edtPWD->setText(QStringLiteral("pw"));
        QVERIFY(dlg.confirm());
    }

    // The window asks whose set the file holds before anything is replaced; "no" keeps the set.
    void restoreAsksWhoseSet()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        BackupService svc(*m_master);
        QVERIFY(svc.backup(m_db, dir.filePath(QStringLiteral("q")), QString(), QString()).ok);
        sql::execute(m_dm->conn(),
                     QStringLiteral("insert into 仓库表 (仓库名称, 排序) values ('留着', 9)"));
        bool ended = false;
        // afterRestore returns a reference to a stored callback; assigning a lambda replaces the
        // program-ending step with setting a flag.
        TfrmListBFHF::afterRestore() = [&] { ended = true; };
        TfrmListBFHF list(m_db, *m_master, 2);
        list.setOperation(1);
        // The single false answer declines the confirmation, so nothing is replaced.
        log.answers = {false};
        test::whenShown<TfrmEditHF>([](TfrmEditHF *d) { d->Button1->click(); });
        list.restoreRecord();
        QVERIFY(!ended);
        // Only the confirmation was shown. It names the owner of the set held in the file and ends
        // with the question.
        QCOMPARE(log.texts.size(), 1);
        QVERIFY2(log.texts.first().contains(QStringLiteral("Varelo公司")),
                 qPrintable(log.texts.first()));
        QVERIFY(log.texts.first().endsWith(QStringLiteral("确定要恢复吗？")));
        // The row inserted after the backup is still present, so the set was not replaced.
        QCOMPARE(sql::scalar(m_dm->conn(),
                             QStringLiteral("select count(*) from 仓库表 where 仓库名称='留着'"))
                     .toInt(),
                 1);
        // Declining also skips the automatic backup taken before a restore: no listed record
        // carries the auto-backup remark.
        for (const BackupRecord &r : svc.list(m_db))
            QVERIFY(r.remark != BackupService::autoBackupRemark());
    }

    // The password is the file's own: a row that lost it (or never had it) still asks.
    void fileKeepsItsPassword()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        BackupService svc(*m_master);
        QVERIFY(svc.backup(m_db, dir.filePath(QStringLiteral("k")), QString(), QStringLiteral("pw"))
                    .ok);
        BackupRecord rec = svc.list(m_db).first();
        // The password is blanked in the master's register row, and find reloads the record so
        // that hasPassword sees the blank.
        sql::execute(*m_master, QStringLiteral("update 数据备份表 set 还原密码='' where ID=?"),
                     {rec.id});
        QVERIFY(svc.find(rec.id, &rec));
        QVERIFY(!rec.hasPassword());
        TfrmEditHF dlg(svc, rec);
        dlg.show();
        // The dialog still demands a password, rejects a guess and stays open, because the check
        // is made against the password stored in the file.
        QVERIFY(!dlg.Button1->isEnabled());
        QTest::keyClicks(dlg.edtPWD, QStringLiteral("guess"));
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(log.texts, QStringList(QStringLiteral("还原密码不正确！")));
        QVERIFY(dlg.isVisible());
        dlg.edtPWD->clear();
        QTest::keyClicks(dlg.edtPWD, QStringLiteral("pw"));
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // A restore from the window replaces the set and ends the program.
    void restoreThroughTheWindow()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        BackupService svc(*m_master);
        QVERIFY(svc.backup(m_db, dir.filePath(QStringLiteral("b")), QString(), QString()).ok);
        sql::execute(m_dm->conn(),
                     QStringLiteral("insert into 仓库表 (仓库名称, 排序) values ('后加', 9)"));
        bool ended = false;
        TfrmListBFHF::afterRestore() = [&] { ended = true; };
        TfrmListBFHF list(m_db, *m_master, 2);
        list.setOperation(1);
        // With no scripted answers the confirmation goes through, as the flag and the two logged
        // texts show.
        test::whenShown<TfrmEditHF>([](TfrmEditHF *d) { d->Button1->click(); });
        list.restoreRecord();
        QVERIFY(ended);
        QCOMPARE(log.texts.size(), 2);
        QVERIFY(log.texts.first().endsWith(QStringLiteral("确定要恢复吗？")));
        QCOMPARE(log.texts.last(), QStringLiteral("数据恢复完成,请重新启动系统！"));
        // The restore replaced the database under the open TDM. The context pointer is cleared
        // before that TDM is destroyed, so it is never left dangling, and a new connection is
        // registered before querying.
        app().dm = nullptr;
        m_dm.reset();
        QString error;
        m_dm = TDM::connect(m_server, m_db, &error);
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        // Zero rows: the row added after the backup is gone.
        QCOMPARE(sql::scalar(m_dm->conn(),
                             QStringLiteral("select count(*) from 仓库表 where 仓库名称='后加'"))
                     .toInt(),
                 0);
    }

    // A backup made from the register window is in the set's system log; after a restore the
    // program's own connection writes to the restored set without an error.
    void backupAndRestoreAreLogged()
    {
        QTemporaryDir dir;
        test::MessageLog log;
        // Static because only a lambda without captures converts to a QtMessageHandler; it is
        // cleared at the start so each run begins empty.
        static QStringList warnings;
        warnings.clear();
        // Warnings are collected so that a "log not written" warning, which does not stop the
        // code, can still fail the test.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    warnings << text;
            });
        auto logged = [this](const char *module, const char *action) {
            return sql::scalar(
                       m_dm->conn(),
                       QStringLiteral("select count(*) from 系统日志 where 模块=? and 操作=?"),
                       {QString::fromUtf8(module), QString::fromUtf8(action)})
                .toInt();
        };
        TfrmListBFHF list(m_db, *m_master, 2);
        list.setOperation(0);
        log.answers = {false};
        // The backup dialog opened by addRecord gets a path and is saved through its btnSave; the
        // false answer ends the continue question.
        test::whenShown<TfrmEditBF>([&](TfrmEditBF *d) {
            d->edtNumber->setText(dir.filePath(QStringLiteral("c")));
            QTest::mouseClick(d->btnSave, Qt::LeftButton);
        });
        list.addRecord();
        QCOMPARE(log.texts, QStringList(QStringLiteral("备份完成！是否继续备份？")));
        QCOMPARE(logged("数据备份", "备份"), 1);

        // An empty callback lets the restore finish without ending the program, so the test can
        // keep using the connection.
        TfrmListBFHF::afterRestore() = [] {};
        list.setOperation(1);
        list.refreshList();
        test::whenShown<TfrmEditHF>([](TfrmEditHF *d) { d->Button1->click(); });
        list.restoreRecord();
        // the restored set holds its log as it was at the backup, then the restore itself
        QCOMPARE(logged("数据恢复", "恢复"), 1);
        // Writes through the program's own connection after the restore; this must add one row and
        // raise no warning.
        m_dm->writeLog(QStringLiteral("系统"), QStringLiteral("退出"));
        QCOMPARE(logged("系统", "退出"), 1);
        // The previous handler is restored before the check, so a failing QVERIFY2 cannot leave
        // the lambda installed.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.filter(QStringLiteral("log not written")).isEmpty(),
                 qPrintable(warnings.join('\n')));
    }

    void clearingTheLogLeavesOneRow()
    {
        test::MessageLog log;
        // Ensures at least one log row exists before clearing.
        m_dm->writeLog(QStringLiteral("仓库"), QStringLiteral("进入"));
        TfrmListSysLog list;
        list.show();
        QVERIFY(list.model()->rowCount() >= 1);
        // Declining the question leaves the rows in place.
        log.answers = {false};
        list.clearLog();
        QVERIFY(list.model()->rowCount() >= 1);
        log.clear();
        log.answers = {true};
        // After the true answer, the confirmation and the completion message both appear, and the
        // model shows exactly one row rather than none.
        list.findChild<QPushButton *>(QStringLiteral("btnClear"))->click();
        QCOMPARE(log.texts, QStringList({QStringLiteral("确定要清除所有系统日志吗？"),
                                         QStringLiteral("系统日志已清除完毕!")}));
        QCOMPARE(list.model()->rowCount(), 1);
    }

private:
    // Temporary data directory shared by all tests; removed when the test object is destroyed.
    QTemporaryDir m_data;
    ServerInfo m_server;
    QString m_db;
    std::unique_ptr<TDM> m_dm;
    // Master connection, reopened by init for every test.
    std::unique_ptr<Connection> m_master;
};

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
