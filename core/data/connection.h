#pragma once

#include "dialect.h"
#include "serverinfo.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace varelo {

// One open database connection (a master database or an account set) with its dialect.
// Owns its QSqlDatabase registration and a cache of prepared statements.
class Connection
{
public:
    enum class Mode { OpenExisting, CreateIfMissing };

    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens `database` ("Master" for the catalogue) on the server. Returns null and fills
    // *error when the database cannot be reached.
    static std::unique_ptr<Connection> open(const ServerInfo &server, const QString &database,
                                            QString *error = nullptr,
                                            Mode mode = Mode::OpenExisting);

    QSqlDatabase &db() { return m_db; }
    const Dialect &dialect() const { return m_dialect; }
    Backend backend() const { return m_dialect.backend(); }
    const ServerInfo &server() const { return m_server; }
    const QString &databaseName() const { return m_database; }

    // A prepared statement for this text, prepared once per connection. The caller must
    // finish reading it before the same text is run again.
    QSqlQuery &cached(const QString &sql);
    // Opens the connection again after its database was replaced under it (a restore), with
    // every prepared statement forgotten. False when it cannot be opened.
    bool reopen();

    // Nesting depth of Transaction guards on this connection.
    int transactionDepth() const { return m_txDepth; }

private:
    friend class Transaction;
    Connection(const ServerInfo &server, const QString &database, const QString &connName);

    ServerInfo m_server;
    QString m_database;
    QString m_connName;
    QSqlDatabase m_db;
    Dialect m_dialect;
    QHash<QString, QSqlQuery> m_cache;
    int m_txDepth = 0;
};

// File of an embedded database in the data folder.
QString sqliteFilePath(const ServerInfo &server, const QString &database);

} // namespace varelo
