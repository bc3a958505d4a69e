#pragma once

#include "dialect.h"

#include <QString>

namespace varelo {

// Where account sets live and how to log in: the embedded data folder or a PostgreSQL server.
struct ServerInfo
{
    Backend backend = Backend::Sqlite;
    QString dataDir;        // embedded: folder of master.db and <数据库名称>.db
    QString host;           // server: host name or address
    int port = 5432;        // server: port
    int loginType = 2;      // 1 = operating-system user without password, 2 = login + password
    QString user;
    QString password;

    // The text shown as server name: the data folder or host[:port].
    QString displayName() const;

    // The embedded default (the user's data folder, or VARELO_DATA_DIR when set).
    static ServerInfo embedded(const QString &dataDir = {});
    static QString defaultDataDir();
    // A server name as the user types it: "host", "host:port"; an empty name means the
    // embedded default.
    static ServerInfo fromServerName(const QString &name, int loginType, const QString &user,
                                     const QString &password);
};

// The name of the master database on a server.
inline constexpr const char *kMasterDatabase = "Master";

} // namespace varelo
