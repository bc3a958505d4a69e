#pragma once

#include "data/result.h"
#include "startup/catalogue.h" // ProgressFn

#include <QDate>

namespace varelo {

class TDM;

// What the month-end dialog proposes when it opens.
struct MonthEndProposal
{
    int year = 0;      // 当前年度
    int period = 0;    // 当前期间
    QDate periodStart; // 起始日期 of the current period
    int newYear = 0;   // proposed: the same year
    int newPeriod = 0; // proposed: the next period (13 after December)
};

// Month-end close, its cancellation and the system initialisation. Each runs in one
// transaction of the account set: a refusal or a database error leaves every table as it was.
// A refusal carries its message; a database error carries an empty message and the detail.
class PeriodService
{
public:
    explicit PeriodService(TDM &dm);

    // Current period, its start date and the proposed next period. Throws SqlError.
    MonthEndProposal proposal();

    // Closes the current period into (newYear, newPeriod) on `closingDate`: the calendar row is
    // closed and the next added, every summary row of the period carried forward as opening
    // balance with one "期初库存" ledger row each.
    Result monthEnd(int newYear, int newPeriod, const QDate &closingDate,
                    const ProgressFn &progress = {});

    // Throws the current period away: takes back what the period's audits and retail takings
    // moved in the counterparty and account balances, deletes the period's ledger rows and bills
    // (with their lines), reopens the previous period and rebuilds the current stock from its
    // closing balances.
    Result cancelMonthEnd(const ProgressFn &progress = {});

    // Empties the account set back to the state before the opening; keeps settings, operators,
    // roles, rights, fixed dictionaries, layouts, print templates, the log and counterparty 0.
    // Progress: (value 0..100, 100, step text).
    Result initialise(const ProgressFn &progress = {});

    // Number of calendar rows (帐套信息表). Throws SqlError.
    int calendarRows();

private:
    TDM &m_dm;
};

} // namespace varelo
