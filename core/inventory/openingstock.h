#pragma once

#include "data/result.h"
#include "startup/catalogue.h" // ProgressFn

#include <QDate>
#include <QString>

namespace varelo {

class TDM;

// A row of 期初库存表.
struct OpeningStockRow
{
    qint64 id = 0; // 0 for a new row
    int warehouseId = 0;
    int productId = 0;
    double quantity = 0;
    double cost = 0;   // 成本价
    double amount = 0; // 金额 = cost × quantity, rounded
};

// The opening phase: entering opening stock, completing the opening and cancelling the
// completion.
class OpeningStockService
{
public:
    explicit OpeningStockService(TDM &dm);

    // Opening rows may be changed only while the opening is not completed.
    bool canEdit();
    // Quantity and cost rounded, amount = the rounded product.
    OpeningStockRow rounded(OpeningStockRow row);

    // Whether another row holds the same warehouse and product.
    bool isDuplicate(const OpeningStockRow &row);
    // Adds (id 0) or changes a row: refuses a second row of the same warehouse and product
    // ("该商品已存于仓库中，请重新核对！"), then a missing warehouse or product. `row` comes back
    // rounded, with its ID.
    Result save(OpeningStockRow &row);
    // "记录已被引用,不能被删除!" once the opening is completed.
    Result remove(qint64 id);

    // Completes the opening in one transaction: current stock, the first period's summary and
    // opening ledger rows from 期初库存表, the current period and its start date. The failure
    // message is empty when nothing specific can be said (the dialog stays open silently).
    Result complete(int year, int month, const QDate &startDate, const ProgressFn &progress = {});

    // Cancels the completion in one transaction: takes back the counterparty and account
    // balances, empties the stock and money ledgers and the period calendar, and unaudits
    // (keepBills) or deletes every bill. 期初库存表 stays.
    Result cancel(bool keepBills, const ProgressFn &progress = {});

private:
    TDM &m_dm;
};

} // namespace varelo
