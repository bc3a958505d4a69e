/*
 * Wires the payment and receipt bills into the shared registries: bill-window factories that build
 * the concrete form for a bill number, and main-window actions that open a new bill or the bill
 * list.
 */
#include "installmoney.h"

#include "admin/actionregistry.h"
#include "tfrmbillfksk.h"
#include "tfrmlistfksk.h"

namespace varelo::ui {

void installMoneyWindows()
{
    registerBillWindow(BillKindId::Payment, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillFKD(no, parent));
    });
    registerBillWindow(BillKindId::Receipt, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillSKD(no, parent));
    });
    // Each opener returns true unconditionally, since the window calls report no result here.
    registerAction(QStringLiteral("actFKD"), [] {
        OpenPaymentBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actSKD"), [] {
        OpenReceiptBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actListFKD"), [] {
        showBillList(BillKindId::Payment);
        return true;
    });
    registerAction(QStringLiteral("actListSKD"), [] {
        showBillList(BillKindId::Receipt);
        return true;
    });
}

} // namespace varelo::ui
