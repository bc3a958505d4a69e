#pragma once

namespace varelo::ui {

// Registers the bill windows of the inventory kinds and the openers of the main-window actions
// of this subsystem (stock-in and stock-out bills, opening stock and its completion).
void installInventoryWindows();

} // namespace varelo::ui
