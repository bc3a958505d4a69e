#pragma once

#include "dialect.h"
#include "serverinfo.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace varelo {

// One open database connection (a master database or an account set) with its dialect.
// Owns its QSqlDatabase registration and a cache of prepared statements.
class Connection
{
public:
    static constexpr int kDefaultLockTimeoutMs = 30000;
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
    // The server's version number (server_version_num, e.g. 150004); 0 on SQLite.
    int serverVersion() const { return m_serverVersion; }
    Backend backend() const { return m_dialect.backend(); }
    const ServerInfo &server() const { return m_server; }
    const QString &databaseName() const { return m_database; }

    // A prepared statement for this text, prepared once per connection. The caller must
    // finish reading it before the same text is run again.
    QSqlQuery &cached(const QString &sql);
    // The embedded engine's own statement for this text, prepared once per connection and
    // reset by the caller after each use; null on PostgreSQL, on a closed connection and for
    // text the engine does not take as one statement (the caller then goes through cached()).
    sqlite3_stmt *engineStatement(const QString &sql);
    // The embedded engine's handle; null on PostgreSQL or when closed.
    sqlite3 *sqliteHandle() const;

    // Opens the connection again after its database was replaced under it (a restore) or its
    // link was lost, with every prepared statement forgotten and the session settings applied
    // again. False when it cannot be opened.
    bool reopen();
    // Closes the connection with every prepared statement released first (the embedded engine
    // keeps a file with unreleased statements open). ensureLink() or reopen() opens it again.
    void close();

    // Called before the first statement of an operation: a connection whose link was lost
    // (the server ended the backend or restarted) is opened again here, never inside a
    // transaction, whose work died with the link. Throws SqlError when the server cannot be
    // reached.
    void ensureLink();
    // The error to throw for a failed statement: a statement on a connection the driver closed
    // after a lost link reports no error of its own, so it is given a connection error.
    QSqlError statementError(const QSqlError &error) const;

    // Runs before every statement of the sql helpers and before a commit: lets a test end the
    // link at any point inside an operation.
    void setStatementHook(std::function<void()> hook) { m_statementHook = std::move(hook); }
    void beforeStatement()
    {
        if (m_statementHook)
            m_statementHook();
    }

    // How long a statement waits for rows (or the embedded file) locked by another workstation
    // before it fails (then the operation refuses with kLockWaitMessage). Kept across reconnects.
    int lockTimeoutMs() const { return m_lockTimeoutMs; }
    void setLockTimeoutMs(int ms);

    // A connection that never writes: the server refuses any write on it (the reporting
    // standby). Kept across reconnects.
    bool isReadOnly() const { return m_readOnly; }
    void makeReadOnly();
    // What opens a second connection to the same database with the same session settings (a
    // worker thread's: copy it there and open it in the thread).
    struct Spec
    {
        ServerInfo server;
        QString database;
        int lockTimeoutMs = kDefaultLockTimeoutMs;
        bool readOnly = false;
        // Null with *error when it cannot be opened.
        std::unique_ptr<Connection> open(QString *error = nullptr) const;
    };
    Spec spec() const { return {m_server, m_database, m_lockTimeoutMs, m_readOnly}; }

    // Nesting depth of Transaction guards on this connection.
    int transactionDepth() const { return m_txDepth; }

private:
    friend class Transaction;
    Connection(const ServerInfo &server, const QString &database, const QString &connName);
    QString applySession(); // the error, empty when every setting took
    void dropStatements();
    void releaseEngineStatements(sqlite3 *current);

    ServerInfo m_server;
    QString m_database;
    QString m_connName;
    QSqlDatabase m_db;
    Dialect m_dialect;
    QHash<QString, QSqlQuery> m_cache;
    QHash<QString, sqlite3_stmt *> m_engineStatements;
    sqlite3 *m_engineHandle = nullptr; // the handle m_engineStatements were prepared on
    int m_txDepth = 0;
    int m_lockTimeoutMs = kDefaultLockTimeoutMs;
    int m_serverVersion = 0;
    bool m_readOnly = false;
    std::function<void()> m_statementHook;
};

// File of an embedded database in the data folder.
QString sqliteFilePath(const ServerInfo &server, const QString &database);

} // namespace varelo
