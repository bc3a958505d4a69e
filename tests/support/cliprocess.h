#pragma once

// The built varelo-cli run as a separate program, as a user (or a second workstation) runs it.

#include "clisupport.h"

#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>

namespace varelo::test {

// The built varelo-cli, run as a user runs it.
inline QProcessEnvironment cliEnvironment(const QString &stopAt = {}, const QString &workstation = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VARELO_TEST_STOP_AT"));
    if (!stopAt.isEmpty())
        env.insert(QStringLiteral("VARELO_TEST_STOP_AT"), stopAt);
    if (!workstation.isEmpty())
        env.insert(QStringLiteral("VARELO_WORKSTATION"), workstation);
    return env;
}

inline int runBinary(const ServerInfo &server, const QStringList &args, QString *out, QString *err)
{
    out->clear();
    err->clear();
    return runCliBinary(server, args, out, err, cliEnvironment());
}

// Starts varelo-cli and waits until it stands at `step` (the program says so and waits for its
// input to end). False when it ended or never got there.
inline bool startStopped(QProcess &p, const ServerInfo &server, const QStringList &args,
                  const QString &step, const QString &workstation = {})
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    startCliWithEnvironment(p, server, args, cliEnvironment(step, workstation));
    QString seen;
    const QString marker = QStringLiteral("varelo-stop: ") + step;
    while (!seen.contains(marker)) {
        if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(120000)) {
            seen += QString::fromUtf8(p.readAll());
            if (seen.contains(marker))
                break;
            qWarning().noquote() << "varelo-cli did not stop at" << step << ":" << seen;
            return false;
        }
        seen += QString::fromUtf8(p.readAll());
    }
    return true;
}

// A real SIGKILL of the program, as a crash or a pulled plug would end it.
inline void killHard(QProcess &p)
{
    p.kill();
    p.waitForFinished(60000);
}

} // namespace varelo::test
