/*
 * Opens and keeps one database link, on either the embedded engine or the server, registered with
 * Qt under a name that is unique in the process. open() builds the registration, sets the
 * backend's connect options and then applies the session settings. applySession() runs again on
 * reopen and whenever the lock timeout or read-only flag changes on an open link, so those
 * settings survive reconnects. Two caches hang off the link: Qt prepared queries, and raw engine
 * statements tied to the sqlite3 handle they were prepared on. close() drops both before the
 * driver closes the handle.
 */
#include "connection.h"

#include "result.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <sqlite3.h>

namespace varelo {

namespace {
// Atomic, so connections opened on different threads still get distinct names; only uniqueness
// matters, hence the relaxed fetch.
QAtomicInt g_connCounter;
}

QString sqliteFilePath(const ServerInfo &server, const QString &database)
{
    // The master name matches case-insensitively, so "master" maps to master.db, while "Acme"
    // becomes Acme.db.
    const QString file = database.compare(QLatin1String(kMasterDatabase), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("master.db")
                             : database + QStringLiteral(".db");
    return QDir(server.dataDir).filePath(file);
}

Connection::Connection(const ServerInfo &server, const QString &database, const QString &connName)
    : m_server(server)
    , m_database(database)
    , m_connName(connName)
    , m_dialect(server.backend)
{}

Connection::~Connection()
{
    close();
    // The member copy is dropped before removeDatabase, because Qt warns and leaves a registration
    // in use while a QSqlDatabase copy of it still lives.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connName);
}

std::unique_ptr<Connection> Connection::open(const ServerInfo &server, const QString &database,
                                             QString *error, Mode mode)
{
    // Gives "varelo-0", "varelo-1" and so on.
    const QString connName = QStringLiteral("varelo-%1").arg(g_connCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Connection> c(new Connection(server, database, connName));
    // Returning through fail destroys c, whose destructor closes and unregisters the half-built
    // registration.
    auto fail = [&](const QString &why) -> std::unique_ptr<Connection> {
        if (error)
            *error = why;
        return nullptr;
    };

    if (server.backend == Backend::Sqlite) {
        const QString path = sqliteFilePath(server, database);
        // With CreateIfMissing the check is skipped; the folder is created below and the engine
        // creates the file on open.
        if (mode == Mode::OpenExisting && !QFileInfo::exists(path))
            return fail(QStringLiteral("database file %1 does not exist").arg(path));
        QDir().mkpath(QFileInfo(path).absolutePath());
        c->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        c->m_db.setDatabaseName(path);
        // The driver's busy timeout covers the open itself; applySession later sets busy_timeout
        // from m_lockTimeoutMs.
        c->m_db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDefaultLockTimeoutMs));
        if (!c->m_db.open())
            return fail(c->m_db.lastError().text());
        QSqlQuery q(c->m_db);
        // WAL lets readers go on while one writer holds the lock; the mode is stored in the file.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return fail(q.lastError().text());
        q.finish();
        const QString session = c->applySession();
        if (!session.isEmpty())
            return fail(session);
    } else {
        c->m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
        c->m_db.setHostName(server.host);
        c->m_db.setPort(server.port);
        // The server keeps the catalogue under varelo_master; other names pass through unchanged.
        const QString dbName = database.compare(QLatin1String(kMasterDatabase), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("varelo_master")
                                   : database;
        c->m_db.setDatabaseName(dbName);
        // User and password are set only for loginType 2; otherwise none are given to the driver.
        if (server.loginType == 2) {
            c->m_db.setUserName(server.user);
            c->m_db.setPassword(server.password);
        }
        const QString ssl = server.sslConnectOptions();
        // Extra options are joined with a semicolon, the driver's separator.
        c->m_db.setConnectOptions(QStringLiteral("connect_timeout=10") +
                                  (ssl.isEmpty() ? QString() : QLatin1Char(';') + ssl));
        if (!c->m_db.open()) {
            const QString text = c->m_db.lastError().text();
            // An empty result means the text is not an SSL failure, and the raw driver text is
            // kept.
            const QString sslFailure = sslFailureMessage(text);
            return fail(sslFailure.isEmpty() ? text : sslFailure);
        }
        const QString session = c->applySession();
        if (!session.isEmpty())
            return fail(session);
    }
    return c;
}

QString Connection::applySession()
{
    QStringList settings;
    // A negative cache_size counts KiB, so -65536 is 64 MiB.
    if (m_dialect.isSqlite()) {
        // The page cache is 2 MiB by default; the ledger's indexes of a few years outgrow it
        // and every posting then reads its pages back from the file.
        settings << QStringLiteral("PRAGMA synchronous=NORMAL")
                 << QStringLiteral("PRAGMA foreign_keys=ON")
                 << QStringLiteral("PRAGMA cache_size=-65536")
                 << QStringLiteral("PRAGMA busy_timeout=%1").arg(m_lockTimeoutMs);
        // query_only makes the engine refuse writes; nothing here turns it off again.
        if (m_readOnly)
            settings << QStringLiteral("PRAGMA query_only=ON");
    } else {
        settings << QStringLiteral("SET client_min_messages TO warning")
                 << QStringLiteral("SET lock_timeout = %1").arg(m_lockTimeoutMs);
        if (m_readOnly)
            settings << QStringLiteral("SET default_transaction_read_only = on");
    }
    QSqlQuery q(m_db);
    // Stops at the first failing setting and returns its text; later settings are not run.
    for (const QString &s : settings) {
        if (!q.exec(s))
            return q.lastError().text();
        q.finish();
    }
    // If the query fails, the previous version number is kept.
    if (m_dialect.isPostgres() && q.exec(QStringLiteral("show server_version_num")) && q.next())
        m_serverVersion = q.value(0).toInt();
    return {};
}

void Connection::setLockTimeoutMs(int ms)
{
    // Keeps the value positive; 0 or -5 becomes 1.
    m_lockTimeoutMs = qMax(1, ms);
    // A closed link gets the new value when it is reopened; an error from applySession is dropped
    // here.
    if (m_db.isOpen())
        applySession();
}

void Connection::makeReadOnly()
{
    m_readOnly = true;
    if (m_db.isOpen())
        applySession();
}

std::unique_ptr<Connection> Connection::Spec::open(QString *error) const
{
    // Opens with the default settings, then applies the spec's timeout and read-only flag in a
    // second pass.
    std::unique_ptr<Connection> c = Connection::open(server, database, error);
    if (!c)
        return c;
    c->m_lockTimeoutMs = lockTimeoutMs;
    c->m_readOnly = readOnly;
    if (const QString e = c->applySession(); !e.isEmpty()) {
        if (error)
            *error = e;
        return nullptr;
    }
    return c;
}

bool Connection::reopen()
{
    // Statements go first, so the engine can actually release the file before it is opened again.
    close();
    return m_db.open() && applySession().isEmpty();
}

void Connection::close()
{
    dropStatements();
    if (m_db.isOpen())
        m_db.close();
}

void Connection::dropStatements()
{
    m_cache.clear();
    releaseEngineStatements(sqliteHandle());
}

void Connection::releaseEngineStatements(sqlite3 *current)
{
    sqlite3 *old = m_engineHandle;
    const bool held = !m_engineStatements.isEmpty();
    for (sqlite3_stmt *s : std::as_const(m_engineStatements))
        sqlite3_finalize(s);
    m_engineStatements.clear();
    // The new handle is recorded even when null, so statements prepared later are matched against
    // it.
    m_engineHandle = current;
    // Closed behind this object's back (QSqlDatabase::close): the driver's sqlite3_close
    // refused the handle while these statements lived, so it is still open; it goes now.
    if (old && held && old != current)
        sqlite3_close(old);
}

sqlite3 *Connection::sqliteHandle() const
{
    if (!m_dialect.isSqlite() || !m_db.isOpen())
        return nullptr;
    // The driver hands out its handle wrapped in a QVariant; the type name check rejects a handle
    // that is not a sqlite3 pointer.
    const QVariant h = m_db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    return nullptr;
}

sqlite3_stmt *Connection::engineStatement(const QString &sql)
{
    sqlite3 *db = sqliteHandle();
    if (!db)
        return nullptr;
    // After a reopen the handle differs, and every statement prepared on the old one is finalized
    // first.
    if (db != m_engineHandle)
        releaseEngineStatements(db);
    if (sqlite3_stmt *s = m_engineStatements.value(sql))
        return s;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *s = nullptr;
    const char *tail = nullptr;
    // On success, s can still be null when the text holds no statement, for example only a
    // comment.
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &s,
                           &tail) != SQLITE_OK
        || !s) {
        sqlite3_finalize(s);
        return nullptr;
    }
    // More than one statement: the driver refuses it with its own message.
    for (const char *p = tail; p && *p; ++p) {
        // Space and \t through \r count as whitespace; anything else means a second statement
        // follows.
        if (*p != ' ' && (*p < '\t' || *p > '\r')) {
            sqlite3_finalize(s);
            return nullptr;
        }
    }
    m_engineStatements.insert(sql, s);
    return s;
}

void Connection::ensureLink()
{
    // Inside a transaction nothing is reopened; the next statement fails instead.
    if (m_db.isOpen() || m_txDepth > 0)
        return;
    if (!reopen()) {
        const QSqlError e = m_db.lastError();
        // The driver and database texts and the code are kept, but the type is forced to
        // ConnectionError.
        throw SqlError(QStringLiteral("reconnect"),
                       QSqlError(e.driverText(), e.databaseText(), QSqlError::ConnectionError,
                                 e.nativeErrorCode()));
    }
}

QSqlError Connection::statementError(const QSqlError &error) const
{
    // Only an empty error on a closed link is replaced.
    if (error.type() != QSqlError::NoError || m_db.isOpen())
        return error;
    return QSqlError(QStringLiteral("database not open"),
                     QStringLiteral("no connection to the server"), QSqlError::ConnectionError);
}

QSqlQuery &Connection::cached(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        QSqlQuery q(m_db);
        // A caller may read a cached statement's rows while running others; on PostgreSQL a
        // forward-only result would lose its unread rows then (see sql::select).
        q.setForwardOnly(m_dialect.isSqlite());
        if (!q.prepare(sql))
            throw SqlError(QStringLiteral("prepare ") + sql, statementError(q.lastError()));
        // Stored only after a successful prepare, so a failing text is prepared again on every
        // call.
        it = m_cache.insert(sql, q);
    }
    return it.value();
}

} // namespace varelo
