#pragma once

namespace varelo::ui {

// Registers with the main window's action registry the openers of the master-data lists, the
// role, operator and account lists, and the parameter and company dialogs.
void installMasterDataWindows();

} // namespace varelo::ui
