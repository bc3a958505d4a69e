/*
 * Edits a retail ticket held in memory. Each rule checks its input first, then changes one line or
 * the ticket's rounding, then calls recalc so the totals always follow the lines. checkFigure
 * guards every typed number before its own range check, and money figures pass through TDM's
 * roundAmount.
 */
#include "posticket.h"

#include "data/tdm.h"

#include <cmath>

namespace varelo {

Result checkFigure(double v)
{
    // NaN and infinity fail here, so the range checks after it only see real numbers; 1e11 and
    // -1e11 themselves are refused too.
    if (!std::isfinite(v) || std::fabs(v) >= 1e11)
        return Result::failure(QStringLiteral("输入的数值超出范围！"));
    return Result::success();
}

PosTicketRules::PosTicketRules(TDM &dm)
    : m_dm(dm)
{
}

QString PosTicketRules::money(double v)
{
    return QString::number(m_dm.roundAmount(v), 'f', m_dm.decimals());
}

PosLine PosTicketRules::lineFor(int productId, int warehouseId)
{
    PosLine l;
    l.productId = productId;
    l.quantity = 1;
    // The price is rounded before it is copied, so a new line starts with 单价, 实价 and 金额 equal.
    l.price = m_dm.roundAmount(m_dm.retailPrice(productId));
    l.discount = 1;
    l.actualPrice = l.price;
    l.amount = l.price;
    l.costPrice = m_dm.averageCost(productId, warehouseId);
    l.costAmount = m_dm.roundAmount(l.quantity * l.costPrice);
    return l;
}

Result PosTicketRules::addProduct(PosTicket &t, const QString &text)
{
    const ProductInfo p = m_dm.findProduct(text.trimmed());
    if (!p.found)
        return Result::failure(QStringLiteral("无此商品编号！"));
    PosLine l = lineFor(p.id, t.warehouseId);
    l.code = p.code;
    l.name = p.name;
    l.unit = p.unit;
    t.lines.append(l);
    recalc(t);
    return Result::success();
}

Result PosTicketRules::checkRow(const PosTicket &t, int row)
{
    // Callers also pass row 0 to require a non-empty ticket, so an empty ticket gets this same
    // message.
    if (row < 0 || row >= t.lines.size())
        return Result::failure(QStringLiteral("请输入货品"));
    return Result::success();
}

void PosTicketRules::applyDiscount(PosLine &l, double factor)
{
    l.discount = factor;
    l.actualPrice = m_dm.roundAmount(l.price * factor);
    // 金额 is factor × quantity × price rounded once, not the rounded 实价 times quantity, so the two
    // can differ by a cent; price 10, factor 0.8 and quantity 3 give 实价 8 and 金额 24.
    l.amount = m_dm.roundAmount(factor * l.quantity * l.price);
}

Result PosTicketRules::discountLine(PosTicket &t, int row, double factor)
{
    if (Result r = checkRow(t, row); !r)
        return r;
    if (Result r = checkFigure(factor); !r)
        return r;
    // 0 and 1 themselves pass: 0 makes the line free and 1 removes its discount.
    if (factor > 1 || factor < 0)
        return Result::failure(QStringLiteral("折扣不能大于1!"));
    applyDiscount(t.lines[row], factor);
    recalc(t);
    return Result::success();
}

Result PosTicketRules::discountAll(PosTicket &t, double factor)
{
    if (Result r = checkFigure(factor); !r)
        return r;
    if (factor > 1 || factor < 0)
        return Result::failure(QStringLiteral("折扣不能大于1!"));
    for (PosLine &l : t.lines)
        applyDiscount(l, factor);
    recalc(t);
    return Result::success();
}

Result PosTicketRules::setQuantity(PosTicket &t, int row, double quantity)
{
    if (Result r = checkRow(t, row); !r)
        return r;
    if (Result r = checkFigure(quantity); !r)
        return r;
    if (quantity < 0)
        return Result::failure(QStringLiteral("数量不能小于0!"));
    PosLine &l = t.lines[row];
    // The quantity is rounded like an amount, to the account set's decimals, before cost and
    // amount are derived from it.
    l.quantity = m_dm.roundAmount(quantity);
    l.costAmount = m_dm.roundAmount(l.costPrice * l.quantity);
    l.amount = m_dm.roundAmount(l.discount * l.quantity * l.price);
    recalc(t);
    return Result::success();
}

Result PosTicketRules::giveAway(PosTicket &t, int row)
{
    if (Result r = checkRow(t, row); !r)
        return r;
    PosLine &l = t.lines[row];
    // Quantity and price stay, so recalc counts the line's whole quantity × price as discount.
    l.amount = 0;
    l.discount = 0;
    l.actualPrice = 0;
    recalc(t);
    return Result::success();
}

Result PosTicketRules::setRoundOff(PosTicket &t, double amount, double limit)
{
    if (Result r = checkRow(t, 0); !r)
        return r;
    if (Result r = checkFigure(amount); !r)
        return r;
    if (amount >= limit || amount < 0)
        return Result::failure(QStringLiteral("抹零金额不能大于或等于") + money(limit));
    t.roundOff = m_dm.roundAmount(amount);
    recalc(t);
    return Result::success();
}

Result PosTicketRules::checkPayment(const PosTicket &t, double paid)
{
    if (Result r = checkRow(t, 0); !r)
        return r;
    if (Result r = checkFigure(paid); !r)
        return r;
    // Only the paid figure is rounded here, because recalc has already rounded due.
    if (m_dm.roundAmount(paid) < t.due)
        return Result::failure(QStringLiteral("付款金额不够,请检查输入!"));
    return Result::success();
}

void PosTicketRules::recalc(PosTicket &t)
{
    double total = 0, discount = 0;
    for (const PosLine &l : t.lines) {
        // The totals come from quantity, price and discount, not from the stored amounts; 3 × 10
        // at 0.8 plus a give-away of 1 × 5 gives total 35, discount 6 + 5 = 11 and, with 0.5
        // rounded off, due 23.5.
        total += l.quantity * l.price;
        discount += l.quantity * l.price * (1 - l.discount);
    }
    t.total = m_dm.roundAmount(total);
    t.discountAmount = m_dm.roundAmount(discount);
    // The rounded difference: float noise must not ask a cent too much or too little.
    t.due = m_dm.roundAmount(t.total - t.roundOff - t.discountAmount);
}

} // namespace varelo
