#pragma once

namespace varelo::ui {

// Registers the purchase and sales bill windows and the openers of their main-window actions
// (bills and query lists).
void installTradeWindows();

} // namespace varelo::ui
