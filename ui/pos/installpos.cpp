#include "installpos.h"

#include "admin/actionregistry.h"
#include "admin/tfrmsyslock.h"
#include "framework/appcontext.h"
#include "tfrmbillpos.h"

#include <QApplication>

namespace varelo::ui {

void installPosWindows()
{
    // The main window checks the right, the opening and the stocktake first.
    registerAction(QStringLiteral("actPOS"), [] {
        OpenRetailSale(dm(), QApplication::activeWindow());
        return true;
    });
    registerAction(QStringLiteral("actSysLock"), [] {
        LockScreen(dm());
        return true;
    });
}

} // namespace varelo::ui
