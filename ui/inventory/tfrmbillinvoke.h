#pragma once

#include "tfrmbasebill.h"

class QComboBox;

namespace varelo::ui {

class HeaderLookup;

// The stock-in and stock-out bills share everything but a few texts and arguments: warehouse,
// department and counterparty with their look-ups and pickers, and the movement type.
class TfrmBillInOutBase : public TfrmBaseBill
{
    Q_OBJECT
public:
    TfrmBillInOutBase(BillKindId kind, const QString &billNo, QWidget *parent = nullptr);

    void addItemClicked() override;
    int warehouseId() const; // 0 while none is chosen

    QLineEdit *edtCK;
    QLineEdit *edtDepart;
    QLineEdit *edtWLDW;
    QComboBox *cbbType;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;

protected:
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;

private:
    bool isInbound() const { return kind().id == BillKindId::StockIn; }

    HeaderLookup *m_warehouse;
    HeaderLookup *m_department;
    HeaderLookup *m_company;
};

class TfrmBillinvoke : public TfrmBillInOutBase
{
    Q_OBJECT
public:
    explicit TfrmBillinvoke(const QString &billNo = {}, QWidget *parent = nullptr);
};

class TfrmBillOutVoke : public TfrmBillInOutBase
{
    Q_OBJECT
public:
    explicit TfrmBillOutVoke(const QString &billNo = {}, QWidget *parent = nullptr);
};

// Opening routines: mode 1 new, 2 modify, 3 view and audit.
void OpenInboundBill(BillMode mode, const QString &billNo = {});
void OpenOutboundBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
