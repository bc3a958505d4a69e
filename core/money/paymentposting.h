#pragma once

#include "inventory/billkind.h"

namespace varelo {

class PostingRules;
class TDM;

// The two sides of a counterparty's running balance in 当前应收应付表.
enum class CounterpartyColumn {
    Receivable, // 应收款: what the counterparty owes
    Payable,    // 应付款: what is owed to the counterparty
};

// Adds `delta` to one side of a counterparty's balance, stored rounded. A missing row is
// created with the delta on that side and 0 on the other. Runs inside the caller's transaction
// and locks the row on the server, so two audits for the same counterparty cannot lose an
// update; a row created meanwhile by another workstation throws UniqueRace.
void changeCounterpartyBalance(TDM &dm, int companyId, CounterpartyColumn column, double delta);

// Adds `delta` to an account's balance in 当前帐户表 (a missing row is created with the delta).
// Stored rounded like the counterparty balance: the amounts added are rounded already, and an
// unrounded sum would drift by float noise so that an unaudit did not restore the old balance.
void changeAccountBalance(TDM &dm, int accountId, double delta);

// The audit postings of the payment and receipt bills: account balance, counterparty balance
// (only with a counterparty) and one 帐户收支明细表 row; the unaudit takes them back. Null for
// other kinds.
PostingRules *paymentPostingRulesFor(BillKindId kind);

} // namespace varelo
