#include "billposting.h"
#include "data/tdm.h"
#include "stockbillposting.h"
#include "stockbills.h"

namespace varelo {

namespace {

// The product of the header first, then every part, in the directions of the bill's type; one
// movement row each, the product's carrying the header ID as its line ID.
class AssemblyPostingRules : public PostingRules
{
public:
    void postLine(PostingContext &ctx, const PostedLine &line) override
    {
        postProductOnce(ctx);
        const AssemblyDirections dir = assemblyDirections(ctx.header.businessType);
        post(ctx, line, dir.partsIn);
    }

    // The unaudit takes back what the ledger rows of the bill's lines say; a bill without
    // parts (saved before parts were required) would leave its product there.
    void afterPost(PostingContext &ctx) override
    {
        if (!ctx.scratch.contains(QStringLiteral("product")))
            throw Refusal(QStringLiteral("请输入被组装或拆卸的货品"));
    }

    // The product's summary row too, locked with the parts' in one order.
    QList<StockKey> touchedStock(PostingContext &ctx, const QList<PostedLine> &lines) override
    {
        QList<StockKey> keys = PostingRules::touchedStock(ctx, lines);
        keys.append(
            StockKey{ctx.header.warehouseId, ctx.header.value(QStringLiteral("货品ID")).toInt()});
        return keys;
    }

    void reverseLine(PostingContext &ctx, const PostedLine &) override
    {
        reverseBillMovements(ctx);
    }

private:
    static void postProductOnce(PostingContext &ctx)
    {
        const QString done = QStringLiteral("product");
        if (ctx.scratch.contains(done))
            return;
        ctx.scratch.insert(done, true);
        PostedLine product;
        product.id = ctx.header.id;
        product.productId = ctx.header.value(QStringLiteral("货品ID")).toInt();
        product.quantity = ctx.header.value(QStringLiteral("数量")).toDouble();
        product.price = ctx.header.value(QStringLiteral("单价")).toDouble();
        product.amount = ctx.header.value(QStringLiteral("金额")).toDouble();
        post(ctx, product, assemblyDirections(ctx.header.businessType).productIn);
    }

    static void post(PostingContext &ctx, const PostedLine &line, bool inbound)
    {
        const int w = ctx.header.warehouseId;
        const QString type = ctx.header.businessType;
        MovementRow m;
        if (inbound) {
            ctx.ledger.postStockIn(w, line.productId, line.quantity, line.amount);
            m = ctx.movement(line, ctx.kind.ioFlag, type + QStringLiteral("入库"));
            m.inQty = line.quantity;
            m.inPrice = line.price;
            m.inAmount = line.amount;
        } else {
            // An issue that empties the stock carries the value that remained.
            const double amount =
                ctx.ledger.postStockOut(w, line.productId, line.quantity, line.amount);
            m = ctx.movement(line, ctx.kind.ioFlag, type + QStringLiteral("出库"));
            m.outQty = line.quantity;
            m.outPrice = line.price;
            m.outAmount = amount;
        }
        ctx.ledger.writeMovementRow(m);
    }
};

} // namespace

PostingRules *assemblyPostingRules()
{
    static AssemblyPostingRules rules;
    return &rules;
}

} // namespace varelo
