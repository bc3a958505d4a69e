/*
 * Runs the start dialogs in order and stops at the first cancel.
 */
#include "startsequence.h"

#include "actionregistry.h"
#include "startup/tfrmdbserverinfo.h"
#include "startup/tfrmselectaccount.h"

namespace varelo::ui {

bool chooseServerAndAccountSet(ServerInfo *server, std::unique_ptr<Connection> *master,
                               QString *accountSetName, QString *databaseName)
{
    installWindows();
    if (!SelectServer(server, master))
        return false;
    // Reached only when SelectServer succeeded, which must have filled *master since it is
    // dereferenced here.
    return SelectAccountSet(**master, accountSetName, databaseName);
}

} // namespace varelo::ui
