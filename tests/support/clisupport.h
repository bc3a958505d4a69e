#pragma once

// varelo-cli in tests: the commands through the same entry the executable uses.

#include "cli/cli.h"
#include "data/serverinfo.h"

#include <QProcess>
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

// Runs the built varelo-cli program (its path in VARELO_CLI, set by the test command) on the
// server with `args`, as a user runs it; its standard output and error go to *out and *err.
// Returns the exit code, -1 when the program could not be run.
inline int runCliProgram(const ServerInfo &server, const QStringList &args, QString *out,
                         QString *err)
{
    const QString program = qEnvironmentVariable("VARELO_CLI");
    if (program.isEmpty()) {
        *err = QStringLiteral("VARELO_CLI is not set");
        return -1;
    }
    QProcess p;
    p.start(program, cliServerArgs(server) + args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        *err = QStringLiteral("varelo-cli did not finish");
        return -1;
    }
    *out += QString::fromUtf8(p.readAllStandardOutput());
    *err += QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace varelo::test
