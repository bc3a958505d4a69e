#pragma once

#include "data/result.h"

#include <QString>
#include <functional>

class QWidget;

namespace varelo {
class Connection;
}

namespace varelo::ui {

// Runs `work` on a connection of its own (to the same database as `conn`) in a worker thread,
// so the window keeps painting. When it takes more than a moment a window-modal dialog shows
// `label` and 取消, which stops the statement on the server or in the embedded engine; the
// result is then a failure with kQueryCancelledMessage. `work` must touch nothing of the window.
Result runCancellable(QWidget *parent, Connection &conn, const QString &label,
                      const std::function<Result(Connection &)> &work);

} // namespace varelo::ui
