#pragma once

#include "data/result.h"

#include <QDate>
#include <QList>
#include <QString>

namespace varelo {

class TDM;

// One line of a retail ticket, held in memory until payment or suspension.
struct PosLine
{
    int productId = 0;
    QString code, name, unit; // shown, not stored
    double quantity = 1;
    double price = 0;       // 单价: the retail price
    double discount = 1;    // 折扣: 0 … 1, 1 = no discount, 0 = give-away
    double actualPrice = 0; // 实价 = 单价 × 折扣
    double amount = 0;      // 金额 = 折扣 × 数量 × 单价
    double costPrice = 0;   // 成本价: average cost fixed when the line was entered
    double costAmount = 0;  // 成本金额 = 数量 × 成本价
};

// The entry modes of the point of sale, in the order of their numbers.
enum class PosMode { Product = 0, LineDiscount, TicketDiscount, Payment, RoundOff, Quantity };

// A retail ticket: header, lines and totals. `resumed` marks a ticket loaded from the suspended
// tickets (its POS单 row stays until it is paid or suspended again).
struct PosTicket
{
    QString billNo;
    QDate date;
    int cashierId = 0;
    QString cashierName;
    int warehouseId = 0;
    QString warehouseName;
    int accountId = 0;
    QString accountName;
    bool isReturn = false; // 单据类型 1
    QString memo;
    double total = 0;          // 总金额
    double discountAmount = 0; // 折扣金额
    double roundOff = 0;       // 抹零金额
    double due = 0;            // 应收金额
    bool resumed = false;
    QList<PosLine> lines;
};

// The rules of the ticket that the window's entry modes and the batch step share. Each change
// leaves the ticket unchanged when it is refused and recalculates the totals when it is taken.
class PosTicketRules
{
public:
    explicit PosTicketRules(TDM &dm);

    // Mode 0: finds the product by exact code, exact barcode or a part of its name and appends
    // a line of 1 at the retail price, with the average cost in the ticket's warehouse now.
    // "无此商品编号！" when nothing matches. Throws SqlError.
    Result addProduct(PosTicket &t, const QString &text);
    // The line a found product gives (quantity 1). Throws SqlError.
    PosLine lineFor(int productId, int warehouseId);

    // Mode 1 and 2: a discount factor above 1 (or below 0) is refused with "折扣不能大于1!".
    Result discountLine(PosTicket &t, int row, double factor);
    Result discountAll(PosTicket &t, double factor);
    // Mode 5: the line's quantity; 实价 stays.
    Result setQuantity(PosTicket &t, int row, double quantity);
    // F2: the line is given away; its full price counts as discount.
    Result giveAway(PosTicket &t, int row);
    // Mode 4: a rounding amount strictly below the limit; otherwise "抹零金额不能大于或等于"
    // followed by the limit.
    Result setRoundOff(PosTicket &t, double amount, double limit);
    // Mode 3: the amount paid must be at least the amount due.
    Result checkPayment(const PosTicket &t, double paid);

    // 总金额, 折扣金额 and 应收金额 from the lines and the rounding amount.
    void recalc(PosTicket &t);

    // Text of a number as the ticket shows it (the account set's decimals).
    QString money(double v);

private:
    Result checkRow(const PosTicket &t, int row);
    void applyDiscount(PosLine &l, double factor);

    TDM &m_dm;
};

// A typed figure the books can hold: finite and below 1e11 in size; "输入的数值超出范围！"
// otherwise.
Result checkFigure(double v);

} // namespace varelo
