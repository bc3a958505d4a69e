#pragma once

#include "data/connection.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace varelo {

// The server's dump/restore programs: the newest whose major version is at least the server's
// (an older pg_dump refuses a newer server).
QString serverTool(Connection &conn, const QString &tool);

// libpq settings of the connection, passed through the environment (never on the command line).
QProcessEnvironment serverEnvironment(const ServerInfo &server);

// Runs a server tool to its end; false with the tool's error text on failure. The child dies with
// this program, so a killed backup or restore leaves no pg_dump or pg_restore behind.
bool runServerTool(const QString &program, const QStringList &args, const ServerInfo &server,
                   QString *error, QString *output = nullptr);

} // namespace varelo
