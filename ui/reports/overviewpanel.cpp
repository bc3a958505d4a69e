/*
 * Builds the business overview from one reports::Overview: six figure buttons, a twelve-month
 * chart and four lists. load checks the right, then reads the overview on a QThread over a
 * connection of its own, opened from the report source's spec. The outcome is passed back through
 * a shared pointer to a handler on the panel's thread. show copies the result into m_overview,
 * which the click handlers read later to open a report with an item's input. openOverview wraps
 * the panel in a window and starts the first read.
 */
#include "overviewpanel.h"

#include "chartdraw.h"
#include "data/connection.h"
#include "data/reportingstandby.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/tfrmbase.h"
#include "tfrmreport.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace varelo::ui {

using namespace reports;

namespace {

// The right that load checks; without it the panel only shows a message.
const QString kRight = QStringLiteral("经营概况");

// Object names of the six buttons, in the same order as the item arrays in the click handler and
// in show.
const char *const kFigureNames[] = {"btnSalesToday", "btnProfitToday", "btnSalesMonth",
                                    "btnProfitMonth", "btnBelowMinimum", "btnAboveMaximum"};

int decimalsNow()
{
    return app().dm ? app().dm->decimals() : 2;
}

// Builds a button's text: the caption, the current value, and, when before is given, the previous
// value with the change as a percentage of its absolute value. For example, value 120 against 100
// gives "（+20.0%）", and 80 against -100 gives (80+100)/100·100 = "（+180.0%）".
QString figureText(const OverviewItem &item, const QString &before)
{
    QString t = item.caption + QLatin1Char('\n') +
                chartNumber(item.value, item.amount, item.amount ? decimalsNow() : 0);
    if (!before.isEmpty()) {
        t += QLatin1Char('\n') + before + QLatin1Char(' ') +
             chartNumber(item.previous, item.amount, decimalsNow());
        // No percentage is shown when the previous value is zero, which avoids dividing by zero.
        if (item.previous != 0) {
            const double change = (item.value - item.previous) / std::abs(item.previous) * 100;
            // A negative change already carries its minus sign from arg, so only a plus is added.
            t += QStringLiteral("（%1%2%）")
                     .arg(change >= 0 ? QStringLiteral("+") : QString())
                     .arg(change, 0, 'f', 1);
        }
    }
    return t;
}

} // namespace

OverviewPanel::OverviewPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlOverview"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 6, 8, 6);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("经营概况"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #284e82;"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblOverviewStatus"));
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_refresh->setObjectName(QStringLiteral("btnRefresh"));
    head->addWidget(title);
    head->addWidget(m_status, 1);
    head->addWidget(m_refresh);
    v->addLayout(head);

    auto *body = new QHBoxLayout;
    auto *figures = new QGridLayout;
    // The six buttons form three rows of two (i/2 is the row, i%2 the column) and stay disabled
    // until the first show.
    for (int i = 0; i < 6; ++i) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(kFigureNames[i]));
        b->setMinimumSize(150, 64);
        b->setEnabled(false);
        figures->addWidget(b, i / 2, i % 2);
        m_figures << b;
        // The handler reads m_overview at click time, so it opens the item from the latest read.
        connect(b, &QPushButton::clicked, this, [this, i] {
            const OverviewItem *items[] = {&m_overview.salesToday,   &m_overview.profitToday,
                                           &m_overview.salesMonth,   &m_overview.profitMonth,
                                           &m_overview.belowMinimum, &m_overview.aboveMaximum};
            open(*items[i]);
        });
    }
    body->addLayout(figures);
    m_months = new charts::ChartView(this);
    m_months->setObjectName(QStringLiteral("chartMonths"));
    m_months->setMinimumSize(420, 220);
    // Clicking a month opens 商品销售汇总表 with that month's period as input. Indexes outside the loaded
    // periods are ignored.
    connect(m_months, &charts::ChartView::categoryClicked, this, [this](int i) {
        if (i >= 0 && i < m_overview.months.periods.size())
            open({{}, 0, 0, true, QStringLiteral("商品销售汇总表"), m_overview.months.periods.at(i)});
    });
    body->addWidget(m_months, 1);
    v->addLayout(body, 1);

    auto *lists = new QHBoxLayout;
    // The lists are created in this order, which the sources array in the activation handler and
    // the fillList calls in show both depend on.
    for (const auto &[name, caption] :
         {std::pair{"lstTopProducts", "本月销售前五名"}, std::pair{"lstReceivables", "应收款最多"},
          std::pair{"lstPayables", "应付款最多"}, std::pair{"lstAccounts", "帐户余额"}}) {
        auto *t = new QTreeWidget(this);
        t->setObjectName(QLatin1String(name));
        t->setColumnCount(2);
        t->setHeaderLabels({QString::fromUtf8(caption), QStringLiteral("金额")});
        t->setRootIsDecorated(false);
        t->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        t->header()->setStretchLastSection(false);
        t->setMinimumHeight(120);
        lists->addWidget(t);
        m_lists << t;
        // The activated row's index selects the item at the same index in the matching overview
        // list; rows past its end are ignored.
        connect(t, &QTreeWidget::itemActivated, this, [this, t](QTreeWidgetItem *item) {
            const int list = int(m_lists.indexOf(t));
            const QList<OverviewItem> *sources[] = {&m_overview.topProducts,
                                                    &m_overview.receivables, &m_overview.payables,
                                                    &m_overview.accounts};
            const int row = t->indexOfTopLevelItem(item);
            if (row >= 0 && row < sources[list]->size())
                open(sources[list]->at(row));
        });
    }
    v->addLayout(lists);
    connect(m_refresh, &QPushButton::clicked, this, &OverviewPanel::load);
}

// The finished handler is disconnected first so it cannot run on a half-destroyed panel. The
// destructor then waits for the read to end before deleting the thread.
OverviewPanel::~OverviewPanel()
{
    // The read keeps its own connection: it ends before the panel goes.
    if (m_thread) {
        disconnect(m_thread, nullptr, this, nullptr);
        m_thread->wait();
        delete m_thread.data();
    }
}

QPushButton *OverviewPanel::figureButton(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

QTreeWidget *OverviewPanel::list(const QString &objectName) const
{
    return findChild<QTreeWidget *>(objectName);
}

// Returns without doing anything when there is no data module or a read is already running. A
// hasRight call that throws counts as no right.
void OverviewPanel::load()
{
    TDM *dm = app().dm;
    if (!dm || m_thread)
        return;
    bool granted = false;
    try {
        granted = dm->hasRight(kRight);
    } catch (...) {
        granted = false;
    }
    if (!granted) {
        m_status->setText(QStringLiteral("无此项目操作权限！"));
        return;
    }
    // Everything the thread needs (spec, decimals, today's date) is copied here on the GUI thread,
    // and the lambda captures these by value.
    const Connection::Spec spec = dm->reportSource().conn->spec();
    const int decimals = dm->decimals();
    const QDate today = QDate::currentDate();
    // Both the thread body and the finished handler hold the result, so it lives until both are
    // done with it.
    auto result = std::make_shared<std::pair<Result, Overview>>();
    m_status->setText(QStringLiteral("正在读取……"));
    m_refresh->setEnabled(false);
    QThread *t = QThread::create([=] {
        QString error;
        // The read opens its own connection from the spec. A failed open becomes a failure whose
        // detail is the open error.
        std::unique_ptr<Connection> conn = spec.open(&error);
        if (!conn) {
            result->first = Result::failure(QStringLiteral("读取经营概况出错！"), error);
            return;
        }
        result->first = loadOverview(*conn, today, decimals, &result->second);
    });
    m_thread = t;
    // Runs on the panel's thread once the read ends. It clears m_thread so load can run again,
    // deletes the thread later, and shows either the message with its detail or the new overview.
    connect(t, &QThread::finished, this, [this, t, result] {
        m_thread = nullptr;
        t->deleteLater();
        m_refresh->setEnabled(true);
        if (!result->first) {
            m_status->setText(result->first.message + QLatin1Char(' ') + result->first.detail);
            return;
        }
        show(result->second);
    });
    t->start(QThread::LowPriority);
}

// Stores the overview for the click handlers, then fills the widgets. Sales and profit compare
// today with yesterday and the month with the same period last month; the two stock figures have
// no comparison.
void OverviewPanel::show(const Overview &o)
{
    m_overview = o;
    m_loaded = true;
    const OverviewItem *items[] = {&o.salesToday, &o.profitToday,  &o.salesMonth,
                                   &o.profitMonth, &o.belowMinimum, &o.aboveMaximum};
    const QString before[] = {QStringLiteral("昨日"), QStringLiteral("昨日"),
                              QStringLiteral("上月同期"), QStringLiteral("上月同期"), QString(),
                              QString()};
    for (int i = 0; i < 6; ++i) {
        m_figures.at(i)->setText(figureText(*items[i], before[i]));
        m_figures.at(i)->setEnabled(true);
    }
    m_months->setData(o.months, decimalsNow());
    fillList(m_lists.at(0), o.topProducts);
    fillList(m_lists.at(1), o.receivables);
    fillList(m_lists.at(2), o.payables);
    fillList(m_lists.at(3), o.accounts);
    m_status->setText(QStringLiteral("更新于 ") +
                      QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    emit loaded();
}

// Replaces the rows with one per item: the caption, and the value formatted and right-aligned.
void OverviewPanel::fillList(QTreeWidget *list, const QList<OverviewItem> &items)
{
    list->clear();
    for (const OverviewItem &item : items) {
        auto *row = new QTreeWidgetItem(
            list, {item.caption, chartNumber(item.value, item.amount, decimalsNow())});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// An item whose report name matches no descriptor opens nothing.
void OverviewPanel::open(const OverviewItem &item)
{
    if (const ReportDescriptor *d = findReport(item.report)) {
        openReportWith(*d, item.input);
    }
}

// The factory builds a window holding one panel and starts its first read. The window is keyed by
// the name frmOverview.
void openOverview()
{
    showChildWindow(QStringLiteral("frmOverview"), []() -> QWidget * {
        auto *w = new TfrmBase;
        w->setObjectName(QStringLiteral("frmOverview"));
        w->setWindowTitle(QStringLiteral("经营概况"));
        auto *v = new QVBoxLayout(w);
        auto *panel = new OverviewPanel(w);
        v->addWidget(panel);
        w->resize(1100, 640);
        panel->load();
        return w;
    });
}

} // namespace varelo::ui
