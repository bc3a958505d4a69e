#pragma once

// varelo-cli in tests: the commands through the same entry the executable uses (runCliOn), and
// through the built executable itself (runCliBinary), the door a user takes.

#include "cli/cli.h"
#include "data/serverinfo.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>

namespace varelo::test {

// The arguments that point varelo-cli at a server: --data-dir, or --server and --user. A server
// password never goes on the command line (runCliBinary passes it in the environment).
inline QStringList cliServerArgs(const ServerInfo &server)
{
    if (server.backend == Backend::Sqlite)
        return {QStringLiteral("--data-dir"), server.dataDir};
    return {QStringLiteral("--server"), QStringLiteral("%1:%2").arg(server.host).arg(server.port),
            QStringLiteral("--user"), server.user};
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

// The built varelo-cli.
inline QString cliBinary()
{
    return QStringLiteral(VARELO_CLI_PATH);
}

// The same program under the name some tests use.
inline QString cliProgram()
{
    return cliBinary();
}

// Starts the built varelo-cli on the server with `args` and exactly the environment `env`; a
// server password goes in the environment, never on the command line. The caller waits for it
// (or kills it).
inline void startCliWithEnvironment(QProcess &p, const ServerInfo &server, const QStringList &args,
                                    QProcessEnvironment env)
{
    if (server.backend != Backend::Sqlite && !server.password.isEmpty() &&
        !env.contains(QStringLiteral("VARELO_SERVER_PASSWORD")))
        env.insert(QStringLiteral("VARELO_SERVER_PASSWORD"), server.password);
    p.setProcessEnvironment(env);
    p.start(cliBinary(), cliServerArgs(server) + args);
}

// Starts the built varelo-cli on the server with `args` and `env` added to the test's own
// environment; the caller waits for it (or kills it).
inline void startCliProcess(QProcess &p, const ServerInfo &server, const QStringList &args,
                            const QProcessEnvironment &env = {})
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    startCliWithEnvironment(p, server, args, all);
}

// Runs the built varelo-cli on the server with `args` and the environment `env` (the test's own
// by default); what it writes is appended to *out and *err. -1 when it did not run to its end.
inline int runCliBinary(const ServerInfo &server, const QStringList &args, QString *out,
                        QString *err,
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    startCliWithEnvironment(p, server, args, env);
    p.closeWriteChannel(); // it is given no input
    if (!p.waitForStarted() || !p.waitForFinished(600 * 1000)) {
        p.kill();
        p.waitForFinished();
        err->append(QStringLiteral("varelo-cli did not finish: ") + p.errorString());
        return -1;
    }
    out->append(QString::fromUtf8(p.readAllStandardOutput()));
    err->append(QString::fromUtf8(p.readAllStandardError()));
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs the built varelo-cli to its end with `env` added to the test's own environment.
inline int runCliProcess(const ServerInfo &server, const QStringList &args, QString *out,
                         QString *err, const QProcessEnvironment &env = {})
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    return runCliBinary(server, args, out, err, all);
}

// Runs the built varelo-cli on the server with `args`, as a user runs it.
inline int runCliProgram(const ServerInfo &server, const QStringList &args, QString *out,
                         QString *err)
{
    return runCliBinary(server, args, out, err);
}

} // namespace varelo::test
