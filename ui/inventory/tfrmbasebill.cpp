/*
 * Base dialog for entering, changing, viewing and auditing one bill of a given kind. The
 * constructor builds a title band with line buttons, a header grid holding the common fields and a
 * sub-grid for the kind's fields, the line table over a BillLinesModel, and a row of bottom
 * buttons. start() sets the title and calls setEditMode, which initialises or loads the bill and
 * enables widgets for New, Modify or View. Saving assembles currentBill(), resolves the header
 * lookups, checks the bill and hands it to BillService. Auditing moves between View and Modify. A
 * static factory table keyed by kind lets openBillWindow build, run and delete the right window.
 */
#include "tfrmbasebill.h"

#include "billgridcolumns.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/cellformat.h"
#include "framework/dateedit.h"
#include "framework/focusorder.h"
#include "framework/frameworkhooks.h"
#include "framework/layoutkeepers.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "headerlookup.h"
#include "inventory/billlinesmodel.h"
#include "tfrmeditinvoke.h"

#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// These are kept as constants so auditClicked's failure helper can tell whether a service message
// merely repeats them.
const QString kAuditFailed = QStringLiteral("审核失败！");
const QString kUnauditFailed = QStringLiteral("反审核失败！");

// Read-only fields take the button-face colour, editable ones the window colour.
void setFieldEditable(QLineEdit *e, bool editable)
{
    // NoFocus also keeps read-only fields out of the Tab chain.
    e->setReadOnly(!editable);
    e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    QPalette p = e->palette();
    // The colour comes from the style's standard palette, not the widget's current one, so
    // toggling back and forth restores the true default.
    p.setColor(QPalette::Base,
               e->style()->standardPalette().color(editable ? QPalette::Base : QPalette::Button));
    e->setPalette(p);
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &text,
                         const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// The first column shows each line's 1-based number, whatever ID it holds.
class RowNumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Row 0 shows "1", row 4 shows "5", whatever the model holds in that column.
        option->text = QString::number(index.row() + 1);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

QHash<int, BillWindowFactory> &factories()
{
    // A function-local static is built on first use, so registrations made during any installer
    // find the table ready.
    static QHash<int, BillWindowFactory> f;
    return f;
}

} // namespace

TfrmBaseBill::TfrmBaseBill(BillKindId kindId, const QString &billNo, QWidget *parent)
    : TfrmBase(parent)
    , m_billNo(billNo)
    , m_kind(kindId)
    , m_service(std::make_unique<BillService>(dm()))
{
    // The name drops the first four characters of the kind's windowClass and prefixes "frm"; for
    // example, "TfrmX" becomes "frmX".
    setObjectName(QStringLiteral("frm") + kind().windowClass.mid(4));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    // Top panel: line buttons and the title band.
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    BtnaddItem =
        speedButton(Panel2, "BtnaddItem", QStringLiteral("增加"), QStringLiteral("增加货品"));
    BtndelItem =
        speedButton(Panel2, "BtndelItem", QStringLiteral("删除"), QStringLiteral("删除货品"));
    SpeedButton4 =
        speedButton(Panel2, "SpeedButton4", QStringLiteral("表格"), QStringLiteral("表格设置"));
    ShpTitle = new QFrame(Panel2);
    ShpTitle->setObjectName(QStringLiteral("ShpTitle"));
    ShpTitle->setStyleSheet(QStringLiteral(
        "#ShpTitle { background: #eef3fa; border: 1px solid #b5c7e0; border-radius: 8px; }"));
    ShpTitle->setMinimumWidth(260);
    lblTitle = new QLabel(ShpTitle);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setBold(true);
    // The title is drawn bold at 1.6 times the default point size.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    lblTitle->setFont(f);
    auto *tl = new QHBoxLayout(ShpTitle);
    tl->addWidget(lblTitle, 0, Qt::AlignCenter);
    auto *p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(4, 4, 4, 4);
    p2->addWidget(BtnaddItem);
    p2->addWidget(BtndelItem);
    p2->addWidget(SpeedButton4);
    p2->addStretch();
    p2->addWidget(ShpTitle);
    p2->addStretch();

    // Header panel: the common fields, the kind's fields, memo and total.
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *g = new QGridLayout(Panel3);
    edtNO = new QLineEdit(Panel3);
    edtNO->setObjectName(QStringLiteral("edtNO"));
    pDate = new DateEdit(Panel3);
    pDate->setObjectName(QStringLiteral("pDate"));
    edtOper = new QLineEdit(Panel3);
    edtOper->setObjectName(QStringLiteral("edtOper"));
    setFieldEditable(edtOper, false);
    mMemo = new QPlainTextEdit(Panel3);
    mMemo->setObjectName(QStringLiteral("mMemo"));
    mMemo->setMaximumHeight(48);
    mMemo->setTabChangesFocus(true);
    edtZJE = new QLineEdit(Panel3);
    edtZJE->setObjectName(QStringLiteral("edtZJE"));
    setFieldEditable(edtZJE, false);
    edtZJE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtChecker = new QLineEdit(Panel3);
    edtChecker->setObjectName(QStringLiteral("edtChecker"));
    setFieldEditable(edtChecker, false);
    g->addWidget(new QLabel(QStringLiteral("单号："), Panel3), 0, 0, Qt::AlignRight);
    g->addWidget(edtNO, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("日期："), Panel3), 0, 2, Qt::AlignRight);
    g->addWidget(pDate, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("操作员："), Panel3), 0, 4, Qt::AlignRight);
    g->addWidget(edtOper, 0, 5);
    // The kind's own header fields go into this sub-grid, which spans all six columns of row 1.
    m_kindLayout = new QGridLayout;
    g->addLayout(m_kindLayout, 1, 0, 1, 6);
    g->addWidget(new QLabel(QStringLiteral("备注："), Panel3), 2, 0, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(mMemo, 2, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("总金额："), Panel3), 3, 0, Qt::AlignRight);
    g->addWidget(edtZJE, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("审核人："), Panel3), 3, 2, Qt::AlignRight);
    g->addWidget(edtChecker, 3, 3);

    // The line grid.
    m_lines = new BillLinesModel(this);
    m_lines->setKind(kind());
    // The decimals are set only when a data module exists; otherwise the model keeps its default.
    if (app().dm)
        m_lines->setDecimals(app().dm->decimals());
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("dbgrd1"));
    m_grid->setModel(m_lines);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // No in-place editing: lines change only through the item editor dialog.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->setTabKeyNavigation(false); // Tab leaves the lines for the buttons
    m_grid->verticalHeader()->hide();
    m_grid->setItemDelegateForColumn(0, new RowNumberDelegate(m_grid));
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // Column widths and columns are both keyed by the kind's line table. The widths are written
    // back in the destructor.
    m_widths = new TSetGridWidth(m_grid, &dm(), kind().lineTable, this);
    m_columns = new BillGridColumns(&dm(), kind().lineTable, m_lines, m_grid, this);

    // Bottom panel.
    auto *panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    LBLSH = new QLabel(QStringLiteral("未审核"), panel1);
    LBLSH->setObjectName(QStringLiteral("LBLSH"));
    QFont lf = LBLSH->font();
    lf.setBold(true);
    LBLSH->setFont(lf);
    LBLSH->setStyleSheet(QStringLiteral("color: #b00000;"));
    auto button = [panel1](const char *name, const QString &text) {
        auto *b = new QPushButton(text, panel1);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, Enter in a field does not press the focused button.
        b->setAutoDefault(false);
        return b;
    };
    btnSave = button("btnSave", QStringLiteral("保存(&S)"));
    btnSH = button("btnSH", QStringLiteral("审核(&C)"));
    btnPrint = button("btnPrint", QStringLiteral("打印(&P)"));
    btnHelp = button("btnHelp", QStringLiteral("帮助(&H)"));
    btnCancel = button("btnCancel", QStringLiteral("退出(&X)"));
    auto *p1 = new QHBoxLayout(panel1);
    p1->addWidget(LBLSH);
    p1->addStretch();
    for (QPushButton *b : {btnSave, btnSH, btnPrint, btnHelp, btnCancel})
        p1->addWidget(b);

    auto *v = new QVBoxLayout(this);
    v->addWidget(Panel2);
    v->addWidget(Panel3);
    v->addWidget(m_grid, 1);
    v->addWidget(panel1);
    resize(820, 560);

    connect(btnSave, &QPushButton::clicked, this, &TfrmBaseBill::saveClicked);
    connect(btnSH, &QPushButton::clicked, this, &TfrmBaseBill::auditClicked);
    connect(btnPrint, &QPushButton::clicked, this, [this] { printBill(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { showHelpTopic(kind().helpTopic); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmBaseBill::close);
    connect(BtnaddItem, &QToolButton::clicked, this, [this] { addItemClicked(); });
    connect(BtndelItem, &QToolButton::clicked, this, &TfrmBaseBill::deleteItemClicked);
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { m_columns->setupDialog(this); });
    // A double-click edits the current line, except in View or when there are no lines.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (m_mode != BillMode::View && m_lines->rowCount() > 0)
            editItem(true);
    });
    connect(pDate, &QDateEdit::dateChanged, this, [this](const QDate &d) { dateChanged(d); });
}

TfrmBaseBill::~TfrmBaseBill()
{
    // Widths chosen by the user are saved whenever the window is destroyed, including after
    // openBillWindow's delete.
    m_widths->saveWidths();
}

void TfrmBaseBill::start(BillMode mode)
{
    setBillTitle(kind().title);
    setEditMode(mode);
}

void TfrmBaseBill::setBillTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
}

void TfrmBaseBill::centerTitle()
{
    // The band's layout keeps the label in its middle; it only has to take its new size.
    lblTitle->adjustSize();
    ShpTitle->setMinimumWidth(qMax(260, lblTitle->sizeHint().width() + 40));
}

void TfrmBaseBill::setEditMode(BillMode mode)
{
    // Repeating the current mode does nothing, so setEditMode cannot be used to reload the same
    // mode.
    if (mode == m_mode)
        return;
    m_mode = mode;
    switch (mode) {
    case BillMode::New:
        // New draws a blank bill before enabling the widgets. Modify and View load the bill named
        // by m_billNo.
        initNewBill();
        lblTitle->setText(QStringLiteral("新增") + m_title);
        setFieldEditable(edtNO, true);
        pDate->setEnabled(true);
        btnSH->setEnabled(false);
        btnSave->setEnabled(true);
        Panel2->setEnabled(true);
        Panel3->setEnabled(true);
        btnPrint->setEnabled(false);
        break;
    case BillMode::Modify:
        loadBill();
        lblTitle->setText(QStringLiteral("修改") + m_title);
        setFieldEditable(edtNO, false);
        pDate->setEnabled(false); // a saved bill keeps its date
        btnPrint->setEnabled(true);
        btnSH->setEnabled(false);
        btnSave->setEnabled(true);
        Panel3->setEnabled(true);
        Panel2->setEnabled(true);
        break;
    case BillMode::View:
        loadBill();
        btnPrint->setEnabled(true);
        lblTitle->setText(QStringLiteral("审核") + m_title);
        setFieldEditable(edtNO, false);
        // The button text depends on m_audited, which the loadBill call just above refreshed.
        btnSH->setText(m_audited ? QStringLiteral("取消审核&C") : QStringLiteral("审核&C"));
        btnSH->setEnabled(true);
        btnSave->setEnabled(false);
        Panel3->setEnabled(false);
        Panel2->setEnabled(false);
        break;
    case BillMode::None:
        break;
    }
    // Once the texts are set, the title band is resized and the tab order is rebuilt. Focus then
    // goes to the grid in View and to the first header input otherwise.
    centerTitle();
    applyFocusOrder();
    if (mode == BillMode::View)
        m_grid->setFocus();
    else
        focusFirstInput();
}

QList<QWidget *> TfrmBaseBill::headerInputs() const
{
    return inputFields(Panel3->layout());
}

void TfrmBaseBill::applyFocusOrder()
{
    // Picker buttons are for the mouse: the keyboard types the name and Enter looks it up.
    for (QToolButton *b : Panel3->findChildren<QToolButton *>())
        b->setFocusPolicy(Qt::NoFocus);
    skipReadOnly(Panel3);
    QList<QWidget *> order = inputFields(Panel3->layout(), false);
    // The Tab chain runs through the header inputs, then the lines and bottom buttons, and ends at
    // the top line buttons.
    order << m_grid << btnSave << btnSH << btnPrint << btnHelp << btnCancel << BtnaddItem
          << BtndelItem << SpeedButton4;
    chainTabOrder(order);
}

void TfrmBaseBill::moveOnFrom(QWidget *w)
{
    const QList<QWidget *> fields = headerInputs();
    QWidget *field = fieldOf(fields, w);
    if (!field) {
        // A widget that belongs to no header input is moved on by the base class.
        TfrmBase::moveOnFrom(w);
        return;
    }
    // A date typed in part is taken as it stands before moving on.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        spin->interpretText();
    const qsizetype i = fields.indexOf(field);
    // Example: with five header inputs, leaving the fifth (index 4) goes to the grid if it is
    // visible, otherwise to Save.
    if (i + 1 < fields.size())
        focusField(fields.at(i + 1));
    else if (m_grid->isVisibleTo(this))
        m_grid->setFocus(Qt::TabFocusReason); // after the last header field come the lines
    else
        btnSave->setFocus(Qt::TabFocusReason); // a bill without lines is ready to save
}

bool TfrmBaseBill::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the grid or its viewport are handled, and only in the active window
    // outside View.
    if (event->type() == QEvent::KeyPress && (watched == m_grid || watched == m_grid->viewport()) &&
        isActiveWindow() && m_mode != BillMode::View) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked, so the keypad's Enter counts as unmodified.
        const Qt::KeyboardModifiers mods =
            ke->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        if (mods == Qt::NoModifier) {
            switch (ke->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter on an empty grid adds a line; otherwise it edits the current one.
                // Returning true consumes the key.
                if (m_lines->rowCount() == 0)
                    addItemClicked();
                else
                    editItem(true);
                return true;
            case Qt::Key_Insert:
                addItemClicked();
                return true;
            case Qt::Key_Delete:
                deleteItemClicked();
                return true;
            default:
                break;
            }
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

Bill TfrmBaseBill::currentBill()
{
    Bill b;
    b.kind = m_kind;
    b.billNo = edtNO->text().trimmed();
    b.date = pDate->date();
    b.memo = mMemo->toPlainText();
    b.operatorId = m_operatorId;
    b.lines = m_lines->lines();
    b.total = m_total;
    // The kind adds its own header values after the common ones.
    fillHeader(b);
    return b;
}

QWidget *TfrmBaseBill::fieldWidget(const QString &field)
{
    // A check result's field name is mapped to a widget: the bill number or the lines. Any other
    // name gives nullptr and focus stays where it is.
    if (field == QStringLiteral("单号"))
        return edtNO;
    if (field == QLatin1String("lines"))
        return m_grid;
    return nullptr;
}

bool TfrmBaseBill::checkBill()
{
    const BillCheck c = BillService::check(currentBill());
    // The result is inverted: false when the bill passes, true when it failed and the message was
    // shown. Callers stop on true.
    if (c.ok())
        return false;
    InfoBox(c.message);
    if (QWidget *w = fieldWidget(c.field))
        w->setFocus();
    return true;
}

Result TfrmBaseBill::saveBill()
{
    Bill b = currentBill();
    const Result r = service().save(b, m_mode);
    if (r) {
        // The service may change the bill's number and total, so both are copied back only after a
        // successful save.
        m_billNo = b.billNo;
        edtNO->setText(b.billNo);
        m_total = b.total;
    }
    return r;
}

void TfrmBaseBill::saveClicked()
{
    if (m_mode != BillMode::New && m_mode != BillMode::Modify)
        return;
    // The date is checked first, before a number is drawn for it.
    if (const Result d = service().checkDate(pDate->date()); !d) {
        InfoBox(d.message);
        return;
    }
    if (m_mode == BillMode::New) {
        // Whatever was typed is replaced by a number drawn for the bill's date.
        m_billNo = service().newBillNo(m_kind, pDate->date());
        edtNO->setText(m_billNo);
    }
    if (!resolveHeaderLookups(this) || checkBill())
        return;
    const Result r = saveBill();
    if (!r) {
        InfoBox(r.message.isEmpty() ? QStringLiteral("保存出现错误!") : r.message);
        // A failed save closes through forceClose, which skips reject's cancel confirmation.
        forceClose();
        return;
    }
    if (m_mode == BillMode::Modify) {
        dm().writeLog(windowTitle(), QStringLiteral("修改并保存单据"));
        InfoBox(QStringLiteral("保存成功！"));
        setEditMode(BillMode::View);
        return;
    }
    // Confirming resets the form for another bill and stays in New. Declining switches to View,
    // which reloads the saved bill by m_billNo.
    if (ConfirmBox(QStringLiteral("保存成功是否继续新增！"))) {
        initNewBill();
        focusFirstInput();
        return;
    }
    m_billNo = edtNO->text();
    setEditMode(BillMode::View);
    dm().writeLog(windowTitle(), QStringLiteral("新增并保存单据"));
}

void TfrmBaseBill::auditClicked()
{
    if (m_mode != BillMode::View)
        return;
    // The guards use the audited flag, year and period taken from the loaded bill.
    const Result guard = service().auditGuards(m_kind, m_audited, m_year, m_period);
    if (!guard) {
        InfoBox(guard.message);
        return;
    }
    // The service message is shown first only when it is non-empty and differs from the generic
    // one; the generic message always follows.
    auto failed = [](const Result &r, const QString &generic) {
        if (!r.message.isEmpty() && r.message != generic)
            InfoBox(r.message);
        InfoBox(generic);
    };
    // A successful unaudit moves to Modify, which reloads the bill for editing.
    if (m_audited) {
        const Result r = unauditBill();
        if (!r) {
            failed(r, kUnauditFailed);
            return;
        }
        InfoBox(QStringLiteral("反审核成功！"));
        LBLSH->setText(QStringLiteral("未审核"));
        btnSH->setText(QStringLiteral("审核&C"));
        setEditMode(BillMode::Modify);
        return;
    }
    const Result r = auditBill();
    if (!r) {
        failed(r, kAuditFailed);
        return;
    }
    // Confirming goes to New, which runs initNewBill. Otherwise the window stays in View and
    // reloads the bill to show its checker.
    if (ConfirmBox(QStringLiteral("审核成功！是否继续新增单据？"))) {
        setEditMode(BillMode::New);
        focusFirstInput();
        return;
    }
    LBLSH->setText(QStringLiteral("已审核"));
    btnSH->setText(QStringLiteral("取消审核&C"));
    loadBill();
}

Result TfrmBaseBill::auditBill()
{
    return service().audit(m_kind, m_billNo);
}

Result TfrmBaseBill::unauditBill()
{
    return service().unaudit(m_kind, m_billNo);
}

void TfrmBaseBill::initNewBill()
{
    // The number is drawn for today. The date is then set with signals blocked, so dateChanged
    // does not draw a second number.
    m_billNo = service().newBillNo(m_kind, QDate::currentDate());
    edtNO->setText(m_billNo);
    {
        const QSignalBlocker block(pDate);
        pDate->setDate(QDate::currentDate());
    }
    edtZJE->clear();
    edtChecker->clear();
    edtOper->setText(dm().user().name);
    m_operatorId = dm().user().id;
    m_audited = false;
    // A new bill has no year or period until it is saved and loaded.
    m_year = m_period = 0;
    LBLSH->setText(QStringLiteral("未审核"));
    m_lines->setLines({});
    loadItems();
    recalcTotal();
    // recalcTotal just wrote a formatted zero, so the total is cleared again to show an empty
    // field on a new bill.
    edtZJE->clear();
}

void TfrmBaseBill::loadBill()
{
    Bill b;
    const Result r = service().load(m_kind, m_billNo, &b);
    // On a load failure only the message is shown, and the fields keep their earlier content.
    if (!r) {
        InfoBox(r.message);
        return;
    }
    edtNO->setText(b.billNo);
    {
        const QSignalBlocker block(pDate);
        pDate->setDate(b.date);
    }
    edtOper->setText(b.names.value(QStringLiteral("操作员")).toString());
    mMemo->setPlainText(b.memo);
    m_total = b.total;
    // A value of -1 is passed when no data module exists.
    edtZJE->setText(formatNumber(b.total, app().dm ? app().dm->decimals() : -1));
    edtChecker->setText(b.checker);
    m_operatorId = b.operatorId;
    m_year = b.year;
    m_period = b.period;
    m_audited = b.audited;
    showHeader(b);
    m_lines->setLines(b.lines);
    loadItems();
    LBLSH->setText(m_audited ? QStringLiteral("已审核") : QStringLiteral("未审核"));
}

void TfrmBaseBill::loadItems()
{
    m_columns->applyDisplay();
    // Widths are applied once on the first load. When no saved widths exist, they are applied once
    // more when lines are first present; m_sizedWithRows records that second pass.
    if (!m_widthsApplied || (!m_sizedWithRows && m_widths->rowIsNew() && m_lines->rowCount() > 0)) {
        m_widths->applyWidths();
        m_widthsApplied = true;
        m_sizedWithRows = m_lines->rowCount() > 0;
    }
}

void TfrmBaseBill::focusFirstInput()
{
    const QList<QWidget *> fields = headerInputs();
    if (!fields.isEmpty())
        focusField(fields.constFirst());
}

void TfrmBaseBill::addItemClicked()
{
    addItem(PriceSource::AverageCostEditable, 0, false);
}

void TfrmBaseBill::addItem(PriceSource source, int warehouseId, bool stocktake)
{
    // Repaints are held off while the modal editor runs and the total is recomputed.
    m_grid->setUpdatesEnabled(false);
    showItemEditor(1, true, source, warehouseId, stocktake);
    recalcTotal();
    m_grid->setUpdatesEnabled(true);
}

void TfrmBaseBill::editItem(bool productChangeable)
{
    if (m_lines->rowCount() == 0)
        return;
    // A changed line always uses price source 1 and no warehouse.
    showItemEditor(2, productChangeable, PriceSource::AverageCostEditable, 0, false);
    recalcTotal();
}

void TfrmBaseBill::showItemEditor(int mode, bool productChangeable, PriceSource source,
                                  int warehouseId, bool stocktake)
{
    // With no current row the index is -1; mode 2 (change a line) needs a row and returns.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    if (mode == 2 && row < 0)
        return;
    TfrmEditInvoke editor(m_lines, row, m_title, mode, kind().lineTable, source, warehouseId,
                          productChangeable, stocktake, this);
    editor.start();
    editor.exec();
    // Without saved widths the line columns fit the first lines entered.
    if (!m_sizedWithRows && m_widths->rowIsNew() && m_lines->rowCount() > 0) {
        m_widths->applyWidths();
        m_sizedWithRows = true;
    }
    // After mode 1 (add) the last line is selected, after a change the edited one. Column 1 is
    // used because column 0 shows only the number.
    const int current = mode == 1 ? m_lines->rowCount() - 1 : row;
    if (current >= 0)
        m_grid->setCurrentIndex(m_lines->index(current, 1));
}

void TfrmBaseBill::deleteItemClicked()
{
    if (m_lines->rowCount() == 0)
        return;
    if (!ConfirmBox(QStringLiteral("确定要删除货品吗？")))
        return;
    // With no current row, the first line (row 0) is deleted.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    m_lines->removeLine(row);
    recalcTotal();
}

void TfrmBaseBill::recalcTotal()
{
    // The service computes the total from the lines, and the field shows it with the data module's
    // decimals.
    m_total = service().recalcTotal(m_lines->lines());
    edtZJE->setText(formatNumber(m_total, app().dm ? app().dm->decimals() : -1));
}

void TfrmBaseBill::printBill()
{
    if (!frameworkHooks().print) {
        InfoBox(QStringLiteral("打印模板功能尚未安装。"));
        return;
    }
    // The print dialog reads master and detail rows as data sets.
    ListModel master, detail;
    // Master rows come from the kind's header view for this bill number. Detail rows are read only
    // for kinds with lines, ordered by ID.
    master.open(
        dm().conn(),
        {QStringLiteral("select * from %1 where 单号=?").arg(kind().headerView()), {m_billNo}});
    if (kind().hasLines())
        detail.open(
            dm().conn(),
            {QStringLiteral("select * from %1 where 单号=? order by ID").arg(kind().lineView()),
             {m_billNo}});
    PrintRequest req;
    req.parent = this;
    req.category = kind().headerTable;
    req.master = &master;
    req.detail = kind().hasLines() ? &detail : nullptr;
    frameworkHooks().print(req);
}

void TfrmBaseBill::showHelpTopic(const QString &topic)
{
    // Without a help hook the button does nothing.
    if (frameworkHooks().showHelpTopic)
        frameworkHooks().showHelpTopic(this, topic);
}

void TfrmBaseBill::dateChanged(const QDate &date)
{
    // Only a new bill takes a fresh number when its date changes; a saved bill keeps its number.
    if (m_mode == BillMode::New) {
        m_billNo = service().newBillNo(m_kind, date);
        edtNO->setText(m_billNo);
    }
}

bool TfrmBaseBill::keepsEnter(QWidget *w) const
{
    // The grid keeps Enter so that eventFilter can turn it into add or edit.
    return w == m_grid || TfrmBase::keepsEnter(w);
}

void TfrmBaseBill::reject()
{
    // The confirmation is skipped in View and after forceClose.
    if (!m_closing && m_mode != BillMode::View && !ConfirmBox(QStringLiteral("确定要取消编辑吗？")))
        return;
    TfrmBase::reject();
}

void TfrmBaseBill::forceClose()
{
    m_closing = true;
    close();
}

void registerBillWindow(BillKindId kind, BillWindowFactory factory)
{
    // Registering the same kind again replaces the earlier factory.
    factories().insert(int(kind), std::move(factory));
}

bool hasBillWindow(BillKindId kind)
{
    return factories().contains(int(kind));
}

void openBillWindow(BillKindId kind, BillMode mode, const QString &billNo, QWidget *parent)
{
    // value() gives an empty function for a kind that is not registered, which the next check
    // catches.
    const BillWindowFactory f = factories().value(int(kind));
    if (!f) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return;
    }
    // The window runs modally and is deleted afterwards; its destructor saves the column widths.
    TfrmBaseBill *w = f(billNo, parent);
    w->start(mode);
    w->exec();
    delete w;
}

QLineEdit *TfrmBaseBill::headerField(const char *objectName)
{
    // The field is created under Panel3 but not placed in any layout; the caller places it.
    auto *e = new QLineEdit(Panel3);
    e->setObjectName(QLatin1String(objectName));
    return e;
}

} // namespace varelo::ui
