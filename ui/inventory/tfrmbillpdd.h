#pragma once

#include "tfrmbasebill.h"

namespace varelo::ui {

class HeaderLookup;

// "盘点单": the stock of one warehouse as lines (counted = book when the warehouse is chosen);
// the clerk corrects the counted quantities, and the audit posts the differences. Audited only
// while the stocktake runs.
class TfrmBillPDD : public TfrmBaseBill
{
    Q_OBJECT
public:
    explicit TfrmBillPDD(const QString &billNo = {}, QWidget *parent = nullptr);

    void addItemClicked() override;

    QLineEdit *edtCK;
    QLineEdit *edtDepart;
    QLineEdit *edtWLDW;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;

protected:
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;
    // A counted line is corrected, never given another product.
    void editItem(bool productChangeable) override;
    // "继续新增" starts the next count of the same warehouse from its stock.
    void initNewBill() override;

private:
    void warehouseChosen();

    HeaderLookup *m_warehouse;
    HeaderLookup *m_department;
    HeaderLookup *m_company;
    int m_loadedWarehouse = 0; // the warehouse whose stock the lines hold
};

void OpenStocktakeBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
