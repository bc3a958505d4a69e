/*
 * Builds the main MDI window: a tab bar over an MDI area, the action table turned into menus, and
 * six status panels. Every menu action goes through runAction, which checks the operator's right
 * first and then runs either one of this window's own handlers or a registered action by name.
 * Each child added through addChildWindow gets a sub-window, a checkable entry in the window menu
 * and a tab. The activation, tab and destroyed handlers keep these three in step, with m_syncing
 * stopping tab changes made by code from coming back in. The constructor publishes the MDI area
 * and callbacks in app(), and the destructor withdraws them only while they are still its own.
 */
#include "tfrmmain.h"

#include "actionregistry.h"
#include "admin/stocktakeswitch.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "help/helpwindow.h"
#include "navpictures.h"
#include "sessions/setsessions.h"
#include "startup/catalogue.h"
#include "tfrmchangepwd.h"
#include "tfrmdh.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
const QString kTitle = QStringLiteral("Varelo进销存管理系统2009");
const QString kNavigation = QStringLiteral("系统导航");
const QString kNoRight = QStringLiteral("无此项目操作权限！");
// colourTabs swaps the roles of these two colours depending on whether the navigation tab is
// current.
const QColor kBlue(123, 162, 206);
const QColor kGrey(234, 234, 234);

// An action of the main window: object name, caption, and the right looked up (null: the
// caption; empty: no right needed).
struct Def
{
    const char *name;
    const char *caption;
    const char *right = nullptr;
};

// Searched by name in runAction. An entry with no third field is checked against its caption, and
// one with a third field is checked against that; for example actDepart needs the right 部门, while
// actInvokeList needs 入库单.
const Def kActions[] = {
    {"ActCompanyInfo", "企业信息"},
    {"actSystem", "系统参数"},
    {"actActor", "角色权限"},
    {"actUser", "用户设置"},
    {"ActChangeOperator", "更换用户", ""},
    {"ChangePWD", "修改密码", ""},
    {"actBF", "数据备份"},
    {"actHF", "数据恢复"},
    {"ActSysInit", "系统初始化"},
    {"actSysLog", "系统日志"},
    {"actOnlineUser", "在线用户"},
    {"actSysLock", "屏幕锁定", ""},
    {"actDepart", "部门"},
    {"actEmployee", "员工"},
    {"actProject", "项目"},
    {"actMemo", "常用摘要"},
    {"actPayType", "结算方式"},
    {"actUseful", "支票用途", ""},
    {"actMoenyType", "币种"},
    {"actIOType", "出入库类型"},
    {"actSZType", "收支类型", ""},
    {"actCK", "仓库"},
    {"actCompany", "往来单位"},
    {"ActProductType", "货品类别"},
    {"actProduct", "货品资料"},
    {"actAccount", "帐户"},
    {"actQCKC", "期初库存"},
    {"actImport", "导入…", "导入基础资料"},
    {"actImportOpening", "导入期初…", "导入期初"},
    {"actInvoke", "入库单"},
    {"actInvokeList", "入库单查询", "入库单"},
    {"actOutvoke", "出库单"},
    {"ActListOutvoke", "出库单查询", "出库单"},
    {"actChangeStore", "调拨单"},
    {"actListChangeStore", "调拨单查询", "调拨单"},
    {"actZZCXD", "组装拆卸单"},
    {"actListZZCXD", "组装拆卸单查询", "组装拆卸单"},
    {"actStartPD", "启动盘点", "盘点单"},
    {"actBillPDD", "盘点单"},
    {"actListPDD", "盘点单查询", "盘点单"},
    {"actEndPD", "结束盘点", "盘点单"},
    {"actMonthEndproc", "月终结存"},
    {"ActCancelMonthEndProc", "取消月终结存"},
    {"actYearEndProc", "年终帐套结转"},
    {"actVerify", "账实核对"},
    {"actBillCGSHD", "采购收货单"},
    {"actListCGSHD", "收货单查询", "采购收货单"},
    {"actBillCGTHD", "采购退货单"},
    {"actListCGTHD", "采购退货单查询", "采购退货单"},
    {"actBillXSCHD", "销售出货单"},
    {"actListXSCHD", "出货单查询", "销售出货单"},
    {"actBillXSTHD", "销售退货单"},
    {"actListXSTHD", "销售退货单查询", "销售退货单"},
    {"actPOS", "前台零售"},
    {"actFKD", "付款单"},
    {"actListFKD", "付款单查询", "付款单"},
    {"actSKD", "收款单"},
    {"actListSKD", "收款单查询", "收款单"},
    {"actListGYSCGHZB", "供应商采购汇总表"},
    {"actBMCGHZB", "部门采购汇总表"},
    {"actYWYCGHZB", "业务员采购汇总表"},
    {"actSPCGHZB", "商品采购汇总表"},
    {"actGYSCGMXB", "供应商采购明细表"},
    {"actBMCGMXB", "部门采购明细表"},
    {"actYWYCGMXB", "业务员采购明细表"},
    {"actSPCGMXB", "商品采购明细表"},
    {"actKHXSHZB", "客户销售汇总表"},
    {"actBMXSHZB", "部门销售汇总表"},
    {"actYWYXSHZB", "业务员销售汇总表"},
    {"actSPXSHZB", "商品销售汇总表"},
    {"actKHXSMXB", "客户销售明细表"},
    {"actBMXSMXB", "部门销售明细表"},
    {"actYWYXSMXB", "业务员销售明细表"},
    {"actSPXSMXB", "商品销售明细表"},
    {"actSYYPOSHZB", "收银员销售日汇总表"},
    {"actSYYPOSMXB", "收银员销售日明细表"},
    {"actListStore", "当前库存表"},
    {"actListKCFB", "库存分布状况表"},
    {"actKCHZ", "仓库汇总表"},
    {"actBMHZ", "部门汇总表"},
    {"actWLDWHZ", "往来单位汇总表"},
    {"actYWLXHZ", "业务类型汇总表"},
    {"actProductHZ", "商品汇总表"},
    {"actKCMX", "仓库明细表"},
    {"actBMMX", "部门明细表"},
    {"actWLDWMX", "往来单位明细表"},
    {"actYWLXMX", "业务类型明细表"},
    {"actProductMX", "商品明细表"},
    {"actListLowStore", "短缺物资表"},
    {"actHighStore", "超储物资表"},
    {"actJYGK", "经营概况"},
    {"actYSYFYE", "应收应付款"},
    {"actZHYE", "帐户余额"},
    {"actWLDWSZHZB", "往来单位收支汇总表"},
    {"actBMSZHZB", "部门收支汇总表"},
    {"actZHSZHZB", "帐户收支汇总表"},
    {"actWLDWSZMXB", "往来单位收支明细表"},
    {"actBMSZMXB", "部门收支明细表"},
    {"actZHSZMXB", "帐户收支明细表"},
    {"ActAbout", "关于(&A)", ""},
};

// Menu items that are not actions of the table: they run without a right of their own.
const Def kItems[] = {
    {"N18", "期初设置完成", ""},     {"actManual", "操作手册", ""},
    {"actCalculator", "计算器", ""}, {"actWebSite", "访问作者网站", ""},
    {"actCloseAll", "全部关闭", ""},
};

// Menu layouts are written as space-separated names, where "-" stands for a separator; repeated
// spaces give no empty names.
QStringList split(const char *list)
{
    return QString::fromUtf8(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(kTitle);
    setWindowIcon(applicationIcon());
    resize(1024, 720);

    auto *central = new QWidget;
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("rtab"));
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setAutoFillBackground(true);
    lay->addWidget(m_tabs);
    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setBackground(kGrey);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(m_mdi, 1);
    setCentralWidget(central);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGrey);
    setPalette(pal);

    connect(m_tabs, &QTabBar::currentChanged, this, &TfrmMain::onTabChanged);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfrmMain::onSubWindowActivated);
    // Colours start as if the navigation tab were selected.
    colourTabs(true);

    createActions();
    createMenus();
    createStatusBar();

    // Other windows reach the MDI area and these callbacks through app(). The callbacks point back
    // into this window, which is why the destructor clears them.
    app().mdi = m_mdi;
    app().addChild = [this](QWidget *w) { addChildWindow(w); };
    app().activateChild = [this](const QString &name) { return activateChildWindow(name); };
    app().refreshStatus = [this] {
        refreshPeriod();
        refreshState();
    };
}

TfrmMain::~TfrmMain()
{
    // Cleared only when they still belong to this window, so hooks set up by another main window
    // are not wiped.
    if (app().mdi == m_mdi) {
        app().mdi = nullptr;
        app().addChild = nullptr;
        app().activateChild = nullptr;
        app().refreshStatus = nullptr;
    }
    // The children die after the members of this class: nothing may call back into it then,
    // also not a sub-window closed but not yet deleted ("全部关闭" just before the end).
    const auto subs = m_windowEntries.keys();
    for (QMdiSubWindow *sub : subs)
        disconnect(sub, nullptr, this, nullptr);
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        disconnect(sub, nullptr, this, nullptr);
    disconnect(m_mdi, nullptr, this, nullptr);
    disconnect(m_tabs, nullptr, this, nullptr);
    // Besides the frames, the child widgets are cut loose too, since their windowTitleChanged
    // connections target this window.
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        disconnect(sub, nullptr, this, nullptr);
        if (sub->widget())
            disconnect(sub->widget(), nullptr, this, nullptr);
    }
}

void TfrmMain::createActions()
{
    // Every action, kItems included, is stored by object name and triggers runAction with that
    // name. The right is therefore checked at click time, for whichever operator is logged in
    // then.
    const auto add = [this](const Def &d) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        const QString name = QString::fromUtf8(d.name);
        a->setObjectName(name);
        m_actions.insert(name, a);
        connect(a, &QAction::triggered, this, [this, name] { runAction(name); });
    };
    for (const Def &d : kActions)
        add(d);
    for (const Def &d : kItems)
        add(d);
    // Hidden in the menu: the two cashier reports. The point of sale is shown.
    for (const char *hidden : {"actSYYPOSHZB", "actSYYPOSMXB"})
        m_actions.value(QString::fromUtf8(hidden))->setVisible(false);
}

QAction *TfrmMain::action(const QString &name) const
{
    return m_actions.value(name);
}

// Adds the named actions in order, with "-" giving a separator, and returns the last item added,
// or null for an empty list.
QAction *TfrmMain::addMenuItems(QMenu *menu, const QStringList &names)
{
    QAction *last = nullptr;
    for (const QString &n : names) {
        if (n == QLatin1String("-"))
            last = menu->addSeparator();
        else
            menu->addAction(last = m_actions.value(n));
    }
    return last;
}

void TfrmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    // actVerify is placed both here and under 库房管理; one QAction can sit in several menus and
    // shares its state across them.
    addMenuItems(bar->addMenu(QStringLiteral("系统设置")),
                 split("ActCompanyInfo actSystem actActor actUser ActChangeOperator ChangePWD - "
                       "actBF actHF - ActSysInit actVerify - actSysLog actOnlineUser - actSysLock"));
    addMenuItems(bar->addMenu(QStringLiteral("基础资料")),
                 split("actDepart actEmployee ActProductType actProduct actCK actCompany "
                       "actIOType actMoenyType actAccount actSZType actImport - actQCKC actImportOpening N18"));
    addMenuItems(bar->addMenu(QStringLiteral("采购管理")),
                 split("actBillCGSHD actListCGSHD - actBillCGTHD actListCGTHD"));
    addMenuItems(bar->addMenu(QStringLiteral("销售管理")),
                 split("actBillXSCHD actListXSCHD - actBillXSTHD actListXSTHD - actPOS"));
    QMenu *store = bar->addMenu(QStringLiteral("库房管理"));
    // The trailing "-" here and the leading one in the next call put separators around the 盘点
    // sub-menu.
    addMenuItems(store, split("actInvoke actInvokeList - actOutvoke ActListOutvoke - "
                              "actChangeStore actListChangeStore - actZZCXD actListZZCXD -"));
    addMenuItems(store->addMenu(QStringLiteral("盘点")),
                 split("actStartPD actBillPDD actListPDD actEndPD"));
    addMenuItems(store, split("- actMonthEndproc - ActCancelMonthEndProc - actYearEndProc - actVerify"));
    addMenuItems(bar->addMenu(QStringLiteral("财务管理")),
                 split("actFKD actListFKD - actSKD actListSKD"));
    QMenu *reports = bar->addMenu(QStringLiteral("报表与帐簿"));
    addMenuItems(reports, split("actJYGK -"));
    addMenuItems(reports->addMenu(QStringLiteral("采购报表")),
                 split("actListGYSCGHZB actBMCGHZB actYWYCGHZB actSPCGHZB - actGYSCGMXB "
                       "actBMCGMXB actYWYCGMXB actSPCGMXB"));
    addMenuItems(reports->addMenu(QStringLiteral("销售报表")),
                 split("actKHXSHZB actBMXSHZB actYWYXSHZB actSPXSHZB actSYYPOSHZB - actKHXSMXB "
                       "actBMXSMXB actYWYXSMXB actSPXSMXB actSYYPOSMXB"));
    addMenuItems(reports->addMenu(QStringLiteral("仓库报表")),
                 split("actListStore actListKCFB - actKCHZ actBMHZ actWLDWHZ actYWLXHZ "
                       "actProductHZ - actKCMX actBMMX actWLDWMX actYWLXMX actProductMX - "
                       "actListLowStore actHighStore"));
    addMenuItems(reports->addMenu(QStringLiteral("财务报表")),
                 split("actYSYFYE actZHYE - actWLDWSZHZB actBMSZHZB actZHSZHZB - actWLDWSZMXB "
                       "actBMSZMXB actZHSZMXB"));
    addMenuItems(bar->addMenu(QStringLiteral("帮助")),
                 split("actManual ActAbout actCalculator - actWebSite"));
    // The window menu starts with 全部关闭 and a separator. addChildWindow appends one checkable entry
    // per child, and the exclusive group keeps only the active one checked.
    m_menuWindow = bar->addMenu(QStringLiteral("窗体切换"));
    m_menuWindow->setObjectName(QStringLiteral("menuWindow"));
    m_menuWindow->addAction(m_actions.value(QStringLiteral("actCloseAll")));
    m_menuWindow->addSeparator();
    m_windowGroup = new QActionGroup(this);
    m_windowGroup->setExclusive(true);
}

void TfrmMain::createStatusBar()
{
    // Panels are addressed by index in setPanel: 0 operator, 1 account set, 2 date, 3 year, 4
    // period and 5 state. Only the last one takes the stretch.
    const int widths[] = {150, 200, 200, 100, 100, 50};
    for (int i = 0; i < 6; ++i) {
        auto *l = new QLabel;
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setMinimumWidth(widths[i]);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(l, i == 5 ? 1 : 0);
        m_panels.append(l);
    }
    statusBar()->setSizeGripEnabled(true);
}

void TfrmMain::setPanel(int panel, const QString &text)
{
    m_panels.at(panel)->setText(text);
}

QString TfrmMain::panelText(int panel) const
{
    // An index outside the six panels gives an empty string.
    return m_panels.value(panel) ? m_panels.at(panel)->text() : QString();
}

TfrmDH *TfrmMain::createNavigation()
{
    // The navigation window is created once; later calls return the same window.
    if (m_navigation)
        return m_navigation;
    m_navigation = new TfrmDH(*this);
    m_navigation->setObjectName(QStringLiteral("TfrmDH"));
    addChildWindow(m_navigation);
    // Kept maximised and never closed: no frame, so no close button either.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_navigation->parentWidget())) {
        sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
        sub->showMaximized();
    }
    return m_navigation;
}

// --- start and stop -----------------------------------------------------------------------

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first login runs only on the first show, and only when m_loginOnShow is set. The zero
    // timer lets the window finish showing before the modal login dialog opens.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_loginOnShow)
        QTimer::singleShot(0, this, [this] { firstLogin(); });
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_navigation)
        m_navigation->allowClose();
    // The program ends with the main window, also while the help is open.
    if (HelpWindow *help = helpWindow())
        help->close();
    QMainWindow::closeEvent(event);
}

void TfrmMain::terminate()
{
    m_terminated = true;
    close();
    // Only a running loop may be told to end: exit() without one would make every later
    // loop (and so every modal dialog) return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

bool TfrmMain::firstLogin()
{
    TUser user;
    const TfrmLogin::Outcome outcome = Login(dm(), &user, this);
    // Anything other than a login, a cancel included, ends the program.
    if (outcome != TfrmLogin::Outcome::LoggedIn) {
        terminate();
        return false;
    }
    // The user is set on the data module before the log entry and the status panels, because
    // fillStatusAfterLogin reads dm().user().
    dm().setUser(user);
    if (app().session)
        app().session->setOperator(user.name);
    dm().writeLog(QStringLiteral("系统"), QStringLiteral("进入"));
    fillStatusAfterLogin(QStringLiteral("操作员："));
    return true;
}

void TfrmMain::fillStatusAfterLogin(const QString &operatorPrefix)
{
    setPanel(0, operatorPrefix + dm().user().name);
    setPanel(1, QStringLiteral("操作帐套：") + app().accountSetName);
    setPanel(2, QStringLiteral("系统日期：") +
                    QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
    refreshPeriod();
    refreshState();
}

void TfrmMain::changeOperator()
{
    // The windows were opened with the rights of the operator who leaves: they close first,
    // asking about unsaved edits as "全部关闭" does. One kept open stops the change.
    closeAllChildren();
    // A sub-window still shown after closeAllChildren holds a child that refused to close. The
    // navigation window is skipped by its title, just as closeAllChildren skips it.
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (!sub->isHidden() && sub->widget() && sub->widget()->windowTitle() != kNavigation)
            return;
    }
    TUser user;
    // Unlike the first login, a cancel here keeps the current operator, and only Terminated ends
    // the program. Panel 0 gets the prefix 当前操作员 instead of 操作员.
    switch (Login(dm(), &user, this)) {
    case TfrmLogin::Outcome::LoggedIn:
        dm().setUser(user);
        if (app().session)
            app().session->setOperator(user.name);
        setPanel(0, QStringLiteral("当前操作员：") + user.name);
        break;
    case TfrmLogin::Outcome::Terminated:
        terminate();
        break;
    case TfrmLogin::Outcome::Cancelled:
        break;
    }
}

void TfrmMain::refreshPeriod()
{
    int year = 0, period = 0;
    bool opening = false;
    // When the read fails, the values stay at their defaults. Year 0 then leaves panels 3 and 4
    // showing their labels only, because the period panel also tests the year.
    runGuarded(
        [&] {
            dm().getCurrentPeriod(&year, &period);
            opening = dm().isOpeningDone();
        },
        QString());
    setPanel(3, QStringLiteral("帐套年度:") + (year ? QString::number(year) : QString()));
    setPanel(4, QStringLiteral("帐套期间:") + (year ? QString::number(period) : QString()));
    // N18 is a toggle: once the opening is done, its caption offers to undo it.
    m_actions.value(QStringLiteral("N18"))
        ->setText(opening ? QStringLiteral("取消期初设置完成") : QStringLiteral("期初设置完成"));
}

void TfrmMain::refreshState()
{
    bool stocktaking = false, opening = false;
    runGuarded(
        [&] {
            stocktaking = dm().isStocktaking();
            opening = dm().isOpeningDone();
        },
        QString());
    // Stocktaking takes precedence; only when it is off does the opening flag choose between
    // normal and preparing to go live.
    setPanel(5, stocktaking ? QStringLiteral("系统状态：盘点进行中")
                : opening   ? QStringLiteral("系统状态：正常")
                            : QStringLiteral("系统状态：上线准备中"));
}

// --- the gate -----------------------------------------------------------------------------

bool TfrmMain::checkRight(const QString &module)
{
    bool granted = false;
    const Result r =
        runGuarded([&] { granted = dm().hasRight(module); }, QStringLiteral("读取权限出现错误！"));
    // A failed read of the rights denies the action and shows the error, while a missing right
    // shows kNoRight. Both cases return false.
    if (!r.ok) {
        InfoBox(r.message);
        return false;
    }
    if (!granted)
        InfoBox(kNoRight);
    return granted;
}

void TfrmMain::runAction(const QString &name)
{
    // Names from kItems find no entry and run without a check. Within kActions, an empty right
    // such as that of ChangePWD runs for every operator, while actBF checks 数据备份.
    const Def *def = nullptr;
    for (const Def &d : kActions) {
        if (name == QLatin1String(d.name))
            def = &d;
    }
    if (def) {
        const QString right =
            def->right ? QString::fromUtf8(def->right) : QString::fromUtf8(def->caption);
        if (!right.isEmpty() && !checkRight(right))
            return;
    }

    // Built once, on the first call; names not found in it go to runRegisteredAction. actBF and
    // actHF share backupRestore with 0 and 1, and the month-end handler takes true for the cancel.
    static const QHash<QString, std::function<void(TfrmMain *)>> own = {
        {QStringLiteral("ActChangeOperator"), [](TfrmMain *m) { m->changeOperator(); }},
        {QStringLiteral("ChangePWD"), [](TfrmMain *m) { ShowChangePassword(dm(), m); }},
        {QStringLiteral("actBF"), [](TfrmMain *m) { m->backupRestore(0); }},
        {QStringLiteral("actHF"), [](TfrmMain *m) { m->backupRestore(1); }},
        {QStringLiteral("actStartPD"), [](TfrmMain *m) { m->startStocktake(); }},
        {QStringLiteral("actEndPD"), [](TfrmMain *m) { m->endStocktake(); }},
        {QStringLiteral("actMonthEndproc"), [](TfrmMain *m) { m->monthEnd(false); }},
        {QStringLiteral("ActCancelMonthEndProc"), [](TfrmMain *m) { m->monthEnd(true); }},
        {QStringLiteral("actYearEndProc"), [](TfrmMain *m) { m->yearEnd(); }},
        {QStringLiteral("actPOS"), [](TfrmMain *m) { m->pointOfSale(); }},
        {QStringLiteral("ActAbout"), [](TfrmMain *m) { m->about(); }},
        {QStringLiteral("N18"), [](TfrmMain *m) { m->openingToggle(); }},
        {QStringLiteral("actManual"), [](TfrmMain *m) { m->manual(); }},
        {QStringLiteral("actCalculator"), [](TfrmMain *m) { m->calculator(); }},
        {QStringLiteral("actWebSite"), [](TfrmMain *m) { m->webSite(); }},
        {QStringLiteral("actCloseAll"), [](TfrmMain *m) { m->closeAllChildren(); }},
    };
    if (const auto it = own.constFind(name); it != own.constEnd()) {
        it.value()(this);
        return;
    }
    runRegisteredAction(name);
}

// --- child windows ------------------------------------------------------------------------

void TfrmMain::addChildWindow(QWidget *child)
{
    // The sub-window owns the child and is deleted when closed.
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    // Closing the frame therefore destroys it, and its destroyed signal removes the menu entry and
    // the tab.
    sub->setAttribute(Qt::WA_DeleteOnClose, true);
    sub->setWindowIcon(windowIcon());

    const QString title = child->windowTitle();
    auto *entry = new QAction(title, m_menuWindow);
    entry->setCheckable(true);
    m_windowGroup->addAction(entry);
    m_menuWindow->addAction(entry);
    m_windowEntries.insert(sub, entry);
    connect(entry, &QAction::triggered, this, [this, sub] {
        m_mdi->setActiveSubWindow(sub);
        sub->showMaximized();
    });

    // addTab on an empty bar emits currentChanged. m_syncing keeps onTabChanged from activating
    // the sub-window before it is shown.
    m_syncing = true;
    const int tab = m_tabs->addTab(title);
    // The tab holds the frame as a QObject pointer, which tabIndexOf finds by a linear search.
    m_tabs->setTabData(tab, QVariant::fromValue(static_cast<QObject *>(sub)));
    m_syncing = false;

    // Title changes of the child are copied to its window-menu entry and to its tab.
    connect(child, &QWidget::windowTitleChanged, this, [this, sub](const QString &t) {
        if (QAction *a = m_windowEntries.value(sub))
            a->setText(t);
        if (const int i = tabIndexOf(sub); i >= 0)
            m_tabs->setTabText(i, t);
    });
    // By the time this runs, the frame is being destroyed; removeChildEntry uses the pointer only
    // as a map key and for comparison, never dereferencing it.
    connect(sub, &QObject::destroyed, this, [this, sub] { removeChildEntry(sub); });
    // A child that closes itself (its own exit button) takes its frame with it.
    connect(child, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });

    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    // Called directly as well, so the menu check, the tab and the colours follow at once.
    onSubWindowActivated(sub);
}

// Brings forward an open child by its object name; returns false when no such child is open.
bool TfrmMain::activateChildWindow(const QString &objectName)
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == objectName) {
            sub->showMaximized();
            m_mdi->setActiveSubWindow(sub);
            onSubWindowActivated(sub);
            return true;
        }
    }
    return false;
}

QList<QWidget *> TfrmMain::childWindows() const
{
    QList<QWidget *> list;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->widget())
            list.append(sub->widget());
    }
    return list;
}

void TfrmMain::closeAllChildren()
{
    const QList<QMdiSubWindow *> subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    // Closes the newest first. A child may refuse close() and then stays open, and the navigation
    // window, recognised by its title, is never closed.
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) {
        QMdiSubWindow *sub = *it;
        if (sub->widget() && sub->widget()->windowTitle() == kNavigation)
            continue;
        sub->close();
    }
}

int TfrmMain::tabIndexOf(QMdiSubWindow *sub) const
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabData(i).value<QObject *>() == sub)
            return i;
    }
    // -1 when no tab holds this frame.
    return -1;
}

void TfrmMain::removeChildEntry(QMdiSubWindow *sub)
{
    // take() removes the entry from the map before it is deleted, so a second call finds nothing
    // to delete.
    if (QAction *a = m_windowEntries.take(sub))
        delete a;
    if (const int i = tabIndexOf(sub); i >= 0) {
        m_syncing = true;
        m_tabs->removeTab(i);
        m_syncing = false;
    }
    // The window active afterwards gets the check mark, tab and colours. When none is left, the
    // null value is ignored by onSubWindowActivated.
    onSubWindowActivated(m_mdi->activeSubWindow());
}

void TfrmMain::onSubWindowActivated(QMdiSubWindow *sub)
{
    // Null arrives when no sub-window is active any more, for example after the last one is
    // closed; nothing changes then.
    if (!sub)
        return;
    if (QAction *a = m_windowEntries.value(sub))
        a->setChecked(true);
    const int i = tabIndexOf(sub);
    if (i >= 0 && m_tabs->currentIndex() != i) {
        m_syncing = true;
        m_tabs->setCurrentIndex(i);
        m_syncing = false;
    }
    colourTabs(sub->widget() && sub->widget() == m_navigation);
    // the administrator's list of who is connected shows the window each one is in
    if (app().session && sub->widget())
        app().session->setWindow(sub->widget()->windowTitle());
}

void TfrmMain::onTabChanged(int index)
{
    // -1 comes when the last tab has been removed.
    if (index < 0)
        return;
    auto *sub = qobject_cast<QMdiSubWindow *>(m_tabs->tabData(index).value<QObject *>());
    colourTabs(sub && sub->widget() == m_navigation);
    // The colours follow the tab in every case, but the sub-window is activated only for a change
    // made by the user, not one set by code under m_syncing.
    if (m_syncing || !sub)
        return;
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
}

void TfrmMain::colourTabs(bool navigationSelected)
{
    // With navigation selected, the bar is blue and the tab borders grey; otherwise the bar is
    // grey and the borders blue. In both cases the tabs are 12% lighter than the bar.
    const QColor bg = navigationSelected ? kBlue : kGrey;
    const QColor shadow = navigationSelected ? kGrey : kBlue;
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar { background: %1; }"
                       "QTabBar::tab { background: %2; color: black; padding: 4px 14px;"
                       " border: 1px solid %3; border-bottom: none; margin-right: 2px; }"
                       "QTabBar::tab:selected { background: white; font-weight: bold; }"
                       "QTabBar::tab:hover { color: teal; }")
            .arg(bg.name(), bg.lighter(112).name(), shadow.name()));
    m_tabs->setProperty("navigationSelected", navigationSelected);
}

} // namespace varelo::ui
