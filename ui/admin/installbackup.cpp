#include "actionregistry.h"
#include "framework/appcontext.h"
#include "tfrmlistbfhf.h"
#include "tfrmlistsyslog.h"
#include "tfrmonlineusers.h"

namespace varelo::ui {

// Backup and restore (main window and account-set dialog), the system log and who is online.
void installBackupWindows()
{
    app().openBackupRestore = [](const QString &database, Connection &master, int callerMode,
                                 int operation) {
        ShowBackupRestore(database, master, callerMode, operation);
    };
    registerAction(QStringLiteral("actSysLog"), [] {
        ShowSysLog();
        return true;
    });
    registerAction(QStringLiteral("actOnlineUser"), [] {
        ShowOnlineUsers();
        return true;
    });
}

} // namespace varelo::ui
