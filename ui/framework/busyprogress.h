#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QProgressDialog;
class QWidget;

namespace varelo::ui {

// The bar of a dialog that runs a long operation: "ProgressBar1", empty, 0 to 100.
QProgressBar *progressBar(QWidget *parent);

// Busy cursor for the lifetime of the guard.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A long operation of the core: busy cursor while it lives, and a progress callback (the core's
// ProgressFn / BackupProgressFn) that shows each step and keeps the window painted.
class BusyProgress
{
public:
    using Callback = std::function<void(int done, int total, const QString &text)>;

    // Shows the steps in a bar of the window and a hint label (either may be null).
    BusyProgress(QProgressBar *bar, QLabel *hint);
    // Shows the steps in a window-modal progress dialog of its own, without a cancel button;
    // `label` is shown until the first step (the title when empty).
    BusyProgress(QWidget *parent, const QString &title, const QString &label = {});
    ~BusyProgress();
    BusyProgress(const BusyProgress &) = delete;
    BusyProgress &operator=(const BusyProgress &) = delete;

    // A total of 0 only reports that work goes on: the bar keeps its place, the text changes.
    Callback fn();

private:
    BusyCursor m_cursor;
    QProgressBar *m_bar = nullptr;
    QLabel *m_hint = nullptr;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace varelo::ui
