#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the stock-in and stock-out bills. Their type box lists the movement types
// of the direction; it takes no part in the query.
using TfrmListInvoke = TfrmListBill<BillKindId::StockIn>;
using TfrmListOutvoke = TfrmListBill<BillKindId::StockOut>;

// Registers the openers of the main window's "入库单查询" and "出库单查询".
void installStockBillLists();

} // namespace varelo::ui
