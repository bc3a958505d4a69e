#pragma once

#include "trade/tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the payment and receipt bills (filtered by any part of the account name).
class TfrmListFKD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListFKD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::Payment, parent)
    {
    }
};

class TfrmListSKD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListSKD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::Receipt, parent)
    {
    }
};

} // namespace varelo::ui
