#pragma once

#include "startup/catalogue.h" // ProgressFn

#include <QCursor>
#include <QGuiApplication>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace varelo::ui {

// A push button of the period dialogs (no auto-default: Enter moves on).
QPushButton *periodButton(QWidget *parent, const char *name, const QString &text);

// Shows a step of a long operation in the bar and the hint label (either may be null) and keeps
// the window painted.
ProgressFn periodProgress(QProgressBar *bar, QLabel *hint);

// Busy cursor for the lifetime of the guard.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace varelo::ui
