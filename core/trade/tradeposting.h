#pragma once

#include "inventory/billkind.h"

namespace varelo {

class PostingRules;

// The audit postings of the purchase and sales bills: stock through the stock-in or stock-out
// rule (purchase bills at the line amount, sales bills at the average cost fixed on the line at
// audit), ledger rows with the salesman and the selling or refund figures, and the
// counterparty's payable or receivable changed by the bill total. Null for other kinds.
PostingRules *tradePostingRulesFor(BillKindId kind);

} // namespace varelo
