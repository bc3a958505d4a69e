#pragma once

#include "data/serverinfo.h"

namespace varelo {
class TDM;
}

// The size of the generated ledger.
struct LedgerSize
{
    int rows, products, warehouses;
};

// Fills a fresh account set with the benchmark ledger: 1,000,000 stock rows (50,000 with
// `quick`) over the twelve periods of 2026, every movement kind, a money ledger of a tenth of
// that, and current stock of every product in every warehouse.
LedgerSize fillBenchLedger(varelo::TDM &dm, bool quick);

// The report family over a generated ledger of 1,000,000 rows (50,000 with `quick`): each
// report kind's first screen and its export against the bare queries doing the same work.
void benchReportFamily(const varelo::ServerInfo &server, bool quick);

// Charts over the same ledger: what the bars, the line by month and the overview add to a
// year summary's time.
void benchCharts(const varelo::ServerInfo &server, bool quick);
