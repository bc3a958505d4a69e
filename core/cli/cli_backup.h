#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

// backup DB FILE, backups DB, restore DB FILE, as the operator of --operator with the right of
// the menu item (数据备份, 数据恢复; the list of backups either). The restore password comes from
// --restore-password-file or VARELO_RESTORE_PASSWORD.
bool isBackupCommand(const QString &cmd);
int runBackupCommand(const QString &cmd, const QStringList &args, const ServerInfo &server,
                     const QCommandLineParser &p, QTextStream &out, QTextStream &err);

} // namespace varelo
