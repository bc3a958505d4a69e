#pragma once

#include "billkind.h"
#include "stockledger.h"

#include <QDate>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantHash>
#include <functional>

namespace varelo {

class TDM;
struct PostingState;

// A bill header as the audit reads it from its header table.
struct PostedHeader
{
    qint64 id = 0;
    QString billNo;
    QDate date;
    int year = 0, period = 0; // the period the bill belongs to (set by its audit)
    bool audited = false;
    int operatorId = 0;
    QVariant departmentId, counterpartyId, salesmanId; // null where the kind has no such column
    int warehouseId = 0;
    QString businessType;
    double total = 0;
    QSqlRecord record; // the whole row, for columns of particular kinds

    QVariant value(const QString &column) const;
};

// A line as the audit reads it from the line table itself (not the view).
struct PostedLine
{
    qint64 id = 0;
    int productId = 0;
    double quantity = 0, price = 0, amount = 0;
    // Present only in some line tables; 0 elsewhere.
    double costPrice = 0, costAmount = 0;    // 成本价, 成本金额
    double bookQuantity = 0, bookAmount = 0; // 帐面数量, 帐面金额
    double discount = 0, actualPrice = 0;    // 折扣, 实价
};

// What one audit or unaudit works with: the kind, the ledger of the current period, the
// operator and the header.
struct PostingContext
{
    TDM &dm;
    const BillKind &kind;
    StockLedger &ledger;
    PostedHeader header;
    // What a kind's rules keep from one line to the next within this audit or unaudit.
    QVariantHash scratch;

    // A movement row with the bill's references filled in (year and period come from the
    // ledger); the caller sets the product, warehouse and the in- or out-triple.
    MovementRow movement(const PostedLine &line, int ioFlag, const QString &businessType) const;
};

// The postings of one bill kind. The audit calls postLine for every line in line-ID order,
// flushes the ledger, then calls afterPost; the unaudit calls reverseLine for every line,
// deletes the ledger rows of the bill, flushes, then calls afterReverse. All within the one
// transaction of the audit or unaudit.
class PostingRules
{
public:
    virtual ~PostingRules() = default;
    virtual void postLine(PostingContext &ctx, const PostedLine &line) = 0;
    virtual void reverseLine(PostingContext &ctx, const PostedLine &line) = 0;
    virtual void afterPost(PostingContext &) {}
    virtual void afterReverse(PostingContext &) {}
    // The summary rows (warehouse, product) the bill's lines will post to. The audit and the
    // unaudit lock them all, in one fixed order, before the first line: kinds that post to
    // other warehouses than the header's (transfers) name those too.
    virtual QList<StockKey> touchedStock(PostingContext &ctx, const QList<PostedLine> &lines);
};

// Lines that all go one way: through the stock-in or stock-out rule, with the line's quantity
// and amount, one movement row each with the kind's IOFlag and 业务类型 (the bill's own type
// text when the kind has no fixed one).
class DirectionalPostingRules : public PostingRules
{
public:
    explicit DirectionalPostingRules(bool inbound)
        : m_inbound(inbound)
    {
    }
    void postLine(PostingContext &ctx, const PostedLine &line) override;
    void reverseLine(PostingContext &ctx, const PostedLine &line) override;

protected:
    // Amount posted to stock and the unit price written to the ledger; purchase bills post the
    // line's own figures, sales bills their cost.
    virtual double stockAmount(PostingContext &, const PostedLine &line) { return line.amount; }
    virtual double ledgerPrice(PostingContext &, const PostedLine &line) { return line.price; }
    // Extra columns of the movement row (salesman, sales price ...).
    virtual void completeMovement(PostingContext &, const PostedLine &, MovementRow &) {}
    // After the stock rule posted `amount` (which an emptying issue sets to the value that
    // remained) at the ledger unit price `price`, before the movement row is written.
    virtual void posted(PostingContext &, const PostedLine &, double /*amount*/, double /*price*/)
    {
    }

    bool m_inbound;
};

// Lines the clerk could not price (average cost without 允许修改出库价) are priced by the audit:
// the average cost of `warehouseId` at this moment (after the bill's earlier lines), amount =
// rounded quantity × that price. Returns the line unchanged where the clerk chose the price.
PostedLine priceAtAudit(PostingContext &ctx, const PostedLine &line, int warehouseId);
// Whether priceAtAudit priced this bill's lines (read once per audit).
bool pricedAtAudit(PostingContext &ctx);
// Stores on the bill line the unit price and amount its audit posted (written with the ledger's
// flush), and (after the flush, once per bill) the header total as the rounded sum of its
// lines, so the bill shows what was posted.
void storePostedPrice(PostingContext &ctx, qint64 lineId, double price, double amount);
void storePostedTotal(PostingContext &ctx);

// The rules of a kind; null for kinds without goods postings yet.
PostingRules *postingRulesFor(BillKindId kind);

// The audit skeleton: marks the bill audited in the current period of `state` (only from the
// unaudited state: a bill audited twice at the same moment posts once), reads its lines and
// posts every line. Runs inside the caller's transaction; refusals throw Refusal.
void postBill(TDM &dm, const BillKind &kind, const QString &billNo, PostingRules &rules,
              const PostingState &state);
// The unaudit skeleton: marks it unaudited (only from the audited state and only in the period
// it was audited in), reverses every line with the amounts of the audit, deletes its movement
// rows.
void unpostBill(TDM &dm, const BillKind &kind, const QString &billNo, PostingRules &rules,
                const PostingState &state);

// MarkAudited / MarkUnaudited: change the state only from the expected one, refuse otherwise;
// they return the header as it stands after the change.
PostedHeader markAudited(TDM &dm, const BillKind &kind, const QString &billNo, int year,
                         int period);
PostedHeader markUnaudited(TDM &dm, const BillKind &kind, const QString &billNo);

PostedHeader readPostedHeader(TDM &dm, const BillKind &kind, const QString &billNo);
QList<PostedLine> readPostedLines(TDM &dm, const BillKind &kind, const QString &billNo);

// runTransaction, tried again from the start when `body` lost a race for a unique key
// (UniqueRace): the next attempt sees the other workstation's row.
Result runRetryingTransaction(Connection &conn, const std::function<void()> &body,
                              const QString &failMessage);

} // namespace varelo
