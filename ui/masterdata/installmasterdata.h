#pragma once

namespace varelo::ui {

// Registers the openers of the master-data windows with the main window's action registry.
void installMasterDataWindows();

} // namespace varelo::ui
