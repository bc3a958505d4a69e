#pragma once

#include "inventory/tfrmbasebill.h"

class QComboBox;

namespace varelo::ui {

class HeaderLookup;

// The payment and receipt bills: header-only bills with an account, an optional counterparty
// and department, an income/expense type and one amount (the total field of the bill form,
// editable here). Their audit (through the bill service) changes the account balance, the
// counterparty balance when one is named, and writes the money ledger row.
class TfrmBillFKSKBase : public TfrmBaseBill
{
    Q_OBJECT
public:
    TfrmBillFKSKBase(BillKindId kind, const QString &billNo, QWidget *parent = nullptr);

    bool isReceipt() const { return kind().id == BillKindId::Receipt; }

    QLineEdit *edtZH;          // account
    QLineEdit *edtWLDW;        // counterparty
    QLineEdit *edtDepart;      // department
    QComboBox *cbbSZType;      // income/expense type, typed text allowed
    QToolButton *SpeedButton1; // account picker
    QToolButton *SpeedButton5; // department picker
    QToolButton *SpeedButton6; // counterparty picker

protected:
    void initNewBill() override;
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;
    bool checkBill() override;
    void recalcTotal() override {} // the amount is typed, not summed
    void loadItems() override {}

private:
    // Leaving the amount field: its text must be a number.
    void amountEntered();

    HeaderLookup *m_account;
    HeaderLookup *m_company;
    HeaderLookup *m_department;
};

class TfrmBillFKD : public TfrmBillFKSKBase
{
    Q_OBJECT
public:
    explicit TfrmBillFKD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillFKSKBase(BillKindId::Payment, billNo, parent)
    {
    }
};

class TfrmBillSKD : public TfrmBillFKSKBase
{
    Q_OBJECT
public:
    explicit TfrmBillSKD(const QString &billNo = {}, QWidget *parent = nullptr)
        : TfrmBillFKSKBase(BillKindId::Receipt, billNo, parent)
    {
    }
};

// Opening routines: mode 1 new, 2 change, 3 view and audit.
void OpenPaymentBill(BillMode mode, const QString &billNo = {});
void OpenReceiptBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
