#include "tfrmlistinvoke.h"

#include "admin/actionregistry.h"

namespace varelo::ui {

void installStockBillLists()
{
    registerAction(QStringLiteral("actInvokeList"), [] {
        showBillList(BillKindId::StockIn, [] { return new TfrmListInvoke; });
        return true;
    });
    registerAction(QStringLiteral("ActListOutvoke"), [] {
        showBillList(BillKindId::StockOut, [] { return new TfrmListOutvoke; });
        return true;
    });
}

} // namespace varelo::ui
