#pragma once

#include "tfrmbasebill.h"

namespace varelo::ui {

class HeaderLookup;

// "调拨单": moves goods from a sending to a receiving warehouse at the sending warehouse's
// average cost (the price is locked unless 允许修改出库价).
class TfrmBillChangeStore : public TfrmBaseBill
{
    Q_OBJECT
public:
    explicit TfrmBillChangeStore(const QString &billNo = {}, QWidget *parent = nullptr);

    void addItemClicked() override;

    QLineEdit *edtoutCK;
    QLineEdit *edtInCK;
    QLineEdit *edtDepart;
    QLineEdit *edtWLDW;
    QToolButton *SpeedButton3; // sending warehouse
    QToolButton *SpeedButton1; // receiving warehouse
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;

protected:
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;

private:
    HeaderLookup *m_out;
    HeaderLookup *m_in;
    HeaderLookup *m_department;
    HeaderLookup *m_company;
};

void OpenTransferBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
