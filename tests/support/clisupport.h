#pragma once

// varelo-cli in tests: the commands through the same entry the executable uses.

#include "cli/cli.h"
#include "data/serverinfo.h"

#include <QCoreApplication>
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

// The built varelo-cli program, beside the test programs in the build tree.
inline QString cliProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/varelo-cli");
}

// Starts the real varelo-cli on the server with `args` and `env` added to the environment; the
// caller waits for it (or kills it).
inline void startCliProcess(QProcess &p, const ServerInfo &server, const QStringList &args,
                            const QProcessEnvironment &env = {})
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    p.setProcessEnvironment(all);
    p.start(cliProgram(), cliServerArgs(server) + args);
}

// Runs the real varelo-cli to its end; -1 when it did not end normally.
inline int runCliProcess(const ServerInfo &server, const QStringList &args, QString *out,
                         QString *err, const QProcessEnvironment &env = {})
{
    QProcess p;
    startCliProcess(p, server, args, env);
    if (!p.waitForStarted() || !p.waitForFinished(600000))
        return -1;
    *out += QString::fromUtf8(p.readAllStandardOutput());
    *err += QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs the built varelo-cli program on the server with `args`, as a user runs it; its standard
// output and error go to *out and *err. Returns the exit code, -1 when it did not end normally.
inline int runCliProgram(const ServerInfo &server, const QStringList &args, QString *out,
                         QString *err)
{
    return runCliProcess(server, args, out, err);
}

} // namespace varelo::test
