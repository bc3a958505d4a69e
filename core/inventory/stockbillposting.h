#pragma once

#include "billkind.h"

namespace varelo {

class PostingRules;
class StockLedger;
struct PostingContext;

// The audit postings of the transfer (each line into the receiving and out of the sending
// warehouse), the assembly and dismantling (the product and its parts in opposite directions)
// and the stocktake (the difference between counted and book figures). Null for other kinds.
PostingRules *stockBillPostingRulesFor(BillKindId kind);

// The amount a stock-out of q with amount a takes from a warehouse: a, except that an issue
// that empties the stock takes exactly the value that remains. Reads (and locks) the summary.
double carriedOutAmount(StockLedger &ledger, int warehouseId, int productId, double q, double a);

// The unaudit of these kinds: takes back every movement row the audit wrote for the bill, in
// the order written, with the quantities and amounts recorded there (the stock-in reversal,
// with its refusals, for the rows that received, the stock-out reversal for the others). Runs
// once per unaudit whatever line asks first: the assembly's product row belongs to no line.
void reverseBillMovements(PostingContext &ctx);

} // namespace varelo
