#pragma once

namespace varelo::ui {

// Registers the payment and receipt bill windows and the openers of their main-window actions
// (bills and query lists).
void installMoneyWindows();

} // namespace varelo::ui
