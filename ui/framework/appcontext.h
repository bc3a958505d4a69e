#pragma once

#include "data/serverinfo.h"

#include <QString>
#include <functional>

class QWidget;
class QMdiArea;

namespace varelo {
class TDM;
class Connection;
class SetSession;
}

namespace varelo::ui {

// The start-up values and the process-wide objects the windows share.
struct AppContext
{
    TDM *dm = nullptr;             // the data module (owns the account-set connection)
    SetSession *session = nullptr; // this program's registration in the set (who has it open)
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
    // Set by the backup and restore screen: opens it for `databaseName` on a connection to the
    // server's master database. callerMode 1 = main window, 2 = account-set dialog;
    // operation 0 = backup, 1 = restore. Unset until that screen is installed.
    std::function<void(const QString &databaseName, Connection &master, int callerMode,
                       int operation)>
        openBackupRestore;
    // Set by the main window: re-reads the year and period panels and the opening toggle
    // (after the opening completion, month-end and the like).
    std::function<void()> refreshStatus;
};

AppContext &app();
TDM &dm();

// Opens a single-instance child window: activates the open one with `objectName`, or creates it
// through `factory` and adds it.
void showChildWindow(const QString &objectName, const std::function<QWidget *()> &factory);

} // namespace varelo::ui
