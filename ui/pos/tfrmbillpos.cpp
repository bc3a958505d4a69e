#include "tfrmbillpos.h"

#include "admin/tfrmlogin.h"
#include "admin/tfrmmain.h"
#include "admin/tfrmsyslock.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/frameworkhooks.h"
#include "framework/messages.h"
#include "inventory/billpickers.h"
#include "inventory/headerlookup.h"
#include "masterdata/masterwindows.h"
#include "pos/posservice.h"
#include "pos/receipt.h"
#include "tfrmlistpos.h"
#include "tfrmsaleinfo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

TfrmMain *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<TfrmMain *>(w))
            return m;
    }
    return nullptr;
}

const QString kHelpTopic = QStringLiteral("销售管理\\前台零售.html");

struct ModeText
{
    const char *caption;
    const char *hint;
};
const ModeText kModes[] = {
    {"货号/条码", "输入商品的编号或者条形码,然后按回车键"},
    {"输入折扣", "输入单品折扣(0-1),然后按回车键"},
    {"输入折扣", "输入全单折扣(0-1),然后按回车键"},
    {"收款金额", "输入客户实收金额,然后按回车键"},
    {"抹零金额", "输入本交易要抹零的金额,然后按回车键"},
    {"输入数量", "输入商品的数量,然后按回车键"},
};

const struct
{
    int key;
    const char *caption;
} kButtons[] = {
    {Qt::Key_Escape, "退出零售Esc"}, {Qt::Key_End, "打印小票End"},  {Qt::Key_Home, "收   款HOME"},
    {Qt::Key_Left, "数    量<-"},    {Qt::Key_Right, "货号条码->"}, {Qt::Key_F1, "帮     助F1"},
    {Qt::Key_F2, "赠送商品F2"},      {Qt::Key_F3, "删除商品F3"},    {Qt::Key_F4, "交易挂起F4"},
    {Qt::Key_F5, "交易弹出F5"},      {Qt::Key_F6, "单品折扣F6"},    {Qt::Key_F7, "整单折扣F7"},
    {Qt::Key_F8, "锁住屏幕F8"},      {Qt::Key_F9, "取消交易F9"},    {Qt::Key_F10, "换收银员F10"},
    {Qt::Key_F11, "抹    零F11"},
};

const char *const kColumns[] = {"货品编号", "货品名称", "单位", "数量",
                                "单价",     "折扣",     "实价", "金额"};

QLineEdit *field(QWidget *parent, const char *name, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setReadOnly(readOnly);
    if (readOnly) {
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet(QStringLiteral("background: #eaeaea;"));
    }
    return e;
}

QLineEdit *totalField(QWidget *parent, const char *name)
{
    QLineEdit *e = field(parent, name, true);
    QFont f = e->font();
    f.setPointSize(18);
    f.setBold(true);
    e->setFont(f);
    e->setAlignment(Qt::AlignRight);
    e->setStyleSheet(QStringLiteral("background: black; color: #00ff40;"));
    return e;
}

} // namespace

TfrmBillPOS::TfrmBillPOS(TDM &dm, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_titlePanel(new QFrame(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("TfrmBillPOS"));
    setWindowTitle(QStringLiteral("零售单"));

    // Title panel: blue-green for a sale, red for a return.
    m_titlePanel->setObjectName(QStringLiteral("Panel1"));
    m_titlePanel->setAutoFillBackground(true);
    lblTitle = new QLabel(QStringLiteral("前台零售"), m_titlePanel);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setPointSize(20);
    tf.setBold(true);
    lblTitle->setFont(tf);
    lblTitle->setAlignment(Qt::AlignCenter);
    auto *tl = new QVBoxLayout(m_titlePanel);
    tl->addWidget(lblTitle);

    auto *header = new QFrame(this);
    buildHeader(header);

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setModel(m_model);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setFocusPolicy(Qt::NoFocus);
    DBGridEh1->setAlternatingRowColors(true);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    QStringList headers;
    for (const char *c : kColumns)
        headers << QString::fromUtf8(c);
    m_model->setHorizontalHeaderLabels(headers);

    // Entry panel: mode caption, the entry field, the hint; the totals beside it.
    auto *entry = new QFrame(this);
    entry->setFrameShape(QFrame::StyledPanel);
    auto *el = new QGridLayout(entry);
    LabCaption = new QLabel(entry);
    LabCaption->setObjectName(QStringLiteral("LabCaption"));
    QFont cf = LabCaption->font();
    cf.setPointSize(16);
    cf.setBold(true);
    LabCaption->setFont(cf);
    edtCodeBar = new QLineEdit(entry);
    edtCodeBar->setObjectName(QStringLiteral("edtCodeBar"));
    QFont ef = edtCodeBar->font();
    ef.setPointSize(20);
    edtCodeBar->setFont(ef);
    // Digits and one decimal point.
    edtCodeBar->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), edtCodeBar));
    LabHit = new QLabel(entry);
    LabHit->setObjectName(QStringLiteral("LabHit"));
    el->addWidget(LabCaption, 0, 0);
    el->addWidget(edtCodeBar, 1, 0);
    el->addWidget(LabHit, 2, 0);
    auto *totals = new QGridLayout;
    edtZJE = totalField(entry, "edtZJE");
    edtZKJE = totalField(entry, "edtZKJE");
    edtMLJE = totalField(entry, "edtMLJE");
    edtYSJE = totalField(entry, "edtYSJE");
    const struct
    {
        const char *caption;
        QLineEdit *edit;
    } tot[] = {
        {"总金额", edtZJE}, {"折扣金额", edtZKJE}, {"抹零金额", edtMLJE}, {"应收金额", edtYSJE}};
    int i = 0;
    for (const auto &t : tot) {
        auto *l = new QLabel(QString::fromUtf8(t.caption), entry);
        l->setFont(cf);
        totals->addWidget(l, i / 2 * 2, i % 2);
        totals->addWidget(t.edit, i / 2 * 2 + 1, i % 2);
        ++i;
    }
    el->addLayout(totals, 0, 1, 3, 1);
    el->setColumnStretch(0, 1);
    el->setColumnStretch(1, 1);

    auto *buttonPanel = new QFrame(this);
    buildButtons(buttonPanel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_titlePanel);
    layout->addWidget(header);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(entry);
    layout->addWidget(buttonPanel);

    runGuarded(
        [&] {
            const RetailSettings s = m_dm.retailSettings();
            m_roundOffLimit = s.roundOffLimit;
            m_printer = s.receiptPrinter;
        },
        QString());
    setReturn(false);
    initNewBill();
    setMode(PosMode::Product);
    resize(1000, 700);
}

void TfrmBillPOS::buildHeader(QWidget *parent)
{
    auto *g = new QGridLayout(parent);
    g->setContentsMargins(4, 0, 4, 0);
    edtNO = field(parent, "edtNO", true);
    edtDate = field(parent, "edtDate", true);
    edtOper = field(parent, "edtOper", true);
    edtCK = field(parent, "edtCK", false);
    edtZH = field(parent, "edtZH", false);
    btnCK = pickerButton(parent, "btnCK");
    btnZH = pickerButton(parent, "btnZH");
    btnCK->setFocusPolicy(Qt::NoFocus);
    btnZH->setFocusPolicy(Qt::NoFocus);
    mMemo = field(parent, "mMemo", false);
    rbSale = new QRadioButton(QStringLiteral("销货"), parent);
    rbReturn = new QRadioButton(QStringLiteral("退货"), parent);
    rbSale->setFocusPolicy(Qt::NoFocus);
    rbReturn->setFocusPolicy(Qt::NoFocus);
    auto *group = new QButtonGroup(parent);
    group->addButton(rbSale, 0);
    group->addButton(rbReturn, 1);
    rbSale->setChecked(true);
    connect(rbReturn, &QRadioButton::toggled, this, [this](bool on) {
        setReturn(on);
        edtCodeBar->setFocus();
    });
    auto *types = new QWidget(parent);
    types->setObjectName(QStringLiteral("RadioGroup1"));
    auto *tl = new QHBoxLayout(types);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(rbSale);
    tl->addWidget(rbReturn);

    auto label = [parent](const char *t) { return new QLabel(QString::fromUtf8(t), parent); };
    g->addWidget(label("单号："), 0, 0, Qt::AlignRight);
    g->addWidget(edtNO, 0, 1);
    g->addWidget(label("日期："), 0, 2, Qt::AlignRight);
    g->addWidget(edtDate, 0, 3);
    g->addWidget(label("收银员："), 0, 4, Qt::AlignRight);
    g->addWidget(edtOper, 0, 5);
    g->addWidget(types, 0, 6);
    g->addWidget(label("仓库："), 1, 0, Qt::AlignRight);
    g->addWidget(withPicker(edtCK, btnCK), 1, 1);
    g->addWidget(label("帐户："), 1, 2, Qt::AlignRight);
    g->addWidget(withPicker(edtZH, btnZH), 1, 3);
    g->addWidget(label("备注："), 1, 4, Qt::AlignRight);
    g->addWidget(mMemo, 1, 5, 1, 2);

    m_warehouse = warehouseLookup(edtCK, btnCK);
    TDM *data = &m_dm;
    m_account = new HeaderLookup(
        edtZH, btnZH, [data](const QString &t) { return data->findAccount(t); },
        [](QWidget *p, qint64 *id, QString *n) {
            return runPicker(masterPicker(QStringLiteral("帐户表")), p, id, n);
        },
        QStringLiteral("无此帐户请检查输入！"), true);
}

void TfrmBillPOS::buildButtons(QWidget *parent)
{
    auto *g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const auto &b : kButtons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.caption), parent);
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setMinimumHeight(34);
        const int key = b.key;
        connect(btn, &QPushButton::clicked, this, [this, key] { handleKey(key); });
        buttons.insert(key, btn);
        g->addWidget(btn, i / 8, i % 8);
        ++i;
    }
}

void TfrmBillPOS::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    edtCodeBar->setFocus();
}

int TfrmBillPOS::currentRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return i.row();
    return m_ticket.lines.isEmpty() ? -1 : 0;
}

void TfrmBillPOS::setReturn(bool isReturn)
{
    m_ticket.isReturn = isReturn;
    QPalette p = m_titlePanel->palette();
    // 13542011 as a Windows colour reference (blue-green-red bytes).
    p.setColor(QPalette::Window, isReturn ? QColor(Qt::red) : QColor(123, 162, 206));
    m_titlePanel->setPalette(p);
    lblTitle->setText(isReturn ? QStringLiteral("前台零售 - 退货") : QStringLiteral("前台零售"));
}

void TfrmBillPOS::setMode(PosMode mode)
{
    m_mode = mode;
    const ModeText &t = kModes[int(mode)];
    LabCaption->setText(QString::fromUtf8(t.caption));
    LabHit->setText(QString::fromUtf8(t.hint));
    edtCodeBar->clear();
    edtCodeBar->setFocus();
}

void TfrmBillPOS::initNewBill()
{
    const bool isReturn = m_ticket.isReturn;
    const int w = m_ticket.warehouseId, a = m_ticket.accountId;
    const QString wn = m_ticket.warehouseName, an = m_ticket.accountName;
    const Result r = runGuarded([&] { m_ticket = PosService(m_dm).newTicket(); },
                                QStringLiteral("读取参数出错！"));
    if (!r)
        InfoBox(r.message);
    // The till keeps the warehouse, account and type the cashier chose.
    if (w != 0) {
        m_ticket.warehouseId = w;
        m_ticket.warehouseName = wn;
    }
    if (a != 0) {
        m_ticket.accountId = a;
        m_ticket.accountName = an;
    }
    m_ticket.isReturn = isReturn;
    m_loadedLines.clear();
    m_paid = 0;
    showTicket();
}

void TfrmBillPOS::showTicket()
{
    edtNO->setText(m_ticket.billNo);
    edtDate->setText(m_ticket.date.toString(QStringLiteral("yyyy-MM-dd")));
    edtOper->setText(m_ticket.cashierName);
    m_warehouse->set(m_ticket.warehouseId, m_ticket.warehouseName);
    m_account->set(m_ticket.accountId, m_ticket.accountName);
    mMemo->setText(m_ticket.memo);
    {
        const QSignalBlocker b(rbReturn);
        rbReturn->setChecked(m_ticket.isReturn);
        rbSale->setChecked(!m_ticket.isReturn);
    }
    setReturn(m_ticket.isReturn);
    refreshGrid();
    showTotals();
}

void TfrmBillPOS::showTotals()
{
    PosTicketRules rules(m_dm);
    edtZJE->setText(rules.money(m_ticket.total));
    edtZKJE->setText(rules.money(m_ticket.discountAmount));
    edtMLJE->setText(rules.money(m_ticket.roundOff));
    edtYSJE->setText(rules.money(m_ticket.due));
}

void TfrmBillPOS::refreshGrid()
{
    const int keep = currentRow();
    PosTicketRules rules(m_dm);
    m_model->setRowCount(0);
    for (const PosLine &l : m_ticket.lines) {
        QList<QStandardItem *> row;
        const QString values[] = {l.code,
                                  l.name,
                                  l.unit,
                                  QString::number(l.quantity, 'g', 12),
                                  rules.money(l.price),
                                  QString::number(l.discount, 'g', 6),
                                  rules.money(l.actualPrice),
                                  rules.money(l.amount)};
        for (int c = 0; c < 8; ++c) {
            auto *item = new QStandardItem(values[c]);
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row << item;
        }
        m_model->appendRow(row);
    }
    if (!m_ticket.lines.isEmpty()) {
        const int row = qBound(0, keep, int(m_ticket.lines.size()) - 1);
        DBGridEh1->selectRow(row);
        DBGridEh1->setCurrentIndex(m_model->index(row, 0));
    }
}

void TfrmBillPOS::syncHeader()
{
    m_ticket.warehouseId = m_warehouse->idOr(0);
    m_ticket.warehouseName = edtCK->text().trimmed();
    m_ticket.accountId = m_account->idOr(0);
    m_ticket.accountName = edtZH->text().trimmed();
    m_ticket.memo = mMemo->text();
}

bool TfrmBillPOS::entryAllowed()
{
    syncHeader();
    if (m_ticket.accountId == 0) {
        InfoBox(QStringLiteral("请先设置收款帐户!"));
        edtCodeBar->clear();
        edtZH->setFocus();
        return false;
    }
    if (m_ticket.warehouseId == 0) {
        InfoBox(QStringLiteral("请先设置出货的仓库!"));
        edtCodeBar->clear();
        edtCK->setFocus();
        return false;
    }
    return true;
}

void TfrmBillPOS::fail(const Result &r, bool select)
{
    InfoBox(r.message);
    if (select)
        edtCodeBar->selectAll();
    else
        edtCodeBar->clear();
    edtCodeBar->setFocus();
}

void TfrmBillPOS::entryDone()
{
    refreshGrid();
    showTotals();
    edtCodeBar->clear();
    edtCodeBar->setFocus();
}

bool TfrmBillPOS::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TfrmBase::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this)
        return TfrmBase::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    if (buttons.contains(key) || key == Qt::Key_Up || key == Qt::Key_Down) {
        if (ke->modifiers() & ~Qt::KeypadModifier)
            return TfrmBase::eventFilter(watched, event);
        handleKey(key);
        return true;
    }
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (w == edtCodeBar) {
        if (isEnter) {
            enter();
            return true;
        }
        // Typing needs the account and the warehouse first.
        if (!ke->text().isEmpty() && ke->text().at(0).isPrint() && !entryAllowed())
            return true;
        return false;
    }
    if (isEnter && (w == edtCK || w == edtZH)) {
        HeaderLookup *l = w == edtCK ? m_warehouse : m_account;
        l->lookUp();
        if (l->idOr(0) != 0) {
            syncHeader();
            if (w == edtZH && m_warehouse->idOr(0) == 0)
                edtCK->setFocus();
            else
                edtCodeBar->setFocus();
        }
        return true;
    }
    if (isEnter && w == mMemo) {
        syncHeader();
        edtCodeBar->setFocus();
        return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

bool TfrmBillPOS::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        reject();
        break;
    case Qt::Key_End:
        printReceipt();
        break;
    case Qt::Key_Home:
        setMode(PosMode::Payment);
        break;
    case Qt::Key_Left:
        setMode(PosMode::Quantity);
        break;
    case Qt::Key_Right:
        setMode(PosMode::Product);
        break;
    case Qt::Key_Up:
        moveRow(-1);
        break;
    case Qt::Key_Down:
        moveRow(1);
        break;
    case Qt::Key_F1:
        help();
        break;
    case Qt::Key_F2:
        giveAway();
        break;
    case Qt::Key_F3:
        deleteLine();
        break;
    case Qt::Key_F4:
        suspend();
        break;
    case Qt::Key_F5:
        resume();
        break;
    case Qt::Key_F6:
        setMode(PosMode::LineDiscount);
        break;
    case Qt::Key_F7:
        setMode(PosMode::TicketDiscount);
        break;
    case Qt::Key_F8:
        lock();
        break;
    case Qt::Key_F9:
        cancelChanges();
        break;
    case Qt::Key_F10:
        changeCashier();
        break;
    case Qt::Key_F11:
        setMode(PosMode::RoundOff);
        break;
    default:
        return false;
    }
    return true;
}

void TfrmBillPOS::enter()
{
    const QString text = edtCodeBar->text().trimmed();
    if (text.isEmpty() || !entryAllowed())
        return;
    PosTicketRules rules(m_dm);
    const double value = text.toDouble();
    const int row = currentRow();
    Result r;
    switch (m_mode) {
    case PosMode::Product:
        addProduct(text);
        return;
    case PosMode::LineDiscount:
        if (row < 0)
            return;
        r = rules.discountLine(m_ticket, row, value);
        break;
    case PosMode::TicketDiscount:
        if (m_ticket.lines.isEmpty())
            return;
        r = rules.discountAll(m_ticket, value);
        break;
    case PosMode::Quantity:
        if (row < 0)
            return;
        r = rules.setQuantity(m_ticket, row, value);
        break;
    case PosMode::RoundOff:
        if (m_ticket.lines.isEmpty())
            return;
        r = rules.setRoundOff(m_ticket, value, m_roundOffLimit);
        if (!r) {
            fail(r, true);
            return;
        }
        break;
    case PosMode::Payment:
        if (m_ticket.lines.isEmpty())
            return;
        pay(value);
        return;
    }
    if (!r) {
        fail(r, true);
        return;
    }
    entryDone();
    setMode(PosMode::Product);
}

void TfrmBillPOS::addProduct(const QString &text)
{
    PosTicketRules rules(m_dm);
    Result r;
    const Result read =
        runGuarded([&] { r = rules.addProduct(m_ticket, text); }, QStringLiteral("读取货品出错！"));
    if (!read) {
        fail(read, false);
        return;
    }
    if (!r) {
        fail(r, false);
        return;
    }
    refreshGrid();
    const int last = int(m_ticket.lines.size()) - 1;
    DBGridEh1->selectRow(last);
    DBGridEh1->setCurrentIndex(m_model->index(last, 0));
    entryDone();
}

void TfrmBillPOS::pay(double paid)
{
    PosTicketRules rules(m_dm);
    if (const Result r = rules.checkPayment(m_ticket, paid); !r) {
        fail(r, true);
        return;
    }
    syncHeader();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result r = PosService(m_dm).pay(m_ticket, paid);
    QApplication::restoreOverrideCursor();
    if (!r) {
        // The ticket stays on screen; nothing was posted.
        fail(r, true);
        return;
    }
    m_paid = m_dm.roundAmount(paid);
    edtNO->setText(m_ticket.billNo);
    printReceipt();
    const QString due = rules.money(m_ticket.due), shown = rules.money(m_paid),
                  change = rules.money(m_paid - m_ticket.due);
    if (showChange) {
        showChange(due, shown, change);
    } else {
        TfrmSaleInfo info(
            due, shown, change, [this] { printReceipt(); }, this);
        info.exec();
    }
    // A return is one ticket: the next one is a sale again.
    m_ticket.isReturn = false;
    initNewBill();
    setMode(PosMode::Product);
}

void TfrmBillPOS::printReceipt()
{
    if (m_ticket.lines.isEmpty())
        return;
    QString text;
    runGuarded([&] { text = receiptText(m_dm, m_ticket, m_paid); }, QString());
    if (onReceipt)
        onReceipt(text);
    // No printer, or one that cannot be opened: the sale stands, nothing is said.
    sendReceipt(text, m_printer);
}

void TfrmBillPOS::giveAway()
{
    const int row = currentRow();
    if (row < 0)
        return;
    PosTicketRules(m_dm).giveAway(m_ticket, row);
    entryDone();
}

void TfrmBillPOS::deleteLine()
{
    const int row = currentRow();
    if (row < 0)
        return;
    if (!ConfirmBox(QStringLiteral("确定要删除货品吗？"))) {
        edtCodeBar->setFocus();
        return;
    }
    m_ticket.lines.removeAt(row);
    PosTicketRules(m_dm).recalc(m_ticket);
    entryDone();
}

void TfrmBillPOS::suspend()
{
    syncHeader();
    if (const Result c = PosService::check(m_ticket); !c) {
        InfoBox(c.message);
        edtCodeBar->setFocus();
        return;
    }
    const Result r = PosService(m_dm).suspend(m_ticket);
    if (!r) {
        if (r.message == QStringLiteral("保存出现错误!")) {
            InfoBox(r.message);
            m_closing = true;
            TfrmBase::reject();
            return;
        }
        InfoBox(r.message);
        edtCodeBar->setFocus();
        return;
    }
    InfoBox(QStringLiteral("保存成功！"));
    initNewBill();
    setMode(PosMode::Product);
}

void TfrmBillPOS::resume()
{
    if (!m_ticket.lines.isEmpty()) {
        InfoBox(QStringLiteral("当前交易未完成!"));
        edtCodeBar->setFocus();
        return;
    }
    const QString no = pickTicket ? pickTicket() : pickSuspendedTicket(m_dm, this);
    if (no.isEmpty()) {
        edtCodeBar->setFocus();
        return;
    }
    PosTicket t;
    if (const Result r = PosService(m_dm).resume(no, &t); !r) {
        InfoBox(r.message);
        edtCodeBar->setFocus();
        return;
    }
    m_ticket = t;
    m_loadedLines = t.lines;
    m_paid = 0;
    showTicket();
    setMode(PosMode::Product);
}

void TfrmBillPOS::cancelChanges()
{
    // Number, cashier, type and rounding stay; lines go back to what was loaded (none for a
    // new ticket). A ticket left without lines has nothing to round.
    m_ticket.lines = m_loadedLines;
    if (m_ticket.lines.isEmpty())
        m_ticket.roundOff = 0;
    PosTicketRules(m_dm).recalc(m_ticket);
    entryDone();
}

void TfrmBillPOS::changeCashier()
{
    TUser user;
    bool changed = false;
    if (login) {
        changed = login(&user);
        if (changed)
            m_dm.setUser(user);
    } else if (TfrmMain *main = mainWindow()) {
        // The main window's own change: its status panel follows. A cancelled login keeps the
        // operator, and so the cashier.
        main->changeOperator();
        changed = true;
    } else {
        changed = Login(m_dm, &user, this) == TfrmLogin::Outcome::LoggedIn;
        if (changed)
            m_dm.setUser(user);
    }
    if (changed) {
        m_ticket.cashierId = m_dm.user().id;
        m_ticket.cashierName = m_dm.user().name;
        edtOper->setText(m_ticket.cashierName);
    }
    edtCodeBar->setFocus();
}

void TfrmBillPOS::lock()
{
    if (lockScreen) {
        // Out of sight without ending the exec() the till runs in (QDialog::hide() would).
        QWidget::setVisible(false);
        lockScreen();
        show();
    } else {
        // The lock hides every window of the program, this one included, and shows them again
        // with the ticket as it was.
        LockScreen(m_dm);
    }
    activateWindow();
    edtCodeBar->setFocus();
}

void TfrmBillPOS::moveRow(int delta)
{
    if (m_ticket.lines.isEmpty())
        return;
    const int row = qBound(0, currentRow() + delta, int(m_ticket.lines.size()) - 1);
    DBGridEh1->selectRow(row);
    DBGridEh1->setCurrentIndex(m_model->index(row, 0));
    edtCodeBar->setFocus();
}

void TfrmBillPOS::help()
{
    if (frameworkHooks().showHelpTopic)
        frameworkHooks().showHelpTopic(this, kHelpTopic);
    edtCodeBar->setFocus();
}

void TfrmBillPOS::reject()
{
    if (m_closing) {
        TfrmBase::reject();
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要取消编辑吗？"))) {
        edtCodeBar->setFocus();
        return;
    }
    m_closing = true;
    TfrmBase::reject();
}

void OpenRetailSale(TDM &dm, QWidget *parent)
{
    TfrmBillPOS w(dm, parent);
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
}

} // namespace varelo::ui
