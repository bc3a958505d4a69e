/*
 * Finds the PostgreSQL client programs that suit the connected server and runs them with that
 * connection's settings. serverTool asks the server for its version and picks a matching install,
 * with a PATH search as fallback. serverEnvironment turns a ServerInfo into libpq environment
 * variables, and runServerTool starts a program with them, waits for it and turns any failure into
 * error text.
 */
#include "servertools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace varelo {

QString serverTool(Connection &conn, const QString &tool)
{
    QSqlQuery q(conn.db());
    // server_version_num reads like 150004, and 150004 / 10000 gives major 15; a failed query
    // gives 0, so any installed version qualifies.
    const int serverMajor =
        q.exec(QStringLiteral("select current_setting('server_version_num')")) && q.next()
            ? q.value(0).toString().toInt() / 10000
            : 0;
    QString best;
    int bestMajor = 0;
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &ver : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int major = ver.toInt();
        const QString path = lib.filePath(ver + QStringLiteral("/bin/") + tool);
        // With server major 15 and the tool under 14, 15 and 16, 14 is too old and 16 wins; a
        // directory name that is not a number reads as 0 and is never taken.
        if (major >= serverMajor && major > bestMajor && QFileInfo(path).isExecutable()) {
            best = path;
            bestMajor = major;
        }
    }
    if (best.isEmpty())
        best = QStandardPaths::findExecutable(tool);
    return best;
}

QProcessEnvironment serverEnvironment(const ServerInfo &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), server.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    // Only with loginType 2 are user and password set, and an inherited PGPASSWORD is removed so
    // it is never sent with this user.
    if (server.loginType == 2) {
        env.insert(QStringLiteral("PGUSER"), server.user);
        if (!server.password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), server.password);
        else
            env.remove(QStringLiteral("PGPASSWORD"));
    }
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    for (const auto &[name, value] : server.sslEnvironment())
        env.insert(name, value);
    return env;
}

bool runServerTool(const QString &program, const QStringList &args, const ServerInfo &server,
                   QString *error, QString *output)
{
    if (program.isEmpty()) {
        *error = QStringLiteral("PostgreSQL client tools not found");
        return false;
    }
    QProcess p;
    p.setProcessEnvironment(serverEnvironment(server));
    const pid_t parent = getpid();
    // The modifier runs in the forked child before the tool is executed, so the death signal
    // belongs to the tool's own process.
    p.setChildProcessModifier([parent] {
        // a parent that died before this line would never send the signal
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    // Closing the input at once lets a tool that reads standard input see its end instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = program + QStringLiteral(" exited with ") + QString::number(p.exitCode());
        return false;
    }
    return true;
}

} // namespace varelo
