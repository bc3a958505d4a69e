#include "actionregistry.h"
#include "inventory/installinventory.h"
#include "masterdata/installmasterdata.h"
#include "money/installmoney.h"
#include "pos/installpos.h"
#include "trade/installtrade.h"

namespace varelo::ui {

// Each subsystem adds one call here to register the windows behind its main-window actions
// (registerAction(...) per action). Registration is explicit: a static registrar in a static
// library would be dropped by the linker when nothing else references its object file.
void installWindows()
{
    installMasterDataWindows();
    installInventoryWindows();
    installTradeWindows();
    installMoneyWindows();
    installPosWindows();
}

} // namespace varelo::ui
