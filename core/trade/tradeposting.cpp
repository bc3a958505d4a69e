#include "tradeposting.h"

#include "data/tdm.h"
#include "inventory/billposting.h"
#include "money/paymentposting.h"

namespace varelo {

namespace {

class TradePostingRules : public DirectionalPostingRules
{
public:
    TradePostingRules(bool inbound, bool sales, CounterpartyColumn column, int sign)
        : DirectionalPostingRules(inbound)
        , m_sales(sales)
        , m_column(column)
        , m_sign(sign)
    {
    }

    void postLine(PostingContext &ctx, const PostedLine &line) override
    {
        if (!m_sales) {
            DirectionalPostingRules::postLine(ctx, line);
            return;
        }
        // The cost of goods sold (or taken back) is the average cost at this moment, after the
        // earlier lines of the same bill. Reading it locks the summary row, so that no other
        // audit changes the average between reading it and posting. Goods coming back to a
        // warehouse that holds none enter at their latest cost there, not at 0.
        const int w = ctx.header.warehouseId;
        PostedLine costed = line;
        costed.costPrice = m_inbound ? ctx.ledger.returnCost(w, line.productId)
                                     : ctx.ledger.averageCost(w, line.productId);
        costed.costAmount = ctx.dm.roundAmount(line.quantity * costed.costPrice);
        DirectionalPostingRules::postLine(ctx, costed);
    }

    void afterPost(PostingContext &ctx) override { changeBalance(ctx, m_sign); }
    void afterReverse(PostingContext &ctx) override { changeBalance(ctx, -m_sign); }

protected:
    // Unaudit takes back the cost stored on the line at audit.
    double stockAmount(PostingContext &, const PostedLine &line) override
    {
        return m_sales ? line.costAmount : line.amount;
    }
    double ledgerPrice(PostingContext &, const PostedLine &line) override
    {
        return m_sales ? line.costPrice : line.price;
    }
    // The line keeps the cost as posted: an emptying delivery carried the remaining value.
    void posted(PostingContext &ctx, const PostedLine &line, double amount, double price) override
    {
        if (!m_sales)
            return;
        ctx.ledger.setLineFigures(ctx.kind.lineTable, line.id,
                                  {QStringLiteral("成本价"), QStringLiteral("成本金额")},
                                  {price, amount});
    }
    void completeMovement(PostingContext &, const PostedLine &line, MovementRow &m) override
    {
        if (!m_sales)
            return;
        if (m_inbound) {
            m.returnPrice = line.price;
            m.returnAmount = line.amount;
        } else {
            m.salesPrice = line.price;
            m.salesAmount = line.amount;
        }
    }

private:
    void changeBalance(PostingContext &ctx, int sign)
    {
        changeCounterpartyBalance(ctx.dm, ctx.header.counterpartyId.toInt(), m_column,
                                  sign * ctx.header.total);
    }

    bool m_sales;
    CounterpartyColumn m_column;
    int m_sign;
};

} // namespace

PostingRules *tradePostingRulesFor(BillKindId kind)
{
    static TradePostingRules receipt(true, false, CounterpartyColumn::Payable, 1);
    static TradePostingRules purchaseReturn(false, false, CounterpartyColumn::Payable, -1);
    static TradePostingRules delivery(false, true, CounterpartyColumn::Receivable, 1);
    static TradePostingRules salesReturn(true, true, CounterpartyColumn::Receivable, -1);
    switch (kind) {
    case BillKindId::PurchaseReceipt:
        return &receipt;
    case BillKindId::PurchaseReturn:
        return &purchaseReturn;
    case BillKindId::SalesDelivery:
        return &delivery;
    case BillKindId::SalesReturn:
        return &salesReturn;
    default:
        return nullptr;
    }
}

} // namespace varelo
