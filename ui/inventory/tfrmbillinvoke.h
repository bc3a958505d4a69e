#pragma once

#include "tfrmbasebill.h"

class QComboBox;

namespace varelo::ui {

// The stock-in and stock-out bills share everything but a few texts and arguments: warehouse,
// department and counterparty with their look-ups and pickers, and the movement type.
class TfrmBillInOutBase : public TfrmBaseBill
{
    Q_OBJECT
public:
    TfrmBillInOutBase(BillKindId kind, const QString &billNo, QWidget *parent = nullptr);

    void addItemClicked() override;
    int warehouseId() const { return m_warehouseId; }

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

    void warehouseEntered();
    void departmentEntered();
    void companyEntered();

private:
    bool isInbound() const { return kind().id == BillKindId::StockIn; }

    int m_warehouseId = 0;
    int m_departmentId = 0;
    int m_companyId = 0;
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
