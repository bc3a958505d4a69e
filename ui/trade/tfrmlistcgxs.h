#pragma once

#include "tfrmlistbillbase.h"

namespace varelo::ui {

// The query lists of the purchase and sales bills.
class TfrmListCGSHD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListCGSHD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::PurchaseReceipt, parent)
    {
    }
};

class TfrmListCGTHD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListCGTHD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::PurchaseReturn, parent)
    {
    }
};

// Prints without the date variables, as its template expects.
class TfrmListXSCHD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListXSCHD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::SalesDelivery, parent)
    {
        setPrintsDates(false);
    }
};

class TfrmListXSTHD : public TfrmListBillBase
{
    Q_OBJECT
public:
    explicit TfrmListXSTHD(QWidget *parent = nullptr)
        : TfrmListBillBase(BillKindId::SalesReturn, parent)
    {
    }
};

} // namespace varelo::ui
