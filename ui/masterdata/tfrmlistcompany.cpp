/*
 * Builds the counterparty list from the registered "Company" descriptor and adds a button that
 * opens the receivable/payable balance of the current row. The button does nothing on an empty
 * list or with no current row.
 */
#include "tfrmlistcompany.h"

#include "masterdata/dictionaries.h"
#include "money/tfrmeditrjz.h"

#include <QPushButton>

namespace varelo::ui {

TfrmListCompany::TfrmListCompany(int mode, QWidget *parent)
    : TfrmListDictionary(*dictionary(QStringLiteral("Company")), mode, parent)
{
    addButton(QStringLiteral("Button1"), QStringLiteral("应收应付&Y"), [this] { showBalance(); });
}

void TfrmListCompany::showBalance()
{
    if (model()->isEmpty() || currentRow() < 0)
        return;
    showCounterpartyBalance(currentId(), this);
}

} // namespace varelo::ui
