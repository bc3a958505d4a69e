#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

namespace varelo {

// The groups of the proof that every running balance equals the ledger it comes from.
enum class IntegrityArea {
    Summary = 1,   // 库存汇总表: opening + in − out = balance, finite figures
    LedgerSummary, // 库存明细表 sums ⇄ 库存汇总表, period openings ⇄ previous balances
    CurrentStock,  // 当前库存表 ⇄ the current period's balances
    BillLedger,    // audited bills ⇄ their ledger rows, orphans, periods of audited bills
    Balances,      // 当前应收应付表, 当前帐户表 ⇄ openings + bills; money rows ⇄ their bills
    BillNumbers,   // bill numbers unique, lines joined to a header, line amounts
    OpeningStock,  // 期初库存表 ⇄ the opening ledger rows
};

// The caption of an area ("库存汇总", "明细⇄汇总", ...).
QString integrityAreaName(IntegrityArea area);

// One place where the books disagree. Unused references stay null/empty.
struct IntegrityDifference
{
    IntegrityArea area = IntegrityArea::Summary;
    QString table; // the table whose figure disagrees
    int year = 0, period = 0;
    QString what; // which figure ("结存金额", "明细行数", ...)
    QVariant warehouseId;
    QString warehouse;
    QVariant productId;
    QString productCode, productName;
    QVariant counterpartyId;
    QString counterpartyCode, counterpartyName;
    QVariant accountId;
    QString accountCode, accountName;
    QString billNo;
    QString billTable; // the header table of the bill, when known
    double expected = 0;
    double found = 0;

    double difference() const { return found - expected; }
    // Whether a repair mends it: only derived figures (summaries, current stock, running
    // balances) are rebuilt; bills and ledger rows are never changed.
    bool repairable() const;
    QString periodText() const; // "2009-05", empty when not tied to a period
    // "counterparty or account or product" as "code name".
    QString subject() const;
    QString line() const;       // one line of text for the command line
    QJsonObject toJson() const; // one object per difference
};

// What the proof covers: every period in the set, or one.
struct IntegrityOptions
{
    int year = 0; // 0 with period 0: every period
    int period = 0;
    // Only the stock figures: summaries, ledger sums, period openings and current stock.
    bool stockOnly = false;
    // The bill lines summed in one pass where the program sums them (bounds the memory), and
    // how many lines that differ are grouped one by one before the whole kind is grouped at once.
    qint64 linesPerPass = 400000;
    int linesLookedAtAlone = 2000;
};

// What was checked and how it ended.
struct IntegrityReport
{
    bool cancelled = false;
    qint64 differences = 0;
    qint64 repairableDifferences = 0;
    qint64 elapsedMs = 0;
    bool balancesChecked = false;             // false on sets without kept opening balances
    QList<QPair<QString, qint64>> counts;     // (what, rows checked), in the order checked
    QString countsText() const;               // "库存汇总表 12 行，库存明细表 340 行，..."
    bool agrees() const { return !cancelled && differences == 0; }
};

using IntegrityDifferenceFn = std::function<void(const IntegrityDifference &)>;
using IntegrityProgressFn = std::function<void(int done, int total, const QString &step)>;
using IntegrityCancelFn = std::function<bool()>;

} // namespace varelo

namespace varelo {

// The read query of the ledger rows behind a difference (stock ledger for goods places, money
// rows for accounts and counterparties); empty when there is nothing to show.
QString integrityLedgerQuery(const IntegrityDifference &d, QVariantList *values);

} // namespace varelo
