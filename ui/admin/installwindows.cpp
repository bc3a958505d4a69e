#include "actionregistry.h"
#include "help/helpwindow.h"
#include "inventory/installinventory.h"
#include "masterdata/installmasterdata.h"
#include "money/installmoney.h"
#include "periods/installperiods.h"
#include "reports/installreports.h"
#include "pos/installpos.h"
#include "print/installprint.h"
#include "trade/installtrade.h"

namespace varelo::ui {

void installBackupWindows();

// Each subsystem adds one call here to register the windows behind its main-window actions
// (registerAction(...) per action). Registration is explicit: a static registrar in a static
// library would be dropped by the linker when nothing else references its object file.
void installWindows()
{
    installMasterDataWindows();
    installInventoryWindows();
    installTradeWindows();
    installMoneyWindows();
    installBackupWindows();
    installPeriodWindows();
    installReportWindows();
    installPrint();
    installPosWindows();
    installHelp();
}

} // namespace varelo::ui
