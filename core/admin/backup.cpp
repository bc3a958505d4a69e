#include "backup.h"

#include "data/log.h"
#include "data/sql.h"
#include "sessions/setsessions.h"
#include "util/password.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace varelo {

namespace {

const QString kRestoreFailed = QStringLiteral("数据恢复失败！");
const QString kBackupFailed = QStringLiteral("备份出现错误!");

// Tables every account set has: a file without them is no backup of ours.
const char *const kRequiredTables[] = {"参数表",     "帐套信息表", "用户表",     "货品表",
                                       "库存明细表", "库存汇总表", "当前库存表", "系统日志"};

QString quotedIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool validDatabaseName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(name).hasMatch();
}

QByteArray fileHead(const QString &path, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(n);
}

// Atomic replace of `to` by `from` (same folder).
bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeSqliteFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The server's tools: the newest dump/restore program whose major version is at least the
// server's (an older pg_dump refuses a newer server).
QString serverTool(Connection &conn, const QString &tool)
{
    QSqlQuery q(conn.db());
    const int serverMajor =
        q.exec(QStringLiteral("select current_setting('server_version_num')")) && q.next()
            ? q.value(0).toString().toInt() / 10000
            : 0;
    QString best;
    int bestMajor = 0;
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &ver : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int major = ver.toInt();
        const QString path = lib.filePath(ver + QStringLiteral("/bin/") + tool);
        if (major >= serverMajor && major > bestMajor && QFileInfo(path).isExecutable()) {
            best = path;
            bestMajor = major;
        }
    }
    if (best.isEmpty())
        best = QStandardPaths::findExecutable(tool);
    return best;
}

// libpq settings of the connection, passed through the environment (never on the command line).
QProcessEnvironment serverEnvironment(const ServerInfo &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), server.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    if (server.loginType == 2) {
        env.insert(QStringLiteral("PGUSER"), server.user);
        if (!server.password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), server.password);
        else
            env.remove(QStringLiteral("PGPASSWORD"));
    }
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    return env;
}

// Runs a server tool to its end; false with the tool's error text on failure.
bool runTool(const QString &program, const QStringList &args, const ServerInfo &server,
             QString *error, QString *output = nullptr)
{
    if (program.isEmpty()) {
        *error = QStringLiteral("PostgreSQL client tools not found");
        return false;
    }
    QProcess p;
    p.setProcessEnvironment(serverEnvironment(server));
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = program + QStringLiteral(" exited with ") + QString::number(p.exitCode());
        return false;
    }
    return true;
}

bool execAdmin(Connection &admin, const QString &text, QString *error)
{
    QSqlQuery q(admin.db());
    if (q.exec(text))
        return true;
    *error = q.lastError().text();
    return false;
}

void report(const BackupProgressFn &progress, int done, int total, const QString &text)
{
    if (progress)
        progress(done, total, text);
    QCoreApplication::processEvents();
}

} // namespace

BackupService::BackupService(Connection &master)
    : m_master(master)
{
}

QString BackupService::withExtension(const QString &path)
{
    return path.endsWith(QLatin1String(".VRL")) ? path : path + QStringLiteral(".VRL");
}

QList<BackupRecord> BackupService::list(const QString &database)
{
    QList<BackupRecord> out;
    try {
        QSqlQuery q =
            sql::select(m_master,
                        QStringLiteral("select ID, 备份日期, 路径, 备注, 数据库, 还原密码 "
                                       "from 数据备份表 where 数据库=? order by ID"),
                        {database});
        while (q.next()) {
            BackupRecord r;
            r.id = q.value(0).toLongLong();
            r.date = q.value(1).toDateTime();
            r.path = q.value(2).toString();
            r.remark = q.value(3).toString();
            r.database = q.value(4).toString();
            r.passwordHash = q.value(5).toString();
            out.append(r);
        }
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "backup register:" << e.text();
    }
    return out;
}

bool BackupService::find(qint64 id, BackupRecord *out)
{
    try {
        QSqlQuery q =
            sql::select(m_master,
                        QStringLiteral("select ID, 备份日期, 路径, 备注, 数据库, 还原密码 "
                                       "from 数据备份表 where ID=?"),
                        {id});
        if (!q.next())
            return false;
        out->id = q.value(0).toLongLong();
        out->date = q.value(1).toDateTime();
        out->path = q.value(2).toString();
        out->remark = q.value(3).toString();
        out->database = q.value(4).toString();
        out->passwordHash = q.value(5).toString();
        return true;
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "backup register:" << e.text();
        return false;
    }
}

Result BackupService::writeBackupFile(const QString &database, const QString &path,
                                      const BackupProgressFn &progress)
{
    if (!validDatabaseName(database))
        return Result::failure(kBackupFailed, QStringLiteral("invalid database name"));
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return Result::failure(kBackupFailed, QStringLiteral("cannot create ") + target.path());
    // written beside and renamed at the end: a failed backup never leaves half a file under the
    // name, nor destroys an older backup of the same name
    const QString scratch = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(scratch);
    report(progress, 0, 2, QStringLiteral("正在备份数据…"));

    QString error;
    if (m_master.backend() == Backend::Sqlite) {
        QString openError;
        auto conn = Connection::open(m_master.server(), database, &openError);
        if (!conn)
            return Result::failure(kBackupFailed, openError);
        // a snapshot: other workstations may go on writing meanwhile
        QSqlQuery q(conn->db());
        if (!q.prepare(QStringLiteral("vacuum into ?"))) {
            error = q.lastError().text();
        } else {
            q.addBindValue(scratch);
            if (!q.exec())
                error = q.lastError().text();
        }
    } else {
        const QString dump = serverTool(m_master, QStringLiteral("pg_dump"));
        runTool(dump,
                {QStringLiteral("-Fc"), QStringLiteral("--no-owner"), QStringLiteral("-f"), scratch,
                 QStringLiteral("-d"), database},
                m_master.server(), &error);
    }
    if (!error.isEmpty()) {
        QFile::remove(scratch);
        qCWarning(lcDb).noquote() << "backup of" << database << "failed:" << error;
        return Result::failure(kBackupFailed, error);
    }
    report(progress, 1, 2, QStringLiteral("正在检查备份文件…"));
    QString why;
    if (!isRestorableFile(scratch, &why) || !replaceFile(scratch, target.absoluteFilePath())) {
        QFile::remove(scratch);
        return Result::failure(kBackupFailed,
                               why.isEmpty() ? QStringLiteral("rename failed") : why);
    }
    report(progress, 2, 2, QStringLiteral("备份完成"));
    return Result::success();
}

Result BackupService::backup(const QString &database, const QString &path, const QString &remark,
                             const QString &restorePassword, QString *savedPath,
                             const BackupProgressFn &progress)
{
    if (path.trimmed().isEmpty())
        return Result::failure(QStringLiteral("请输入备份路径"));
    const QString file = withExtension(path);
    QString hash;
    if (!restorePassword.isEmpty()) {
        hash = hashPassword(restorePassword);
        if (hash.isEmpty())
            return Result::failure(kBackupFailed, QStringLiteral("password hash failed"));
    }
    Result r = writeBackupFile(database, file, progress);
    if (!r)
        return r;
    try {
        sql::execute(m_master,
                     QStringLiteral("insert into 数据备份表 (备份日期,备注,路径,数据库,还原密码) "
                                    "values (?,?,?,?,?)"),
                     {m_master.dialect().dateTime(QDateTime::currentDateTime()), remark, file,
                      database, hash});
    } catch (const SqlError &e) {
        return Result::failure(kBackupFailed, e.text());
    }
    if (savedPath)
        *savedPath = file;
    return Result::success();
}

Result BackupService::backupAgain(qint64 id, const QString &remark,
                                  const BackupProgressFn &progress)
{
    BackupRecord rec;
    if (!find(id, &rec))
        return Result::failure(kBackupFailed, QStringLiteral("no register row"));
    Result r = writeBackupFile(rec.database, rec.path, progress);
    if (!r)
        return r;
    try {
        sql::execute(m_master, QStringLiteral("update 数据备份表 set 备注=? where ID=?"),
                     {remark, id});
    } catch (const SqlError &e) {
        return Result::failure(kBackupFailed, e.text());
    }
    return Result::success();
}

bool BackupService::passwordMatches(const BackupRecord &rec, const QString &typed)
{
    if (!rec.hasPassword())
        return true;
    return verifyPassword(rec.passwordHash, typed);
}

bool BackupService::isRestorableFile(const QString &path, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!QFileInfo(path).isFile())
        return refuse(QStringLiteral("file not found: ") + path);
    if (m_master.backend() == Backend::Sqlite) {
        if (fileHead(path, 16) != QByteArray("SQLite format 3\0", 16))
            return refuse(QStringLiteral("not a backup file of this program"));
        // read through a private copy so the file itself is never opened for writing
        const QString name = QStringLiteral("varelo-check-%1").arg(quintptr(this));
        bool ok = true;
        QString text;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!db.open()) {
                ok = false;
                text = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("pragma integrity_check")) || !q.next() ||
                    q.value(0).toString() != QLatin1String("ok")) {
                    ok = false;
                    text = QStringLiteral("integrity check failed: ") +
                           (q.lastError().isValid() ? q.lastError().text() : q.value(0).toString());
                }
                for (const char *table : kRequiredTables) {
                    if (!ok)
                        break;
                    QSqlQuery t(db);
                    t.prepare(QStringLiteral(
                        "select 1 from sqlite_master where type='table' and name=?"));
                    t.addBindValue(QString::fromUtf8(table));
                    if (!t.exec() || !t.next()) {
                        ok = false;
                        text = QStringLiteral("table missing: ") + QString::fromUtf8(table);
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok ? true : refuse(text);
    }
    if (fileHead(path, 5) != QByteArray("PGDMP"))
        return refuse(QStringLiteral("not a backup file of this program"));
    QString error, listing;
    if (!runTool(serverTool(m_master, QStringLiteral("pg_restore")), {QStringLiteral("-l"), path},
                 m_master.server(), &error, &listing))
        return refuse(error);
    for (const char *table : kRequiredTables) {
        const QRegularExpression re(QStringLiteral(" TABLE DATA public ") +
                                    QRegularExpression::escape(QString::fromUtf8(table)) +
                                    QStringLiteral(" "));
        if (!listing.contains(re))
            return refuse(QStringLiteral("table missing: ") + QString::fromUtf8(table));
    }
    return true;
}

Result BackupService::restore(const QString &database, const QString &path,
                              const std::function<void()> &closeOwnConnections,
                              const BackupProgressFn &progress)
{
    if (!validDatabaseName(database))
        return Result::failure(kRestoreFailed, QStringLiteral("invalid database name"));
    const ExclusiveUse alone(m_master.server(), database, QStringLiteral("数据恢复"),
                             m_endOtherSessions ? ExclusiveUse::Others::EndThem
                                                : ExclusiveUse::Others::AskToEnd);
    if (!alone)
        return alone.result();
    QString why;
    report(progress, 0, 4, QStringLiteral("正在检查备份文件…"));
    if (!isRestorableFile(path, &why))
        return Result::failure(kRestoreFailed, why);
    Result r = m_master.backend() == Backend::Sqlite
                   ? restoreSqlite(database, path, closeOwnConnections, progress)
                   : restoreServer(database, path, closeOwnConnections, progress);
    if (!r)
        qCWarning(lcDb).noquote() << "restore of" << database << "failed:" << r.detail;
    return r;
}

Result BackupService::restoreRecord(qint64 id, const QString &typedPassword,
                                    const std::function<void()> &closeOwnConnections,
                                    const BackupProgressFn &progress)
{
    BackupRecord rec;
    if (!find(id, &rec))
        return Result::failure(kRestoreFailed, QStringLiteral("no register row"));
    if (!passwordMatches(rec, typedPassword))
        return Result::failure(QStringLiteral("还原密码不正确！"));
    return restore(rec.database, rec.path, closeOwnConnections, progress);
}

Result BackupService::restoreSqlite(const QString &database, const QString &path,
                                    const std::function<void()> &closeOwnConnections,
                                    const BackupProgressFn &progress)
{
    const QString live = sqliteFilePath(m_master.server(), database);
    const QString scratch = live + QStringLiteral(".restore");
    removeSqliteFiles(scratch);
    report(progress, 1, 4, QStringLiteral("正在复制备份文件…"));
    if (!QFile::copy(path, scratch)) {
        removeSqliteFiles(scratch);
        return Result::failure(kRestoreFailed, QStringLiteral("cannot copy ") + path);
    }
    report(progress, 2, 4, QStringLiteral("正在检查恢复的数据…"));
    QString why;
    if (!isRestorableFile(scratch, &why)) {
        removeSqliteFiles(scratch);
        return Result::failure(kRestoreFailed, why);
    }
    report(progress, 3, 4, QStringLiteral("正在替换数据库…"));
    if (closeOwnConnections)
        closeOwnConnections();
    // the old journal files belong to the replaced file; left behind they would be replayed
    // into the restored one
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    QFile::remove(live + QStringLiteral("-journal"));
    if (!replaceFile(scratch, live)) {
        removeSqliteFiles(scratch);
        return Result::failure(kRestoreFailed, QStringLiteral("cannot replace ") + live);
    }
    report(progress, 4, 4, QStringLiteral("数据恢复完成"));
    return Result::success(QStringLiteral("数据恢复完成,请重新启动系统！"));
}

Result BackupService::restoreServer(const QString &database, const QString &path,
                                    const std::function<void()> &closeOwnConnections,
                                    const BackupProgressFn &progress)
{
    QString error;
    auto admin = Connection::open(m_master.server(), QLatin1String(kMasterDatabase), &error);
    if (!admin)
        return Result::failure(kRestoreFailed, error);
    // names no account set can have (the name rule forbids '-'), so no real set is ever dropped
    const QString scratch = database + QStringLiteral("-restore");
    const QString old = database + QStringLiteral("-replaced");
    auto terminate = [&](const QString &db) {
        QSqlQuery q(admin->db());
        q.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                 "where datname=? and pid<>pg_backend_pid()"));
        q.addBindValue(db);
        q.exec();
    };
    auto drop = [&](const QString &db) {
        terminate(db);
        QString ignored;
        execAdmin(*admin, QStringLiteral("drop database if exists ") + quotedIdentifier(db),
                  &ignored);
    };
    drop(scratch);
    report(progress, 1, 4, QStringLiteral("正在恢复备份文件…"));
    if (!execAdmin(*admin,
                   QStringLiteral("create database ") + quotedIdentifier(scratch) +
                       QStringLiteral(" template template0 encoding 'UTF8'"),
                   &error))
        return Result::failure(kRestoreFailed, error);
    if (!runTool(serverTool(*admin, QStringLiteral("pg_restore")),
                 {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                  QStringLiteral("-d"), scratch, path},
                 m_master.server(), &error)) {
        drop(scratch);
        return Result::failure(kRestoreFailed, error);
    }
    report(progress, 2, 4, QStringLiteral("正在检查恢复的数据…"));
    {
        auto check = Connection::open(m_master.server(), scratch, &error);
        bool ok = bool(check);
        for (const char *table : kRequiredTables) {
            if (!ok)
                break;
            try {
                sql::scalar(*check, QStringLiteral("select count(*) from ") +
                                        quotedIdentifier(QString::fromUtf8(table)));
            } catch (const SqlError &e) {
                ok = false;
                error = e.text();
            }
        }
        if (!ok) {
            check.reset();
            drop(scratch);
            return Result::failure(kRestoreFailed, error);
        }
    }
    report(progress, 3, 4, QStringLiteral("正在替换数据库…"));
    if (closeOwnConnections)
        closeOwnConnections();
    drop(old);
    // other workstations are ended; one that reconnects at once is ended again
    bool moved = false;
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        terminate(database);
        moved = execAdmin(*admin,
                          QStringLiteral("alter database ") + quotedIdentifier(database) +
                              QStringLiteral(" rename to ") + quotedIdentifier(old),
                          &error);
        if (!moved)
            QThread::msleep(200);
    }
    if (!moved) {
        drop(scratch);
        return Result::failure(kRestoreFailed, error);
    }
    if (!execAdmin(*admin,
                   QStringLiteral("alter database ") + quotedIdentifier(scratch) +
                       QStringLiteral(" rename to ") + quotedIdentifier(database),
                   &error)) {
        QString ignored;
        execAdmin(*admin,
                  QStringLiteral("alter database ") + quotedIdentifier(old) +
                      QStringLiteral(" rename to ") + quotedIdentifier(database),
                  &ignored);
        drop(scratch);
        return Result::failure(kRestoreFailed, error);
    }
    drop(old);
    report(progress, 4, 4, QStringLiteral("数据恢复完成"));
    return Result::success(QStringLiteral("数据恢复完成,请重新启动系统！"));
}

Result BackupService::remove(qint64 id)
{
    BackupRecord rec;
    if (!find(id, &rec))
        return Result::failure(QStringLiteral("删除失败！"), QStringLiteral("no register row"));
    // the row is the only way to find the file again: it goes only once the file is gone
    if (!QFile::remove(rec.path))
        return Result::failure(QString(), QStringLiteral("cannot delete ") + rec.path);
    try {
        sql::execute(m_master, QStringLiteral("delete from 数据备份表 where ID=?"), {id});
    } catch (const SqlError &e) {
        return Result::failure(QStringLiteral("删除失败！"), e.text());
    }
    return Result::success();
}

} // namespace varelo
