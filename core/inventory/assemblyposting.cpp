#include "billposting.h"
#include "data/tdm.h"
#include "stockbillposting.h"
#include "stockbills.h"

#include <QHash>

namespace varelo {

namespace {

// The product of the header first, then every part, in the directions of the bill's type; one
// movement row each, the product's carrying the header ID as its line ID. What comes in is
// worth what goes out: a part (or a dismantled product) that empties its stock leaves with the
// value that remained, and the other side comes in at that same value.
class AssemblyPostingRules : public PostingRules
{
public:
    void postLine(PostingContext &ctx, const PostedLine &line) override
    {
        postProductOnce(ctx);
        const AssemblyDirections dir = assemblyDirections(ctx.header.businessType);
        post(ctx, line, dir.partsIn, ctx.scratch.value(amountKey(line.id), line.amount).toDouble());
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
    static QString amountKey(qint64 lineId)
    {
        return QStringLiteral("amount:%1").arg(lineId);
    }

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
        const AssemblyDirections dir = assemblyDirections(ctx.header.businessType);
        const QList<PostedLine> parts = readPostedLines(ctx.dm, ctx.kind, ctx.header.billNo);
        if (dir.productIn && !dir.partsIn) {
            // Assembly: the product is worth what the parts will carry out.
            product.amount = partsOutValue(ctx, parts, product.productId);
        } else if (!dir.productIn && dir.partsIn) {
            // Dismantling: the parts share what the product carries out, in proportion to
            // their amounts (the last part takes the rounding rest).
            const double out = carriedOutAmount(ctx.ledger, ctx.header.warehouseId,
                                                product.productId, product.quantity,
                                                product.amount);
            shareAmong(ctx, parts, out);
        }
        post(ctx, product, dir.productIn, product.amount);
    }

    // The sum of what the parts leaving the warehouse will carry, line after line as the
    // stock-out rule will post them (an emptying line takes the value that remains).
    static double partsOutValue(PostingContext &ctx, const QList<PostedLine> &parts,
                                int assembledProduct)
    {
        struct Left
        {
            double qty = 0, amount = 0;
        };
        QHash<int, Left> left;
        TDM &dm = ctx.dm;
        double sum = 0;
        for (const PostedLine &l : parts) {
            if (l.productId == assembledProduct) {
                sum += l.amount; // the product enters first: its own part line is not known yet
                continue;
            }
            auto it = left.find(l.productId);
            if (it == left.end()) {
                StockSummary s;
                const bool found = ctx.ledger.readSummary(ctx.header.warehouseId, l.productId, &s);
                it = left.insert(l.productId, found ? Left{s.balanceQty, s.balanceAmount} : Left{});
            }
            it->qty = dm.roundAmount(it->qty - l.quantity);
            const double carried = it->qty == 0 ? it->amount : dm.roundAmount(l.amount);
            it->amount = dm.roundAmount(it->amount - carried);
            sum += carried;
        }
        return dm.roundAmount(sum);
    }

    static void shareAmong(PostingContext &ctx, const QList<PostedLine> &parts, double value)
    {
        double typed = 0;
        for (const PostedLine &l : parts)
            typed += l.amount;
        typed = ctx.dm.roundAmount(typed);
        if (parts.isEmpty() || typed == value)
            return;
        double given = 0;
        for (int i = 0; i < parts.size(); ++i) {
            const PostedLine &l = parts.at(i);
            const double share =
                i + 1 == parts.size()
                    ? ctx.dm.roundAmount(value - given)
                    : ctx.dm.roundAmount(typed == 0 ? 0 : value * l.amount / typed);
            given += share;
            ctx.scratch.insert(amountKey(l.id), share);
        }
    }

    static void post(PostingContext &ctx, const PostedLine &line, bool inbound, double amount)
    {
        const int w = ctx.header.warehouseId;
        const QString type = ctx.header.businessType;
        auto priceOf = [&](double a) {
            return a == line.amount || line.quantity == 0 ? line.price
                                                          : ctx.dm.roundAmount(a / line.quantity);
        };
        MovementRow m;
        if (inbound) {
            ctx.ledger.postStockIn(w, line.productId, line.quantity, amount);
            m = ctx.movement(line, ctx.kind.ioFlag, type + QStringLiteral("入库"));
            m.inQty = line.quantity;
            m.inPrice = priceOf(amount);
            m.inAmount = amount;
        } else {
            // An issue that empties the stock carries the value that remained.
            const double carried = ctx.ledger.postStockOut(w, line.productId, line.quantity, amount);
            m = ctx.movement(line, ctx.kind.ioFlag, type + QStringLiteral("出库"));
            m.outQty = line.quantity;
            m.outPrice = priceOf(carried);
            m.outAmount = carried;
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
