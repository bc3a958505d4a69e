#pragma once

#include "masterdata/tfrmlistdictionary.h"

namespace varelo::ui {

// The money account list (帐户表 through view帐户表); "余额" opens the account's balance.
class TfrmListAccount : public TfrmListDictionary
{
    Q_OBJECT
public:
    explicit TfrmListAccount(int mode, QWidget *parent = nullptr);

    // "余额": the balance dialog of the current account.
    void showBalance();
};

// The account dialog: choosing "现金帐户" makes the bank name and number read-only (they keep
// their values and are saved again unchanged).
class TfrmEditAccount : public TfrmEditDictionary
{
    Q_OBJECT
public:
    explicit TfrmEditAccount(const EditContext &context, QWidget *parent = nullptr);

private:
    void typeChanged();
};

} // namespace varelo::ui
