#pragma once

#include <QString>
#include <functional>

namespace varelo::ui {

// What a main-window action opens, registered by the subsystem that owns the window. The main
// window checks the right and the guards first, then runs the opener. Openers of dialogs that
// report an outcome (month-end, year-end, opening completion) return true on success; the others
// return true.
//
// Keys are the action names of the main window ("actInvoke", "actListStore", ...) and, for the
// dialogs that are not actions, their class names ("TfrmQCOver", "TfrmCancelQcOver").
using ActionOpener = std::function<bool()>;

void registerAction(const QString &name, ActionOpener opener);
void unregisterAction(const QString &name);
bool isActionRegistered(const QString &name);

// Runs the opener of `name`. Without one the user is told "该功能尚未安装。" and false returned.
bool runRegisteredAction(const QString &name);

// Registers the openers of every installed subsystem (called once at start-up).
void installWindows();

} // namespace varelo::ui
