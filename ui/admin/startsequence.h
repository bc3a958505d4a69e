#pragma once

#include "data/connection.h"
#include "data/serverinfo.h"

#include <QString>
#include <memory>

namespace varelo::ui {

// The start of the program up to the chosen account set: the windows are installed first (the
// account-set dialog's backup and restore open them), then the server and the set are chosen.
// False when the user cancels either dialog.
bool chooseServerAndAccountSet(ServerInfo *server, std::unique_ptr<Connection> *master,
                               QString *accountSetName, QString *databaseName);

} // namespace varelo::ui
