#pragma once

#include "framework/tfrmbaseedit.h"
#include "inventory/bill.h"
#include "inventory/billkind.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace varelo {
class BillLinesModel;
struct ProductInfo;
} // namespace varelo

namespace varelo::ui {

// "商品明细": adds lines to a bill (mode 1, as many as the user wants) or changes its current
// line (mode 2). The product is found by code, barcode or name, or picked; the unit price starts
// at the price source's default and is read-only for the average cost unless 允许修改出库价.
class TfrmEditInvoke : public TfrmBaseEdit
{
    Q_OBJECT
public:
    TfrmEditInvoke(BillLinesModel *lines, int row, const QString &billTitle, int mode,
                   const QString &lineTable, PriceSource source, int warehouseId,
                   bool productChangeable, bool stocktake, QWidget *parent = nullptr);

    // "加入(&A)": check, put the line into the bill, report; true when a line was added.
    bool addLine();
    int productId() const { return m_productId; }

    QLineEdit *edtNumber;
    QToolButton *btnGetProductType;
    QLineEdit *edtName;
    QLineEdit *edtUnit;
    QLineEdit *edtSL;
    QLineEdit *edtDJ;
    QLineEdit *edtJE;
    QLineEdit *edtMemo;
    // The chosen product's quantity on hand and average cost in the bill's warehouse (shown
    // when the bill names one), so that a shortage is seen before the audit.
    QLabel *lblStock;

protected:
    bool checkInput() override;
    bool saveRecord() override;
    void initNewRecord() override;
    void loadRecord() override;
    QList<Statement> buildSaveSql() override { return {}; }
    void focusFirstField() override;
    void showEvent(QShowEvent *event) override;

private:
    void productEntered();
    void pickProduct();
    void fillProduct(const ProductInfo &p);
    void recalcLine();
    // Quantity and price as the fields hold them now, rounded, with their amount.
    BillLine typedFigures();
    void showAmount();
    void showStock();

    BillLinesModel *m_lines;
    int m_row;
    PriceSource m_source;
    int m_warehouseId;
    bool m_productChangeable;
    bool m_stocktake;
    int m_productId = 0;
    QString m_lookedUp; // the product text last looked up
};

} // namespace varelo::ui
