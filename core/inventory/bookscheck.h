#pragma once

#include <QString>

namespace varelo {

class TDM;

// Whether the books add up, as the stock checks of IntegrityService see them over every period
// (summaries, ledger sums, period openings, current stock):
// the differences found, one a line; empty when everything agrees. Throws SqlError.
QString stockBooksDiscrepancy(TDM &dm);

} // namespace varelo
