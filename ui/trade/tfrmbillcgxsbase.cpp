/*
 * Implements the shared header of the purchase and sales bill forms. The constructor places four
 * picker fields in the kind's grid and wraps each one in a look-up. showHeader copies a loaded
 * bill's ids and names into those look-ups, and fillHeader writes the chosen ids back into a bill.
 * addItemClicked lets sales kinds add a line only after a warehouse is chosen.
 */
#include "tfrmbillcgxsbase.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "inventory/headerlookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

TfrmBillCGXSBase::TfrmBillCGXSBase(BillKindId kind, const QString &billNo, QWidget *parent)
    : TfrmBaseBill(kind, billNo, parent)
{
    QGridLayout *g = kindLayout();
    // Row 0 holds warehouse and counterparty, row 1 holds department and salesman. Columns 0 and 2
    // are where each label and its field start.
    edtCK =
        addPickerField(g, 0, 0, QStringLiteral("仓库："), "edtCK", "SpeedButton3", &SpeedButton3);
    edtWLDW = addPickerField(g, 0, 2, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);
    edtDepart = addPickerField(g, 1, 0, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);
    edtYWY = addPickerField(g, 1, 2, QStringLiteral("业务员："), "edtYWY", "SpeedButton1",
                            &SpeedButton1);

    // The look-ups come after the fields because they take the edit and button pointers that
    // addPickerField has just filled in.
    m_warehouse = warehouseLookup(edtCK, SpeedButton3);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
    m_salesman = employeeLookup(edtYWY, SpeedButton1);
}

bool TfrmBillCGXSBase::isSales() const
{
    return kind().id == BillKindId::SalesDelivery || kind().id == BillKindId::SalesReturn;
}

void TfrmBillCGXSBase::addItemClicked()
{
    if (!isSales()) {
        // Purchase lines get warehouse 0, so no warehouse has to be chosen first.
        addItem(kind().priceSource, 0, false);
        return;
    }
    // idOr(0) yields 0 when nothing is chosen, which the check below refuses with a message.
    const int warehouse = m_warehouse->idOr(0);
    if (warehouse <= 0) {
        InfoBox(QStringLiteral("请输入出货仓库！"));
        return;
    }
    addItem(kind().priceSource, warehouse, false);
}

void TfrmBillCGXSBase::showHeader(const Bill &bill)
{
    auto name = [&bill](const char *column) {
        // A column missing from the names map gives an empty name.
        return bill.names.value(QString::fromUtf8(column)).toString();
    };
    m_warehouse->set(bill.warehouseId(), name("仓库"));
    m_department->set(bill.departmentId(), name("部门"));
    m_company->set(bill.counterpartyId(), name("往来单位"));
    // The salesman id lives in the generic fields map, and a bill without that entry shows -1.
    m_salesman->set(bill.fields.value(QStringLiteral("业务员ID"), -1).toInt(), name("业务员"));
}

void TfrmBillCGXSBase::fillHeader(Bill &bill)
{
    // The warehouse falls back to 0 while the other ids fall back to -1.
    bill.setWarehouseId(m_warehouse->idOr(0));
    // Department and salesman are optional (-1); a missing counterparty is refused at save.
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.fields.insert(QStringLiteral("业务员ID"), m_salesman->idOr(-1));
    // The business type is taken from the kind on every fill, never from the loaded bill.
    bill.setBusinessType(kind().businessType);
}

QWidget *TfrmBillCGXSBase::fieldWidget(const QString &field)
{
    // Only the warehouse and counterparty id fields map to this form's edits; every other field
    // goes to the base form's mapping.
    if (field == QStringLiteral("仓库ID"))
        return edtCK;
    if (field == QStringLiteral("往来单位ID"))
        return edtWLDW;
    return TfrmBaseBill::fieldWidget(field);
}

void OpenPurchaseReceiptBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::PurchaseReceipt, mode, billNo);
}

void OpenPurchaseReturnBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::PurchaseReturn, mode, billNo);
}

void OpenSalesDeliveryBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::SalesDelivery, mode, billNo);
}

void OpenSalesReturnBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::SalesReturn, mode, billNo);
}

} // namespace varelo::ui
