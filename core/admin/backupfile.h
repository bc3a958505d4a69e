#pragma once

#include <QDateTime>
#include <QString>

namespace varelo {

// What a backup file says about itself. Files written by this program start with a short header
// (a marker line and one line of JSON) in front of the engine's own backup (an SQLite database
// or a pg_dump archive); files of earlier versions are the bare backup and carry no header.
// The restore password's hash sits in the header, so a copied, renamed or linked file still
// asks for it.
struct BackupFileInfo
{
    bool hasHeader = false;
    QString engine;       // "sqlite" or "postgresql"
    QString database;     // 数据库名称 backed up
    QString setNo;        // 帐套编号
    QString setName;      // 帐套名称
    QString company;      // 公司名称
    QDateTime date;       // time of the backup
    QString passwordHash; // salted hash of the restore password, empty for none
    qint64 payloadOffset = 0;
    qint64 payloadSize = 0;

    bool hasPassword() const { return !passwordHash.isEmpty(); }
};

// Reads the header, or recognises a bare backup of an earlier version. False with *why for a
// file that is neither.
bool readBackupFileInfo(const QString &path, BackupFileInfo *out, QString *why);

// Writes `target` as the header of `info` followed by the bytes of `payloadPath`.
bool writeBackupContainer(const QString &target, const BackupFileInfo &info,
                          const QString &payloadPath, QString *why);

// Copies the engine's backup out of the file (everything after the header) to `to`.
bool extractPayload(const QString &path, const BackupFileInfo &info, const QString &to,
                    QString *why);

} // namespace varelo
