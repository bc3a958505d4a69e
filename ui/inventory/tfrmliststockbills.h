#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the transfer (with its two warehouse boxes), assembly and dismantling, and
// stocktake bills.
using TfrmListChangeStore = TfrmListBill<BillKindId::Transfer>;
using TfrmListZZCXD = TfrmListBill<BillKindId::Assembly>;
using TfrmListPDD = TfrmListBill<BillKindId::Stocktake>;

// Registers the bill windows of the three kinds and the openers of their main-window actions
// (new bill and query list).
void installStockBillWindows();

} // namespace varelo::ui
