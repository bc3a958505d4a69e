#pragma once

namespace varelo::ui {

// Registers the openers of every report action of the main window's menus.
void installReportWindows();

} // namespace varelo::ui
