#pragma once

namespace varelo::ui {

// Registers the month-end, its cancellation, the year-end and the initialisation dialogs behind
// the main window's actions.
void installPeriodWindows();

} // namespace varelo::ui
