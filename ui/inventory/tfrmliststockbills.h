#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the transfer (with its two warehouse boxes), assembly and dismantling, and
// stocktake bills.
class TfrmListChangeStore : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListChangeStore(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::Transfer, parent)
    {
    }
};

class TfrmListZZCXD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListZZCXD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::Assembly, parent)
    {
    }
};

class TfrmListPDD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListPDD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::Stocktake, parent)
    {
    }
};

// Registers the bill windows of the three kinds and the openers of their main-window actions
// (new bill and query list).
void installStockBillWindows();

} // namespace varelo::ui
