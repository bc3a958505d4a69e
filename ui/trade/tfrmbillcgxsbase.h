#pragma once

#include "inventory/tfrmbasebill.h"

namespace varelo::ui {

class HeaderLookup;

// The purchase receipt and return, the sales delivery and return: one form with warehouse,
// department, counterparty and salesman, their look-ups and pickers. Purchase bills propose the
// purchase price for a new line, sales bills the wholesale price and need the warehouse first.
// Their audit (through the bill service) moves stock, fixes the cost of sales lines and changes
// the counterparty's payable or receivable.
class TfrmBillCGXSBase : public TfrmBaseBill
{
    Q_OBJECT
public:
    TfrmBillCGXSBase(BillKindId kind, const QString &billNo, QWidget *parent = nullptr);

    void addItemClicked() override;

    QLineEdit *edtCK;
    QLineEdit *edtDepart;
    QLineEdit *edtWLDW;
    QLineEdit *edtYWY;
    QToolButton *SpeedButton3; // warehouse
    QToolButton *SpeedButton5; // department
    QToolButton *SpeedButton6; // counterparty
    QToolButton *SpeedButton1; // salesman

protected:
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;

    bool isSales() const;

private:
    HeaderLookup *m_warehouse;
    HeaderLookup *m_department;
    HeaderLookup *m_company;
    HeaderLookup *m_salesman;
};

class TfrmBillCGSHD : public TfrmBillCGXSBase
{
    Q_OBJECT
public:
    explicit TfrmBillCGSHD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillCGXSBase(BillKindId::PurchaseReceipt, billNo, parent)
    {
    }
};

class TfrmBillCGTHD : public TfrmBillCGXSBase
{
    Q_OBJECT
public:
    explicit TfrmBillCGTHD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillCGXSBase(BillKindId::PurchaseReturn, billNo, parent)
    {
    }
};

class TfrmBillXSCHD : public TfrmBillCGXSBase
{
    Q_OBJECT
public:
    explicit TfrmBillXSCHD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillCGXSBase(BillKindId::SalesDelivery, billNo, parent)
    {
    }
};

class TfrmBillXSTHD : public TfrmBillCGXSBase
{
    Q_OBJECT
public:
    explicit TfrmBillXSTHD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillCGXSBase(BillKindId::SalesReturn, billNo, parent)
    {
    }
};

// Opening routines: mode 1 new, 2 change, 3 view and audit.
void OpenPurchaseReceiptBill(BillMode mode, const QString &billNo = {});
void OpenPurchaseReturnBill(BillMode mode, const QString &billNo = {});
void OpenSalesDeliveryBill(BillMode mode, const QString &billNo = {});
void OpenSalesReturnBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
