#pragma once

#include "tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the purchase and sales bills (the sales-delivery list prints without the
// date variables, as its template expects).
using TfrmListCGSHD = TfrmListBill<BillKindId::PurchaseReceipt>;
using TfrmListCGTHD = TfrmListBill<BillKindId::PurchaseReturn>;
using TfrmListXSCHD = TfrmListBill<BillKindId::SalesDelivery>;
using TfrmListXSTHD = TfrmListBill<BillKindId::SalesReturn>;

} // namespace varelo::ui
