#include "billposting.h"
#include "data/tdm.h"
#include "stockbillposting.h"

namespace varelo {

namespace {

// Each line goes into the receiving warehouse by the stock-in rule, then out of the sending
// one by the stock-out rule, with one amount for both sides: what leaves one warehouse is what
// arrives in the other. An issue that empties the sending warehouse takes the value that
// remained there, and the receiving side gets that same value. A line the clerk could not
// price moves at the sending warehouse's average of the moment of the audit, and the bill
// line keeps what moved.
class TransferPostingRules : public PostingRules
{
public:
    void postLine(PostingContext &ctx, const PostedLine &typed) override
    {
        const int from = ctx.header.value(QStringLiteral("调出仓库ID")).toInt();
        const int to = ctx.header.value(QStringLiteral("调入仓库ID")).toInt();
        const PostedLine line = priceAtAudit(ctx, typed, from);
        const int p = line.productId;
        const double amount = carriedOutAmount(ctx.ledger, from, p, line.quantity, line.amount);
        if (pricedAtAudit(ctx))
            storePostedPrice(ctx, line.id,
                             amount == line.amount || line.quantity == 0
                                 ? line.price
                                 : ctx.dm.roundAmount(amount / line.quantity),
                             amount);

        ctx.ledger.postStockIn(to, p, line.quantity, amount);
        MovementRow in = ctx.movement(line, ctx.kind.ioFlag, QStringLiteral("调拨入库"));
        in.warehouseId = to;
        in.inQty = line.quantity;
        in.inPrice = line.price;
        in.inAmount = amount;
        ctx.ledger.writeMovementRow(in);

        // The amount was read from the same summary row: the rule carries it unchanged.
        ctx.ledger.postStockOut(from, p, line.quantity, amount);
        MovementRow out = ctx.movement(line, ctx.kind.ioFlag, QStringLiteral("调拨出库"));
        out.warehouseId = from;
        out.outQty = line.quantity;
        out.outPrice = line.price;
        out.outAmount = amount;
        ctx.ledger.writeMovementRow(out);
    }

    void afterPost(PostingContext &ctx) override
    {
        if (pricedAtAudit(ctx))
            storePostedTotal(ctx);
    }

    // Both warehouses' rows, locked in one order before the first line.
    QList<StockKey> touchedStock(PostingContext &ctx, const QList<PostedLine> &lines) override
    {
        const int from = ctx.header.value(QStringLiteral("调出仓库ID")).toInt();
        const int to = ctx.header.value(QStringLiteral("调入仓库ID")).toInt();
        QList<StockKey> keys;
        keys.reserve(lines.size() * 2);
        for (const PostedLine &line : lines) {
            keys.append(StockKey{from, line.productId});
            keys.append(StockKey{to, line.productId});
        }
        return keys;
    }

    void reverseLine(PostingContext &ctx, const PostedLine &) override
    {
        reverseBillMovements(ctx);
    }
};

} // namespace

PostingRules *transferPostingRules()
{
    static TransferPostingRules rules;
    return &rules;
}

} // namespace varelo
