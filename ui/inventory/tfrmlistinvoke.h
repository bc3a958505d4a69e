#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the stock-in and stock-out bills. Their type box lists the movement types
// of the direction; it takes no part in the query.
class TfrmListInvoke : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListInvoke(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::StockIn, parent)
    {
    }
};

class TfrmListOutvoke : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListOutvoke(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::StockOut, parent)
    {
    }
};

// Registers the openers of the main window's "入库单查询" and "出库单查询".
void installStockBillLists();

} // namespace varelo::ui
