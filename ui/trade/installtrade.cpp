/*
 * Installs the four purchase and sales bill kinds. Each kind gets a factory that builds its form
 * from a bill number and a parent. Each kind also gets two named actions: one opens a new bill of
 * that kind and the other shows the kind's query list.
 */
#include "installtrade.h"

#include "admin/actionregistry.h"
#include "framework/appcontext.h"
#include "tfrmbillcgxsbase.h"
#include "tfrmlistcgxs.h"

namespace varelo::ui {

void installTradeWindows()
{
    registerBillWindow(BillKindId::PurchaseReceipt, [](const QString &no, QWidget *parent) {
        // The cast to the base pointer makes all four lambdas return the same type, TfrmBaseBill
        // *.
        return static_cast<TfrmBaseBill *>(new TfrmBillCGSHD(no, parent));
    });
    registerBillWindow(BillKindId::PurchaseReturn, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillCGTHD(no, parent));
    });
    registerBillWindow(BillKindId::SalesDelivery, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillXSCHD(no, parent));
    });
    registerBillWindow(BillKindId::SalesReturn, [](const QString &no, QWidget *parent) {
        return static_cast<TfrmBaseBill *>(new TfrmBillXSTHD(no, parent));
    });

    const struct
    {
        const char *bill, *list;
        BillKindId kind;
    } actions[] = {
        {"actBillCGSHD", "actListCGSHD", BillKindId::PurchaseReceipt},
        {"actBillCGTHD", "actListCGTHD", BillKindId::PurchaseReturn},
        {"actBillXSCHD", "actListXSCHD", BillKindId::SalesDelivery},
        {"actBillXSTHD", "actListXSTHD", BillKindId::SalesReturn},
    };
    for (const auto &a : actions) {
        // The kind is copied out so that each lambda captures the enum by value. The lambdas are
        // stored and can run long after the loop and the local actions array are gone.
        const BillKindId kind = a.kind;
        registerAction(QString::fromUtf8(a.bill), [kind] {
            openBillWindow(kind, BillMode::New);
            // Both openers report true unconditionally once they have made their call.
            return true;
        });
        registerAction(QString::fromUtf8(a.list), [kind] {
            showBillList(kind);
            return true;
        });
    }
}

} // namespace varelo::ui
