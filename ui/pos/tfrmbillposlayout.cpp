// The till's window as it is built: header fields, the ticket grid, the totals and the key
// buttons.
#include "tfrmbillpos.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "masterdata/masterwindows.h"
#include "framework/messages.h"
#include "inventory/billpickers.h"
#include "inventory/headerlookup.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// Each button with the key it stands for. buildButtons lays the sixteen out eight to a row, and
// eventFilter treats every key listed here as a till key.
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

// Headers for the eight columns that refreshGrid fills, in the same order.
const char *const kColumns[] = {"货品编号", "货品名称", "单位", "数量",
                                "单价",     "折扣",     "实价", "金额"};

// Read-only fields take no focus, so focus changes never land on them and keys keep going to the
// editable fields.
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
    // This style replaces the grey background that field set for read-only edits.
    e->setStyleSheet(QStringLiteral("background: black; color: #00ff40;"));
    return e;
}

} // namespace

// Controls are built before initNewBill and setMode, which write to them. The retail settings are
// read before the first ticket starts.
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
    // The grid never takes focus; Up and Down move its row through moveRow while the cursor stays
    // in the entry field.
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
    // Caption above value, two to a row: i from 0 to 3 puts captions at rows 0, 0, 2, 2 and
    // columns 0, 1, 0, 1, each value one row below its caption.
    int i = 0;
    for (const auto &t : tot) {
        auto *l = new QLabel(QString::fromUtf8(t.caption), entry);
        l->setFont(cf);
        totals->addWidget(l, i / 2 * 2, i % 2);
        totals->addWidget(t.edit, i / 2 * 2 + 1, i % 2);
        ++i;
    }
    // The totals span the three rows of caption, entry field and hint in column 1.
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

    // If the settings cannot be read, nothing is shown; the round-off limit stays 0 and the
    // printer name stays empty.
    runGuarded(
        [&] {
            const RetailSettings s = m_dm.retailSettings();
            m_roundOffLimit = s.roundOffLimit;
            m_printer = s.receiptPrinter;
        },
        QString());
    // Paints the sale title before the first ticket. initNewBill then finds no warehouse, account
    // or return flag to carry over.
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
    // The group makes Sale and Return exclusive, so toggling one also toggles the other.
    auto *group = new QButtonGroup(parent);
    group->addButton(rbSale, 0);
    group->addButton(rbReturn, 1);
    rbSale->setChecked(true);
    // A click on Return or Sale changes the ticket's type through rbReturn's toggled signal;
    // showTicket blocks this signal when it sets the buttons from a ticket.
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

    // The warehouse lookup comes from a shared helper. The account lookup is built here, with a
    // search on the data module and a picker over the account table.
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
    // Each button runs handleKey with its own key, the same path as pressing that key; buttons
    // maps each key to its button for eventFilter.
    auto *g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const auto &b : kButtons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.caption), parent);
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setMinimumHeight(34);
        const int key = b.key;
        // The key is captured by value, because b is gone once the loop moves on.
        connect(btn, &QPushButton::clicked, this, [this, key] { handleKey(key); });
        buttons.insert(key, btn);
        g->addWidget(btn, i / 8, i % 8);
        ++i;
    }
}


} // namespace varelo::ui
