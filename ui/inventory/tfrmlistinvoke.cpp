/*
 * Registers the main-window actions that open the stock-in and stock-out bill query lists.
 */
#include "tfrmlistinvoke.h"

#include "admin/actionregistry.h"

namespace varelo::ui {

void installStockBillLists()
{
    registerAction(QStringLiteral("actInvokeList"), [] {
        showBillList(BillKindId::StockIn);
        return true;
    });
    registerAction(QStringLiteral("ActListOutvoke"), [] {
        showBillList(BillKindId::StockOut);
        return true;
    });
}

} // namespace varelo::ui
