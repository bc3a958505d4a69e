#pragma once

#include <QString>

namespace varelo {

class TDM;

// Whether the books add up, as the full proof of IntegrityService sees them over every period:
// the differences found, one a line; empty when everything agrees. Throws SqlError.
QString stockBooksDiscrepancy(TDM &dm);

} // namespace varelo
