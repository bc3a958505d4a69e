/*
 * Builds the navigation window from the kPages table. Each entry becomes a radio button in the
 * left column and a panel of picture buttons; all panels are stacked in one host above the
 * overview panel, and showPage keeps exactly one of them visible. A function button stores only an
 * action name and looks up the main window's action when clicked, so a name the main window lacks
 * leaves that button doing nothing. Page 12 also gets the opening completion button, which goes
 * through completeOpening. Closing and Escape are refused until allowClose has been called.
 */
#include "tfrmdh.h"

#include "actionregistry.h"
#include "framework/appcontext.h"
#include "framework/tactivebutton.h"
#include "navpictures.h"
#include "reports/overviewpanel.h"
#include "tfrmmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// One page of the table: `page` is its slot in m_pages (1 to 12), `topic` is both the page
// button's picture caption and the panel title, and `color` tints every function picture on that
// page.
struct PageDef
{
    int page;
    const char *topic;
    QColor color;
    // "caption=actionName" items, in order
    const char *items;
};

// Page buttons from top to bottom.
const PageDef kPages[] = {
    {4, "基础资料", QColor(64, 145, 108),
     "部门=actDepart 员工=actEmployee 往来单位=actCompany 货品类别=ActProductType "
     "货品=actProduct 仓库=actCK 出入库类型=actIOType 收支类型=actSZType 币种=actMoenyType "
     "帐户=actAccount 期初库存=actQCKC"},
    {6, "采购管理", QColor(52, 110, 190),
     "收货单=actBillCGSHD 退货单=actBillCGTHD 当前库存=actListStore"},
    {7, "销售管理", QColor(214, 110, 40),
     "出货单=actBillXSCHD 退货单=actBillXSTHD 当前库存=actListStore"},
    {1, "库房管理", QColor(150, 95, 50),
     "入库单=actInvoke 出库单=actOutvoke 调拨单=actChangeStore 组装拆卸单=actZZCXD "
     "启动盘点=actStartPD 盘点单=actBillPDD 结束盘点=actEndPD 月终结存=actMonthEndproc "
     "当前库存=actListStore"},
    {8, "财务管理", QColor(180, 60, 70), "付款单=actFKD 收款单=actSKD 帐户余额=actZHYE"},
    {9, "采购报表", QColor(70, 100, 160),
     "供应商采购汇总表=actListGYSCGHZB 部门采购汇总表=actBMCGHZB 业务员采购汇总表=actYWYCGHZB "
     "商品采购汇总表=actSPCGHZB 供应商采购明细表=actGYSCGMXB 部门采购明细表=actBMCGMXB "
     "业务员采购明细表=actYWYCGMXB 商品采购明细表=actSPCGMXB"},
    {10, "销售报表", QColor(200, 120, 50),
     "客户销售汇总表=actKHXSHZB 部门销售汇总表=actBMXSHZB 业务员销售汇总表=actYWYXSHZB "
     "商品销售汇总表=actSPXSHZB 客户销售明细表=actKHXSMXB 部门销售明细表=actBMXSMXB "
     "业务员销售明细表=actYWYXSMXB 商品销售明细表=actSPXSMXB 收银员日汇总表=actSYYPOSHZB "
     "收银员日明细表=actSYYPOSMXB"},
    {2, "库存报表", QColor(120, 90, 60),
     "当前库存表=actListStore 库存分布状况表=actListKCFB 仓库汇总表=actKCHZ 部门汇总表=actBMHZ "
     "往来单位汇总表=actWLDWHZ 业务类型汇总表=actYWLXHZ 商品汇总表=actProductHZ "
     "仓库明细表=actKCMX 部门明细表=actBMMX 往来单位明细表=actWLDWMX 业务类型明细表=actYWLXMX "
     "商品明细表=actProductMX 超储物资表=actHighStore 短缺物资表=actListLowStore"},
    {11, "财务报表", QColor(160, 70, 110),
     "应收应付=actYSYFYE 帐户余额=actZHYE 往来单位收支汇总表=actWLDWSZHZB "
     "部门收支汇总表=actBMSZHZB 帐户收支汇总表=actZHSZHZB 往来单位收支明细表=actWLDWSZMXB "
     "部门收支明细表=actBMSZMXB 帐户收支明细表=actZHSZMXB"},
    {5, "系统设置", QColor(90, 100, 120),
     "企业信息=ActCompanyInfo 系统参数=actSystem 角色权限=actActor 用户管理=actUser "
     "修改密码=ChangePWD 数据备份=actBF 数据恢复=actHF"},
    {12, "入门向导", QColor(40, 130, 150),
     "企业信息=ActCompanyInfo 系统参数=actSystem 角色权限=actActor 用户管理=actUser "
     "部门=actDepart 员工=actEmployee 往来单位=actCompany 货品类别=ActProductType "
     "货品=actProduct 仓库=actCK 出入库类型=actIOType 收支类型=actSZType 币种=actMoenyType "
     "帐户=actAccount 期初库存=actQCKC"},
};

// The left column is this width plus its 12-pixel margins on both sides, so 132 + 24 = 156 pixels
// wide.
const QSize kPageButtonSize(132, 36);
// Function buttons per grid row: the n-th button, counted from 0, goes to row n / 6 and column n %
// 6, so n = 7 lands at row 1, column 1.
constexpr int kColumns = 6;
} // namespace

TfrmDH::TfrmDH(TfrmMain &main, QWidget *parent)
    : TfrmBase(parent)
    , m_main(main)
{
    setWindowTitle(QStringLiteral("系统导航"));
    // Without auto-fill the palette's Window colour below would not be painted behind the panels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("pnlLeft"));
    column->setFixedWidth(kPageButtonSize.width() + 24);
    column->setStyleSheet(QStringLiteral(
        "#pnlLeft { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #7ba2ce, "
        "stop:1 #4f78a8); }"));
    auto *colLay = new QVBoxLayout(column);
    colLay->setContentsMargins(12, 16, 12, 16);
    colLay->setSpacing(6);
    auto *colTitle = new QLabel(QStringLiteral("功能导航"));
    colTitle->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    colTitle->setAlignment(Qt::AlignCenter);
    colLay->addWidget(colTitle);
    colLay->addSpacing(6);

    auto *pagesHost = new QWidget;
    auto *pagesLay = new QVBoxLayout(pagesHost);
    pagesLay->setContentsMargins(0, 0, 0, 0);
    // All 12 slots exist before the loop so each panel can go straight to index page - 1, since
    // kPages lists the pages out of order (4, 6, 7, 1, ...).
    for (int i = 1; i <= 12; ++i)
        m_pages.append(nullptr);
    // The table order is the button order from the top: button 1 shows page 4 and button 11 shows
    // page 12. The "tag" property is what showPage matches against.
    for (const PageDef &d : kPages) {
        auto *b = new TActiveRadioButton(column);
        b->setObjectName(QStringLiteral("rbPage%1").arg(d.page));
        b->setGroupIndex(1);
        b->setProperty("tag", d.page);
        b->setToolTip(QString::fromUtf8(d.topic));
        setPagePictures(b, QString::fromUtf8(d.topic), kPageButtonSize);
        b->setAutoSize(true);
        colLay->addWidget(b);
        m_pageButtons.append(b);
        // The page number is copied so the lambda keeps the value and not a reference into the
        // loop.
        const int page = d.page;
        connect(b, &TActiveRadioButton::clicked, this, [this, page] { showPage(page); });

        // Splitting on spaces yields the "caption=actionName" pairs, so a caption cannot itself
        // contain a space.
        QStringList items = QString::fromUtf8(d.items).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QWidget *w = buildPage(d.page, QString::fromUtf8(d.topic), items);
        w->setProperty("color", d.color);
        m_pages[d.page - 1] = w;
        pagesLay->addWidget(w);
    }
    // Page 3 has no page button.
    m_pages[2] = buildPage(3, QString(), {});
    pagesLay->addWidget(m_pages[2]);
    // The overview under every page, read once the main window shows (it never waits for it).
    m_overview = new OverviewPanel(pagesHost);
    pagesLay->addWidget(m_overview, 1);
    // With a zero delay, load runs from the event loop after this constructor has returned; the
    // panel exists now and is filled later.
    QTimer::singleShot(0, m_overview, &OverviewPanel::load);
    colLay->addStretch();
    lay->addWidget(column);
    lay->addWidget(pagesHost, 1);

    // Page 1 (库房管理, shown by button 4) comes up first. This call also hides the other panels,
    // which have all been visible until now.
    showPage(1);
}

// Builds one panel: a title, a grid of function buttons, and on page 12 numbered captions, the
// completion button and a closing hint.
QWidget *TfrmDH::buildPage(int page, const QString &topic, const QStringList &items)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnldh%1").arg(page));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(28, 20, 28, 20);
    auto *title = new QLabel(topic);
    title->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: bold; color: #284e82; padding-bottom: 6px;"
                       "border-bottom: 2px solid #7ba2ce;"));
    v->addWidget(title);
    v->addSpacing(14);

    // The colour is looked up again by page number. Page 3 has no table entry, so it keeps an
    // invalid QColor, but it has no items to draw either.
    QColor color;
    for (const PageDef &d : kPages) {
        if (d.page == page)
            color = d.color;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(26);
    grid->setVerticalSpacing(18);
    // Page 12 numbers its captions: its 15 items read "1. 企业信息" to "15. 期初库存", and the completion
    // button goes in at n = 15 as "16. 期初设置完成", which is row 2, column 3.
    const bool steps = page == 12;
    int n = 0;
    // place captures n by reference and advances it. Captions built from n + 1 before the call
    // therefore match the cell being filled.
    const auto place = [&](TActiveButton *b, const QString &caption) {
        auto *cell = new QWidget;
        auto *cv = new QVBoxLayout(cell);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(4);
        cv->addWidget(b, 0, Qt::AlignHCenter);
        auto *label = new QLabel(caption);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setFixedWidth(104);
        cv->addWidget(label, 0, Qt::AlignHCenter);
        grid->addWidget(cell, n / kColumns, n % kColumns, Qt::AlignTop | Qt::AlignHCenter);
        ++n;
    };
    for (const QString &item : items) {
        const QString caption = item.section(QLatin1Char('='), 0, 0);
        const QString actionName = item.section(QLatin1Char('='), 1, 1);
        auto *b = new TActiveButton;
        // The name includes the page because one action can appear on several pages (actListStore
        // is on pages 6, 7, 1 and 2); functionButton finds a button by this name.
        b->setObjectName(QStringLiteral("btn_%1_%2").arg(page).arg(actionName));
        b->setProperty("action", actionName);
        b->setToolTip(caption);
        setFunctionPictures(b, caption, color);
        b->setAutoSize(true);
        // The action is looked up on every click, and a null result does nothing.
        connect(b, &TActiveButton::clicked, this, [this, actionName] {
            if (QAction *a = m_main.action(actionName))
                a->trigger();
        });
        place(b, steps ? QStringLiteral("%1. %2").arg(n + 1).arg(caption) : caption);
    }
    if (steps) {
        // Only page 12 sets this, so openingButton stays null until that page has been built.
        m_openingButton = new TActiveButton;
        m_openingButton->setObjectName(QStringLiteral("btnQCOver"));
        m_openingButton->setToolTip(QStringLiteral("期初设置完成"));
        setFunctionPictures(m_openingButton, QStringLiteral("完"), QColor(200, 60, 60));
        m_openingButton->setAutoSize(true);
        connect(m_openingButton, &TActiveButton::clicked, this, &TfrmDH::completeOpening);
        place(m_openingButton, QStringLiteral("%1. 期初设置完成").arg(n + 1));
    }
    // Minimum widths keep the columns aligned on pages whose last row has fewer than six buttons.
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnMinimumWidth(c, 110);
    auto *row = new QHBoxLayout;
    row->addLayout(grid);
    // The stretch pushes the grid to the left edge instead of letting it spread across the panel.
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    if (steps) {
        auto *hint = new QLabel(QStringLiteral(
            "新帐套请按上面的顺序设置：先填企业信息和系统参数，建立角色与用户，再录入基础资料"
            "和期初库存，最后点“期初设置完成”，系统即可开始日常业务。"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: #555;"));
        v->addWidget(hint);
    }
    return panel;
}

void TfrmDH::showPage(int page)
{
    // Out-of-range pages are ignored, and the current page stays as it was.
    if (page < 1 || page > m_pages.size())
        return;
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setVisible(i + 1 == page);
    m_currentPage = page;
    // Only the button tagged with this page is checked, and one already checked is left alone.
    // Page 3 has no button, so no button gets checked for it.
    for (TActiveRadioButton *b : std::as_const(m_pageButtons)) {
        if (b->property("tag").toInt() == page && !b->isChecked())
            b->setChecked(true);
    }
}

TActiveRadioButton *TfrmDH::pageButton(int order) const
{
    // QList::value returns null for any order outside 1 to 11.
    return m_pageButtons.value(order - 1);
}

TActiveButton *TfrmDH::functionButton(int page, const QString &actionName) const
{
    if (page < 1 || page > m_pages.size())
        return nullptr;
    // The search is confined to that page's panel and uses the "btn_page_action" name given in
    // buildPage.
    return m_pages.at(page - 1)->findChild<TActiveButton *>(
        QStringLiteral("btn_%1_%2").arg(page).arg(actionName));
}

void TfrmDH::completeOpening()
{
    // The right check comes before the completion dialog; without the right nothing runs and the
    // period is not refreshed.
    if (!m_main.checkRight(QStringLiteral("期初库存设置完成")))
        return;
    runRegisteredAction(QStringLiteral("TfrmQCOver"));
    // Runs after the completion dialog has returned, so the main window picks up the period it has
    // left.
    m_main.refreshPeriod();
}

void TfrmDH::closeEvent(QCloseEvent *event)
{
    // While m_allowClose is false the close event is ignored and the window stays open.
    if (m_allowClose)
        TfrmBase::closeEvent(event);
    else
        event->ignore();
}

void TfrmDH::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the page, and nothing opens it again.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key stops it here, so no parent handles it either.
        event->accept();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

} // namespace varelo::ui
