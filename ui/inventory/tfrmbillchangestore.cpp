/*
 * The transfer bill's window. Four picker fields go into the base's kind layout, and each is bound
 * to a look-up that turns a typed code or a pick into an id and a name. showHeader copies a loaded
 * bill's two warehouse ids, which are kept under their own field names, along with its department
 * and counterparty into the look-ups. fillHeader writes them back with the kind's fixed business
 * type. addItemClicked refuses new lines until a sending warehouse is chosen, because the line
 * price comes from that warehouse.
 */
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
    QGridLayout *g = kindLayout();
    edtoutCK = addPickerField(g, 0, 0, QStringLiteral("调出仓库："), "edtoutCK", "SpeedButton3",
                              &SpeedButton3);
    edtInCK = addPickerField(g, 0, 2, QStringLiteral("调入仓库："), "edtInCK", "SpeedButton1",
                             &SpeedButton1);
    edtDepart = addPickerField(g, 1, 0, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);
    edtWLDW = addPickerField(g, 1, 2, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);

    m_out = warehouseLookup(edtoutCK, SpeedButton3);
    m_in = warehouseLookup(edtInCK, SpeedButton1);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
}

void TfrmBillChangeStore::showHeader(const Bill &bill)
{
    // A column missing from the bill's names map gives an empty name.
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
    // An unchosen warehouse is stored as 0, while an empty department or counterparty is stored as
    // -1.
    bill.fields.insert(QStringLiteral("调出仓库ID"), m_out->idOr(0));
    bill.fields.insert(QStringLiteral("调入仓库ID"), m_in->idOr(0));
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setBusinessType(kind().businessType);
}

// Maps a field named by the input check to its control: the two warehouse ids are this kind's own,
// and every other name falls through to the base.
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
