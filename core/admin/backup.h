#pragma once

#include "backupfile.h"
#include "data/connection.h"
#include "data/result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace varelo {

// One row of the backup register `数据备份表` (master database). The restore password is held
// as a salted hash; an empty one means "no password".
struct BackupRecord
{
    qint64 id = 0;
    QDateTime date;       // 备份日期
    QString path;         // 路径
    QString remark;       // 备注
    QString database;     // 数据库
    QString passwordHash; // 还原密码 (hash, or empty)
    bool hasPassword() const { return !passwordHash.isEmpty(); }
};

using BackupProgressFn = std::function<void(int done, int total, const QString &text)>;

// Whose set a checked backup file holds, shown before it replaces the live set.
struct RestoreDescription
{
    QString database;    // the set to be replaced
    QString liveCompany; // its company name
    QString path;        // the backup file
    BackupFileInfo file; // what the file's header says (set number and name, date)
    QString company;     // company name of the set in the file, read from the checked copy

    // The question asked before the restore, naming the company, set number and date.
    QString question() const;
};

struct RestoreOptions
{
    QString password; // the restore password typed
    // Runs just before the swap: this program's connections to the set must be closed by then
    // (on the server other sessions are ended).
    std::function<void()> closeOwnConnections;
    // Asked once the file is checked and before anything is replaced; false stops the restore
    // ("数据恢复已取消！"). Without it nothing is asked.
    std::function<bool(const RestoreDescription &)> confirm;
    BackupProgressFn progress;
};

// Backs up account sets to ".VRL" files, keeps the register and restores from it. Embedded sets
// are copied with VACUUM INTO (a consistent snapshot while others write); server sets with
// pg_dump in its custom format. A restore is built beside the live database, verified and only
// then swapped in, so a failed restore leaves the company's books as they were.
class BackupService
{
public:
    explicit BackupService(Connection &master);

    // The path with ".VRL" appended unless it already ends so (case included).
    static QString withExtension(const QString &path);

    QList<BackupRecord> list(const QString &database);
    bool find(qint64 id, BackupRecord *out);

    // Writes the backup file of `database` and registers it. Messages: "请输入备份路径",
    // "备份出现错误!". *savedPath receives the path used (with ".VRL").
    Result backup(const QString &database, const QString &path, const QString &remark,
                  const QString &restorePassword, QString *savedPath = nullptr,
                  const BackupProgressFn &progress = {});
    // Backs up again to a registered row's path and stores only its new remark.
    Result backupAgain(qint64 id, const QString &remark, const BackupProgressFn &progress = {});

    // Whether `typed` opens the row's restore password (an empty stored password needs none).
    static bool passwordMatches(const BackupRecord &rec, const QString &typed);
    // Whether the file at `path` asks for a restore password: its own header's, or for a file
    // of an earlier version without one, that of a register row naming the same file.
    bool needsPassword(const QString &path);
    bool passwordOpens(const QString &path, const QString &typed);

    // The remark of the backup a restore takes of the live set first.
    static QString autoBackupRemark() { return QStringLiteral("恢复前自动备份"); }
    // Where automatic backups and scratch files go: the data folder of the embedded engine, the
    // workstation's data folder for a server.
    QString workFolder() const;

    // Restores `database` from `path`. The password is checked ("还原密码不正确！"); the file is
    // restored into a scratch copy that must hold exactly an account set's objects, open as one
    // and have books that add up; the question is asked; the live set is backed up (registered
    // with the remark "恢复前自动备份") and only then replaced. Messages: "数据恢复失败！" (the
    // reason in the detail), "数据恢复已取消！". On failure the live database is untouched.
    Result restore(const QString &database, const QString &path, const RestoreOptions &options);
    Result restore(const QString &database, const QString &path,
                   const std::function<void()> &closeOwnConnections = {},
                   const BackupProgressFn &progress = {});
    // The restore of a registered row.
    Result restoreRecord(qint64 id, const RestoreOptions &options);
    Result restoreRecord(qint64 id, const QString &typedPassword,
                         const std::function<void()> &closeOwnConnections = {},
                         const BackupProgressFn &progress = {});

    // A restore needs the set alone: it refuses while another program has the set open, naming
    // it. On the server the restore ends the other sessions; it does so only after this was
    // set (the user was told whom it ends), otherwise it refuses saying so.
    void setEndOtherSessions(bool end) { m_endOtherSessions = end; }

    // Deletes the row's backup file and, only when the file is gone, the row. A missing file
    // cannot be deleted: the row stays.
    Result remove(qint64 id);

    // Whether `path` holds a backup of this engine this program can read (header, format,
    // completeness and the account set's tables). *why gets the reason of a refusal.
    bool isRestorableFile(const QString &path, QString *why = nullptr);

private:
    Result writeBackupFile(const QString &database, const QString &path,
                           const QString &passwordHash, const BackupProgressFn &progress);
    bool isReadablePayload(const QString &payload, QString *why);
    Result restoreSqlite(const QString &database, const QString &path, const BackupFileInfo &info,
                         const RestoreOptions &options);
    Result restoreServer(const QString &database, const QString &path, const BackupFileInfo &info,
                         const RestoreOptions &options);
    // The question (when asked) and the automatic backup of the live set, before any swap.
    Result confirmAndSecure(const QString &database, const QString &path,
                            const BackupFileInfo &info, const QString &copyCompany,
                            const RestoreOptions &options);

    Connection &m_master;
    bool m_endOtherSessions = false;
};

} // namespace varelo
