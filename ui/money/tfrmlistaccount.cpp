/*
 * Adapts the generic dictionary list and edit dialog to money accounts. The list gets a balance
 * button and an editor factory that builds TfrmEditAccount. That dialog locks the two bank fields
 * while the first account-type radio button is checked.
 */
#include "tfrmlistaccount.h"

#include "money/accounts.h"
#include "tfrmeditrjz.h"

#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>

namespace varelo::ui {

TfrmListAccount::TfrmListAccount(int mode, QWidget *parent)
    : TfrmListDictionary(accountDescriptor(), mode, parent)
{
    addButton(QStringLiteral("btnBalance"), QStringLiteral("余额&B"), [this] { showBalance(); });
    setEditorClass([](const EditContext &ctx, QWidget *owner) -> TfrmBaseEdit * {
        return new TfrmEditAccount(ctx, owner);
    });
}

void TfrmListAccount::showBalance()
{
    // With an empty model or no selected row there is no account id to pass, so nothing opens.
    if (model()->isEmpty() || currentRow() < 0)
        return;
    showAccountBalance(currentId(), this);
}

TfrmEditAccount::TfrmEditAccount(const EditContext &context, QWidget *parent)
    : TfrmEditDictionary(accountDescriptor(), context, parent)
{
    for (QRadioButton *rb : choiceButtons(QStringLiteral("帐户类型")))
        connect(rb, &QRadioButton::toggled, this, [this] { typeChanged(); });
}

void TfrmEditAccount::typeChanged()
{
    const QList<QRadioButton *> rbs = choiceButtons(QStringLiteral("帐户类型"));
    // The first button of the "帐户类型" group is taken as the cash choice. If the group has no
    // buttons, cash is false and both bank fields stay editable.
    const bool cash = !rbs.isEmpty() && rbs.first()->isChecked();
    for (const char *column : {"开户银行", "银行帐号"}) {
        QLineEdit *e = edit(QString::fromUtf8(column));
        e->setReadOnly(cash);
        QPalette p = e->palette();
        // Locked fields take the dialog's button colour as background so they look inactive;
        // editable fields go back to white.
        p.setColor(QPalette::Base, cash ? palette().color(QPalette::Button) : QColor(Qt::white));
        e->setPalette(p);
    }
}

} // namespace varelo::ui
