/*
 * Runs the backup, backups and restore commands against one account set. It checks the argument
 * count, reads the restore password, opens the master catalogue to make sure the database is
 * registered, and checks the operator's right; only then does BackupService do the work. The
 * listing is written to out as CSV and a backup prints the path it saved. A restore asks for
 * confirmation through a callback that answers with the --yes flag. Progress and errors go to err,
 * so out carries only results.
 */
#include "cli_backup.h"

#include "admin/backup.h"
#include "clioperator.h"
#include "startup/catalogue.h"

#include <QDir>
#include <QFileInfo>

namespace varelo {

namespace {

// Scans every catalogue row for an exact QString match on dbName and returns false when the
// catalogue lists none.
bool knownDatabase(Catalogue &cat, const QString &db)
{
    for (const AccountSetRow &r : cat.list()) {
        if (r.dbName == db)
            return true;
    }
    return false;
}

} // namespace

// Only these three command words are routed here.
bool isBackupCommand(const QString &cmd)
{
    return cmd == QLatin1String("backup") || cmd == QLatin1String("backups") ||
           cmd == QLatin1String("restore");
}

int runBackupCommand(const QString &cmd, const QStringList &args, const ServerInfo &server,
                     const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    auto fail = [&](const QString &text) {
        err << text << Qt::endl;
        return 1;
    };
    // backups takes DB alone, while backup and restore take DB FILE; any other count prints usage
    // and exits 1.
    const int wanted = cmd == QLatin1String("backups") ? 1 : 2;
    if (args.size() != wanted)
        return fail(QStringLiteral("usage: varelo-cli backup DB FILE [--remark TEXT] "
                                   "[--restore-password-file FILE] | backups DB | restore DB FILE "
                                   "--yes [--restore-password-file FILE] [--end-sessions]"));
    QString restorePassword;
    // The password comes from the given file or the environment variable, and it is read before
    // any connection so that a bad source stops the command early.
    const Result pw = readSecret(p.value(QStringLiteral("restore-password-file")),
                                 {QStringLiteral("VARELO_RESTORE_PASSWORD")}, &restorePassword);
    if (!pw)
        return fail(pw.message);
    const bool endSessions = p.isSet(QStringLiteral("end-sessions"));
    const bool yes = p.isSet(QStringLiteral("yes"));
    QString error;
    auto master = Catalogue::openMaster(server, &error);
    if (!master)
        return fail(QStringLiteral("未能连接到") + server.displayName() + QStringLiteral("！ ") +
                    error);
    Catalogue cat(*master);
    const QString db = args.at(0);
    // An unregistered name is rejected before the operator is looked up.
    if (!knownDatabase(cat, db))
        return fail(QStringLiteral("没有这个帐套：") + db);
    // The operator and the right of the menu item, checked on the set, which is closed again
    // before the work (a restore needs the set to itself).
    const CommandRight right =
        cmd == QLatin1String("backup") ? CommandRight::of(QStringLiteral("数据备份"))
        : cmd == QLatin1String("restore")
            ? CommandRight::of(QStringLiteral("数据恢复"))
            : CommandRight::anyOfRights({QStringLiteral("数据备份"), QStringLiteral("数据恢复")});
    // On refusal this returns 1 without adding text of its own.
    if (!checkOperator(server, db, p, right, err))
        return 1;
    BackupService svc(*master);
    svc.setEndOtherSessions(endSessions);
    // Each step is written as "[done/total] text" on err, e.g. "[2/5] ...".
    auto progress = [&](int done, int total, const QString &text) {
        err << QStringLiteral("[%1/%2] ").arg(done).arg(total) << text << Qt::endl;
    };

    if (cmd == QLatin1String("backups")) {
        // Fields are written unquoted and comma-separated; the password column shows stars only
        // when the record has a password and is otherwise empty.
        out << "ID,备份日期,路径,备注,还原密码" << Qt::endl;
        for (const BackupRecord &r : svc.list(db))
            out << r.id << ',' << r.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << ','
                << r.path << ',' << r.remark << ',' << (r.hasPassword() ? "******" : "")
                << Qt::endl;
        return 0;
    }
    // The file is made absolute against the current directory before the service sees it.
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    if (cmd == QLatin1String("backup")) {
        QString saved;
        // Without --remark the remark is the current time as "yyyy-MM-dd HH:mm:ss" followed by
        // "[备份]".
        const QString remark =
            !p.isSet(QStringLiteral("remark"))
                ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                      QStringLiteral("[备份]")
                : p.value(QStringLiteral("remark"));
        const Result r = svc.backup(db, file, remark, restorePassword, &saved, progress);
        if (!r)
            return fail(r.message +
                        (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail));
        // Prints the path the service reports in saved, not the argument.
        out << saved << Qt::endl;
        return 0;
    }
    auto restoreFailed = [&](const Result &r) {
        QString text = r.message + (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail);
        // The --end-sessions hint is added only for Postgres, only when sessions were not already
        // being ended, and only for a specific message containing 断开 (not the generic restore
        // failure).
        if (server.backend == Backend::Postgres && !endSessions && !r.message.isEmpty() &&
            r.message != QStringLiteral("数据恢复失败！") && r.message.contains(QStringLiteral("断开")))
            text += QStringLiteral("\n确认断开它们的连接，请加 --end-sessions 再执行。");
        return fail(text);
    };
    // restore: the file's own restore password (or, for a file of an earlier version, that of
    // its register row) is asked for; the set it holds is shown and only --yes lets it replace
    // the live set
    RestoreOptions ro;
    ro.password = restorePassword;
    ro.progress = progress;
    // The question is always printed; the return value is the --yes flag, so without it the
    // service is told not to replace the set.
    ro.confirm = [&](const RestoreDescription &d) {
        err << d.question() << Qt::endl;
        if (!yes)
            err << QStringLiteral("未加 --yes，数据未恢复。") << Qt::endl;
        return yes;
    };
    // If the path as given does not exist, the BackupService::withExtension form of it is tried
    // instead.
    const QString path = QFileInfo::exists(file) ? file : BackupService::withExtension(file);
    const Result r = svc.restore(db, path, ro);
    if (!r)
        return restoreFailed(r);
    out << r.message << Qt::endl;
    return 0;
}

} // namespace varelo
