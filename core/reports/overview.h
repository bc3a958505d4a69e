#pragma once

#include "data/result.h"
#include "reportchart.h"
#include "reportquery.h"

#include <QDate>
#include <QList>
#include <QString>

namespace varelo {
class Connection;
}

namespace varelo::reports {

// A figure of the overview and the report that shows it, with the matching conditions.
struct OverviewItem
{
    QString caption;
    double value = 0;
    double previous = 0; // the same figure of the previous period (when there is one)
    bool amount = true;
    QString report; // the report's title
    ReportInput input;
};

// 经营概况: what an owner looks at first. Every figure is a report's grid summed, so that it
// opens that report with the same conditions and the same total.
struct Overview
{
    QDate today;
    // Today against yesterday, this month (to today) against the previous month up to the same
    // day: sales and gross profit of the goods sales summary (retail included).
    OverviewItem salesToday, profitToday, salesMonth, profitMonth;
    ChartData months;                // sales and purchases of the last twelve months
    QList<OverviewItem> topProducts; // the five largest sales of this month
    OverviewItem belowMinimum;       // products below their minimum stock
    OverviewItem aboveMaximum;       // products above their maximum stock
    QList<OverviewItem> receivables, payables; // the five largest
    QList<OverviewItem> accounts;              // every money account's balance
};

constexpr int kOverviewTop = 5;

// Reads the overview as of `today` on `conn` (its own connection when run in the background).
Result loadOverview(Connection &conn, const QDate &today, int decimals, Overview *out);

} // namespace varelo::reports
