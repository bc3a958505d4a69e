#include "billposting.h"
#include "data/tdm.h"
#include "stockbillposting.h"
#include "stockbills.h"

namespace varelo {

namespace {

// Sets each line's product to the counted figures and posts the difference as a surplus
// ("盘盈入库", stock-in rule) or shortage ("盘亏出库", stock-out rule). The book figures are the
// summary row's balance at this moment (read under lock), not those captured when the line was
// made: another stocktake bill of the warehouse, or a bill audited before the stocktake started,
// may have changed the stock since. They are stored on the line, so the bill shows what it was
// posted against.
class StocktakePostingRules : public PostingRules
{
public:
    void postLine(PostingContext &ctx, const PostedLine &line) override
    {
        TDM &dm = ctx.dm;
        const int w = ctx.header.warehouseId;
        const int p = line.productId;
        StockSummary s;
        const bool found = ctx.ledger.readSummary(w, p, &s);
        const double bookQty = found ? s.balanceQty : 0;
        const double bookAmount = found ? s.balanceAmount : 0;
        if (bookQty != line.bookQuantity || bookAmount != line.bookAmount)
            ctx.ledger.setLineFigures(ctx.kind.lineTable, line.id,
                                      {QStringLiteral("帐面数量"), QStringLiteral("帐面金额")},
                                      {bookQty, bookAmount});

        const double countedQty = line.quantity;
        const double countedAmount = stocktakeCountedAmount(countedQty, line.amount);
        if (countedQty == bookQty && countedAmount == bookAmount)
            return;

        const bool shortage = bookQty > countedQty;
        const double dq = dm.roundAmount(shortage ? bookQty - countedQty : countedQty - bookQty);
        const double da =
            dm.roundAmount(shortage ? bookAmount - countedAmount : countedAmount - bookAmount);
        const double price = dq == 0 ? 0 : dm.roundAmount(da / dq);
        MovementRow m;
        if (shortage) {
            // A count of 0 takes out the whole remaining value (the counted amount is 0 then).
            const double taken = ctx.ledger.postStockOut(w, p, dq, da);
            m = ctx.movement(line, ctx.kind.ioFlag, QStringLiteral("盘亏出库"));
            m.outQty = dq;
            m.outPrice = price;
            m.outAmount = taken;
        } else {
            ctx.ledger.postStockIn(w, p, dq, da);
            m = ctx.movement(line, ctx.kind.ioFlag, QStringLiteral("盘盈入库"));
            m.inQty = dq;
            m.inPrice = price;
            m.inAmount = da;
        }
        ctx.ledger.writeMovementRow(m);
    }

    void reverseLine(PostingContext &ctx, const PostedLine &) override
    {
        reverseBillMovements(ctx);
    }
};

} // namespace

PostingRules *stocktakePostingRules()
{
    static StocktakePostingRules rules;
    return &rules;
}

} // namespace varelo
