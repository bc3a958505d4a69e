#pragma once

#include "data/serverinfo.h"

#include <QStringList>
#include <QTextStream>

namespace varelo {

struct BackupOptions
{
    QString remark;          // --remark (null: the dialog's default remark)
    QString restorePassword; // --restore-password (null: VARELO_RESTORE_PASSWORD or none)
    bool endSessions = false; // --end-sessions: a server restore may end other workstations
    bool yes = false;        // --yes: the restore replaces the set without asking
};

// backup DB FILE, backups DB, restore DB FILE.
bool isBackupCommand(const QString &cmd);
int runBackupCommand(const QString &cmd, const QStringList &args, const ServerInfo &server,
                     const BackupOptions &options, QTextStream &out, QTextStream &err);

} // namespace varelo
