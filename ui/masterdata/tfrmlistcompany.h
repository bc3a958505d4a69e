#pragma once

#include "tfrmlistdictionary.h"

namespace varelo::ui {

// The counterparty list (往来单位表): the reserved row 0 cannot be changed or deleted, and
// "应收应付&Y" opens the counterparty's receivable/payable balance.
class TfrmListCompany : public TfrmListDictionary
{
    Q_OBJECT
public:
    explicit TfrmListCompany(int mode, QWidget *parent = nullptr);

    // "应收应付&Y": the balance dialog of the current counterparty.
    void showBalance();
};

} // namespace varelo::ui
