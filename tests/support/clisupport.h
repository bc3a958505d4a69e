#pragma once

// varelo-cli in tests: the commands through the same entry the executable uses.

#include "cli/cli.h"
#include "data/serverinfo.h"

#include <QStringList>
#include <QTextStream>

namespace varelo::test {

// The arguments that point varelo-cli at a server: --data-dir, or --server, --user and
// --password.
inline QStringList cliServerArgs(const ServerInfo &server)
{
    if (server.backend == Backend::Sqlite)
        return {QStringLiteral("--data-dir"), server.dataDir};
    return {QStringLiteral("--server"),   QStringLiteral("%1:%2").arg(server.host).arg(server.port),
            QStringLiteral("--user"),     server.user,
            QStringLiteral("--password"), server.password};
}

// Runs varelo-cli on the server with `args`; what it writes is appended to *out and *err.
inline int runCliOn(const ServerInfo &server, const QStringList &args, QString *out, QString *err)
{
    QTextStream o(out), e(err);
    const int rc =
        runCli(QStringList{QStringLiteral("varelo-cli")} + cliServerArgs(server) + args, o, e);
    o.flush();
    e.flush();
    return rc;
}

} // namespace varelo::test
