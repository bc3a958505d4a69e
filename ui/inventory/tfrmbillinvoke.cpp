/*
 * Shared window for the stock-in and stock-out bills, plus the two thin kinds that only pass their
 * kind id. The constructor fills the movement-type combo from the data module, asking for list 1
 * when inbound and list 2 when outbound. It then lays out the warehouse, department and
 * counterparty pickers with the type combo and binds each picker to a look-up. showHeader and
 * fillHeader move the header between bill and controls, and new lines take the kind's own price
 * source from the chosen warehouse.
 */
#include "tfrmbillinvoke.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "headerlookup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

TfrmBillInOutBase::TfrmBillInOutBase(BillKindId kind, const QString &billNo, QWidget *parent)
    : TfrmBaseBill(kind, billNo, parent)
{
    cbbType = new QComboBox(Panel3);
    cbbType->setObjectName(QStringLiteral("cbbType"));
    cbbType->setEditable(true);
    cbbType->setInsertPolicy(QComboBox::NoInsert);
    QStringList types;
    // If the read fails before assigning, types stays empty and the combo starts with no entries.
    runGuarded([&] { types = dm().ioTypes(isInbound() ? 1 : 2); }, QString());
    cbbType->addItems(types);
    // No type is preselected: the editable combo shows empty text until the clerk types or picks
    // one, and NoInsert keeps typed text out of the list.
    cbbType->setCurrentIndex(-1);

    QGridLayout *g = kindLayout();
    edtCK =
        addPickerField(g, 0, 0, QStringLiteral("仓库："), "edtCK", "SpeedButton3", &SpeedButton3);
    edtDepart = addPickerField(g, 0, 2, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);
    edtWLDW = addPickerField(g, 1, 0, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);
    g->addWidget(new QLabel(QStringLiteral("类型："), Panel3), 1, 2, Qt::AlignRight);
    g->addWidget(cbbType, 1, 3);

    m_warehouse = warehouseLookup(edtCK, SpeedButton3);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
}

int TfrmBillInOutBase::warehouseId() const
{
    return m_warehouse->idOr(0);
}

void TfrmBillInOutBase::showHeader(const Bill &bill)
{
    m_warehouse->set(bill.warehouseId(), bill.names.value(QStringLiteral("仓库")).toString());
    m_department->set(bill.departmentId(), bill.names.value(QStringLiteral("部门")).toString());
    m_company->set(bill.counterpartyId(), bill.names.value(QStringLiteral("往来单位")).toString());
    // setEditText shows the stored type even when it is not one of the listed ones.
    cbbType->setEditText(bill.businessType());
}

void TfrmBillInOutBase::fillHeader(Bill &bill)
{
    bill.setWarehouseId(m_warehouse->idOr(0));
    // An empty department or counterparty is stored as -1.
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setBusinessType(cbbType->currentText());
}

QWidget *TfrmBillInOutBase::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("仓库ID"))
        return edtCK;
    if (field == QStringLiteral("业务类型"))
        return cbbType;
    return TfrmBaseBill::fieldWidget(field);
}

void TfrmBillInOutBase::addItemClicked()
{
    const int warehouse = warehouseId();
    // A stock-in needs the receiving warehouse and a stock-out the sending one, so the message
    // names whichever is missing.
    if (warehouse == 0) {
        InfoBox(isInbound() ? QStringLiteral("请输入收货仓库！")
                            : QStringLiteral("请输入出货仓库！"));
        return;
    }
    addItem(kind().priceSource, warehouse, false);
}

TfrmBillinvoke::TfrmBillinvoke(const QString &billNo, QWidget *parent)
    : TfrmBillInOutBase(BillKindId::StockIn, billNo, parent)
{
}

TfrmBillOutVoke::TfrmBillOutVoke(const QString &billNo, QWidget *parent)
    : TfrmBillInOutBase(BillKindId::StockOut, billNo, parent)
{
}

void OpenInboundBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::StockIn, mode, billNo);
}

void OpenOutboundBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::StockOut, mode, billNo);
}

} // namespace varelo::ui
