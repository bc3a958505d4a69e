#pragma once

#include "data/result.h"
#include "framework/statement.h"
#include "inventory/billkind.h"
#include "reportdescriptor.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace varelo {
class Connection;
class TDM;
} // namespace varelo

namespace varelo::reports {

// The condition band's values: the text of each field, the dates, the year and period. Fields
// named in `exact` are compared for equality whatever their usual form (a drill-down's values).
struct ReportInput
{
    QHash<QString, QString> texts; // by control name
    QSet<QString> exact;           // an exact field left empty selects the rows without a value
    QDate from, to;
    int year = 0, period = 0;

    QString text(const QString &control) const { return texts.value(control).trimmed(); }
};

// A report's statement built from its descriptor and the condition band.
struct ReportQuery
{
    Statement statement; // select + conditions + group + order
    // A detail's statement in two parts, so that the next page can continue after the last row
    // read (keys: the columns of the order, the last one unique) instead of skipping rows.
    Statement body; // select + conditions
    QString order;
    QStringList keys;
    // Names of the result's columns where the statement's own names are not the ones shown
    // (the distribution table's warehouse columns); empty = as the statement names them.
    QStringList columnNames;
};

// The LIKE pattern that finds `text` literally anywhere: % _ and \ escaped with \.
QString containsPattern(const QString &text);

// How a summary over a ledger view is computed: grouped on the ledger's IDs with the names
// joined afterwards (what the reports run), or the plain grouping through the view by names
// (the reference the tests and the benchmark compare with). Both give the same rows.
enum class SummaryForm { Grouped, ThroughView };

// Builds the statement. Every value is bound; the columns compared come from the descriptor
// only. Refused with the field's message when a required field is empty.
Result buildReportQuery(Connection &conn, const ReportDescriptor &d, const ReportInput &input,
                        ReportQuery *out, SummaryForm form = SummaryForm::Grouped);

// The totals of a summary's figures per day over [from, to], read in one pass over the ledger:
// what its grid over any band of those days adds up to (the same base, sums and rounding of
// nothing but the sums). Only for a summary over dates whose grid keeps every ledger row of its
// base; a message otherwise.
Result dailyTotals(Connection &conn, const ReportDescriptor &d, const QDate &from, const QDate &to,
                   const QStringList &figures, QMap<QDate, QList<double>> *out);

// The warehouse names of the distribution table, in table order. A warehouse that the saved
// column display of "库存分布状况表" does not know yet clears that display, so that the grid is
// set up again with the new column.
QStringList distributionWarehouses(TDM &dm);

// The default condition band: dates from the start of the current period to today, the
// current year and period.
ReportInput defaultInput(TDM &dm);

// The highest period number the account set has (13 and more where month-end runs past
// December); at least 12.
int lastPeriodNumber(TDM &dm);

// The list of a combo of the condition band. `typeText` is the text of the type field for a
// product combo that follows it.
QStringList fieldChoices(Connection &conn, const ReportField &f, const QString &typeText = {});

// A summary row's drill-down: the detail report and its condition band. Nothing when the
// report has no detail.
struct Drill
{
    const ReportDescriptor *target = nullptr;
    ReportInput input;
};
using RowValue = std::function<QVariant(const QString &column)>;
std::optional<Drill> drillDown(const ReportDescriptor &summary, const ReportInput &input,
                               const RowValue &row);

// The bill a detail row comes from: goods bills by IOFlag 0 to 8, payments and receipts by 收支
// (point-of-sale rows open nothing).
struct BillRef
{
    BillKindId kind;
    QString billNo;
};
std::optional<BillRef> billOfRow(const ReportDescriptor &d, const RowValue &row);

// Whether a detail row takes the "out" colour (returns, issues, payments).
bool isOutRow(const ReportDescriptor &d, const RowValue &row);

// The four print variables of the report for the band's values.
QStringList printVariables(const ReportDescriptor &d, const ReportInput &input, int currentYear,
                           int currentPeriod);

} // namespace varelo::reports
