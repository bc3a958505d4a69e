#pragma once

#include "data/serverinfo.h"

#include <QString>
#include <memory>

namespace varelo {
class Connection;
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

// A fresh account set ("PREFIX_<pid>") with that ledger, removed when it goes; the program ends
// when it cannot be made.
class BenchLedger
{
public:
    BenchLedger(const varelo::ServerInfo &server, const QString &prefix, bool quick);
    ~BenchLedger();
    varelo::TDM &dm() { return *m_dm; }
    LedgerSize size{};

private:
    std::unique_ptr<varelo::Connection> m_master;
    QString m_db;
    std::unique_ptr<varelo::TDM> m_dm;
};

// The report family over a generated ledger of 1,000,000 rows (50,000 with `quick`): each
// report kind's first screen and its export against the bare queries doing the same work;
// `exportOnly`: only the whole year's export, the jump to its end and the scroll through it.
void benchReportFamily(const varelo::ServerInfo &server, bool quick, bool exportOnly = false);

// Charts over the same ledger: what the bars, the line by month and the overview add to a
// year summary's time.
void benchCharts(const varelo::ServerInfo &server, bool quick);
