/*
 * Runs a till that works from the keyboard. The event filter sends each key press in the window
 * either to handleKey, for Esc, End, Home, the arrows and the function keys, or to enter() for
 * Enter in the entry field. Each action changes m_ticket through PosTicketRules or posts it
 * through PosService. refreshGrid and showTotals then redraw the grid and the totals from m_ticket
 * alone. syncHeader copies the header edits back into the ticket before checks and posting.
 * m_loadedLines keeps the lines a resumed ticket came with, so F9 can return to them.
 */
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

// Searches the top-level widgets for a TfrmMain and returns null when there is none; changeCashier
// then uses its own login dialog.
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
// setMode indexes this table by int(mode), so its rows must follow the order of PosMode's values:
// product, line discount, ticket discount, payment, round-off, quantity.
const ModeText kModes[] = {
    {"货号/条码", "输入商品的编号或者条形码,然后按回车键"},
    {"输入折扣", "输入单品折扣(0-1),然后按回车键"},
    {"输入折扣", "输入全单折扣(0-1),然后按回车键"},
    {"收款金额", "输入客户实收金额,然后按回车键"},
    {"抹零金额", "输入本交易要抹零的金额,然后按回车键"},
    {"输入数量", "输入商品的数量,然后按回车键"},
};

} // namespace

// Puts the cursor in the entry field every time the window is shown, including when lock() shows
// it again.
void TfrmBillPOS::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    edtCodeBar->setFocus();
}

// With no valid grid index it falls back to row 0 for a ticket with lines and to -1 for an empty
// one; callers treat -1 as no line to act on.
int TfrmBillPOS::currentRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return i.row();
    return m_ticket.lines.isEmpty() ? -1 : 0;
}

// Changes only the flag, the title colour and the caption; the radio buttons are set by showTicket
// or by the user.
void TfrmBillPOS::setReturn(bool isReturn)
{
    m_ticket.isReturn = isReturn;
    QPalette p = m_titlePanel->palette();
    // 13542011 as a Windows colour reference (blue-green-red bytes).
    p.setColor(QPalette::Window, isReturn ? QColor(Qt::red) : QColor(123, 162, 206));
    m_titlePanel->setPalette(p);
    lblTitle->setText(isReturn ? QStringLiteral("前台零售 - 退货") : QStringLiteral("前台零售"));
}

// Switching mode always empties the entry field, so a half-typed value never carries into the next
// mode.
void TfrmBillPOS::setMode(PosMode mode)
{
    m_mode = mode;
    const ModeText &t = kModes[int(mode)];
    LabCaption->setText(QString::fromUtf8(t.caption));
    LabHit->setText(QString::fromUtf8(t.hint));
    edtCodeBar->clear();
    edtCodeBar->setFocus();
}

// newTicket replaces the whole ticket, so the warehouse, account and return flag are saved first
// and written back. An id of 0 means none was chosen, and the new ticket's own value stays.
void TfrmBillPOS::initNewBill()
{
    const bool isReturn = m_ticket.isReturn;
    const int w = m_ticket.warehouseId, a = m_ticket.accountId;
    const QString wn = m_ticket.warehouseName, an = m_ticket.accountName;
    const Result r = runGuarded([&] { m_ticket = PosService(m_dm).newTicket(); },
                                QStringLiteral("读取参数出错！"));
    // A failure to read the parameters is only reported; the ticket is still reset and drawn
    // below.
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
        // The blocker stops rbReturn's toggled handler from running while the buttons follow the
        // ticket; setReturn is called once, directly below.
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
    // Read before setRowCount(0) clears the model and its current index. The old row is then
    // clamped to the new range: row 4 after a delete that leaves 3 lines becomes row 2.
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
            // Columns from quantity onward (index 3 and up) hold numbers and are right-aligned.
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

// The ids come from the lookups and are 0 when nothing matched; the names are the trimmed text of
// the edits.
void TfrmBillPOS::syncHeader()
{
    m_ticket.warehouseId = m_warehouse->idOr(0);
    m_ticket.warehouseName = edtCK->text().trimmed();
    m_ticket.accountId = m_account->idOr(0);
    m_ticket.accountName = edtZH->text().trimmed();
    m_ticket.memo = mMemo->text();
}

// The account is checked before the warehouse. On a refusal the entry field is emptied and focus
// moves to the field that is missing.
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

// select keeps the refused text selected so it can be typed over; otherwise, as for a product
// code, the field is emptied.
void TfrmBillPOS::fail(const Result &r, bool select)
{
    InfoBox(r.message);
    if (select)
        edtCodeBar->selectAll();
    else
        edtCodeBar->clear();
    edtCodeBar->setFocus();
}

// The common end of a successful edit: redraw, then an empty entry field with the focus.
void TfrmBillPOS::entryDone()
{
    refreshGrid();
    showTotals();
    edtCodeBar->clear();
    edtCodeBar->setFocus();
}

bool TfrmBillPOS::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses aimed at a widget inside this window are handled here.
    if (event->type() != QEvent::KeyPress)
        return TfrmBase::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this)
        return TfrmBase::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    // Keys that have a button, plus Up and Down, go to handleKey. If any modifier other than the
    // keypad one is held, such as Ctrl+F5, the key is passed on.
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
    // Enter in the warehouse or account field runs its lookup. Once the lookup resolves, focus
    // goes to the warehouse if the account came first and no warehouse is set, and otherwise to
    // the entry field. Enter is consumed either way.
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

// Returns false for a key with no action. Arrow keys and Home change the mode, so they never move
// the cursor in the entry field.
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
    // Product and Payment finish on their own. The other modes share the error path below, which
    // keeps the text selected; on success they redraw and return to Product mode. Line modes need
    // a current row, and ticket modes need at least one line.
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
    // read reports an exception raised while reading the product; r holds the rule's own refusal.
    // Both empty the entry field.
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
    // The last row is made current so that entryDone's refreshGrid keeps it selected.
    const int last = int(m_ticket.lines.size()) - 1;
    DBGridEh1->selectRow(last);
    DBGridEh1->setCurrentIndex(m_model->index(last, 0));
    entryDone();
}

void TfrmBillPOS::pay(double paid)
{
    PosTicketRules rules(m_dm);
    // The payment is checked before the header is synced and before anything is posted.
    if (const Result r = rules.checkPayment(m_ticket, paid); !r) {
        fail(r, true);
        return;
    }
    syncHeader();
    // The wait cursor lasts only for the posting call and is restored before any error is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result r = PosService(m_dm).pay(m_ticket, paid);
    QApplication::restoreOverrideCursor();
    if (!r) {
        // The ticket stays on screen; nothing was posted.
        fail(r, true);
        return;
    }
    // The rounded amount is what the receipt and the change use. For example, due 37.5 and paid 50
    // give change 12.5.
    m_paid = m_dm.roundAmount(paid);
    // The number is shown again after posting, which may assign it.
    edtNO->setText(m_ticket.billNo);
    printReceipt();
    const QString due = rules.money(m_ticket.due), shown = rules.money(m_paid),
                  change = rules.money(m_paid - m_ticket.due);
    // The change is shown by the hook if one is set, and otherwise by TfrmSaleInfo, whose reprint
    // action calls printReceipt. A new ticket starts only after it closes.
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
    // Nothing is printed for an empty ticket.
    if (m_ticket.lines.isEmpty())
        return;
    QString text;
    // The Result is ignored; if rendering fails, text can stay empty and is still passed on.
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
    // Works on the current row only; entryDone redraws the changed line and the totals.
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
    // The line is removed only after confirmation, and the totals are recalculated. refreshGrid
    // then clamps the selection to the shorter list.
    m_ticket.lines.removeAt(row);
    PosTicketRules(m_dm).recalc(m_ticket);
    entryDone();
}

void TfrmBillPOS::suspend()
{
    syncHeader();
    // The ticket is checked before it is saved as suspended, and a refused ticket stays on screen.
    if (const Result c = PosService::check(m_ticket); !c) {
        InfoBox(c.message);
        edtCodeBar->setFocus();
        return;
    }
    const Result r = PosService(m_dm).suspend(m_ticket);
    if (!r) {
        // This one save error closes the till at once: m_closing skips the cancel prompt in
        // reject. Other failures keep the till open.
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
    // A ticket can be resumed only onto an empty till.
    if (!m_ticket.lines.isEmpty()) {
        InfoBox(QStringLiteral("当前交易未完成!"));
        edtCodeBar->setFocus();
        return;
    }
    // The pickTicket hook chooses the ticket if it is set, and otherwise the list of suspended
    // tickets; an empty number means the choice was cancelled.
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
    // The resumed lines become the state that F9 returns to.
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
    // Recalculates the totals for the restored lines.
    PosTicketRules(m_dm).recalc(m_ticket);
    entryDone();
}

void TfrmBillPOS::changeCashier()
{
    TUser user;
    bool changed = false;
    // Sources in order: the login hook, then the main window's change of operator, then a login
    // dialog of its own.
    if (login) {
        changed = login(&user);
        if (changed)
            m_dm.setUser(user);
    } else if (TfrmMain *main = mainWindow()) {
        // The main window's own change: its status panel follows. A cancelled login keeps the
        // operator, and so the cashier.
        main->changeOperator();
        // This counts as a change even when the login is cancelled, because the cashier is then
        // re-read from the data module's current user, which is unchanged.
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
    // Both paths end with this window active and the cursor in the entry field.
    activateWindow();
    edtCodeBar->setFocus();
}

void TfrmBillPOS::moveRow(int delta)
{
    if (m_ticket.lines.isEmpty())
        return;
    // The move is clamped: Up on row 0 and Down on the last row stay where they are.
    const int row = qBound(0, currentRow() + delta, int(m_ticket.lines.size()) - 1);
    DBGridEh1->selectRow(row);
    DBGridEh1->setCurrentIndex(m_model->index(row, 0));
    edtCodeBar->setFocus();
}

void TfrmBillPOS::help()
{
    // Help opens only when a help hook is installed; focus returns to the entry field either way.
    if (frameworkHooks().showHelpTopic)
        frameworkHooks().showHelpTopic(this, kHelpTopic);
    edtCodeBar->setFocus();
}

void TfrmBillPOS::reject()
{
    // Set when the close is already decided, as after a failed suspend, so the question is not
    // asked again.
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
    // exec() blocks until the till closes; w lives on the stack and is destroyed on return.
    TfrmBillPOS w(dm, parent);
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
}

} // namespace varelo::ui
