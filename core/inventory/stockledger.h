#pragma once

#include "data/result.h"
#include "data/rowbatch.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSqlQuery;

namespace varelo {

class Connection;
class TDM;

// A warehouse and product: the key of a summary row within a period.
struct StockKey
{
    int warehouseId = 0;
    int productId = 0;
    friend bool operator==(const StockKey &, const StockKey &) = default;
    friend auto operator<=>(const StockKey &, const StockKey &) = default;
};

inline size_t qHash(const StockKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.warehouseId, k.productId);
}

// A row of 库存汇总表: one warehouse and product in one period.
struct StockSummary
{
    double inQty = 0, inAmount = 0;
    double outQty = 0, outAmount = 0;
    double balanceQty = 0, balanceAmount = 0;
};

// One movement row of 库存明细表. Null IDs are written as NULL (retail bills carry no header,
// line or department reference; only trade bills carry a salesman). Unused amounts stay 0.
struct MovementRow
{
    QVariant headerId, lineId;
    int ioFlag = 0;
    QString businessType;
    QString billNo;
    QDate date;
    QVariant departmentId;
    int warehouseId = 0;
    int operatorId = 0;
    QVariant counterpartyId;
    int productId = 0;
    double inQty = 0, inPrice = 0, inAmount = 0;
    double outQty = 0, outPrice = 0, outAmount = 0;
    QVariant salesmanId;
    double salesPrice = 0, salesAmount = 0;
    double returnPrice = 0, returnAmount = 0;
    double discount = 0;
};

// Thrown when a unique key refused a row that another workstation inserted first (a summary
// row of the same warehouse and product, a bill number). The whole transaction is worth trying
// again: the next attempt sees the other row.
class UniqueRace : public SqlError
{
public:
    using SqlError::SqlError;
};

// The posting rules of the stock ledger for one audit or unaudit. Lives inside the caller's
// transaction and posts into the period given at construction (the current one, read once at
// the start of the audit). Refusals throw Refusal, database errors SqlError.
//
// Summary rows read are kept: they stay locked and only this ledger writes them until the
// transaction ends, so a rule right after a read (or the next line of the same product) needs
// no second round trip. The rules work on the held rows in memory; the summaries, current
// stock, ledger rows and the figures stored on bill lines are written by flush() with a fixed
// number of statements whatever the bill's length. Call flush() before anything reads those
// tables again and before the transaction commits.
//
// Each rule reads the summary row S of (warehouse, product, year, period) with a row lock on
// the server, so concurrent audits of the same product queue behind each other instead of
// overwriting each other's balance; `当前库存表` is then set from S. lockSummaries takes all the
// locks of a bill up front in one fixed order, so two bills naming the same products in other
// orders queue instead of deadlocking.
//
// The books add up on every summary row: opening + in − out = balance, for quantity and amount.
// No rule zeroes a balance amount on its own: an issue that empties the stock carries exactly
// the value that remains, and a reversal posts exactly what its audit posted.
class StockLedger
{
public:
    StockLedger(TDM &dm, int year, int period, bool allowNegative);

    int year() const { return m_year; }
    int period() const { return m_period; }
    TDM &dm() { return m_dm; }

    // Reads and locks the summary rows of `keys` in (warehouse, product) order. Call before the
    // first rule of a bill; rows that do not exist yet are created by the rules as usual.
    void lockSummaries(QList<StockKey> keys);

    // Stock-in rule: adds q and a to the period's receipts and balance. Never refuses.
    void postStockIn(int warehouseId, int productId, double q, double a);
    // Stock-out rule: refuses a missing summary row or a negative result unless negative stock
    // is allowed, and never a negative amount with a non-negative quantity. An issue that takes
    // the balance quantity to exactly 0 carries the balance amount that remains instead of `a`,
    // so no value stays behind or leaves from nowhere. Returns the amount posted.
    double postStockOut(int warehouseId, int productId, double q, double a);
    // Takes a stock-in back; refuses a negative quantity (unless negative stock is allowed) and
    // a negative amount unless the quantity is negative too. Returns the amount taken back: the
    // amount the audit posted when the bill's movements were loaded (loadMovements), else `a`.
    double reverseStockIn(int warehouseId, int productId, double q, double a);
    // Takes a stock-out back. Never refuses. Returns the amount as reverseStockIn does.
    double reverseStockOut(int warehouseId, int productId, double q, double a);

    // Before an unaudit: reads the movement rows of the bill, so that each reversal takes back
    // exactly the amount its audit posted (an emptying issue may have posted other than the
    // line's amount). setLine names the line whose reversals follow (null: match any line).
    void loadMovements(const QString &billNo);
    void setLine(const QVariant &lineId) { m_lineId = lineId; }

    // Queued until flush(), in order: the rows get their IDs in the order written.
    void writeMovementRow(const MovementRow &row);
    // Removes every movement row of a bill (opening rows carry no number and stay).
    void deleteMovementRows(const QString &billNo);

    // Stores figures the posting settled on a bill line (`columns` of `lineTable`, whose names
    // come from the fixed kind table), queued until flush(); a later call for the same line
    // and columns replaces the values.
    void setLineFigures(const QString &lineTable, qint64 lineId, const QStringList &columns,
                        const QVariantList &values);

    // Writes everything queued: new and changed summary rows, current stock, the zero opening
    // rows of new pairs, ledger rows and line figures. Throws UniqueRace when another
    // workstation created a summary or opening row of one of the new pairs first.
    void flush();

    // The summary row, or false when there is none (locks it on the server).
    bool readSummary(int warehouseId, int productId, StockSummary *s);
    // Moving-average unit cost of the balance, rounded; 0 for an empty balance. Locks the row.
    double averageCost(int warehouseId, int productId);
    // The unit cost goods coming back (a sales return) enter at: the average cost while the
    // warehouse holds the product, else the unit cost of the product's latest movement there
    // (its last issue or receipt, any period), 0 only when it never moved there.
    double returnCost(int warehouseId, int productId);

private:
    struct Held
    {
        bool found = false;
        StockSummary summary;
        bool changed = false; // written by the next flush
        bool created = false; // inserted by the next flush
    };
    // A ledger row waiting for the flush: a movement, or the zero opening row of a new pair
    // (written only when the pair has none in this period yet).
    struct LedgerRow
    {
        StockKey key;
        bool opening = false;
        QVariantList values;
    };
    struct LineFigures
    {
        QString table;
        QStringList columns;
        QList<qint64> order;
        QHash<qint64, QVariantList> values;
    };
    struct Posted
    {
        QVariant lineId;
        StockKey key;
        bool inbound = false;
        double qty = 0, amount = 0;
        bool used = false;
    };

    void saveSummary(int warehouseId, int productId, const StockSummary &s);
    void createSummary(int warehouseId, int productId, const StockSummary &s);
    void hold(int warehouseId, int productId, bool found, const StockSummary &s);
    // Runs `statement` once per warehouse of `keys` (sorted): its ? are `before`, the
    // warehouse and the list of products (idListCondition on 货品ID replaces %1).
    void selectPerWarehouse(const QList<StockKey> &keys, const QString &statement,
                            const QVariantList &before,
                            const std::function<void(int warehouseId, QSqlQuery &q)> &row);
    QSet<StockKey> pairsWithRows(const QList<StockKey> &keys, const QString &statement,
                                 const QVariantList &before);
    // The rows the flush writes besides the summaries and current stock.
    RowBatch openingRows();
    RowBatch ledgerRows();
    QList<RowBatch> lineFigures() const;
    void refuseNegative(const StockSummary &s, const char *qtyMessage, const char *amountMessage);
    double postedAmount(int warehouseId, int productId, bool inbound, double q, double a);
    double round(double v);

    TDM &m_dm;
    Connection &m_conn;
    int m_year;
    int m_period;
    bool m_allowNegative;
    int m_nextOpeningSort = 0; // 排序 of the next zero opening row; 0 = not read yet
    QString m_selectSummary;
    QHash<StockKey, Held> m_held;
    QList<StockKey> m_changed; // in the order first changed
    QList<StockKey> m_created; // in the order created
    QList<LedgerRow> m_ledgerRows;
    QList<LineFigures> m_lineFigures;
    QList<Posted> m_posted;
    QVariant m_lineId;
};

} // namespace varelo
