#include "installmasterdata.h"

#include "admin/actionregistry.h"
#include "tfrmlistck.h"

namespace varelo::ui {

void installMasterDataWindows()
{
    registerAction(QStringLiteral("actCK"), [] {
        openWarehouseList();
        return true;
    });
}

} // namespace varelo::ui
