#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the payment and receipt bills (filtered by any part of the account name).
using TfrmListFKD = TfrmListBill<BillKindId::Payment>;
using TfrmListSKD = TfrmListBill<BillKindId::Receipt>;

} // namespace varelo::ui
