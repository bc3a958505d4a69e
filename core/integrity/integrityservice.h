#pragma once

#include "data/result.h"
#include "integrity.h"

namespace varelo {

class TDM;
class Connection;

// The proof that the books add up (账实核对): set-based grouped queries on the account set,
// streaming each difference to a callback with its place. Reads only; never writes, not even a
// log row.
class IntegrityService
{
public:
    explicit IntegrityService(TDM &dm);

    // Runs every check over the periods of `options`. Differences go to `onDifference` as they
    // are found (grouped per query); `progress` sees (step, steps, caption); `cancelled` is
    // polled between and inside the checks. Throws SqlError.
    IntegrityReport run(const IntegrityOptions &options, const IntegrityDifferenceFn &onDifference,
                        const IntegrityProgressFn &progress = {},
                        const IntegrityCancelFn &cancelled = {});

    // The proof before a period is closed: the current period, unless 参数表.结帐前核对 is off.
    // Refuses with "帐实不符，不能结帐！" followed by the first differences, one a line.
    Result proveBeforeClosing(int shownDifferences = 5);

    // Whether 参数表.结帐前核对 is on (on when the set predates it).
    bool checkBeforeClosing();

    // Rebuilds the derived figures (summaries, current stock, counterparty and account balances)
    // from the ledgers and the audited bills, in one transaction, after a backup of the set
    // through the backup service (`master` holds its register, the file goes to `backupPath`),
    // then writes a log row and proves the books again. Administrator only. Refuses, naming the
    // bills, when a bill and its ledger rows disagree: those are never changed here.
    Result repair(Connection &master, const QString &backupPath,
                  const IntegrityProgressFn &progress = {});

private:
    TDM &m_dm;
};

} // namespace varelo
