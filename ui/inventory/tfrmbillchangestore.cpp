#include "tfrmbillchangestore.h"

#include "framework/messages.h"
#include "headerlookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

TfrmBillChangeStore::TfrmBillChangeStore(const QString &billNo, QWidget *parent)
    : TfrmBaseBill(BillKindId::Transfer, billNo, parent)
{
    edtoutCK = headerField("edtoutCK");
    edtInCK = headerField("edtInCK");
    edtDepart = headerField("edtDepart");
    edtWLDW = headerField("edtWLDW");
    SpeedButton3 = pickerButton(Panel3, "SpeedButton3");
    SpeedButton1 = pickerButton(Panel3, "SpeedButton1");
    SpeedButton5 = pickerButton(Panel3, "SpeedButton5");
    SpeedButton6 = pickerButton(Panel3, "SpeedButton6");

    QGridLayout *g = kindLayout();
    g->addWidget(new QLabel(QStringLiteral("调出仓库："), Panel3), 0, 0, Qt::AlignRight);
    g->addWidget(withPicker(edtoutCK, SpeedButton3), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("调入仓库："), Panel3), 0, 2, Qt::AlignRight);
    g->addWidget(withPicker(edtInCK, SpeedButton1), 0, 3);
    g->addWidget(new QLabel(QStringLiteral("部门："), Panel3), 1, 0, Qt::AlignRight);
    g->addWidget(withPicker(edtDepart, SpeedButton5), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("往来单位："), Panel3), 1, 2, Qt::AlignRight);
    g->addWidget(withPicker(edtWLDW, SpeedButton6), 1, 3);

    m_out = warehouseLookup(edtoutCK, SpeedButton3);
    m_in = warehouseLookup(edtInCK, SpeedButton1);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
}

void TfrmBillChangeStore::showHeader(const Bill &bill)
{
    auto name = [&bill](const char *column) {
        return bill.names.value(QString::fromUtf8(column)).toString();
    };
    m_out->set(bill.fields.value(QStringLiteral("调出仓库ID")).toInt(), name("调出仓库"));
    m_in->set(bill.fields.value(QStringLiteral("调入仓库ID")).toInt(), name("调入仓库"));
    m_department->set(bill.departmentId(), name("部门"));
    m_company->set(bill.counterpartyId(), name("往来单位"));
}

void TfrmBillChangeStore::fillHeader(Bill &bill)
{
    bill.fields.insert(QStringLiteral("调出仓库ID"), m_out->idOr(0));
    bill.fields.insert(QStringLiteral("调入仓库ID"), m_in->idOr(0));
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setBusinessType(kind().businessType);
}

QWidget *TfrmBillChangeStore::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("调出仓库ID"))
        return edtoutCK;
    if (field == QStringLiteral("调入仓库ID"))
        return edtInCK;
    return TfrmBaseBill::fieldWidget(field);
}

void TfrmBillChangeStore::addItemClicked()
{
    const int from = m_out->idOr(0);
    if (from <= 0) {
        InfoBox(QStringLiteral("请输入出货仓库！"));
        return;
    }
    // The price defaults to the sending warehouse's average cost.
    addItem(PriceSource::AverageCost, from, false);
}

void OpenTransferBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::Transfer, mode, billNo);
}

} // namespace varelo::ui
