/*
 * Restores an account set from a backup file by building the new database beside the live one and
 * swapping it in only after checks pass. restore takes exclusive use of the set, reads the file
 * header, checks the engine and password, then dispatches by backend to restoreSqlite or
 * restoreServer. Each of these extracts the payload into a scratch database, checks it and has
 * verifyRestoredSet accept its books, then calls confirmAndSecure, which asks the confirm callback
 * and backs up the live set. Only after that are the caller's own connections closed and the live
 * set replaced. Each failure path clears the scratch files or database through a local fail
 * lambda.
 */
#include "backup.h"

#include "data/log.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "restorecheck.h"
#include "restoreswap.h"
#include "servertools.h"
#include "sessions/setsessions.h"
#include "startup/catalogue.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace varelo {

namespace {

const QString kRestoreFailed = QStringLiteral("数据恢复失败！");
// The role pg_restore loads data as. It is created once on the server and shared by every restore,
// which only grants and later revokes insert on its own scratch copy.
const QString kRestoreRole = QStringLiteral("varelo_restore");
// The total passed with every progress call; the final report passes it as done.
constexpr int kSteps = 7;

// Names become file names and the scratch database name, so only a letter followed by up to 29
// letters, digits or underscores is accepted. For example, "set01" passes, while "01set" and
// "set-01" do not.
bool validDatabaseName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(name).hasMatch();
}

// After the optional callback it processes pending events on the calling thread, so a UI can
// repaint during the long synchronous steps.
void report(const BackupProgressFn &progress, int done, const QString &text)
{
    if (progress)
        progress(done, kSteps, text);
    QCoreApplication::processEvents();
}

// Removes an SQLite database file together with its WAL, shared-memory and rollback-journal
// companions; QFile::remove simply returns false for files that are not there.
void removeSqliteFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Quotes an SQL identifier by doubling embedded double quotes, so a"b becomes "a""b".
QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Returns a null string when the query throws; confirmAndSecure treats a null live company as a
// sign that the live set may be gone.
QString companyOf(Connection &conn)
{
    try {
        return sql::scalar(conn, QStringLiteral("select 公司名称 from 企业信息表")).toString();
    } catch (const SqlError &) {
        return QString();
    }
}

QString creationScript(QString *error)
{
    QFile f(sharePath(QStringLiteral("db/db.sql")));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

// A role without rights beyond inserting into the scratch copy's tables, for pg_restore to
// load the data as; empty when the login is no superuser itself (or may not make roles).
QString restrictedRole(Connection &admin, Connection &scratch)
{
    // Only a superuser login uses the restricted role. Otherwise the empty return makes
    // restoreServer run pg_restore as the login itself.
    QSqlQuery q(admin.db());
    if (!q.exec(QStringLiteral("select rolsuper from pg_roles where rolname=current_user")) ||
        !q.next() || !q.value(0).toBool())
        return QString();
    q.finish();
    QSqlQuery r(admin.db());
    r.prepare(QStringLiteral("select 1 from pg_roles where rolname=?"));
    r.addBindValue(kRestoreRole);
    if (r.exec() && !r.next()) {
        QSqlQuery c(admin.db());
        // another workstation may create it at the same moment: the grant below decides
        c.exec(QStringLiteral("create role ") + quoted(kRestoreRole) +
               QStringLiteral(" nologin nosuperuser nocreatedb nocreaterole"));
    }
    // The grant runs in the scratch database on the tables the creation script just made. If it
    // fails, no role is returned and the load proceeds without one.
    QSqlQuery g(scratch.db());
    if (!g.exec(QStringLiteral("grant insert on all tables in schema public to ") +
                quoted(kRestoreRole)))
        return QString();
    return kRestoreRole;
}

} // namespace

// Builds the confirmation text from the checked copy, showing fields the file did not record as
// the unknown marker.
QString RestoreDescription::question() const
{
    const QString unknown = QStringLiteral("（未记录）");
    QString q = QStringLiteral("备份文件：") + path + QLatin1Char('\n');
    q += QStringLiteral("公司名称：") + (company.isEmpty() ? unknown : company) + QLatin1Char('\n');
    q += QStringLiteral("帐套：") +
         (file.hasHeader ? file.setNo + QLatin1Char(' ') + file.setName +
                               QStringLiteral("（数据库 ") + file.database + QStringLiteral("）")
                         : unknown) +
         QLatin1Char('\n');
    q += QStringLiteral("备份日期：") +
         (file.date.isValid() ? file.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : unknown) +
         QStringLiteral("\n\n");
    // The company comparison comes first, so a backup of another company warns about the company
    // even when the database also differs. A bare file, having no header, can only raise this
    // first warning.
    if (company != liveCompany)
        q += QStringLiteral("注意：该备份属于“") + company + QStringLiteral("”，不是当前帐套的“") +
             liveCompany + QStringLiteral("”！\n");
    else if (file.hasHeader && file.database != database)
        q += QStringLiteral("注意：该备份来自另一个帐套（数据库 ") + file.database +
             QStringLiteral("）！\n");
    q += QStringLiteral("恢复将用该备份替换帐套 ") + database +
         QStringLiteral(" 的全部数据（替换前自动备份当前数据）。确定要恢复吗？");
    return q;
}

// A convenience overload with an empty password and no confirm callback, so a passworded file is
// refused and nothing is asked.
Result BackupService::restore(const QString &database, const QString &path,
                              const std::function<void()> &closeOwnConnections,
                              const BackupProgressFn &progress)
{
    RestoreOptions o;
    o.closeOwnConnections = closeOwnConnections;
    o.progress = progress;
    return restore(database, path, o);
}

Result BackupService::restoreRecord(qint64 id, const QString &typedPassword,
                                    const std::function<void()> &closeOwnConnections,
                                    const BackupProgressFn &progress)
{
    RestoreOptions o;
    o.password = typedPassword;
    o.closeOwnConnections = closeOwnConnections;
    o.progress = progress;
    return restoreRecord(id, o);
}

// The register row's password is checked here. restore then checks the file's own password with
// the same typed text.
Result BackupService::restoreRecord(qint64 id, const RestoreOptions &options)
{
    BackupRecord rec;
    if (!find(id, &rec))
        return Result::failure(kRestoreFailed, QStringLiteral("no register row"));
    if (!passwordMatches(rec, options.password))
        return Result::failure(QStringLiteral("还原密码不正确！"));
    return restore(rec.database, rec.path, options);
}

Result BackupService::restore(const QString &database, const QString &path,
                              const RestoreOptions &options)
{
    // Checked first because the name goes into file paths and database names.
    if (!validDatabaseName(database))
        return Result::failure(kRestoreFailed, QStringLiteral("invalid database name"));
    // alone lives until restore returns; when it tests false, its result carries the refusal.
    // EndThem is chosen only after setEndOtherSessions(true).
    const ExclusiveUse alone(m_master.server(), database, QStringLiteral("数据恢复"),
                             m_endOtherSessions ? ExclusiveUse::Others::EndThem
                                                : ExclusiveUse::Others::AskToEnd);
    if (!alone)
        return alone.result();
    report(options.progress, 0, QStringLiteral("正在检查备份文件…"));
    BackupFileInfo info;
    QString why;
    if (!readBackupFileInfo(path, &info, &why))
        return Result::failure(kRestoreFailed, why);
    // A file made on the other engine is refused before any work, for example a sqlite payload
    // while the master connection's dialect is PostgreSQL.
    if (info.engine != m_master.dialect().name())
        return Result::failure(kRestoreFailed,
                               QStringLiteral("the backup was made on the other database engine"));
    if (!passwordOpens(path, options.password))
        return Result::failure(QStringLiteral("还原密码不正确！"));
    Result r = m_master.backend() == Backend::Sqlite ? restoreSqlite(database, path, info, options)
                                                     : restoreServer(database, path, info, options);
    if (!r)
        qCWarning(lcDb).noquote() << "restore of" << database << "failed:" << r.detail;
    return r;
}

Result BackupService::confirmAndSecure(const QString &database, const QString &path,
                                       const BackupFileInfo &info, const QString &copyCompany,
                                       const RestoreOptions &options)
{
    RestoreDescription d;
    d.database = database;
    d.path = path;
    d.file = info;
    d.company = copyCompany;
    // The live set is opened only to read its company for the question, and the connection is
    // released before the question is asked.
    auto live = Connection::open(m_master.server(), database);
    if (live)
        d.liveCompany = companyOf(*live);
    live.reset();
    if (options.confirm && !options.confirm(d))
        return Result::failure(QStringLiteral("数据恢复已取消！"), QStringLiteral("not confirmed"));
    report(options.progress, 5, QStringLiteral("正在备份当前数据…"));
    // When the live company could not be read and the set does not open either, there is nothing
    // to back up and the restore goes on. A set that opens but yields no company name is still
    // backed up.
    if (d.liveCompany.isNull() && !Connection::open(m_master.server(), database))
        return Result::success(); // no live set left to keep
    // The automatic backup goes to <database>-<yyyyMMdd-HHmmss-zzz>.VRL in the work folder's
    // backups subfolder; the milliseconds keep two runs within one second apart.
    const QString file =
        QDir(workFolder())
            .filePath(QStringLiteral("backups/%1-%2.VRL")
                          .arg(database, QDateTime::currentDateTime().toString(
                                             QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    // The automatic backup gets no restore password. backup registers it with the automatic
    // remark, so it appears in the register like any other.
    const Result r = backup(database, file, autoBackupRemark(), QString());
    if (!r)
        return Result::failure(
            kRestoreFailed, QStringLiteral("automatic backup of the live set failed: ") + r.detail);
    return Result::success();
}

Result BackupService::restoreSqlite(const QString &database, const QString &path,
                                    const BackupFileInfo &info, const RestoreOptions &options)
{
    const ServerInfo &server = m_master.server();
    const QString live = sqliteFilePath(server, database);
    const QString scratchName = database + QStringLiteral("-restore");
    const QString scratch = sqliteFilePath(server, scratchName);
    // what a killed run left (also under the name earlier versions used)
    removeSqliteFiles(scratch);
    removeSqliteFiles(live + QStringLiteral(".restore"));
    // Every failure before the swap removes the scratch files, so the live file is not touched.
    auto fail = [&](const QString &detail) {
        removeSqliteFiles(scratch);
        return Result::failure(kRestoreFailed, detail);
    };
    report(options.progress, 1, QStringLiteral("正在复制备份文件…"));
    QString why;
    if (!extractPayload(path, info, scratch, &why))
        return fail(why);
    report(options.progress, 2, QStringLiteral("正在检查恢复的数据…"));
    if (!isReadablePayload(scratch, &why))
        return fail(why);
    // The copy's schema must match the program's; any difference text becomes the refusal reason.
    if (const QString diff = sqliteSchemaDifference(scratch); !diff.isEmpty())
        return fail(diff);
    report(options.progress, 3, QStringLiteral("正在核对帐目…"));
    QString company;
    {
        // This block ends dm's lifetime before confirmAndSecure and the rename, so no connection
        // to the scratch file stays open.
        auto dm = TDM::connect(server, scratchName, &why);
        if (!dm)
            return fail(why);
        if (const Result v = verifyRestoredSet(*dm, &company); !v)
            return fail(v.detail);
    }
    // A cancel or a failed automatic backup returns its own result, after the scratch copy is
    // removed.
    const Result secured = confirmAndSecure(database, path, info, company, options);
    if (!secured) {
        removeSqliteFiles(scratch);
        return secured;
    }
    report(options.progress, 6, QStringLiteral("正在替换数据库…"));
    // Own connections are closed only after the question, so a cancelled restore leaves them open.
    if (options.closeOwnConnections)
        options.closeOwnConnections();
    // the old journal files belong to the replaced file; left behind they would be replayed
    // into the restored one
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    QFile::remove(live + QStringLiteral("-journal"));
    // When the rename fails, fail removes the scratch copy and reports the live path.
    if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(live).constData()) !=
        0)
        return fail(QStringLiteral("cannot replace ") + live);
    report(options.progress, kSteps, QStringLiteral("数据恢复完成"));
    return Result::success(QStringLiteral("数据恢复完成,请重新启动系统！"));
}

Result BackupService::restoreServer(const QString &database, const QString &path,
                                    const BackupFileInfo &info, const RestoreOptions &options)
{
    const ServerInfo &server = m_master.server();
    QString error;
    // Database-level work runs on a connection to the master database rather than to the set:
    // creating the scratch copy, the role and the swap.
    auto admin = Connection::open(server, QLatin1String(kMasterDatabase), &error);
    if (!admin)
        return Result::failure(kRestoreFailed, error);
    RestoreSwap swap(*admin);
    // a swap killed half-way is undone before anything else
    if (const Result recovered = swap.recover(database); !recovered)
        return recovered;
    const QString scratch = RestoreSwap::scratchName(database);
    const QString work = workFolder();
    QDir().mkpath(work);
    const QString payload = QDir(work).filePath(scratch + QStringLiteral(".payload"));
    const QString listFile = QDir(work).filePath(scratch + QStringLiteral(".list"));
    // clean removes both work files and drops the scratch database. It runs first to clear what a
    // killed run left, and again on every failure.
    auto clean = [&] {
        QFile::remove(payload);
        QFile::remove(listFile);
        swap.drop(scratch);
    };
    auto fail = [&](const QString &detail) {
        clean();
        return Result::failure(kRestoreFailed, detail);
    };
    clean(); // what a killed run left

    report(options.progress, 1, QStringLiteral("正在复制备份文件…"));
    QString listing;
    // pg_restore -l lists the archive's entries. archiveDataList later filters that listing
    // against the scratch set, so the load runs only the kept entries.
    const QString pgRestore = serverTool(*admin, QStringLiteral("pg_restore"));
    if (!extractPayload(path, info, payload, &error) ||
        !runServerTool(pgRestore, {QStringLiteral("-l"), payload}, server, &error, &listing))
        return fail(error);
    const QString script = creationScript(&error);
    if (script.isEmpty())
        return fail(error);
    {
        QSqlQuery q(admin->db());
        // template0 with UTF8 gives an empty database that does not depend on template1's contents
        // or the server's default encoding.
        if (!q.exec(QStringLiteral("create database ") + quoted(scratch) +
                    QStringLiteral(" template template0 encoding 'UTF8'")))
            return fail(q.lastError().text());
    }
    // the tables, views and indexes come from the program's own script; the file gives data only
    report(options.progress, 2, QStringLiteral("正在恢复备份数据…"));
    QString role;
    {
        auto conn = Connection::open(server, scratch, &error);
        if (!conn)
            return fail(error);
        const Result made = runCreationScript(*conn, script);
        if (!made)
            return fail(made.detail);
        QString list;
        if (!archiveDataList(listing, *conn, &list, &error))
            return fail(error);
        QFile lf(listFile);
        if (!lf.open(QIODevice::WriteOnly | QIODevice::Truncate) || lf.write(list.toUtf8()) < 0 ||
            !lf.flush())
            return fail(listFile + QStringLiteral(": ") + lf.errorString());
        // Called while conn is still open, since the grant is issued through the scratch
        // connection.
        role = restrictedRole(*admin, *conn);
    }
    // --data-only together with -L loads rows only, into tables the script made. --no-owner and
    // --no-privileges skip ownership and grants, and --exit-on-error stops at the first failing
    // entry.
    QStringList args{QStringLiteral("--data-only"),
                     QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges"),
                     QStringLiteral("--exit-on-error"),
                     QStringLiteral("-L"),
                     listFile,
                     QStringLiteral("-d"),
                     scratch};
    // With a role set, pg_restore switches to it after connecting, so the load runs with insert
    // rights only.
    if (!role.isEmpty())
        args << QStringLiteral("--role=") + role;
    args << payload;
    if (!runServerTool(pgRestore, args, server, &error))
        return fail(error);
    // The work files are removed once loading succeeds; the scratch database stays for the checks.
    QFile::remove(payload);
    QFile::remove(listFile);

    report(options.progress, 3, QStringLiteral("正在核对帐目…"));
    QString company;
    {
        auto dm = TDM::connect(server, scratch, &error);
        if (!dm)
            return fail(error);
        try {
            // The insert grant is withdrawn before the checks, so the shared role keeps no rights
            // on this database once it becomes the live set.
            QSqlQuery revoke(dm->conn().db());
            if (!role.isEmpty() &&
                !revoke.exec(QStringLiteral("revoke insert on all tables in schema public from ") +
                             quoted(role)))
                return fail(revoke.lastError().text());
            // Finds public tables whose id column is an identity column. Each one is passed to
            // resetIdentity, because the loaded rows carry their own ids.
            QSqlQuery t = sql::select(
                dm->conn(), QStringLiteral("select c.relname from pg_class c join pg_attribute a "
                                           "on a.attrelid=c.oid where c.relkind='r' and "
                                           "c.relnamespace='public'::regnamespace and "
                                           "a.attname='id' and a.attidentity<>''"));
            // The names are collected and the query finished before the resets run on the same
            // connection.
            QStringList tables;
            while (t.next())
                tables << t.value(0).toString();
            t.finish();
            for (const QString &table : std::as_const(tables))
                resetIdentity(dm->conn(), table);
        } catch (const SqlError &e) {
            return fail(e.text());
        }
        if (const Result v = verifyRestoredSet(*dm, &company); !v)
            return fail(v.detail);
    }
    const Result secured = confirmAndSecure(database, path, info, company, options);
    if (!secured) {
        clean();
        return secured;
    }
    report(options.progress, 6, QStringLiteral("正在替换数据库…"));
    if (options.closeOwnConnections)
        options.closeOwnConnections();
    // swap.swap puts the scratch database in place of the live one; a swap left half-done is
    // undone by recover at the start of the next restore.
    const Result swapped = swap.swap(database);
    if (!swapped)
        return fail(swapped.detail);
    report(options.progress, kSteps, QStringLiteral("数据恢复完成"));
    return Result::success(QStringLiteral("数据恢复完成,请重新启动系统！"));
}

} // namespace varelo
