#pragma once

#include "data/serverinfo.h"

// The report family over a generated ledger of 1,000,000 rows (50,000 with `quick`): each
// report kind's first screen and its export against the bare queries doing the same work.
void benchReportFamily(const varelo::ServerInfo &server, bool quick);
