/*
 * Tests the main window: its menu layout, the rights gate that named actions pass through, first
 * login and change of operator, child-window tabs with the Window menu, stocktake and opening
 * toggles, period-end messages, point-of-sale guards and the navigation page. Each test builds a
 * fresh SQLite module and publishes it, with the server and database name, through app(), so code
 * that reads the shared context sees this test's data. cleanup clears app().dm before freeing the
 * module. registerCounting binds an action name to a lambda that only counts its runs in m_opened,
 * which shows whether the gate let an action through without opening real windows. Login dialogs
 * are answered by test::whenShown callbacks, and message boxes by MessageLog and its queued
 * answers.
 */
#include "admin/actionregistry.h"
#include "admin/tfrmdh.h"
#include "admin/tfrmlogin.h"
#include "admin/tfrmmain.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/tactivebutton.h"
#include "framework/tfrmbase.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "util/password.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {
// Actions handled by the main window itself; every other named action opens a registered window.
const QStringList kOwnActions = {
    "ActChangeOperator", "ChangePWD",     "actBF",           "actHF",
    "actStartPD",        "actEndPD",      "actMonthEndproc", "ActCancelMonthEndProc",
    "actYearEndProc",    "actPOS",        "ActAbout",        "N18",
    "actManual",         "actCalculator", "actWebSite",      "actCloseAll"};

// Actions that need no right.
const QStringList kNoRightActions = {"actUseful", "actSZType", "actSysLock"};

// Flattens a menu into one string per action: "-" for a separator, and the text plus "(hidden)"
// for an invisible action. This lets a whole menu be compared as one space-joined line.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else
            out << a->text() + (a->isVisible() ? QString() : QStringLiteral("(hidden)"));
    }
    return out;
}

// Matches a top-level menu by its exact text and returns nullptr when none matches; callers check
// the result with QVERIFY.
QMenu *topMenu(QMainWindow &w, const QString &title)
{
    for (QAction *a : w.menuBar()->actions()) {
        if (a->text() == title)
            return a->menu();
    }
    return nullptr;
}

// Only actions that carry a submenu can match, so a plain action with the same title is skipped.
QMenu *subMenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->menu() && a->text() == title)
            return a->menu();
    }
    return nullptr;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    ServerInfo m_server;
    std::unique_ptr<TDM> m_dm;
    // Counts, per action name, how often the counting handler ran. init clears it, so every test
    // starts at zero.
    QHash<QString, int> m_opened;

    // A role with exactly the rights given (module -> granted).
    int addRole(const QString &code, const QMap<QString, int> &rights)
    {
        // The role's name is 角色 followed by the code, with sort order 5. Every map entry becomes
        // one row in 权限表 with category 测试, and a module left out of the map gets no row at all.
        const int role = int(sql::insert(m_dm->conn(),
                                         "insert into 角色表(角色代码,角色名称,排序) values(?,?,?)",
                                         {code, QStringLiteral("角色") + code, 5}));
        // An empty map, as in everyActionThroughTheGate, leaves the role without any rights rows.
        for (auto it = rights.begin(); it != rights.end(); ++it)
            sql::execute(m_dm->conn(),
                         "insert into 权限表(角色ID,模块名称,有权限,类别) values(?,?,?,?)",
                         {role, it.key(), it.value(), QStringLiteral("测试")});
        return role;
    }

    int addOperator(const QString &name, const QString &password, int role)
    {
        return int(sql::insert(m_dm->conn(),
                               "insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
                               {name, hashPassword(password), role, 5}));
    }

    // The lambda's return value is what the main window receives from the action. monthEndOutcome
    // uses this to choose success or failure.
    void registerCounting(const QString &name, bool result = true)
    {
        registerAction(name, [this, name, result] {
            ++m_opened[name];
            return result;
        });
    }

    // Logs in through the real dialog, choosing `name` and typing `password`.
    static void answerLogin(const QString &name, const QString &password)
    {
        // The callback runs once a TfrmLogin is shown. findText selects the first row with that
        // name, then the click submits the password.
        test::whenShown<TfrmLogin>([name, password](TfrmLogin *dlg) {
            dlg->cboUserList->setCurrentIndex(dlg->cboUserList->findText(name));
            dlg->EdtPWD->setText(password);
            dlg->Button1->click();
        });
    }

private slots:
    void init()
    {
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &m_server));
        QString db;
        m_dm = test::freshTDM(m_server, &db);
        QVERIFY(m_dm);
        // TfrmMain and the dialogs it opens reach the data through app(), so the context must
        // point at this test's module before any window is built.
        app().dm = m_dm.get();
        app().server = m_server;
        app().databaseName = db;
        app().accountSetName = QStringLiteral("测试帐套");
        m_opened.clear();
    }

    void cleanup()
    {
        // Cleared before the module is freed, so app() never holds a dangling pointer between
        // tests.
        app().dm = nullptr;
        m_dm.reset();
    }

    // Each row gives a menu path (top menu, or top/sub with a slash) and its expected items joined
    // by spaces. "-" marks a separator and "(hidden)" an invisible action.
    void menus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("items");
        QTest::newRow("系统设置")
            << "系统设置"
            << "企业信息 系统参数 角色权限 用户设置 更换用户 修改密码 - 数据备份 "
               "数据恢复 - 系统初始化 - 系统日志 在线用户 - 屏幕锁定";
        QTest::newRow("基础资料")
            << "基础资料"
            << "部门 员工 货品类别 货品资料 仓库 往来单位 出入库类型 币种 帐户 "
               "收支类型 导入… - 期初库存 导入期初… 期初设置完成";
        QTest::newRow("采购管理") << "采购管理"
                                  << "采购收货单 收货单查询 - 采购退货单 采购退货单查询";
        QTest::newRow("销售管理") << "销售管理"
                                  << "销售出货单 出货单查询 - 销售退货单 销售退货单查询 - "
                                     "前台零售";
        QTest::newRow("库房管理") << "库房管理"
                                  << "入库单 入库单查询 - 出库单 出库单查询 - 调拨单 调拨单查询 - "
                                     "组装拆卸单 组装拆卸单查询 - 盘点 - 月终结存 - 取消月终结存 - "
                                     "年终帐套结转";
        QTest::newRow("盘点") << "库房管理/盘点"
                              << "启动盘点 盘点单 盘点单查询 结束盘点";
        QTest::newRow("财务管理") << "财务管理"
                                  << "付款单 付款单查询 - 收款单 收款单查询";
        QTest::newRow("采购报表")
            << "报表与帐簿/采购报表"
            << "供应商采购汇总表 部门采购汇总表 业务员采购汇总表 商品采购汇总表 - "
               "供应商采购明细表 部门采购明细表 业务员采购明细表 商品采购明细表";
        // The two cashier daily reports exist in the sales menu but are hidden.
        QTest::newRow("销售报表")
            << "报表与帐簿/销售报表"
            << "客户销售汇总表 部门销售汇总表 业务员销售汇总表 商品销售汇总表 "
               "收银员销售日汇总表(hidden) - 客户销售明细表 部门销售明细表 业务员销售明细表 "
               "商品销售明细表 收银员销售日明细表(hidden)";
        QTest::newRow("仓库报表")
            << "报表与帐簿/仓库报表"
            << "当前库存表 库存分布状况表 - 仓库汇总表 部门汇总表 往来单位汇总表 业务类型汇总表 "
               "商品汇总表 - 仓库明细表 部门明细表 往来单位明细表 业务类型明细表 商品明细表 - "
               "短缺物资表 超储物资表";
        QTest::newRow("财务报表")
            << "报表与帐簿/财务报表"
            << "应收应付款 帐户余额 - 往来单位收支汇总表 部门收支汇总表 帐户收支汇总表 - "
               "往来单位收支明细表 部门收支明细表 帐户收支明细表";
        QTest::newRow("帮助") << "帮助"
                              << "操作手册 关于(&A) 计算器 - 访问作者网站";
    }

    void menus()
    {
        QFETCH(QString, path);
        QFETCH(QString, items);
        TfrmMain w;
        // Turned off so that building the window shows no login dialog, which no callback would
        // answer here.
        w.setLoginOnFirstShow(false);
        QStringList titles;
        for (QAction *a : w.menuBar()->actions())
            titles << a->text();
        // The menu bar order is fixed, ending with the window-switching menu.
        QCOMPARE(titles.join(' '), QStringLiteral("系统设置 基础资料 采购管理 销售管理 库房管理 "
                                                  "财务管理 报表与帐簿 帮助 窗体切换"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Varelo进销存管理系统2009"));
        const QStringList parts = path.split('/');
        QMenu *m = topMenu(w, parts.first());
        QVERIFY(m);
        // One part means a top menu; a second part descends into that menu's submenu.
        if (parts.size() > 1)
            m = subMenu(m, parts.at(1));
        QVERIFY(m);
        QCOMPARE(menuTexts(m).join(' '), items);
    }

    void gateRefusesWithoutRight()
    {
        test::MessageLog log;
        // The clerk is denied 入库单 and granted 出库单.
        const int clerk = addRole("002", {{"入库单", 0}, {"出库单", 1}});
        m_dm->setUser({addOperator("仓管", "1", clerk), "仓管", clerk});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // All four get counting handlers, so m_opened shows which ones the gate admitted.
        for (const char *n : {"actInvoke", "actInvokeList", "actOutvoke", "ActListOutvoke"})
            registerCounting(n);

        w.action("actInvoke")->trigger();
        w.action("actInvokeList")->trigger();
        // Both the bill and its list are refused, because both are gated by the same 入库单 right.
        QCOMPARE(log.texts, QStringList({"无此项目操作权限！", "无此项目操作权限！"}));
        QCOMPARE(m_opened.value("actInvoke") + m_opened.value("actInvokeList"), 0);

        // the list shares the bill's right
        log.clear();
        w.action("actOutvoke")->trigger();
        w.action("ActListOutvoke")->trigger();
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(m_opened.value("actOutvoke"), 1);
        QCOMPARE(m_opened.value("ActListOutvoke"), 1);

        // rights are read at each click
        sql::execute(m_dm->conn(), "update 权限表 set 有权限=1 where 角色ID=? and 模块名称=?",
                     {clerk, QStringLiteral("入库单")});
        // The same window object now admits the list after the database update, because the right
        // is looked up again on this trigger.
        w.action("actInvokeList")->trigger();
        QCOMPARE(m_opened.value("actInvokeList"), 1);
    }

    void everyActionThroughTheGate_data()
    {
        QTest::addColumn<bool>("administrator");
        // Two runs: role 1, which passes every check, and a new role with no rights rows.
        QTest::newRow("role 1 passes everything") << true;
        QTest::newRow("role without rights") << false;
    }

    void everyActionThroughTheGate()
    {
        QFETCH(bool, administrator);
        test::MessageLog log;
        const int role = administrator ? 1 : addRole("003", {});
        // Only the role matters to the gate; id 1 and name "x" are never looked up.
        m_dm->setUser({1, "x", role});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        QStringList names;
        // Collects every named action that has no submenu and is not in kOwnActions, and gives
        // each a counting handler.
        for (QAction *a : w.findChildren<QAction *>()) {
            const QString n = a->objectName();
            if (n.isEmpty() || kOwnActions.contains(n) || a->menu())
                continue;
            names << n;
            registerCounting(n);
        }
        // The expected total of gated actions; adding or removing a gated action changes this
        // count.
        QCOMPARE(names.size(), 85); // with 经营概况
        for (const QString &n : std::as_const(names))
            w.action(n)->trigger();
        for (const QString &n : std::as_const(names)) {
            // Each action must run exactly once if the role is 1 or the action is in
            // kNoRightActions, and otherwise never.
            const bool expectOpen = administrator || kNoRightActions.contains(n);
            QVERIFY2(m_opened.value(n) == (expectOpen ? 1 : 0), qPrintable(n));
        }
        // For the rightless role, one refusal per gated action: 85 - 3 = 82 messages.
        QCOMPARE(log.texts.count("无此项目操作权限！"),
                 administrator ? 0 : int(names.size() - kNoRightActions.size()));
        // Removes the handlers registered here, so later test functions see the registry without
        // them.
        for (const QString &n : std::as_const(names))
            unregisterAction(n);
    }

    void missingWindowIsReported()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // With no registration left for actCK, triggering it reports that the function is not
        // installed instead of opening anything.
        unregisterAction("actCK");
        w.action("actCK")->trigger();
        QCOMPARE(log.texts, QStringList("该功能尚未安装。"));
    }

    void firstLoginFillsStatus()
    {
        test::MessageLog log;
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // The answer is set up before firstLogin, which shows the dialog. The fresh 管理员 account
        // logs in with an empty password.
        answerLogin("管理员", QString());
        QVERIFY(w.firstLogin());
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(m_dm->user().name, QStringLiteral("管理员"));
        QCOMPARE(m_dm->user().roleId, 1);
        // After a first login the status panel reads 操作员; after a change of operator it reads
        // 当前操作员.
        QCOMPARE(w.panelText(0), QStringLiteral("操作员：管理员"));
        QCOMPARE(w.panelText(1), QStringLiteral("操作帐套：测试帐套"));
        QCOMPARE(w.panelText(2),
                 QStringLiteral("系统日期：") + QDate::currentDate().toString("yyyy年MM月dd日"));
        // Year and period stay empty, and the state reads 上线准备中, while the opening is not yet
        // done.
        QCOMPARE(w.panelText(3), QStringLiteral("帐套年度:"));
        QCOMPARE(w.panelText(4), QStringLiteral("帐套期间:"));
        QCOMPARE(w.panelText(5), QStringLiteral("系统状态：上线准备中"));
        QCOMPARE(w.action("N18")->text(), QStringLiteral("期初设置完成"));
        // A successful first login writes a 系统/进入 row for the operator into 系统日志.
        QVERIFY(sql::exists(
            m_dm->conn(), "select 1 from 系统日志 where 模块=? and 操作=? and 用户=?",
            {QStringLiteral("系统"), QStringLiteral("进入"), QStringLiteral("管理员")}));
        QVERIFY(!w.terminated());
    }

    void cancelledFirstLoginEnds()
    {
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // Button2 cancels. firstLogin then returns false and the window marks itself terminated.
        test::whenShown<TfrmLogin>([](TfrmLogin *dlg) { dlg->Button2->click(); });
        QVERIFY(!w.firstLogin());
        QVERIFY(w.terminated());
    }

    void changeOperatorTakesEffectAtNextClick()
    {
        test::MessageLog log;
        const int clerk = addRole("002", {{"入库单", 0}});
        addOperator("仓管", "pw", clerk);
        // The gate reads the role of the current user, here the clerk without 入库单.
        m_dm->setUser({2, "仓管", clerk});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        registerCounting("actInvoke");

        w.action("actInvoke")->trigger();
        QCOMPARE(log.texts, QStringList("无此项目操作权限！"));

        // a cancelled change keeps the operator and the refusal
        test::whenShown<TfrmLogin>([](TfrmLogin *dlg) { dlg->Button2->click(); });
        w.action("ActChangeOperator")->trigger();
        QCOMPARE(m_dm->user().name, QStringLiteral("仓管"));
        w.action("actInvoke")->trigger();
        QCOMPARE(m_opened.value("actInvoke"), 0);

        answerLogin("管理员", QString());
        w.action("ActChangeOperator")->trigger();
        QCOMPARE(m_dm->user().roleId, 1);
        // Panel 0 now reads 当前操作员, unlike the 操作员 text set by the first login.
        QCOMPARE(w.panelText(0), QStringLiteral("当前操作员：管理员"));
        // The new operator's role 1 applies from the very next trigger.
        w.action("actInvoke")->trigger();
        QCOMPARE(m_opened.value("actInvoke"), 1);
        QVERIFY(!w.terminated());
    }

    void threeFailuresOnChangeOfOperatorEnd()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // The three failures happen inside the change-of-operator dialog. They end the whole
        // program, not only the dialog.
        test::whenShown<TfrmLogin>([](TfrmLogin *dlg) {
            dlg->cboUserList->setCurrentIndex(0);
            for (const char *pw : {"a", "b", "c"}) {
                dlg->EdtPWD->setText(pw);
                dlg->Button1->click();
            }
        });
        w.changeOperator();
        QVERIFY(w.terminated());
        QCOMPARE(log.texts.last(), QStringLiteral("你的登录错误次数超过三次！系统将要退出。"));
    }

    void singleInstanceWindowsAndCloseAll()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        w.resize(900, 600);
        w.show();
        // The navigation page is the first child and holds tab 0.
        TfrmDH *nav = w.createNavigation();
        QCOMPARE(w.tabBar()->count(), 1);
        QCOMPARE(w.tabBar()->tabText(0), QStringLiteral("系统导航"));

        int created = 0;
        // open wraps showChildWindow with a factory that counts how often it is called. The
        // factory only runs when no window of that name exists yet.
        const auto open = [&](const QString &name, const QString &title) {
            showChildWindow(name, [&, title]() -> QWidget * {
                ++created;
                auto *f = new TfrmBase;
                f->setWindowTitle(title);
                return f;
            });
        };
        open("TfrmListA", "列表甲");
        open("TfrmListB", "列表乙");
        // A second TfrmListA is not built again: created stays at 2, and the three children are
        // the navigation page plus the two lists.
        open("TfrmListA", "列表甲");
        QCOMPARE(created, 2);
        QCOMPARE(w.childWindows().size(), 3);
        QStringList tabs;
        for (int i = 0; i < w.tabBar()->count(); ++i)
            tabs << w.tabBar()->tabText(i);
        QCOMPARE(tabs, QStringList({"系统导航", "列表甲", "列表乙"}));
        QCOMPARE(menuTexts(w.windowMenu()),
                 QStringList({"全部关闭", "-", "系统导航", "列表甲", "列表乙"}));
        // bringing back the first list selects its tab and checks its menu entry
        QCOMPARE(w.tabBar()->currentIndex(), 1);
        // Window menu entry 3 is 列表甲, after 全部关闭, the separator and 系统导航.
        QVERIFY(w.windowMenu()->actions().at(3)->isChecked());
        // navigationSelected is false while a list tab is current.
        QCOMPARE(w.tabBar()->property("navigationSelected").toBool(), false);

        // the navigation tab shows the page and turns the strip blue
        w.tabBar()->setCurrentIndex(0);
        QCOMPARE(w.mdiArea()->activeSubWindow()->widget(), nav);
        QCOMPARE(w.tabBar()->property("navigationSelected").toBool(), true);

        // a child closing itself leaves the strip and the menu
        w.childWindows().at(2)->close();
        // The closed child is deleted later through deleteLater. Posted deletions are processed
        // twice, so deletions posted during the first round also run before the tab strip is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.tabBar()->count(), 2);
        QCOMPARE(menuTexts(w.windowMenu()), QStringList({"全部关闭", "-", "系统导航", "列表甲"}));

        open("TfrmListC", "列表丙");
        // 全部关闭 closes every child except the navigation page, which stays as the only window, tab
        // and menu entry.
        w.action("actCloseAll")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.childWindows(), QList<QWidget *>({nav}));
        QCOMPARE(w.tabBar()->count(), 1);
        QCOMPARE(menuTexts(w.windowMenu()), QStringList({"全部关闭", "-", "系统导航"}));

        // the navigation page refuses Escape and closing
        QTest::keyClick(nav, Qt::Key_Escape);
        nav->close();
        QCOMPARE(w.childWindows().size(), 1);
        QVERIFY(log.texts.isEmpty());
    }

    // The main window going away right after "全部关闭", before the closed windows are deleted.
    void closeAllThenEnd()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        // Created on the heap so that it can be deleted right after 全部关闭, while the deletions that
        // close-all posted are still waiting.
        auto *w = new TfrmMain;
        w->setLoginOnFirstShow(false);
        w->show();
        w->createNavigation();
        showChildWindow("TfrmListA", [] { return new TfrmBase; });
        showChildWindow("TfrmListB", [] { return new TfrmBase; });
        w->action("actCloseAll")->trigger();
        delete w; // must not call back into the half-destroyed window
        // Processing the leftover deletions after the window is gone must neither crash nor show a
        // message.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(log.texts.isEmpty());
    }

    void stocktakeAndOpeningToggle()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        w.refreshPeriod();
        // Before the opening is done, a stocktake is refused and N18 still offers completion.
        w.action("actStartPD")->trigger();
        QCOMPARE(log.texts, QStringList("期初设置尚未完成！"));
        QCOMPARE(w.action("N18")->text(), QStringLiteral("期初设置完成"));

        // the toggle opens the completion dialog before, the cancellation after the opening
        registerCounting("TfrmQCOver");
        registerCounting("TfrmCancelQcOver");
        w.action("N18")->trigger();
        QCOMPARE(m_opened.value("TfrmQCOver"), 1);
        // Marks the opening done with year 2024 and period 3. refreshState then rereads these
        // values, so N18 switches to cancellation and the panels show the year and period.
        sql::execute(m_dm->conn(), "update 企业信息表 set 期初=1, 当前年度=2024, 当前期间=3");
        w.refreshState();
        w.action("N18")->trigger();
        QCOMPARE(m_opened.value("TfrmCancelQcOver"), 1);
        QCOMPARE(w.action("N18")->text(), QStringLiteral("取消期初设置完成"));
        QCOMPARE(w.panelText(3), QStringLiteral("帐套年度:2024"));
        QCOMPARE(w.panelText(4), QStringLiteral("帐套期间:3"));
        QCOMPARE(w.panelText(5), QStringLiteral("系统状态：正常"));

        log.clear();
        registerCounting("actBillPDD");
        // Answers in order: yes to starting the stocktake, no to entering a stocktake bill now, so
        // actBillPDD is never opened.
        log.answers = {true, false};
        w.action("actStartPD")->trigger();
        QCOMPARE(log.texts, QStringList({"确定要启动盘点吗?", "盘点已启动!开始录入盘点单吗？"}));
        QVERIFY(m_dm->isStocktaking());
        QCOMPARE(w.panelText(5), QStringLiteral("系统状态：盘点"));
        QCOMPARE(m_opened.value("actBillPDD"), 0);

        log.clear();
        // While a stocktake runs, a second start, a month-end and a month-end cancellation are all
        // refused, each with its own message.
        w.action("actStartPD")->trigger();
        w.action("actMonthEndproc")->trigger();
        w.action("ActCancelMonthEndProc")->trigger();
        QCOMPARE(log.texts, QStringList({"已经是盘点状态！", "盘点进行状态中！不能进行月结！",
                                         "盘点进行状态中！不能进行取消月结！"}));

        log.clear();
        // The first end is declined and the stocktake goes on. The second is accepted, and the
        // state returns to 正常.
        log.answers = {false};
        w.action("actEndPD")->trigger();
        QVERIFY(m_dm->isStocktaking());
        log.answers = {true};
        w.action("actEndPD")->trigger();
        QCOMPARE(log.texts, QStringList({"确定要结束盘点吗?", "确定要结束盘点吗?",
                                         "盘点已结束!可以进行日常操作了!"}));
        QVERIFY(!m_dm->isStocktaking());
        QCOMPARE(w.panelText(5), QStringLiteral("系统状态：正常"));

        log.clear();
        // Ending a stocktake when none is running gives only the "not stocktaking" message.
        w.action("actEndPD")->trigger();
        QCOMPARE(log.texts, QStringList("非盘点进行状态中!"));
    }

    void monthEndOutcome_data()
    {
        // Columns: the action, the value its counting handler returns, and the single message
        // expected.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("month-end done") << "actMonthEndproc" << true << "月终结存成功！";
        QTest::newRow("month-end not done") << "actMonthEndproc" << false << "月终结存未完成！";
        QTest::newRow("cancellation done")
            << "ActCancelMonthEndProc" << true << "取消月终结存已完成！";
        QTest::newRow("cancellation not done")
            << "ActCancelMonthEndProc" << false << "取消月终结存未完成！";
        QTest::newRow("year-end failed") << "actYearEndProc" << false << "年终结存失败！";
        QTest::newRow("year-end done")
            << "actYearEndProc" << true << "年终结存完成！请重新启动系统进入新帐套！";
    }

    void monthEndOutcome()
    {
        QFETCH(QString, action);
        QFETCH(bool, success);
        QFETCH(QString, message);
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        // The handler's return value stands for the window's result, which the main window turns
        // into a success or failure message.
        registerCounting(action, success);
        w.action(action)->trigger();
        QCOMPARE(m_opened.value(action), 1);
        QCOMPARE(log.texts, QStringList(message));
        // Only a successful year-end ends the program, asking the user to restart into the new
        // set.
        QCOMPARE(w.terminated(), action == "actYearEndProc" && success);
        unregisterAction(action);
    }

    void pointOfSaleGuards()
    {
        test::MessageLog log;
        m_dm->setUser({1, "管理员", 1});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        registerCounting("actPOS");
        // The first try is refused because the opening is not done, and the second because a
        // stocktake runs. Only the third, with the opening done and no stocktake, opens the
        // window, once.
        w.action("actPOS")->trigger();
        sql::execute(m_dm->conn(), "update 企业信息表 set 期初=1, 盘点=1");
        w.action("actPOS")->trigger();
        sql::execute(m_dm->conn(), "update 企业信息表 set 盘点=0");
        w.action("actPOS")->trigger();
        QCOMPARE(log.texts, QStringList({"期初设置尚未完成！不能进行前台零售！",
                                         "盘点进行状态中！不能进行前台零售！"}));
        QCOMPARE(m_opened.value("actPOS"), 1);
    }

    void navigationPage()
    {
        test::MessageLog log;
        // The role holds only 入库单, which decides the navigation buttons below.
        const int clerk = addRole("004", {{"入库单", 1}});
        m_dm->setUser({1, "管理员", clerk});
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        w.resize(1000, 700);
        w.show();
        TfrmDH *nav = w.createNavigation();
        QCOMPARE(nav->windowTitle(), QStringLiteral("系统导航"));
        // the warehouse page comes first, its page button checked
        QCOMPARE(nav->currentPage(), 1);
        QVERIFY(nav->pageButton(4)->isChecked());

        // expected[i] is the page shown by the button at position i + 1, e.g. button 1 shows page
        // 4 and button 4 shows page 1.
        const int expected[] = {4, 6, 7, 1, 8, 9, 10, 2, 11, 5, 12};
        for (int order = 1; order <= 11; ++order) {
            TActiveRadioButton *b = nav->pageButton(order);
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(nav->currentPage(), expected[order - 1]);
            QVERIFY(b->isChecked());
            // The page buttons behave as one exclusive group: after each click exactly one of the
            // eleven is checked.
            int checked = 0;
            for (int o = 1; o <= 11; ++o)
                checked += nav->pageButton(o)->isChecked() ? 1 : 0;
            QCOMPARE(checked, 1);
            QVERIFY(nav->findChild<QWidget *>(QStringLiteral("pnldh%1").arg(expected[order - 1]))
                        ->isVisible());
        }
        // Page 3 is in none of the eleven positions, so its panel stays hidden.
        QVERIFY(!nav->findChild<QWidget *>("pnldh3")->isVisible());

        // a function button runs the main-window action, through the same gate
        registerCounting("actInvoke");
        registerCounting("actOutvoke");
        nav->showPage(1);
        // Function buttons trigger the main-window actions, so the same gate admits actInvoke and
        // refuses actOutvoke.
        QTest::mouseClick(nav->functionButton(1, "actInvoke"), Qt::LeftButton);
        QTest::mouseClick(nav->functionButton(1, "actOutvoke"), Qt::LeftButton);
        QCOMPARE(m_opened.value("actInvoke"), 1);
        QCOMPARE(m_opened.value("actOutvoke"), 0);
        QCOMPARE(log.texts, QStringList("无此项目操作权限！"));
        // The retail page offers the cashier summary but no point-of-sale button.
        QVERIFY(nav->functionButton(10, "actSYYPOSHZB"));
        QVERIFY(!nav->functionButton(10, "actPOS"));

        // the getting-started page's completion button has its own right
        registerCounting("TfrmQCOver");
        log.clear();
        nav->showPage(12);
        // The role lacks the right for the completion button, so the click is refused and
        // TfrmQCOver does not open.
        QTest::mouseClick(nav->openingButton(), Qt::LeftButton);
        QCOMPARE(log.texts, QStringList("无此项目操作权限！"));
        QCOMPARE(m_opened.value("TfrmQCOver"), 0);
        // always the completion dialog, also after the opening
        sql::execute(m_dm->conn(), "update 企业信息表 set 期初=1");
        // Back to role 1 with the opening done: the button still opens the completion dialog. N18
        // now reads 取消期初设置完成, showing the window has picked up the opening flag.
        m_dm->setUser({1, "管理员", 1});
        QTest::mouseClick(nav->openingButton(), Qt::LeftButton);
        QCOMPARE(m_opened.value("TfrmQCOver"), 1);
        QCOMPARE(w.action("N18")->text(), QStringLiteral("取消期初设置完成"));
    }

    void screenshot()
    {
        // Runs only when VARELO_SCREENSHOT names a path to save the grabbed window to; otherwise
        // the test is skipped.
        const QString path = qEnvironmentVariable("VARELO_SCREENSHOT");
        if (path.isEmpty())
            QSKIP("VARELO_SCREENSHOT not set");
        TfrmMain w;
        w.setLoginOnFirstShow(false);
        w.createNavigation();
        w.resize(1200, 800);
        w.show();
        answerLogin("管理员", QString());
        QVERIFY(w.firstLogin());
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(path));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
