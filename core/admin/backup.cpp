/*
 * Backs up account-set databases to files and keeps the register table of those backups in the
 * master connection. writeBackupFile takes a snapshot, using "vacuum into" on SQLite or pg_dump's
 * custom format otherwise, checks it with isReadablePayload, and wraps it with a header into a
 * ".part" file that is renamed over the target. backup and backupAgain then insert or update the
 * register row. Restore passwords are kept as hashes in both the header and the register;
 * requiredHashes trusts a file's header and falls back to register rows for files without one.
 * Every step follows m_master's backend, so a file made on the other engine is refused.
 */
#include "backup.h"

#include "data/log.h"
#include "data/sql.h"
#include "servertools.h"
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
#include <QTemporaryDir>

#include <cstdio>

namespace varelo {

namespace {

// Each failure while writing returns kBackupFailed as its title and the detail as the second
// argument.
const QString kRestoreFailed = QStringLiteral("数据恢复失败！");
const QString kBackupFailed = QStringLiteral("备份出现错误!");

// Tables every account set has: a file without them is no backup of ours.
const char *const kRequiredTables[] = {"参数表",     "帐套信息表", "用户表",     "货品表",
                                       "库存明细表", "库存汇总表", "当前库存表", "系统日志"};

// A letter followed by up to 29 letters, digits or underscores; checked before the name reaches
// pg_dump's -d argument or any file is touched.
bool validDatabaseName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(name).hasMatch();
}

// Atomic replace of `to` by `from` (same folder).
bool replaceFile(const QString &from, const QString &to)
{
    // Succeeds only when rename returns 0; both names are encoded for the file system first.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The catalogue's number and name of the set and its company name, for the file's header.
void describeSet(Connection &master, const QString &database, BackupFileInfo *info)
{
    // Failures are only logged: the header may then carry an empty set number, name or company.
    try {
        QSqlQuery q = sql::select(master,
                                  QStringLiteral("select 帐套编号, 帐套名称 from Varelo帐套表 "
                                                 "where 数据库名称=?"),
                                  {database});
        if (q.next()) {
            info->setNo = q.value(0).toString();
            info->setName = q.value(1).toString();
        }
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "catalogue:" << e.text();
    }
    // The company name lives in the set's own database, so a second connection is opened; if that
    // fails, company stays empty.
    if (auto conn = Connection::open(master.server(), database)) {
        try {
            info->company =
                sql::scalar(*conn, QStringLiteral("select 公司名称 from 企业信息表")).toString();
        } catch (const SqlError &e) {
            qCWarning(lcDb).noquote() << "company of" << database << ":" << e.text();
        }
    }
}

// processEvents runs after each step, because the blocking work runs on the caller's thread and
// the progress display would not repaint otherwise.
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

// The check is case-sensitive: "a.vrl" becomes "a.vrl.VRL".
QString BackupService::withExtension(const QString &path)
{
    return path.endsWith(QLatin1String(".VRL")) ? path : path + QStringLiteral(".VRL");
}

// On an SQL error, the rows read up to that point are returned, which may be none.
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

// out is filled only when a row is found; a missing row and an SQL error both return false.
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
                                      const QString &passwordHash, const BackupProgressFn &progress)
{
    if (!validDatabaseName(database))
        return Result::failure(kBackupFailed, QStringLiteral("invalid database name"));
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return Result::failure(kBackupFailed, QStringLiteral("cannot create ") + target.path());
    // written beside and renamed at the end: a failed backup never leaves half a file under the
    // name, nor destroys an older backup of the same name; what a killed run left goes first
    const QString scratch = target.absoluteFilePath() + QStringLiteral(".part");
    const QString payload = target.absoluteFilePath() + QStringLiteral(".payload.part");
    auto clean = [&] {
        QFile::remove(scratch);
        QFile::remove(payload);
    };
    // Removes leftovers of both work files before starting.
    clean();
    report(progress, 0, 3, QStringLiteral("正在备份数据…"));

    QString error;
    // On SQLite, the snapshot is taken through a separate connection to the set's database.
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
            q.addBindValue(payload);
            if (!q.exec())
                error = q.lastError().text();
        }
    } else {
        // --no-owner leaves ownership commands out of the dump, so a restore does not need the
        // original owning role.
        const QString dump = serverTool(m_master, QStringLiteral("pg_dump"));
        runServerTool(dump,
                      {QStringLiteral("-Fc"), QStringLiteral("--no-owner"), QStringLiteral("-f"),
                       payload, QStringLiteral("-d"), database},
                      m_master.server(), &error);
    }
    // Both branches report failure only through a non-empty error.
    if (!error.isEmpty()) {
        clean();
        qCWarning(lcDb).noquote() << "backup of" << database << "failed:" << error;
        return Result::failure(kBackupFailed, error);
    }
    report(progress, 1, 3, QStringLiteral("正在检查备份文件…"));
    BackupFileInfo info;
    // The engine name is later compared with the current dialect before a restore is allowed.
    info.engine = m_master.dialect().name();
    info.database = database;
    info.date = QDateTime::currentDateTime();
    info.passwordHash = passwordHash;
    describeSet(m_master, database, &info);
    QString why;
    // The payload is checked before it is wrapped, so a broken snapshot never becomes a backup
    // file.
    if (!isReadablePayload(payload, &why) || !writeBackupContainer(scratch, info, payload, &why)) {
        clean();
        return Result::failure(kBackupFailed, why);
    }
    QFile::remove(payload);
    report(progress, 2, 3, QStringLiteral("正在保存备份文件…"));
    // Until this rename, the target path still holds any older backup untouched.
    if (!replaceFile(scratch, target.absoluteFilePath())) {
        clean();
        return Result::failure(kBackupFailed, QStringLiteral("rename failed"));
    }
    report(progress, 3, 3, QStringLiteral("备份完成"));
    return Result::success();
}

// An empty restorePassword stores an empty hash, meaning no password. The register row is written
// only after the file is complete, and savedPath, when given, gets the name with the extension.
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
    Result r = writeBackupFile(database, file, hash, progress);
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

// Overwrites the file at the row's own path; only the remark column is updated.
Result BackupService::backupAgain(qint64 id, const QString &remark,
                                  const BackupProgressFn &progress)
{
    BackupRecord rec;
    if (!find(id, &rec))
        return Result::failure(kBackupFailed, QStringLiteral("no register row"));
    // the new file keeps the row's restore password
    Result r = writeBackupFile(rec.database, rec.path, rec.passwordHash, progress);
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

// A record without a hash accepts any typed text.
bool BackupService::passwordMatches(const BackupRecord &rec, const QString &typed)
{
    if (!rec.hasPassword())
        return true;
    return verifyPassword(rec.passwordHash, typed);
}

namespace {

// The hashes a file's restore asks for: its header's, or for a file without one, those of the
// register rows naming the same file (through any link).
QStringList requiredHashes(Connection &master, const QString &path)
{
    // When a header exists it alone decides, even if it holds no password.
    BackupFileInfo info;
    if (readBackupFileInfo(path, &info, nullptr) && info.hasHeader)
        return info.hasPassword() ? QStringList{info.passwordHash} : QStringList{};
    // canonicalFilePath resolves links but is empty for a file that does not exist, in which case
    // only a literal path match counts.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QStringList out;
    try {
        QSqlQuery q =
            sql::select(master, QStringLiteral("select 路径, 还原密码 from 数据备份表 "
                                               "where 还原密码 is not null and 还原密码<>''"));
        while (q.next()) {
            const QString p = q.value(0).toString();
            if (p == path ||
                (!canonical.isEmpty() && QFileInfo(p).canonicalFilePath() == canonical))
                out << q.value(1).toString();
        }
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "backup register:" << e.text();
    }
    return out;
}

} // namespace

bool BackupService::needsPassword(const QString &path)
{
    return !requiredHashes(m_master, path).isEmpty();
}

// Several register rows may name one file with different passwords; any one of them opens it, and
// a file needing none opens with any text.
bool BackupService::passwordOpens(const QString &path, const QString &typed)
{
    const QStringList hashes = requiredHashes(m_master, path);
    for (const QString &h : hashes) {
        if (verifyPassword(h, typed))
            return true;
    }
    return hashes.isEmpty();
}

QString BackupService::workFolder() const
{
    return m_master.backend() == Backend::Sqlite ? m_master.server().dataDir
                                                 : ServerInfo::defaultDataDir();
}

bool BackupService::isReadablePayload(const QString &payload, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (m_master.backend() == Backend::Sqlite) {
        // read-only: the file itself is never opened for writing
        const QString name = QStringLiteral("varelo-check-%1").arg(quintptr(this));
        bool ok = true;
        QString text;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(payload);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!db.open()) {
                ok = false;
                text = db.lastError().text();
            } else {
                QSqlQuery q(db);
                // A healthy file answers integrity_check with a single row "ok".
                if (!q.exec(QStringLiteral("pragma integrity_check")) || !q.next() ||
                    q.value(0).toString() != QLatin1String("ok")) {
                    ok = false;
                    text = QStringLiteral("integrity check failed: ") +
                           (q.lastError().isValid() ? q.lastError().text() : q.value(0).toString());
                }
                // Stops at the first missing table, or at once after a failed integrity check.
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
    QString error, listing;
    // "pg_restore -l" prints the archive's table of contents into listing without restoring
    // anything.
    if (!runServerTool(serverTool(m_master, QStringLiteral("pg_restore")),
                       {QStringLiteral("-l"), payload}, m_master.server(), &error, &listing))
        return refuse(error);
    for (const char *table : kRequiredTables) {
        // The spaces on both sides keep a table whose name starts with another's from matching it.
        const QRegularExpression re(QStringLiteral(" TABLE DATA public ") +
                                    QRegularExpression::escape(QString::fromUtf8(table)) +
                                    QStringLiteral(" "));
        if (!listing.contains(re))
            return refuse(QStringLiteral("table missing: ") + QString::fromUtf8(table));
    }
    return true;
}

// Repeats the backup-time checks on an extracted copy; the temporary folder and its payload go
// away when dir leaves scope.
bool BackupService::isRestorableFile(const QString &path, QString *why)
{
    BackupFileInfo info;
    if (!readBackupFileInfo(path, &info, why))
        return false;
    if (info.engine != m_master.dialect().name()) {
        if (why)
            *why = QStringLiteral("the backup was made on the other database engine");
        return false;
    }
    QTemporaryDir dir;
    const QString payload = dir.filePath(QStringLiteral("payload"));
    return dir.isValid() && extractPayload(path, info, payload, why) &&
           isReadablePayload(payload, why);
}

// The file is deleted first; if that fails, the row is kept and the result has an empty title.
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
