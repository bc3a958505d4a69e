/*
 * Registers the inventory windows. The stock-in and stock-out bill kinds get factories for their
 * bill windows, and named main-window actions open new bills or the opening-stock list, or run
 * opening completion or its cancellation. The stock-bill lists and windows register through their
 * own installers.
 */
#include "installinventory.h"

#include "admin/actionregistry.h"
#include "tfrmbillinvoke.h"
#include "tfrmlistinvoke.h"
#include "tfrmlistqckc.h"
#include "tfrmliststockbills.h"
#include "tfrmqcover.h"

namespace varelo::ui {

void installInventoryWindows()
{
    registerBillWindow(BillKindId::StockIn, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillinvoke(no, parent));
    });
    registerBillWindow(BillKindId::StockOut, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillOutVoke(no, parent));
    });
    registerAction(QStringLiteral("actInvoke"), [] {
        OpenInboundBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actOutvoke"), [] {
        OpenOutboundBill(BillMode::New);
        return true;
    });
    registerAction(QStringLiteral("actQCKC"), [] {
        openOpeningStockList();
        return true;
    });
    // These two actions return their runner's result, while the openers above always report
    // success.
    registerAction(QStringLiteral("TfrmQCOver"), [] { return runOpeningCompletion(); });
    registerAction(QStringLiteral("TfrmCancelQcOver"), [] { return runOpeningCancellation(); });
    installStockBillLists();
    installStockBillWindows();
}

} // namespace varelo::ui
