/*
 * Posts a bill's stock effects at audit and reverses them at unaudit. postBill first flips the
 * header's audit state with a conditional update, reads the stored lines in ID order and locks the
 * stock summaries they touch. It then lets the kind's PostingRules post each line and write its
 * movement row, flushes the ledger and runs afterPost. unpostBill mirrors these steps after
 * loading the audit's movement rows, so each reversal takes back what was posted. postingRulesFor
 * picks the rules object for a kind, and runRetryingTransaction reruns a body whose transaction
 * failed on a unique-key race.
 */
#include "billposting.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "money/paymentposting.h"
#include "stockbillposting.h"
#include "trade/tradeposting.h"
#include "util/clock.h"

#include <QHash>
#include <QSqlRecord>

namespace varelo {

QVariant PostedHeader::value(const QString &column) const
{
    // A column the header row lacks gives an invalid QVariant instead of an error.
    const int i = record.indexOf(column);
    return i < 0 ? QVariant() : record.value(i);
}

MovementRow PostingContext::movement(const PostedLine &line, int ioFlag,
                                     const QString &businessType) const
{
    // Fills only the identity and reference fields; the caller fills the in or out figures.
    MovementRow m;
    m.headerId = header.id;
    m.lineId = line.id;
    m.ioFlag = ioFlag;
    m.businessType = businessType;
    m.billNo = header.billNo;
    m.date = header.date;
    m.departmentId = header.departmentId;
    m.warehouseId = header.warehouseId;
    m.operatorId = header.operatorId;
    m.counterpartyId = header.counterpartyId;
    m.productId = line.productId;
    m.salesmanId = header.salesmanId;
    return m;
}

QList<StockKey> PostingRules::touchedStock(PostingContext &ctx, const QList<PostedLine> &lines)
{
    QList<StockKey> keys;
    // Only a positive header warehouse yields keys, one per line in line order, so a product on
    // two lines gives the same key twice.
    if (ctx.header.warehouseId <= 0)
        return keys;
    keys.reserve(lines.size());
    for (const PostedLine &line : lines)
        keys.append(StockKey{ctx.header.warehouseId, line.productId});
    return keys;
}

void DirectionalPostingRules::postLine(PostingContext &ctx, const PostedLine &line)
{
    const int w = ctx.header.warehouseId;
    double amount = stockAmount(ctx, line);
    double price = ledgerPrice(ctx, line);
    if (m_inbound) {
        ctx.ledger.postStockIn(w, line.productId, line.quantity, amount);
    } else {
        // The ledger returns the amount it actually issued. If that differs from the rounded
        // requested amount, the line takes the issued figure and a price recomputed from it. For
        // example, 3 units requested at 30 but issued at 31 get the price roundAmount(31 / 3), and
        // a zero quantity gets price 0.
        const double issued = ctx.ledger.postStockOut(w, line.productId, line.quantity, amount);
        // An emptying issue carried the remaining value: its unit price follows.
        if (issued != ctx.dm.roundAmount(amount)) {
            amount = issued;
            price = line.quantity != 0 ? ctx.dm.roundAmount(issued / line.quantity) : 0;
        }
    }
    posted(ctx, line, amount, price);

    // A kind's fixed business type wins; otherwise the header's own 业务类型 text is used, as for a
    // stock-in.
    const QString type =
        ctx.kind.businessType.isEmpty() ? ctx.header.businessType : ctx.kind.businessType;
    MovementRow m = ctx.movement(line, ctx.kind.ioFlag, type);
    if (m_inbound) {
        m.inQty = line.quantity;
        m.inPrice = price;
        m.inAmount = amount;
    } else {
        m.outQty = line.quantity;
        m.outPrice = price;
        m.outAmount = amount;
    }
    // completeMovement may add more to the row before it is written. posted has already run by
    // then with the final amount and price.
    completeMovement(ctx, line, m);
    ctx.ledger.writeMovementRow(m);
}

void DirectionalPostingRules::reverseLine(PostingContext &ctx, const PostedLine &line)
{
    const int w = ctx.header.warehouseId;
    // The reversal passes the line's stock amount again, not the issued figure. unpostBill has
    // already loaded the audit's movement rows and selected this line with setLine.
    const double amount = stockAmount(ctx, line);
    if (m_inbound)
        ctx.ledger.reverseStockIn(w, line.productId, line.quantity, amount);
    else
        ctx.ledger.reverseStockOut(w, line.productId, line.quantity, amount);
}

bool pricedAtAudit(PostingContext &ctx)
{
    // The decision is cached in the context's scratch map, so the setting is read once per bill
    // and every line of that bill gets the same answer.
    const QString key = QStringLiteral("pricedAtAudit");
    auto it = ctx.scratch.constFind(key);
    if (it == ctx.scratch.constEnd())
        it = ctx.scratch.insert(key, ctx.kind.priceSource == PriceSource::AverageCost &&
                                         !ctx.dm.allowEditOutPrice());
    return it->toBool();
}

PostedLine priceAtAudit(PostingContext &ctx, const PostedLine &line, int warehouseId)
{
    if (!pricedAtAudit(ctx))
        return line;
    // Works on a copy, leaving the line as read. For example, 4 units at an average cost of 2.5
    // give an amount of roundAmount(10).
    PostedLine priced = line;
    priced.price = ctx.ledger.averageCost(warehouseId, line.productId);
    priced.amount = ctx.dm.roundAmount(line.quantity * priced.price);
    return priced;
}

void storePostedPrice(PostingContext &ctx, qint64 lineId, double price, double amount)
{
    // Writes 单价 and 金额 back to the line row with this ID, so the stored bill shows the figures
    // that were posted.
    ctx.ledger.setLineFigures(ctx.kind.lineTable, lineId,
                              {QStringLiteral("单价"), QStringLiteral("金额")}, {price, amount});
}

void storePostedTotal(PostingContext &ctx)
{
    if (!ctx.kind.hasTotal)
        return;
    // The sum comes from the database, not from memory, so the repriced line amounts must already
    // be written when this runs.
    const double sum =
        sql::scalar(ctx.dm.conn(),
                    QStringLiteral("select sum(金额) from %1 where 单号=?").arg(ctx.kind.lineTable),
                    {ctx.header.billNo}, 0)
            .toDouble();
    sql::execute(ctx.dm.conn(),
                 QStringLiteral("update %1 set 总金额=? where 单号=?").arg(ctx.kind.headerTable),
                 {ctx.dm.roundAmount(sum), ctx.header.billNo});
}

namespace {

// The stock-out: a line the clerk could not price goes out at the average of the moment of
// the audit, and the bill keeps the figures posted (as a sales delivery keeps its cost).
class StockOutPostingRules : public DirectionalPostingRules
{
public:
    StockOutPostingRules()
        : DirectionalPostingRules(false)
    {
    }
    void postLine(PostingContext &ctx, const PostedLine &line) override
    {
        // Reprices with the bill's own warehouse before the shared outbound posting, so the ledger
        // issues at the audit-time average.
        DirectionalPostingRules::postLine(ctx, priceAtAudit(ctx, line, ctx.header.warehouseId));
    }
    void afterPost(PostingContext &ctx) override
    {
        // The header total is rewritten only when lines were repriced; otherwise the saved total
        // stands.
        if (pricedAtAudit(ctx))
            storePostedTotal(ctx);
    }

protected:
    void posted(PostingContext &ctx, const PostedLine &line, double amount, double price) override
    {
        if (pricedAtAudit(ctx))
            storePostedPrice(ctx, line.id, price, amount);
    }
};

} // namespace

PostingRules *postingRulesFor(BillKindId kind)
{
    // These are function-local statics, so one instance serves every bill of its kind; per-bill
    // values belong in ctx.scratch.
    static DirectionalPostingRules stockIn(true);
    static StockOutPostingRules stockOut;
    switch (kind) {
    case BillKindId::StockIn:
        return &stockIn;
    case BillKindId::StockOut:
        return &stockOut;
    case BillKindId::PurchaseReceipt:
    case BillKindId::PurchaseReturn:
    case BillKindId::SalesDelivery:
    case BillKindId::SalesReturn:
        return tradePostingRulesFor(kind);
    case BillKindId::Payment:
    case BillKindId::Receipt:
        return paymentPostingRulesFor(kind);
    case BillKindId::Transfer:
    case BillKindId::Assembly:
    case BillKindId::Stocktake:
        return stockBillPostingRulesFor(kind);
    // Pos is the only kind without a case, so it gets null.
    default:
        return nullptr;
    }
}

namespace {

enum class HeaderColumn { Id, BillNo, Date, Year, Period, Audited, Operator, Department,
                          Counterparty, Salesman, Warehouse, BusinessType, Total };

PostedHeader postedHeaderFrom(const QSqlQuery &q)
{
    // One pass over the row's columns: header tables differ in which of these they have.
    static const QHash<QString, HeaderColumn> columns = {
        {QStringLiteral("id"), HeaderColumn::Id},
        {QStringLiteral("单号"), HeaderColumn::BillNo},
        {QStringLiteral("日期"), HeaderColumn::Date},
        {QStringLiteral("年度"), HeaderColumn::Year},
        {QStringLiteral("期间"), HeaderColumn::Period},
        {QStringLiteral("审核"), HeaderColumn::Audited},
        {QStringLiteral("操作员id"), HeaderColumn::Operator},
        {QStringLiteral("部门id"), HeaderColumn::Department},
        {QStringLiteral("往来单位id"), HeaderColumn::Counterparty},
        {QStringLiteral("业务员id"), HeaderColumn::Salesman},
        {QStringLiteral("仓库id"), HeaderColumn::Warehouse},
        {QStringLiteral("业务类型"), HeaderColumn::BusinessType},
        {QStringLiteral("总金额"), HeaderColumn::Total}};
    PostedHeader h;
    h.record = q.record(); // carries the row's values
    for (int i = 0; i < h.record.count(); ++i) {
        // Names are lower-cased before lookup, so 仓库ID and 仓库id both match. Columns a header table
        // lacks keep the PostedHeader defaults.
        const auto it = columns.constFind(h.record.fieldName(i).toLower());
        if (it == columns.constEnd())
            continue;
        const QVariant v = h.record.value(i);
        switch (*it) {
        case HeaderColumn::Id: h.id = v.toLongLong(); break;
        case HeaderColumn::BillNo: h.billNo = v.toString(); break;
        case HeaderColumn::Date: h.date = v.toDate(); break;
        case HeaderColumn::Year: h.year = v.toInt(); break;
        case HeaderColumn::Period: h.period = v.toInt(); break;
        case HeaderColumn::Audited: h.audited = v.toInt() != 0; break;
        case HeaderColumn::Operator: h.operatorId = v.toInt(); break;
        // Department, counterparty and salesman stay QVariants, so a NULL or the -1 of an unchosen
        // reference reaches the movement rows unchanged.
        case HeaderColumn::Department: h.departmentId = v; break;
        case HeaderColumn::Counterparty: h.counterpartyId = v; break;
        case HeaderColumn::Salesman: h.salesmanId = v; break;
        case HeaderColumn::Warehouse: h.warehouseId = v.toInt(); break;
        case HeaderColumn::BusinessType: h.businessType = v.toString(); break;
        case HeaderColumn::Total: h.total = v.toDouble(); break;
        }
    }
    return h;
}

// Runs a state change that returns the changed header row; when no row changed, refuses with
// `wrongState` if the bill exists, otherwise "单据不存在！".
PostedHeader changeState(TDM &dm, const BillKind &kind, const QString &billNo,
                         const QString &statement, const QVariantList &values,
                         const QString &wrongState)
{
    // When the dialect's RETURNING saves no round trip, the update runs alone. If exactly one row
    // changed, the header is then read back with a second query.
    if (!dm.conn().dialect().returningSavesRoundTrip()) {
        if (sql::execute(dm.conn(), statement, values) == 1)
            return readPostedHeader(dm, kind, billNo);
    } else {
        // The state test sits in the update's where clause, so checking and changing the state is
        // one statement; a bill already in the target state changes no row.
        QSqlQuery &q = sql::exec(dm.conn(), statement + QStringLiteral(" returning *"), values);
        if (q.next()) {
            PostedHeader h = postedHeaderFrom(q);
            q.finish();
            return h;
        }
        q.finish();
    }
    // When no row changed, an existence check chooses between the wrong-state message and 单据不存在！.
    const bool exists = sql::exists(
        dm.conn(), QStringLiteral("select 1 from %1 where 单号=?").arg(kind.headerTable), {billNo});
    throw Refusal(exists ? wrongState : QStringLiteral("单据不存在！"));
}

} // namespace

// Stores the auditor's name, today's date in the dialect's form, and the year and period that
// unpostBill later compares with the current ones.
PostedHeader markAudited(TDM &dm, const BillKind &kind, const QString &billNo, int year, int period)
{
    // The header table comes from the fixed kind table.
    return changeState(dm, kind, billNo,
                       QStringLiteral("update %1 set 审核=1,审核人=?,审核日期=?,年度=?,期间=? "
                                      "where 单号=? and 审核=0")
                           .arg(kind.headerTable),
                       {dm.user().name, dm.conn().dialect().date(today()), year,
                        period, billNo},
                       QStringLiteral("该单据已审核！"));
}

PostedHeader markUnaudited(TDM &dm, const BillKind &kind, const QString &billNo)
{
    // 审核日期 is a date column on the server, so "no date" is NULL rather than ''.
    return changeState(dm, kind, billNo,
                       QStringLiteral("update %1 set 审核=0,审核人='',审核日期=NULL "
                                      "where 单号=? and 审核=1")
                           .arg(kind.headerTable),
                       {billNo}, QStringLiteral("该单据尚未审核！"));
}

PostedHeader readPostedHeader(TDM &dm, const BillKind &kind, const QString &billNo)
{
    QSqlQuery &q = sql::exec(
        dm.conn(), QStringLiteral("select * from %1 where 单号=?").arg(kind.headerTable), {billNo});
    // The query is finished before refusing, so no open result is left on the connection.
    if (!q.next()) {
        q.finish();
        throw Refusal(QStringLiteral("单据不存在！"));
    }
    PostedHeader h = postedHeaderFrom(q);
    q.finish();
    return h;
}

QList<PostedLine> readPostedLines(TDM &dm, const BillKind &kind, const QString &billNo)
{
    QList<PostedLine> lines;
    // Kinds without a line table return an empty list without querying.
    if (!kind.hasLines())
        return lines;
    QSqlQuery &q = sql::exec(
        dm.conn(), QStringLiteral("select * from %1 where 单号=? order by ID").arg(kind.lineTable),
        {billNo});
    const QSqlRecord rec = q.record();
    auto col = [&rec](const char *name) { return rec.indexOf(QString::fromUtf8(name)); };
    const int cId = col("ID"), cProduct = col("货品ID"), cQty = col("数量"), cPrice = col("单价"),
              cAmount = col("金额"), cCost = col("成本价"), cCostAmount = col("成本金额"),
              cBookQty = col("帐面数量"), cBookAmount = col("帐面金额"), cDiscount = col("折扣"),
              cActual = col("实价");
    // Columns a line table lacks, such as 帐面数量 outside a stocktake, read as 0.
    auto num = [&q](int c) { return c < 0 ? 0.0 : q.value(c).toDouble(); };
    while (q.next()) {
        PostedLine l;
        l.id = q.value(cId).toLongLong();
        l.productId = q.value(cProduct).toInt();
        l.quantity = num(cQty);
        l.price = num(cPrice);
        l.amount = num(cAmount);
        l.costPrice = num(cCost);
        l.costAmount = num(cCostAmount);
        l.bookQuantity = num(cBookQty);
        l.bookAmount = num(cBookAmount);
        l.discount = num(cDiscount);
        l.actualPrice = num(cActual);
        lines.append(l);
    }
    q.finish();
    return lines;
}

void postBill(TDM &dm, const BillKind &kind, const QString &billNo, PostingRules &rules,
              const PostingState &state)
{
    StockLedger ledger(dm, state.year, state.period, state.allowNegative);
    // The header is marked audited first, so a bill that is already audited is refused before any
    // stock moves. The returned row, with its new year and period, feeds every movement row.
    PostingContext ctx{dm, kind, ledger, markAudited(dm, kind, billNo, state.year, state.period)};
    const QList<PostedLine> lines = readPostedLines(dm, kind, billNo);
    // Every touched summary row is locked before the first line posts.
    ledger.lockSummaries(rules.touchedStock(ctx, lines));
    for (const PostedLine &line : lines)
        rules.postLine(ctx, line);
    ledger.flush(); // before afterPost reads the lines' stored figures
    rules.afterPost(ctx);
}

void unpostBill(TDM &dm, const BillKind &kind, const QString &billNo, PostingRules &rules,
                const PostingState &state)
{
    StockLedger ledger(dm, state.year, state.period, state.allowNegative);
    PostingContext ctx{dm, kind, ledger, markUnaudited(dm, kind, billNo)};
    // The period in which the bill was audited must still be the current one.
    if (ctx.header.year != state.year || ctx.header.period != state.period)
        throw Refusal(QStringLiteral("非本期单据不能反审核！"));
    const QList<PostedLine> lines = readPostedLines(dm, kind, billNo);
    ledger.lockSummaries(rules.touchedStock(ctx, lines));
    // Each reversal takes back what its audit posted, as the movement rows record it.
    ledger.loadMovements(billNo);
    for (const PostedLine &line : lines) {
        // Selects this line's loaded movement rows for the reversal; the selection is cleared
        // after the loop.
        ledger.setLine(line.id);
        rules.reverseLine(ctx, line);
    }
    ledger.setLine(QVariant());
    // The movement rows are deleted only after every line is reversed, because reversal reads
    // them.
    ledger.deleteMovementRows(billNo);
    ledger.flush();
    rules.afterReverse(ctx);
}

Result runRetryingTransaction(Connection &conn, const std::function<void()> &body,
                              const QString &failMessage)
{
    // Runs the body up to nine times (attempts 0 to 8). Only a UniqueRace leads to another run; it
    // is flagged and rethrown so runTransaction still sees the failure. Success or any other
    // failure returns at once.
    for (int attempt = 0;; ++attempt) {
        bool raced = false;
        const Result r = runTransaction(
            conn,
            [&] {
                try {
                    body();
                } catch (const UniqueRace &) {
                    raced = true;
                    throw;
                }
            },
            failMessage);
        if (r.ok || !raced || attempt >= 8)
            return r;
    }
}

} // namespace varelo
