#pragma once

#include "data/result.h"
#include "framework/busyprogress.h"

#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace varelo::ui {

// A push button of the period dialogs (no auto-default: Enter moves on).
QPushButton *periodButton(QWidget *parent, const char *name, const QString &text);
// The 确定 / 取消 row at the foot of a period dialog, to the right.
QHBoxLayout *periodButtonRow(QPushButton *ok, QPushButton *cancel);
// The label under the bar that names the step running ("lblHit").
QLabel *hintLabel(QWidget *parent);

// "确定" of a period dialog: `ok` is disabled and each step shown in the bar and hint while
// `operation` runs under a busy cursor. Success accepts the dialog; a database error (no message
// of its own: everything rolled back) rejects it; a refusal empties the bar, shows its message
// and keeps the dialog open.
void runPeriodOperation(QDialog *dialog, QPushButton *ok, QProgressBar *bar, QLabel *hint,
                        const std::function<Result(const BusyProgress::Callback &)> &operation);

} // namespace varelo::ui
