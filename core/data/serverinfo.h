#pragma once

#include "dialect.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace varelo {

// How a server link is encrypted. Prefer is libpq's own default: encrypted when the server
// offers it, plain otherwise.
enum class SslMode { Prefer, Disable, Require, VerifyFull };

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
    SslMode sslMode = SslMode::Prefer; // server: link encryption
    QString sslRootCert;               // server: CA file the certificate is checked against

    // libpq's connection options for the encryption ("sslmode=...;sslrootcert=..."); empty
    // for Prefer without a CA file, so that PGSSLMODE and PGSSLROOTCERT still apply.
    QString sslConnectOptions() const;
    // The same as libpq environment (PGSSLMODE/PGSSLROOTCERT) for pg_dump, pg_restore and psql.
    QList<QPair<QString, QString>> sslEnvironment() const;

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

// The libpq spelling of a mode ("prefer", "disable", "require", "verify-full") and back; an
// unknown text gives std::nullopt.
QString sslModeName(SslMode mode);
std::optional<SslMode> sslModeFromName(const QString &name);

// What is wrong with a CA file path as the user gave it; empty when it can be used.
QString sslRootCertProblem(const QString &path);

// A connection failure of the encrypted link told in Chinese ("无法建立加密连接：..."); empty
// when the driver's text tells of no such failure.
QString sslFailureMessage(const QString &driverText);
inline const QString kSslFailurePrefix = QStringLiteral("无法建立加密连接：");

// The name of the master database on a server.
inline constexpr const char *kMasterDatabase = "Master";

} // namespace varelo
