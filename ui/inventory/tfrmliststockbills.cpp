/*
 * Registers window factories for the transfer, assembly and stocktake bill kinds, so a bill number
 * opens the matching window. It also registers six main-window actions: for each kind, one opens a
 * new bill and one shows its query list. Each factory returns its window as a TfrmBaseBill
 * pointer, so all three kinds share one factory signature.
 */
#include "tfrmliststockbills.h"

#include "admin/actionregistry.h"
#include "tfrmbillchangestore.h"
#include "tfrmbillpdd.h"
#include "tfrmbillzzcxd.h"

namespace varelo::ui {

void installStockBillWindows()
{
    registerBillWindow(BillKindId::Transfer, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillChangeStore(no, parent));
    });
    registerBillWindow(BillKindId::Assembly, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillZZCXD(no, parent));
    });
    registerBillWindow(BillKindId::Stocktake, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillPDD(no, parent));
    });
    // Each action returns true after calling its opener; what the opener does is not checked.
    registerAction(QStringLiteral("actChangeStore"), [] {
        OpenTransferBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actZZCXD"), [] {
        OpenAssemblyBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actBillPDD"), [] {
        OpenStocktakeBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actListChangeStore"), [] {
        showBillList(BillKindId::Transfer);
        return true;
    });
    registerAction(QStringLiteral("actListZZCXD"), [] {
        showBillList(BillKindId::Assembly);
        return true;
    });
    registerAction(QStringLiteral("actListPDD"), [] {
        showBillList(BillKindId::Stocktake);
        return true;
    });
}

} // namespace varelo::ui
