#pragma once

#include <QString>

namespace varelo {

class TDM;

// Whether the stock books add up: every 库存汇总表 row satisfies opening + in − out = balance
// (quantity and amount, in the stored decimal places), the ledger's movements of a row's period
// sum to its in and out columns, and the current stock equals the current period's balance.
// Returns the discrepancies found, one a line; empty when the books add up. Throws SqlError.
QString stockBooksDiscrepancy(TDM &dm);

} // namespace varelo
