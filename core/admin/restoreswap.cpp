#include "restoreswap.h"

#include "data/log.h"
#include "data/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace varelo {

namespace {

const QString kFailed = QStringLiteral("数据恢复失败！");

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool execText(Connection &c, const QString &text, QString *error)
{
    QSqlQuery q(c.db());
    if (q.exec(text))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace

RestoreSwap::RestoreSwap(Connection &admin)
    : m_admin(admin)
{
    // A session waiting for a lock neither outlives its killed client nor renames later
    // behind the back of a recovery (the interval is known from server version 14 on).
    QString ignored;
    execText(m_admin, QStringLiteral("set lock_timeout = '5s'"), &ignored);
    execText(m_admin, QStringLiteral("set client_connection_check_interval = '1s'"), &ignored);
}

QString RestoreSwap::scratchName(const QString &database)
{
    // names no account set can have (the name rule forbids '-'), so no real set is ever dropped
    return database + QStringLiteral("-restore");
}

QString RestoreSwap::replacedName(const QString &database)
{
    return database + QStringLiteral("-replaced");
}

bool RestoreSwap::ensureJournal(QString *error)
{
    return execText(m_admin,
                    QStringLiteral("create table if not exists 恢复交换表 (数据库 varchar(50) "
                                   "primary key, 原库 varchar(80), 新库 varchar(80), "
                                   "进程 integer, 开始时间 timestamp)"),
                    error);
}

bool RestoreSwap::exists(const QString &name)
{
    QSqlQuery q(m_admin.db());
    q.prepare(QStringLiteral("select 1 from pg_database where datname=?"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

void RestoreSwap::terminate(const QString &name)
{
    QSqlQuery q(m_admin.db());
    q.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                             "where datname=? and pid<>pg_backend_pid()"));
    q.addBindValue(name);
    q.exec();
}

bool RestoreSwap::drop(const QString &name, QString *error)
{
    terminate(name);
    return execText(m_admin, QStringLiteral("drop database if exists ") + quoted(name), error);
}

bool RestoreSwap::rename(const QString &from, const QString &to, QString *error)
{
    return execText(m_admin,
                    QStringLiteral("alter database %1 rename to %2").arg(quoted(from), quoted(to)),
                    error);
}

// The session of a killed swap may still wait for a lock; it must be gone before the names are
// judged, or it could rename after the recovery.
void RestoreSwap::endSession(int pid)
{
    for (int i = 0; i < 100; ++i) {
        QSqlQuery q(m_admin.db());
        q.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                 "where pid=? and pid<>pg_backend_pid()"));
        q.addBindValue(pid);
        if (!q.exec() || !q.next())
            return;
        QThread::msleep(100);
    }
}

void RestoreSwap::forget(const QString &database)
{
    QSqlQuery q(m_admin.db());
    q.prepare(QStringLiteral("delete from 恢复交换表 where 数据库=?"));
    q.addBindValue(database);
    q.exec();
}

Result RestoreSwap::recover(const QString &database)
{
    QString error;
    if (!ensureJournal(&error))
        return Result::failure(kFailed, error);
    QSqlQuery q(m_admin.db());
    q.prepare(QStringLiteral("select 进程 from 恢复交换表 where 数据库=?"));
    q.addBindValue(database);
    if (!q.exec())
        return Result::failure(kFailed, q.lastError().text());
    if (!q.next())
        return Result::success();
    endSession(q.value(0).toInt());
    q.finish();
    const QString old = replacedName(database);
    const QString scratch = scratchName(database);
    if (!exists(database)) {
        // killed between the renames: the set it replaced goes back; the restored copy is only
        // a copy of the backup file
        const QString from = exists(old) ? old : exists(scratch) ? scratch : QString();
        if (from.isEmpty())
            return Result::failure(kFailed, QStringLiteral("no copy of %1 left").arg(database));
        terminate(from);
        if (!rename(from, database, &error))
            return Result::failure(kFailed, error);
        qCWarning(lcDb).noquote() << "interrupted restore of" << database << "undone from" << from;
    }
    // the set holds its name again: the scratch copies are the backup file's data and the
    // replaced set's data is in the automatic backup taken before the swap
    if (!drop(scratch, &error) || !drop(old, &error))
        return Result::failure(kFailed, error);
    forget(database);
    return Result::success();
}

Result RestoreSwap::swap(const QString &database)
{
    QString error;
    const QString old = replacedName(database);
    const QString scratch = scratchName(database);
    if (!ensureJournal(&error) || !drop(old, &error))
        return Result::failure(kFailed, error);
    {
        QSqlQuery q(m_admin.db());
        q.prepare(QStringLiteral("insert into 恢复交换表 (数据库, 原库, 新库, 进程, 开始时间) "
                                 "values (?, ?, ?, pg_backend_pid(), current_timestamp)"));
        q.addBindValue(database);
        q.addBindValue(old);
        q.addBindValue(scratch);
        if (!q.exec())
            return Result::failure(kFailed, q.lastError().text());
    }
    // other workstations are ended; one that reconnects at once is ended again
    bool moved = !exists(database); // a set whose database was lost has nothing to move aside
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        terminate(database);
        moved = rename(database, old, &error);
        if (!moved)
            QThread::msleep(200);
    }
    if (!moved) {
        forget(database);
        return Result::failure(kFailed, error);
    }
    terminate(scratch);
    if (!rename(scratch, database, &error)) {
        const Result undone = recover(database);
        return Result::failure(kFailed,
                               undone ? error : error + QStringLiteral("; ") + undone.detail);
    }
    if (!drop(old, &error))
        qCWarning(lcDb).noquote() << "replaced copy of" << database << "not dropped:" << error;
    forget(database);
    return Result::success();
}

Result recoverInterruptedRestore(const ServerInfo &server, const QString &database)
{
    if (server.backend != Backend::Postgres)
        return Result::success();
    QString error;
    auto admin = Connection::open(server, QLatin1String(kMasterDatabase), &error);
    if (!admin)
        return Result::failure(kFailed, error);
    return RestoreSwap(*admin).recover(database);
}

} // namespace varelo
