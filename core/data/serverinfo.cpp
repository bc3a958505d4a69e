#include "serverinfo.h"

#include <QDir>
#include <QStandardPaths>

namespace varelo {

QString ServerInfo::displayName() const
{
    if (backend == Backend::Sqlite)
        return dataDir;
    return port == 5432 ? host : host + QLatin1Char(':') + QString::number(port);
}

QString ServerInfo::defaultDataDir()
{
    const QString env = qEnvironmentVariable("VARELO_DATA_DIR");
    if (!env.isEmpty())
        return env;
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
    const int port = colon > 0 ? n.mid(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0) {
        s.host = n.left(colon);
        s.port = port;
    } else {
        s.host = n;
    }
    return s;
}

} // namespace varelo
