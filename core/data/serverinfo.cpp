/*
 * Turns a server name as typed into a ServerInfo and gives its encryption settings to libpq.
 * fromServerName splits off an optional trailing port and falls back to the embedded data folder
 * on an empty name. The SSL helpers give the same mode and CA file as connection options or as PG*
 * environment variables, and sslFailureMessage maps driver text onto short Chinese messages by
 * substring.
 */
#include "serverinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace varelo {

QString ServerInfo::displayName() const
{
    if (backend == Backend::Sqlite)
        return dataDir;
    // The default port 5432 is left out: port 6543 on host db shows "db:6543".
    return port == 5432 ? host : host + QLatin1Char(':') + QString::number(port);
}

QString ServerInfo::defaultDataDir()
{
    const QString env = qEnvironmentVariable("VARELO_DATA_DIR");
    if (!env.isEmpty())
        return env;
    // Without a writable data location the folder is ~/.local/share/Varelo.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Varelo");
}

ServerInfo ServerInfo::embedded(const QString &dataDir)
{
    ServerInfo s;
    s.backend = Backend::Sqlite;
    s.dataDir = dataDir.isEmpty() ? defaultDataDir() : dataDir;
    return s;
}

ServerInfo ServerInfo::fromServerName(const QString &name, int loginType, const QString &user,
                                      const QString &password)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return embedded();
    ServerInfo s;
    s.backend = Backend::Postgres;
    s.loginType = loginType;
    s.user = user;
    s.password = password;
    const int colon = n.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // Only text after the last colon counts, and a colon at the start is no separator. "db:6543"
    // gives host db, port 6543; "db:x" or "db:0" keeps the whole text as host and port 5432.
    const int port = colon > 0 ? n.mid(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0) {
        s.host = n.left(colon);
        s.port = port;
    } else {
        s.host = n;
    }
    return s;
}

QString sslModeName(SslMode mode)
{
    switch (mode) {
    case SslMode::Disable:
        return QStringLiteral("disable");
    case SslMode::Require:
        return QStringLiteral("require");
    case SslMode::VerifyFull:
        return QStringLiteral("verify-full");
    case SslMode::Prefer:
        break;
    }
    return QStringLiteral("prefer");
}

std::optional<SslMode> sslModeFromName(const QString &name)
{
    for (SslMode m : {SslMode::Prefer, SslMode::Disable, SslMode::Require, SslMode::VerifyFull}) {
        // Trimmed and case-insensitive: " Verify-Full " gives VerifyFull.
        if (name.trimmed().compare(sslModeName(m), Qt::CaseInsensitive) == 0)
            return m;
    }
    return std::nullopt;
}

QString ServerInfo::sslConnectOptions() const
{
    // Prefer is left unsaid so that libpq's own default and PGSSLMODE apply.
    QStringList opts;
    if (sslMode != SslMode::Prefer)
        opts << QStringLiteral("sslmode=") + sslModeName(sslMode);
    if (!sslRootCert.isEmpty()) {
        // a quoted value of a libpq connection string; the options are split at ';', which a
        // path may therefore not hold (refused where the path is typed)
        QString v = sslRootCert;
        // Backslashes are escaped before quotes, or the backslashes added for quotes would be
        // doubled: C:\a'b becomes C:\\a\'b.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        opts << QStringLiteral("sslrootcert='") + v + QLatin1Char('\'');
    }
    return opts.join(QLatin1Char(';'));
}

QList<QPair<QString, QString>> ServerInfo::sslEnvironment() const
{
    QList<QPair<QString, QString>> env;
    if (sslMode != SslMode::Prefer)
        env.append({QStringLiteral("PGSSLMODE"), sslModeName(sslMode)});
    // Environment values are taken as they are, so the path goes unquoted.
    if (!sslRootCert.isEmpty())
        env.append({QStringLiteral("PGSSLROOTCERT"), sslRootCert});
    return env;
}

QString sslRootCertProblem(const QString &path)
{
    // Only the first problem found is reported.
    if (path.contains(QLatin1Char(';')))
        return QStringLiteral("CA 证书文件的路径不能含有分号（;）。");
    if (!QFileInfo(path).isFile())
        return QStringLiteral("CA 证书文件不存在：") + path;
    return {};
}

QString sslFailureMessage(const QString &driverText)
{
    const QString t = driverText;
    auto has = [&t](const char *s) { return t.contains(QLatin1String(s), Qt::CaseInsensitive); };
    // Certificate and CA-file texts are checked before the generic "SSL error" so the more
    // specific message wins when both appear; an empty result leaves the caller's own message.
    if (has("certificate verify failed") || has("does not match host name") ||
        has("server certificate for"))
        return kSslFailurePrefix + QStringLiteral("服务器证书校验失败。请检查服务器名称与 CA 证书文件。");
    if (has("root certificate file") || has("could not load root certificate"))
        return kSslFailurePrefix + QStringLiteral("找不到或无法读取 CA 证书文件。");
    if (has("server does not support SSL"))
        return kSslFailurePrefix + QStringLiteral("服务器不支持加密连接。");
    if (has("SSL error") || has("SSL SYSCALL"))
        return kSslFailurePrefix + QStringLiteral("加密握手失败。");
    return {};
}

} // namespace varelo
