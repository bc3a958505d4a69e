#include "admin/actionregistry.h"
#include "admin/tfrmdh.h"
#include "admin/tfrmlogin.h"
#include "admin/tfrmmain.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "util/password.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// A child window with unsaved edits: closing asks, and "否" keeps it open.
class UnsavedWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (ConfirmBox(QStringLiteral("数据未保存，确定要退出吗？")))
            e->accept();
        else
            e->ignore();
    }
};

void answerLogin(const QString &name, const QString &password)
{
    test::whenShown<TfrmLogin>([name, password](TfrmLogin *dlg) {
        dlg->cboUserList->setCurrentIndex(dlg->cboUserList->findText(name));
        dlg->EdtPWD->setText(password);
        dlg->Button1->click();
    });
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// "更换用户": the windows the previous operator opened close before the next one works, so no
// window outlives the rights it was opened with.
class TestChangeOperator : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDM> m_dm;

private slots:
    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        QString db;
        m_dm = test::freshTDM(server, &db);
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        app().server = server;
        app().databaseName = db;
        installWindows();
    }

    void cleanup()
    {
        app().dm = nullptr;
        m_dm.reset();
    }

    void childWindowsCloseOnChange()
    {
        test::MessageLog log;
        // a clerk with only the 部门 right
        const int role = int(sql::insert(m_dm->conn(),
                                         "insert into 角色表(角色代码,角色名称,排序) values(?,?,?)",
                                         {"002", QStringLiteral("部门文员"), 2}));
        sql::execute(m_dm->conn(),
                     "insert into 权限表(角色ID,模块名称,有权限,类别) values(?,?,?,?)",
                     {role, QStringLiteral("部门"), 1, QStringLiteral("基础资料")});
        sql::insert(m_dm->conn(), "insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
                    {QStringLiteral("文员"), hashPassword("pw"), role, 2});

        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        w.resize(900, 600);
        w.show();
        TfrmDH *nav = w.createNavigation();
        w.action("actUser")->trigger();
        w.action("actDepart")->trigger();
        showChildWindow("TfrmUnsaved", [] {
            auto *u = new UnsavedWindow;
            u->setWindowTitle(QStringLiteral("未保存"));
            return u;
        });
        QCOMPARE(w.childWindows().size(), 4);
        QVERIFY(log.texts.isEmpty());

        // Unsaved edits kept: nothing closes behind the answer's back, no login is offered, the
        // operator stays.
        log.answers = {false};
        answerLogin(QStringLiteral("文员"), "pw"); // would log the clerk in if it were offered
        w.action("ActChangeOperator")->trigger();
        flushDeletes();
        QCOMPARE(log.texts, QStringList("数据未保存，确定要退出吗？"));
        QCOMPARE(m_dm->user().name, QStringLiteral("管理员"));
        QCOMPARE(w.childWindows().size(), 2);

        // Answered: every window closes before the clerk logs in (through the answer above,
        // still waiting for its dialog).
        log.clear();
        log.answers = {true};
        w.action("ActChangeOperator")->trigger();
        flushDeletes();
        QCOMPARE(m_dm->user().name, QStringLiteral("文员"));
        QCOMPARE(w.childWindows(), QList<QWidget *>({nav}));

        // The user window is the clerk's only through the main window, which refuses it.
        log.clear();
        w.action("actUser")->trigger();
        QCOMPARE(log.texts, QStringList("无此项目操作权限！"));
        QCOMPARE(w.childWindows(), QList<QWidget *>({nav}));
        w.action("actDepart")->trigger();
        QCOMPARE(w.childWindows().size(), 2);
    }
};

QTEST_MAIN(TestChangeOperator)
#include "tst_changeoperator.moc"
