#include "setsessions.h"

#include "data/connection.h"
#include "data/log.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "util/stoppoint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varelo {

class SetSession::Backend
{
public:
    virtual ~Backend() = default;
    virtual void update(const SetSessionInfo &info) = 0;
};

class ExclusiveUse::Holder
{
public:
    virtual ~Holder() = default;
};

namespace {

// How long an opening waits for an operation that holds the set alone before it gives up.
constexpr int kOpenWaitMs = 30000;

const QString kBusy =
    QStringLiteral("帐套正由其他工作站独占使用（数据恢复、系统初始化或年终结存），请稍后再试。");

QMutex g_mutex;

QJsonObject toJson(const SetSessionInfo &i)
{
    return {{QStringLiteral("workstation"), i.workstation},
            {QStringLiteral("operator"), i.operatorName},
            {QStringLiteral("since"), i.since.toString(Qt::ISODate)},
            {QStringLiteral("window"), i.window},
            {QStringLiteral("pid"), double(i.processId)}};
}

SetSessionInfo fromJson(const QByteArray &bytes, bool *ok)
{
    SetSessionInfo i;
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(bytes, &pe).object();
    *ok = pe.error == QJsonParseError::NoError;
    i.workstation = o.value(QStringLiteral("workstation")).toString();
    i.operatorName = o.value(QStringLiteral("operator")).toString();
    i.since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODate);
    i.window = o.value(QStringLiteral("window")).toString();
    i.processId = qint64(o.value(QStringLiteral("pid")).toDouble());
    return i;
}

// --- embedded engine: lock files beside the set ---------------------------------------------
//
// <set>.db.lock: every program that has the set open holds a shared flock on it, an operation
// that needs the set alone an exclusive one. flock belongs to the open file, so one descriptor
// per process and file is shared by all sessions of the process (two descriptors of the same
// process would shut each other out). <set>.db.sessions/<id>.session: one entry per session,
// locked exclusively by its program; a lock that can be taken belongs to a dead program.

struct ProcessLock
{
    int fd = -1;
    int sessions = 0;
    int exclusive = 0;
};

QHash<QString, ProcessLock> g_fileLocks; // by lock path
QSet<QString> g_ownEntries;              // entry paths of this process

QString lockPath(const ServerInfo &server, const QString &db)
{
    return sqliteFilePath(server, db) + QStringLiteral(".lock");
}

QString entryDir(const ServerInfo &server, const QString &db)
{
    return sqliteFilePath(server, db) + QStringLiteral(".sessions");
}

bool tryFlock(int fd, int op)
{
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int openFile(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0666);
}

// The process's descriptor of the lock file, opened on first use. Under g_mutex.
ProcessLock *processLock(const QString &path)
{
    ProcessLock &pl = g_fileLocks[path];
    if (pl.fd < 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        pl.fd = openFile(path, O_RDWR | O_CREAT);
        if (pl.fd < 0) {
            g_fileLocks.remove(path);
            return nullptr;
        }
    }
    return &pl;
}

// Under g_mutex: closes the descriptor (dropping its lock) once nobody in the process uses it.
void releaseIfUnused(const QString &path)
{
    auto it = g_fileLocks.find(path);
    if (it == g_fileLocks.end() || it->sessions > 0 || it->exclusive > 0)
        return;
    ::close(it->fd);
    g_fileLocks.erase(it);
}

class FileSession : public SetSession::Backend
{
public:
    FileSession(QString lock, QString entry, int fd)
        : m_lock(std::move(lock))
        , m_entry(std::move(entry))
        , m_fd(fd)
    {}
    ~FileSession() override
    {
        QMutexLocker guard(&g_mutex);
        ::unlink(QFile::encodeName(m_entry).constData());
        ::close(m_fd);
        g_ownEntries.remove(m_entry);
        if (auto it = g_fileLocks.find(m_lock); it != g_fileLocks.end())
            --it->sessions;
        releaseIfUnused(m_lock);
    }
    void update(const SetSessionInfo &info) override { write(m_fd, info); }

    static bool write(int fd, const SetSessionInfo &info)
    {
        const QByteArray bytes = QJsonDocument(toJson(info)).toJson(QJsonDocument::Compact);
        return ::ftruncate(fd, 0) == 0 &&
               ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    }

private:
    QString m_lock, m_entry;
    int m_fd;
};

std::unique_ptr<SetSession::Backend> openFileSession(const ServerInfo &server, const QString &db,
                                                     const SetSessionInfo &info, QString *error)
{
    const QString lock = lockPath(server, db);
    {
        QMutexLocker guard(&g_mutex);
        ProcessLock *pl = processLock(lock);
        if (!pl) {
            *error = QStringLiteral("cannot open ") + lock;
            return nullptr;
        }
        if (pl->sessions == 0 && pl->exclusive == 0) {
            QDeadlineTimer deadline(kOpenWaitMs);
            while (!tryFlock(pl->fd, LOCK_SH)) {
                if (deadline.hasExpired()) {
                    releaseIfUnused(lock);
                    *error = kBusy;
                    return nullptr;
                }
                QThread::msleep(100);
            }
        }
        ++pl->sessions;
    }
    auto undo = [&] {
        QMutexLocker guard(&g_mutex);
        --g_fileLocks[lock].sessions;
        releaseIfUnused(lock);
    };
    // Written and locked under a name listers skip, then renamed: a lister never finds an
    // entry whose lock is not taken yet.
    const QString dir = entryDir(server, db);
    QDir().mkpath(dir);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString building = dir + QLatin1Char('/') + id + QStringLiteral(".tmp");
    const QString entry = dir + QLatin1Char('/') + id + QStringLiteral(".session");
    const int fd = openFile(building, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0 || !tryFlock(fd, LOCK_EX) || !FileSession::write(fd, info) ||
        ::rename(QFile::encodeName(building).constData(), QFile::encodeName(entry).constData()) !=
            0) {
        *error = QStringLiteral("cannot write ") + building;
        if (fd >= 0)
            ::close(fd);
        QFile::remove(building);
        undo();
        return nullptr;
    }
    QMutexLocker guard(&g_mutex);
    g_ownEntries.insert(entry);
    return std::make_unique<FileSession>(lock, entry, fd);
}

QList<SetSessionInfo> fileSessions(const ServerInfo &server, const QString &db)
{
    QList<SetSessionInfo> out;
    const QDir dir(entryDir(server, db));
    const QStringList names =
        dir.entryList({QStringLiteral("*.session")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        bool own = false;
        {
            QMutexLocker guard(&g_mutex);
            own = g_ownEntries.contains(path);
        }
        if (!own) {
            const int fd = openFile(path, O_RDONLY);
            if (fd < 0)
                continue;
            const bool dead = tryFlock(fd, LOCK_SH);
            if (dead) // its program is gone: the entry is left over
                ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
            if (dead)
                continue;
        }
        // The owner may be rewriting it: read again before giving up on the details.
        SetSessionInfo info;
        for (int attempt = 0; attempt < 5; ++attempt) {
            QFile f(path);
            bool ok = false;
            if (f.open(QIODevice::ReadOnly))
                info = fromJson(f.readAll(), &ok);
            if (ok)
                break;
            QThread::msleep(10);
        }
        info.own = own;
        out.append(info);
    }
    return out;
}

class FileHolder : public ExclusiveUse::Holder
{
public:
    explicit FileHolder(QString lock)
        : m_lock(std::move(lock))
    {}
    ~FileHolder() override
    {
        QMutexLocker guard(&g_mutex);
        auto it = g_fileLocks.find(m_lock);
        if (it == g_fileLocks.end())
            return;
        if (--it->exclusive == 0 && it->sessions > 0)
            ::flock(it->fd, LOCK_SH); // back to what the process's sessions hold
        releaseIfUnused(m_lock);
    }

private:
    QString m_lock;
};

std::unique_ptr<ExclusiveUse::Holder> claimFile(const ServerInfo &server, const QString &db)
{
    const QString lock = lockPath(server, db);
    QMutexLocker guard(&g_mutex);
    ProcessLock *pl = processLock(lock);
    if (!pl)
        return nullptr;
    if (pl->exclusive > 0) {
        ++pl->exclusive;
        return std::make_unique<FileHolder>(lock);
    }
    if (tryFlock(pl->fd, LOCK_EX)) {
        pl->exclusive = 1;
        return std::make_unique<FileHolder>(lock);
    }
    // A failed conversion may have dropped the shared lock the process's sessions hold.
    if (pl->sessions > 0) {
        QDeadlineTimer deadline(kOpenWaitMs);
        while (!tryFlock(pl->fd, LOCK_SH) && !deadline.hasExpired())
            QThread::msleep(50);
    }
    releaseIfUnused(lock);
    return nullptr;
}

// --- server: 在线用户表 and an advisory lock -----------------------------------------------
//
// Every program that has the set open holds a shared advisory lock (one connection per process
// and set, shared by its sessions); an operation that needs the set alone takes it exclusively.
// A backend's own locks never conflict with each other, so the process's sessions do not stop
// its own exclusive operation.

constexpr qint64 kAdvisoryKey = 0x56524c4f; // one key per database: the lock is per database

struct Presence
{
    std::unique_ptr<Connection> conn;
    int sessions = 0;
    int exclusive = 0;
    qint64 backendPid = 0;
    std::map<QString, SetSessionInfo> registered; // the process's rows, by session id
};

std::map<QString, Presence> g_presence; // by server and database

QString presenceKey(const ServerInfo &server, const QString &db)
{
    return QStringLiteral("%1:%2/%3").arg(server.host).arg(server.port).arg(db);
}

// As the creation script makes it; sets made before it had the table get it on first use.
const char *const kTable = "create table if not exists 在线用户表 ({{ID}}, 会话 varchar(40), "
                           "工作站 varchar(100), 操作员 varchar(50), 登录时间 {{DATETIME}}, "
                           "当前窗口 varchar(100), 进程号 integer, 后端标识 varchar(60))";

bool tableExists(Connection &conn)
{
    return sql::scalar(conn, QStringLiteral("select to_regclass(?) is not null"),
                       {QStringLiteral("在线用户表")})
        .toBool();
}

// Under g_mutex: the process's presence connection, opened on first use.
Presence *presence(const ServerInfo &server, const QString &db, QString *error)
{
    Presence &p = g_presence[presenceKey(server, db)];
    if (!p.conn) {
        p.conn = Connection::open(server, db, error);
        if (!p.conn) {
            g_presence.erase(presenceKey(server, db));
            return nullptr;
        }
        p.backendPid = sql::scalar(*p.conn, QStringLiteral("select pg_backend_pid()")).toLongLong();
    }
    return &p;
}

// A session's row, marked with the connection's own server backend.
void registerRow(Connection &conn, const QString &id, const SetSessionInfo &info)
{
    sql::execute(conn,
                 QStringLiteral("insert into 在线用户表 (会话,工作站,操作员,登录时间,当前窗口,进程号,"
                                "后端标识) select ?,?,?,?,?,pid,pid||'@'||coalesce(extract(epoch "
                                "from backend_start)::text,'') from pg_stat_activity where "
                                "pid=pg_backend_pid()"),
                 {id, info.workstation, info.operatorName, conn.dialect().dateTime(info.since),
                  info.window});
}

// A presence whose link was lost is opened again by its next statement, on a new server
// backend: the shared lock and the rows naming the old backend died with the old one, and
// other workstations take such rows for a dead program's. Takes the lock and the rows again.
// (An exclusive hold lost that way is not taken back: its operation failed with the link.)
void relink(Presence &p)
{
    qint64 pid = 0;
    // the first statement on a lost link fails and closes it; the next opens it again
    for (int attempt = 0; attempt < 2 && pid == 0; ++attempt) {
        runGuarded(
            [&] {
                pid = sql::scalar(*p.conn, QStringLiteral("select pg_backend_pid()")).toLongLong();
            },
            QString());
    }
    if (pid == 0 || pid == p.backendPid)
        return;
    p.backendPid = pid;
    runGuarded(
        [&] {
            if (p.sessions > 0)
                sql::scalar(*p.conn, QStringLiteral("select pg_try_advisory_lock_shared(?)"),
                            {kAdvisoryKey});
            for (const auto &[id, info] : p.registered) {
                sql::execute(*p.conn, QStringLiteral("delete from 在线用户表 where 会话=?"), {id});
                registerRow(*p.conn, id, info);
            }
        },
        QString());
}

void releaseIfUnused(const ServerInfo &server, const QString &db)
{
    auto it = g_presence.find(presenceKey(server, db));
    if (it != g_presence.end() && it->second.sessions == 0 && it->second.exclusive == 0)
        g_presence.erase(it); // closing the connection drops its locks
}

class ServerSession : public SetSession::Backend
{
public:
    ServerSession(ServerInfo server, QString db, QString id)
        : m_server(std::move(server))
        , m_db(std::move(db))
        , m_id(std::move(id))
    {}
    ~ServerSession() override
    {
        QMutexLocker guard(&g_mutex);
        auto it = g_presence.find(presenceKey(m_server, m_db));
        if (it == g_presence.end())
            return;
        runGuarded(
            [&] {
                sql::execute(*it->second.conn, QStringLiteral("delete from 在线用户表 where 会话=?"),
                             {m_id});
            },
            QString());
        it->second.registered.erase(m_id);
        --it->second.sessions;
        releaseIfUnused(m_server, m_db);
    }
    void update(const SetSessionInfo &info) override
    {
        QMutexLocker guard(&g_mutex);
        auto it = g_presence.find(presenceKey(m_server, m_db));
        if (it == g_presence.end())
            return;
        it->second.registered[m_id] = info;
        relink(it->second);
        runGuarded(
            [&] {
                sql::execute(*it->second.conn,
                             QStringLiteral("update 在线用户表 set 操作员=?,当前窗口=? where 会话=?"),
                             {info.operatorName, info.window, m_id});
            },
            QString());
    }

private:
    ServerInfo m_server;
    QString m_db, m_id;
};

std::unique_ptr<SetSession::Backend> openServerSession(const ServerInfo &server,
                                                       const QString &db, SetSessionInfo &info,
                                                       QString *error)
{
    QMutexLocker guard(&g_mutex);
    Presence *p = presence(server, db, error);
    if (!p)
        return nullptr;
    relink(*p);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool locked = p->sessions > 0 || p->exclusive > 0;
    const Result r = runGuarded(
        [&] {
            QDeadlineTimer deadline(kOpenWaitMs);
            while (!locked) {
                locked = sql::scalar(*p->conn, QStringLiteral("select pg_try_advisory_lock_shared(?)"),
                                     {kAdvisoryKey})
                             .toBool();
                if (!locked && deadline.hasExpired())
                    throw Refusal(kBusy);
                if (!locked)
                    QThread::msleep(100);
            }
            // Sets made before sessions were registered get the table now; two programs may
            // race to create it, a second attempt sees it.
            for (int attempt = 0; !tableExists(*p->conn); ++attempt) {
                QSqlQuery q(p->conn->db());
                if (!q.exec(p->conn->dialect().expandScript(QString::fromUtf8(kTable))) &&
                    attempt >= 3)
                    throw SqlError(QStringLiteral("create 在线用户表"), q.lastError());
            }
            registerRow(*p->conn, id, info);
        },
        QStringLiteral("登记在线用户出现错误！"));
    if (!r) {
        if (error)
            *error = r.message + (r.detail.isEmpty() ? QString() : QLatin1Char(' ') + r.detail);
        if (p->sessions == 0 && p->exclusive == 0)
            releaseIfUnused(server, db);
        return nullptr;
    }
    ++p->sessions;
    info.processId = p->backendPid;
    p->registered[id] = info;
    return std::make_unique<ServerSession>(server, db, id);
}

QList<SetSessionInfo> serverSessions(const ServerInfo &server, const QString &db)
{
    QList<SetSessionInfo> out;
    QMutexLocker guard(&g_mutex);
    std::unique_ptr<Connection> own;
    Connection *conn = nullptr;
    qint64 ownPid = -1;
    if (auto it = g_presence.find(presenceKey(server, db)); it != g_presence.end()) {
        relink(it->second);
        conn = it->second.conn.get();
        ownPid = it->second.backendPid;
    } else {
        own = Connection::open(server, db);
        conn = own.get();
    }
    if (!conn)
        return out;
    runGuarded(
        [&] {
            if (!tableExists(*conn))
                return;
            // A row whose backend is gone (or whose pid now belongs to a newer backend) is
            // left over from a program that died.
            QSqlQuery q = sql::select(
                *conn,
                QStringLiteral("select s.会话,s.工作站,s.操作员,s.登录时间,s.当前窗口,s.进程号,"
                               "exists(select 1 from pg_stat_activity a where a.pid=s.进程号 "
                               "and a.datname=current_database() and (a.backend_start is null "
                               "or s.后端标识=a.pid||'@'||extract(epoch from "
                               "a.backend_start)::text)) from 在线用户表 s order by s.登录时间,s.ID"));
            QStringList stale;
            while (q.next()) {
                if (!q.value(6).toBool()) {
                    stale << q.value(0).toString();
                    continue;
                }
                SetSessionInfo i;
                i.workstation = q.value(1).toString();
                i.operatorName = q.value(2).toString();
                i.since = q.value(3).toDateTime();
                i.window = q.value(4).toString();
                i.processId = q.value(5).toLongLong();
                i.own = i.processId == ownPid;
                out.append(i);
            }
            q.finish();
            for (const QString &id : stale)
                sql::execute(*conn, QStringLiteral("delete from 在线用户表 where 会话=?"), {id});
        },
        QString());
    return out;
}

class ServerHolder : public ExclusiveUse::Holder
{
public:
    ServerHolder(ServerInfo server, QString db, std::unique_ptr<Connection> own)
        : m_server(std::move(server))
        , m_db(std::move(db))
        , m_own(std::move(own))
    {}
    ~ServerHolder() override
    {
        QMutexLocker guard(&g_mutex);
        if (m_own) {
            m_own.reset(); // its lock goes with it
            return;
        }
        auto it = g_presence.find(presenceKey(m_server, m_db));
        if (it == g_presence.end())
            return;
        if (--it->second.exclusive == 0) {
            runGuarded(
                [&] {
                    sql::scalar(*it->second.conn, QStringLiteral("select pg_advisory_unlock(?)"),
                                {kAdvisoryKey});
                },
                QString());
        }
        releaseIfUnused(m_server, m_db);
    }

private:
    ServerInfo m_server;
    QString m_db;
    std::unique_ptr<Connection> m_own;
};

std::unique_ptr<ExclusiveUse::Holder> claimServer(const ServerInfo &server, const QString &db,
                                                  QString *error)
{
    QMutexLocker guard(&g_mutex);
    auto tryLock = [](Connection &c) {
        bool got = false;
        runGuarded(
            [&] {
                got = sql::scalar(c, QStringLiteral("select pg_try_advisory_lock(?)"),
                                  {kAdvisoryKey})
                          .toBool();
            },
            QString());
        return got;
    };
    if (auto it = g_presence.find(presenceKey(server, db)); it != g_presence.end()) {
        if (it->second.exclusive > 0 || tryLock(*it->second.conn)) {
            ++it->second.exclusive;
            return std::make_unique<ServerHolder>(server, db, nullptr);
        }
        return nullptr;
    }
    auto conn = Connection::open(server, db, error);
    if (!conn || !tryLock(*conn))
        return nullptr;
    return std::make_unique<ServerHolder>(server, db, std::move(conn));
}

QString operationRefusal(const QString &operation, const QString &db,
                         const QList<SetSessionInfo> &others)
{
    const QString who =
        others.isEmpty() ? QStringLiteral("其他程序") : describeSessions(others);
    return QStringLiteral("%1需要独占帐套%2，但%3正在使用该帐套。请这些工作站退出该帐套后再试。")
        .arg(operation, db, who);
}

} // namespace

QString workstationName()
{
    const QString env = qEnvironmentVariable("VARELO_WORKSTATION").trimmed();
    if (!env.isEmpty())
        return env.left(100);
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("本机") : host;
}

QString describeSessions(const QList<SetSessionInfo> &sessions)
{
    QStringList parts;
    for (const SetSessionInfo &s : sessions) {
        QStringList details;
        if (!s.operatorName.isEmpty())
            details << QStringLiteral("操作员 ") + s.operatorName;
        if (s.since.isValid())
            details << s.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                           QStringLiteral(" 起");
        if (!s.window.isEmpty())
            details << QStringLiteral("在 ") + s.window;
        parts << QStringLiteral("工作站 ") + s.workstation +
                     (details.isEmpty() ? QString()
                                        : QStringLiteral("（") + details.join(QStringLiteral("，")) +
                                              QStringLiteral("）"));
    }
    return parts.join(QStringLiteral("、"));
}

SetSession::~SetSession() = default;

std::unique_ptr<SetSession> SetSession::open(const ServerInfo &server, const QString &dbName,
                                             const QString &window, QString *error)
{
    std::unique_ptr<SetSession> s(new SetSession);
    s->m_info.workstation = workstationName();
    s->m_info.since = QDateTime::currentDateTime();
    s->m_info.window = window;
    s->m_info.processId = QCoreApplication::applicationPid();
    s->m_info.own = true;
    QString err;
    s->m_backend = server.backend == varelo::Backend::Sqlite
                       ? openFileSession(server, dbName, s->m_info, &err)
                       : openServerSession(server, dbName, s->m_info, &err);
    if (!s->m_backend) {
        qCWarning(lcDb).noquote() << "session in" << dbName << "not registered:" << err;
        if (error)
            *error = err;
        return nullptr;
    }
    stopPoint("session-open");
    return s;
}

void SetSession::setOperator(const QString &name)
{
    if (m_info.operatorName == name)
        return;
    m_info.operatorName = name;
    m_backend->update(m_info);
}

void SetSession::setWindow(const QString &window)
{
    if (m_info.window == window)
        return;
    m_info.window = window;
    m_backend->update(m_info);
}

QList<SetSessionInfo> setSessions(const ServerInfo &server, const QString &dbName)
{
    return server.backend == Backend::Sqlite ? fileSessions(server, dbName)
                                             : serverSessions(server, dbName);
}

QList<SetSessionInfo> otherSetSessions(const ServerInfo &server, const QString &dbName)
{
    QList<SetSessionInfo> out;
    for (const SetSessionInfo &s : setSessions(server, dbName)) {
        if (!s.own)
            out.append(s);
    }
    return out;
}

ExclusiveUse::ExclusiveUse(const ServerInfo &server, const QString &dbName,
                           const QString &operation, Others others)
{
    QString error;
    m_holder = server.backend == Backend::Sqlite ? claimFile(server, dbName)
                                                 : claimServer(server, dbName, &error);
    m_others = otherSetSessions(server, dbName);
    if (m_holder)
        return;
    const bool server_ = server.backend == Backend::Postgres;
    if (server_ && others == Others::EndThem)
        return; // the restore ends them itself
    QString text = operationRefusal(operation, dbName, m_others);
    if (server_ && others == Others::AskToEnd)
        text = QStringLiteral("%1将断开正在使用帐套%2的%3，它们未保存的工作会丢失。确认后再执行%1。")
                   .arg(operation, dbName,
                        m_others.isEmpty() ? QStringLiteral("其他程序") : describeSessions(m_others));
    m_result = Result::failure(text, error);
}

ExclusiveUse::~ExclusiveUse() = default;

void removeSessionFiles(const ServerInfo &server, const QString &dbName)
{
    if (server.backend != Backend::Sqlite)
        return;
    QDir(entryDir(server, dbName)).removeRecursively();
    QFile::remove(lockPath(server, dbName));
}

} // namespace varelo
