/*
 * Stocktake bill window. Choosing a warehouse, by typing or with its picker, replaces the lines
 * with that warehouse's stock: counted figures start equal to book, and the book figures are kept
 * in each line's extra map. m_loadedWarehouse remembers whose stock the lines hold, so choosing
 * the same warehouse again keeps the clerk's corrections. showHeader sets it from a loaded bill,
 * and initNewBill clears it to reload the still-chosen warehouse. Lines added by hand open the
 * base editor in stocktake mode with the product locked.
 */
#include "tfrmbillpdd.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "headerlookup.h"
#include "inventory/billlinesmodel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

TfrmBillPDD::TfrmBillPDD(const QString &billNo, QWidget *parent)
    : TfrmBaseBill(BillKindId::Stocktake, billNo, parent)
{
    QGridLayout *g = kindLayout();
    edtCK =
        addPickerField(g, 0, 0, QStringLiteral("仓库："), "edtCK", "SpeedButton3", &SpeedButton3);
    edtDepart = addPickerField(g, 0, 2, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);
    edtWLDW = addPickerField(g, 1, 0, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);

    m_warehouse = warehouseLookup(edtCK, SpeedButton3);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
    // After the look-up's own handlers (connected first): a newly chosen warehouse brings its
    // stock in as lines.
    connect(edtCK, &QLineEdit::editingFinished, this, &TfrmBillPDD::warehouseChosen);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmBillPDD::warehouseChosen);
}

void TfrmBillPDD::warehouseChosen()
{
    const int w = m_warehouse->idOr(0);
    // Nothing happens without a warehouse, for the warehouse already loaded, or in view mode,
    // where the lines must not change.
    if (w <= 0 || w == m_loadedWarehouse || editMode() == BillMode::View)
        return;
    // The lines of another warehouse's count mean nothing here: the new warehouse's stock
    // replaces them, counted = book, as the clerk starts counting.
    QList<StockLine> stock;
    const Result r = runGuarded([&] { stock = dm().loadWarehouseStock(w); },
                                QStringLiteral("读取库存出现错误!"));
    // On a failed read the old lines and m_loadedWarehouse stay as they were, so choosing the same
    // warehouse again retries.
    if (!r) {
        InfoBox(r.message);
        return;
    }
    m_loadedWarehouse = w;
    QList<BillLine> lines;
    for (const StockLine &s : stock) {
        BillLine l;
        l.productId = s.productId;
        l.productCode = s.code;
        l.productName = s.name;
        l.unit = s.unit;
        l.quantity = s.quantity;
        l.price = s.price;
        l.amount = s.amount;
        // Book figures ride in extra beside the counted ones, so each line keeps both what the
        // books hold and what was counted.
        l.extra.insert(QStringLiteral("帐面数量"), s.bookQuantity);
        l.extra.insert(QStringLiteral("帐面金额"), s.bookAmount);
        lines.append(l);
    }
    this->lines()->setLines(lines);
    recalcTotal();
}

void TfrmBillPDD::showHeader(const Bill &bill)
{
    auto name = [&bill](const char *column) {
        return bill.names.value(QString::fromUtf8(column)).toString();
    };
    m_warehouse->set(bill.warehouseId(), name("仓库"));
    m_department->set(bill.departmentId(), name("部门"));
    m_company->set(bill.counterpartyId(), name("往来单位"));
    // Set after the look-ups so that a later editingFinished on the same warehouse does not
    // overwrite the saved count with fresh stock.
    m_loadedWarehouse = bill.warehouseId();
}

void TfrmBillPDD::fillHeader(Bill &bill)
{
    bill.setWarehouseId(m_warehouse->idOr(0));
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setBusinessType(kind().businessType);
}

QWidget *TfrmBillPDD::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("仓库ID"))
        return edtCK;
    return TfrmBaseBill::fieldWidget(field);
}

void TfrmBillPDD::addItemClicked()
{
    const int w = m_warehouse->idOr(0);
    if (w <= 0) {
        InfoBox(QStringLiteral("请输入出货仓库！"));
        return;
    }
    addItem(PriceSource::AverageCost, w, true);
}

void TfrmBillPDD::initNewBill()
{
    TfrmBaseBill::initNewBill();
    // Clearing it makes warehouseChosen reload stock for whatever warehouse the look-up still
    // holds; if none is chosen, it does nothing.
    m_loadedWarehouse = 0;
    warehouseChosen();
}

void TfrmBillPDD::editItem(bool)
{
    // The argument is ignored: the editor always opens with the product locked.
    TfrmBaseBill::editItem(false);
}

void OpenStocktakeBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::Stocktake, mode, billNo);
}

} // namespace varelo::ui
