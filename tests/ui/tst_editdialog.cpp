/*
 * Runs the edit-dialog base, through the warehouse dialog TfrmEditCK and a local two-statement
 * subclass, against a fresh SQLite data module. init records every message text in m_messages and
 * answers each confirmation from the front of m_answers, so a test queues its answers before the
 * action that asks. cleanup removes that handler and clears app().dm before the data module is
 * destroyed. The four tests cover saving and going on in add mode, refused blank input, rollback
 * of a failing two-statement save, and edit mode with the close question.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "masterdata/tfrmlistck.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// A dialog whose save writes two statements, the second one failing.
class TwoStatementEdit : public TfrmBaseEdit
{
public:
    using TfrmBaseEdit::TfrmBaseEdit;
    // A public field, so a test can swap this insert into an unknown table for a valid statement
    // between two saves of the same dialog.
    QString second = QStringLiteral("insert into 没有这个表(x) values(?)");

protected:
    // With this override the first save in failingSecondStatementRollsBackFirst shows only the
    // save-error message, so no input message comes before the statements run.
    bool checkInput() override { return false; }
    // The first insert takes its sort order from the data module and the second statement gets one
    // bound value; the test expects the table to stay empty when the second fails, so the first is
    // undone with it.
    QList<Statement> buildSaveSql() override
    {
        return {{QStringLiteral("insert into 仓库表(仓库名称,排序) values(?,?)"),
                 {QStringLiteral("第一句"), dm().nextSortOrder(QStringLiteral("仓库表"))}},
                {second, {1}}};
    }
};

} // namespace

// The edit dialog base through the warehouse dialog.
class TestEditDialog : public QObject
{
    Q_OBJECT
private:
    // Owned here and published through app().dm for the dialogs; reset anew for each test.
    std::unique_ptr<TDM> m_dm;
    QStringList m_messages;
    // Queued answers for confirmations, taken front first; an empty queue answers No.
    QList<bool> m_answers;

    // Counts warehouse rows straight from the connection, independent of any dialog state.
    int count() { return sql::scalar(m_dm->conn(), "select count(*) from 仓库表").toInt(); }
    QLineEdit *edit(QWidget *dlg, const char *name) { return dlg->findChild<QLineEdit *>(name); }

private slots:
    void init()
    {
        ServerInfo server;
        // QVERIFY returns from init on failure, so the test body then does not run.
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        m_dm = test::freshTDM(server);
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        m_messages.clear();
        m_answers.clear();
        setMessageHandler([this](bool confirm, const QString &text) {
            m_messages << text;
            // Confirmations get the next queued answer, or false when none is left; plain messages
            // always return true.
            return confirm ? (m_answers.isEmpty() ? false : m_answers.takeFirst()) : true;
        });
    }
    void cleanup()
    {
        // The handler goes first and the global pointer is cleared before reset, so nothing
        // reaches the destroyed data module.
        setMessageHandler({});
        app().dm = nullptr;
        m_dm.reset();
    }

    void saveAndGoOnAdding();
    void incompleteInputSavesNothing();
    void failingSecondStatementRollsBackFirst();
    void modifyAndCloseQuestion();
};

void TestEditDialog::saveAndGoOnAdding()
{
    // No model, row -1, id 0 and mode 1: add mode, as the title check and the later editMode check
    // show.
    TfrmEditCK dlg({nullptr, -1, 0, QStringLiteral("仓库"), 1, QStringLiteral("仓库表")});
    dlg.show();
    QCOMPARE(dlg.titleText(), QStringLiteral("新增仓库"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("仓库"));
    edit(&dlg, "edtName")->setText("一号库");
    edit(&dlg, "edtManger")->setText("张三");
    edit(&dlg, "edtTel")->setText("010");
    // Yes to the question of going on adding, which keeps the dialog open and cleared.
    m_answers << true;
    QVERIFY(dlg.save());
    QCOMPARE(m_messages, QStringList{"保存成功是否继续新增！"});
    // Going on: every control is cleared, the dialog stays in mode 1.
    QVERIFY(edit(&dlg, "edtName")->text().isEmpty());
    QVERIFY(edit(&dlg, "edtManger")->text().isEmpty());
    QVERIFY(edit(&dlg, "edtTel")->text().isEmpty());
    QCOMPARE(dlg.editMode(), 1);
    QVERIFY(dlg.isVisible());
    edit(&dlg, "edtName")->setText("二号库");
    m_answers << true;
    QVERIFY(dlg.save());
    // Cancelling afterwards keeps the rows already saved.
    m_answers << true;
    dlg.findChild<QPushButton *>("Button2")->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(m_messages.last(), QStringLiteral("确定要取消编辑吗？"));
    QCOMPARE(count(), 2);
    // The second warehouse gets sort order 2, one past the first one saved in this dialog.
    QCOMPARE(sql::scalar(m_dm->conn(), "select 排序 from 仓库表 where 仓库名称='二号库'").toInt(),
             2);
    QCOMPARE(
        sql::scalar(m_dm->conn(), "select 负责人 from 仓库表 where 仓库名称='一号库'").toString(),
        QStringLiteral("张三"));
}

void TestEditDialog::incompleteInputSavesNothing()
{
    TfrmEditCK dlg({nullptr, -1, 0, QStringLiteral("仓库"), 1, QStringLiteral("仓库表")});
    dlg.show();
    // A name of spaces only counts as missing: the name message is shown and the address text
    // stays.
    edit(&dlg, "edtName")->setText("   ");
    edit(&dlg, "edtAddr")->setText("某路");
    QVERIFY(!dlg.save());
    QCOMPARE(m_messages, QStringList{"请输入仓库名称"});
    QCOMPARE(count(), 0);
    QCOMPARE(edit(&dlg, "edtAddr")->text(), QStringLiteral("某路"));
    QVERIFY(dlg.isVisible());
}

void TestEditDialog::failingSecondStatementRollsBackFirst()
{
    TwoStatementEdit dlg({nullptr, -1, 0, QStringLiteral("仓库"), 1, QStringLiteral("仓库表")});
    dlg.show();
    QVERIFY(!dlg.save());
    QCOMPARE(m_messages, QStringList{"保存出现错误!"});
    QCOMPARE(count(), 0);
    // After the failed save the dialog is still in add mode and open, so the same dialog can save
    // again.
    QCOMPARE(dlg.editMode(), 1);
    QVERIFY(dlg.isVisible());
    // With a sound second statement both are written.
    dlg.second = QStringLiteral("update 仓库表 set 负责人=? where 仓库名称='第一句'");
    // No to going on: the dialog finishes and closes with no cancel question.
    m_answers << false;
    QVERIFY(dlg.save());
    QCOMPARE(count(), 1);
    QVERIFY(!dlg.isVisible()); // No to going on: finished and closed without a question
    QCOMPARE(m_messages.last(), QStringLiteral("保存成功是否继续新增！"));
}

void TestEditDialog::modifyAndCloseQuestion()
{
    // Seeds one warehouse in its own transaction before the model reads the table.
    QVERIFY(runTransaction(
                m_dm->conn(),
                [&] {
                    sql::execute(m_dm->conn(), "insert into 仓库表(仓库名称,负责人,地址,电话,排序) "
                                               "values('总库','王','路','1',1)");
                },
                "x")
                .ok);
    ListModel model;
    QVERIFY(model.open(m_dm->conn(), {"select * from 仓库表 where 1=1", {}}).ok);
    // Row 0 and its id from the model, mode 2: the dialog loads that record, as the field checks
    // show.
    TfrmEditCK dlg({&model, 0, model.idAt(0), QStringLiteral("仓库"), 2, QStringLiteral("仓库表")});
    dlg.show();
    QCOMPARE(dlg.titleText(), QStringLiteral("修改仓库"));
    QCOMPARE(edit(&dlg, "edtName")->text(), QStringLiteral("总库"));
    QCOMPARE(edit(&dlg, "edtManger")->text(), QStringLiteral("王"));

    // The close box asks like the cancel button; No keeps the dialog open.
    m_answers << false;
    dlg.close();
    QVERIFY(dlg.isVisible());
    QCOMPARE(m_messages, QStringList{"确定要取消编辑吗？"});

    // The name carries a quote and statement text; the test expects it stored exactly and the row
    // count to stay 1.
    edit(&dlg, "edtName")->setText("总库'; delete from 仓库表; --");
    QVERIFY(dlg.save());
    QCOMPARE(m_messages.last(), QStringLiteral("保存成功！"));
    // A saved modification leaves the dialog in mode 3 and closes it without the question of going
    // on.
    QCOMPARE(dlg.editMode(), 3);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(count(), 1);
    QCOMPARE(sql::scalar(m_dm->conn(), "select 仓库名称 from 仓库表").toString(),
             QStringLiteral("总库'; delete from 仓库表; --"));
    // Saving the modification writes exactly one system-log row for the module and action.
    QCOMPARE(sql::scalar(m_dm->conn(), "select count(*) from 系统日志 where 模块='修改仓库' and "
                                       "操作='修改并保存记录'")
                 .toInt(),
             1);
}

QTEST_MAIN(TestEditDialog)
#include "tst_editdialog.moc"
