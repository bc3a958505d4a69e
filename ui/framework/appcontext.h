#pragma once

#include "data/serverinfo.h"

#include <QString>
#include <functional>

class QWidget;
class QMdiArea;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// The start-up values and the process-wide objects the windows share.
struct AppContext
{
    TDM *dm = nullptr;             // the data module (owns the account-set connection)
    ServerInfo server;             // ServerName, ServerUser, ServerPassword, ServerLoginType
    QString accountSetName;        // AccountSetName
    QString databaseName;          // DatabaseName
    QMdiArea *mdi = nullptr;       // the main window's MDI area (null in tests without one)
    // Set by the main window: adds a single-instance child window to the MDI area, the window
    // menu and the tab strip. Without a main window, children are shown as top-level windows.
    std::function<void(QWidget *child)> addChild;
    // Set by the main window: brings an open child with this object name to the front; false
    // when none is open.
    std::function<bool(const QString &objectName)> activateChild;
};

AppContext &app();
TDM &dm();

// Opens a single-instance child window: activates the open one with `objectName`, or creates it
// through `factory` and adds it.
void showChildWindow(const QString &objectName, const std::function<QWidget *()> &factory);

} // namespace varelo::ui
