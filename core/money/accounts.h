#pragma once

#include "data/result.h"
#include "framework/dictionary.h"

namespace varelo {

class TDM;

// Money accounts (帐户表, listed through view帐户表): cash or bank, a currency; an account with
// money movements or a balance other than 0 cannot be deleted.
const DictionaryDescriptor &accountDescriptor();

// The opening balance of an account (当前帐户表) or of a counterparty (当前应收应付表).
struct AccountBalance
{
    bool found = false;
    QString account; // 帐户
    double amount = 0;
};
struct CounterpartyBalance
{
    bool found = false;
    QString counterparty;  // 往来单位
    double receivable = 0; // 应收款
    double payable = 0;    // 应付款
};

// Creates the missing balance row with 0 in its own transaction (a row that another workstation
// created meanwhile is fine). The balance dialogs call it before they show anything.
Result ensureAccountBalanceRow(TDM &dm, int accountId);
Result ensureCounterpartyBalanceRow(TDM &dm, int counterpartyId);

// The current row, through the views (names included). Throw SqlError.
AccountBalance accountBalance(TDM &dm, int accountId);
CounterpartyBalance counterpartyBalance(TDM &dm, int counterpartyId);

// Sets an opening balance (rounded to the parameters' decimal places), creating the row when it
// is missing. Refused once the opening is completed ("期初设置已完成，不能修改期初余额！") and for
// negative amounts ("期初余额不能为负数！"): negative balances arise only from audits.
Result saveAccountBalance(TDM &dm, int accountId, double amount);
Result saveCounterpartyBalance(TDM &dm, int counterpartyId, double receivable, double payable);

} // namespace varelo
