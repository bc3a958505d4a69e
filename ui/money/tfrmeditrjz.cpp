/*
 * Implements the two opening-balance dialogs, one for a money account and one for a counterparty's
 * receivable and payable. They share a base that adds right-aligned amount fields and locking.
 * Each loadRecord makes sure the balance row exists before reading it, and checkInput turns empty
 * amounts into 0. Saving goes through the balance service (saveRecord) or one update statement
 * with rounded amounts (buildSaveSql). showBalanceDialog builds the context, starts the dialog,
 * locks it when the opening is done and runs it modally.
 */
#include "tfrmeditrjz.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/booknumbervalidator.h"
#include "money/accounts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace varelo::ui {

namespace {

QString amountText(double v)
{
    // Formats with the data module's number of decimals, e.g. 12.5 with 2 decimals gives "12.50".
    return QString::number(v, 'f', dm().decimals());
}

// An empty amount counts as 0.
double amountOf(const QLineEdit *e)
{
    const QString t = e->text().trimmed();
    return t.isEmpty() ? 0.0 : t.toDouble();
}

QLineEdit *readOnlyName(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edtName"));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

QLineEdit *TfrmEditRJZ::amountEdit(const QString &objectName)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(objectName);
    e->setValidator(
        new BookNumberValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
    e->setAlignment(Qt::AlignRight);
    return e;
}

void TfrmEditRJZ::lockInputs(const QList<QWidget *> &inputs, bool locked)
{
    for (QWidget *w : inputs)
        w->setEnabled(!locked);
    // The save button is found by its object name Button1; if there is none, only the inputs are
    // locked.
    if (auto *save = findChild<QPushButton *>(QStringLiteral("Button1")))
        save->setEnabled(!locked);
}

TfrmXJQCYE::TfrmXJQCYE(const EditContext &context, QWidget *parent)
    : TfrmEditRJZ(context, parent)
{
    setObjectName(QStringLiteral("frmXJQCYE"));
    m_edtName = readOnlyName(this);
    m_edtNumber = amountEdit(QStringLiteral("edtNumber"));
    form()->addRow(QStringLiteral("帐户："), m_edtName);
    form()->addRow(QStringLiteral("金额："), m_edtNumber);
}

void TfrmXJQCYE::setOpeningLocked(bool locked)
{
    TfrmEditRJZ::setOpeningLocked(locked);
    lockInputs({m_edtNumber}, locked);
}

void TfrmXJQCYE::loadRecord()
{
    const int id = int(context().recordId);
    // The row is there before anything is shown; a failure leaves whatever can be read.
    ensureAccountBalanceRow(dm(), id);
    AccountBalance b;
    runGuarded([&] { b = accountBalance(dm(), id); }, QString());
    m_edtName->setText(b.account);
    // When no row was read, the amount is shown blank rather than 0.
    m_edtNumber->setText(b.found ? amountText(b.amount) : QString());
}

bool TfrmXJQCYE::checkInput()
{
    if (m_edtNumber->text().trimmed().isEmpty())
        m_edtNumber->setText(QStringLiteral("0"));
    // An empty amount becomes "0" before saving, so it is stored as zero.
    return false;
}

bool TfrmXJQCYE::saveRecord()
{
    const Result r = saveAccountBalance(dm(), int(context().recordId), amountOf(m_edtNumber));
    // The message is recorded only when the failed result carries no detail.
    if (!r.ok && r.detail.isEmpty())
        setSaveError(r.message);
    return r.ok;
}

QList<Statement> TfrmXJQCYE::buildSaveSql()
{
    // The amount is rounded by the data module's rule, and the record ID is the 帐户ID.
    return {{QStringLiteral("update 当前帐户表 set 金额=? where 帐户ID=?"),
             {dm().roundAmount(amountOf(m_edtNumber)), context().recordId}}};
}

TfrmEditYSYFYE::TfrmEditYSYFYE(const EditContext &context, QWidget *parent)
    : TfrmEditRJZ(context, parent)
{
    setObjectName(QStringLiteral("frmEditYSYFYE"));
    m_edtName = readOnlyName(this);
    m_edtYS = amountEdit(QStringLiteral("edtYS"));
    m_edtYF = amountEdit(QStringLiteral("edtYF"));
    form()->addRow(QStringLiteral("往来单位："), m_edtName);
    form()->addRow(QStringLiteral("应收款："), m_edtYS);
    form()->addRow(QStringLiteral("应付款："), m_edtYF);
}

void TfrmEditYSYFYE::setOpeningLocked(bool locked)
{
    TfrmEditRJZ::setOpeningLocked(locked);
    lockInputs({m_edtYS, m_edtYF}, locked);
}

void TfrmEditYSYFYE::loadRecord()
{
    const int id = int(context().recordId);
    ensureCounterpartyBalanceRow(dm(), id);
    CounterpartyBalance b;
    runGuarded([&] { b = counterpartyBalance(dm(), id); }, QString());
    m_edtName->setText(b.counterparty);
    m_edtYS->setText(b.found ? amountText(b.receivable) : QString());
    m_edtYF->setText(b.found ? amountText(b.payable) : QString());
}

bool TfrmEditYSYFYE::checkInput()
{
    // Both amounts are filled on their own, e.g. receivable "5" with a blank payable saves 5 and
    // 0.
    for (QLineEdit *e : {m_edtYS, m_edtYF}) {
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    }
    return false;
}

bool TfrmEditYSYFYE::saveRecord()
{
    const Result r = saveCounterpartyBalance(dm(), int(context().recordId), amountOf(m_edtYS),
                                             amountOf(m_edtYF));
    if (!r.ok && r.detail.isEmpty())
        setSaveError(r.message);
    return r.ok;
}

QList<Statement> TfrmEditYSYFYE::buildSaveSql()
{
    return {{QStringLiteral("update 当前应收应付表 set 应收款=?,应付款=? where 单位ID=?"),
             {dm().roundAmount(amountOf(m_edtYS)), dm().roundAmount(amountOf(m_edtYF)),
              context().recordId}}};
}

namespace {

// start() runs before the lock is applied. If isOpeningDone cannot be read, locked stays false and
// the fields stay editable.
template <class Dialog>
void showBalanceDialog(qint64 id, const QString &caption, const QString &table, QWidget *parent)
{
    EditContext ctx;
    ctx.recordId = id;
    ctx.caption = caption;
    // The mode is always Modify: the balance row is ensured on load, so there is no new-record
    // case.
    ctx.mode = TfrmBaseEdit::Modify;
    ctx.tableName = table;
    Dialog dlg(ctx, parent);
    dlg.start();
    bool locked = false;
    runGuarded([&] { locked = dm().isOpeningDone(); }, QString());
    dlg.setOpeningLocked(locked);
    dlg.exec();
}

} // namespace

void showAccountBalance(qint64 accountId, QWidget *parent)
{
    showBalanceDialog<TfrmXJQCYE>(accountId, QStringLiteral("帐户余额"),
                                  QStringLiteral("当前帐户表"), parent);
}

void showCounterpartyBalance(qint64 counterpartyId, QWidget *parent)
{
    showBalanceDialog<TfrmEditYSYFYE>(counterpartyId, QStringLiteral("应收应付余额"),
                                      QStringLiteral("当前应收应付表"), parent);
}

} // namespace varelo::ui
