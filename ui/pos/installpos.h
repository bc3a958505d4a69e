#pragma once

namespace varelo::ui {

// Registers the point of sale ("前台零售") and the screen lock ("屏幕锁定").
void installPosWindows();

} // namespace varelo::ui
