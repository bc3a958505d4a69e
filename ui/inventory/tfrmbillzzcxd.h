#pragma once

#include "tfrmbasebill.h"

class QComboBox;

namespace varelo::ui {

class HeaderLookup;

// "组装拆卸单": a product (header) assembled from or dismantled into its parts (lines) in one
// warehouse. The parts' amounts must add up to the product's amount.
class TfrmBillZZCXD : public TfrmBaseBill
{
    Q_OBJECT
public:
    explicit TfrmBillZZCXD(const QString &billNo = {}, QWidget *parent = nullptr);

    void addItemClicked() override;
    int productId() const { return m_productId; }

    QLineEdit *edtCK;
    QLineEdit *edtDepart;
    QLineEdit *edtWLDW;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;
    QComboBox *cbbType;
    QLineEdit *edtNumber;
    QToolButton *btnGetProductType;
    QLineEdit *edtName;
    QLineEdit *edtUnit;
    QLineEdit *edtSL;
    QLineEdit *edtDJ;
    QLineEdit *edtJE;

protected:
    bool checkBill() override;
    void initNewBill() override;
    void showHeader(const Bill &bill) override;
    void fillHeader(Bill &bill) override;
    QWidget *fieldWidget(const QString &field) override;

private:
    // The warehouse and type a product needs; false (with the message) when one is missing.
    bool productAllowed();
    void productEntered();
    void pickProduct();
    void fillProduct(const ProductInfo &p);
    void recalcProduct();
    void clearProduct();

    HeaderLookup *m_warehouse;
    HeaderLookup *m_department;
    HeaderLookup *m_company;
    int m_productId = 0;
    QString m_lookedUp;
    double m_qty = 0, m_price = 0, m_amount = 0;
};

void OpenAssemblyBill(BillMode mode, const QString &billNo = {});

} // namespace varelo::ui
