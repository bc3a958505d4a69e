#include "cli_backup.h"

#include "admin/backup.h"
#include "startup/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace varelo {

namespace {

// A restore password from the option or, kept out of the process list, from the environment.
QString restorePassword(const QString &option)
{
    if (!option.isNull())
        return option;
    return QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("VARELO_RESTORE_PASSWORD"));
}

bool knownDatabase(Catalogue &cat, const QString &db)
{
    for (const AccountSetRow &r : cat.list()) {
        if (r.dbName == db)
            return true;
    }
    return false;
}

} // namespace

bool isBackupCommand(const QString &cmd)
{
    return cmd == QLatin1String("backup") || cmd == QLatin1String("backups") ||
           cmd == QLatin1String("restore");
}

int runBackupCommand(const QString &cmd, const QStringList &args, const ServerInfo &server,
                     const BackupOptions &opt, QTextStream &out, QTextStream &err)
{
    auto fail = [&](const QString &text) {
        err << text << Qt::endl;
        return 1;
    };
    const int wanted = cmd == QLatin1String("backups") ? 1 : 2;
    if (args.size() != wanted)
        return fail(QStringLiteral("usage: varelo-cli backup DB FILE [--remark TEXT] "
                                   "[--restore-password P] | backups DB | restore DB FILE --yes "
                                   "[--restore-password P]"));
    QString error;
    auto master = Catalogue::openMaster(server, &error);
    if (!master)
        return fail(QStringLiteral("未能连接到") + server.displayName() + QStringLiteral("！ ") +
                    error);
    Catalogue cat(*master);
    const QString db = args.at(0);
    if (!knownDatabase(cat, db))
        return fail(QStringLiteral("没有这个帐套：") + db);
    BackupService svc(*master);
    svc.setEndOtherSessions(opt.endSessions);
    auto progress = [&](int done, int total, const QString &text) {
        err << QStringLiteral("[%1/%2] ").arg(done).arg(total) << text << Qt::endl;
    };

    if (cmd == QLatin1String("backups")) {
        out << "ID,备份日期,路径,备注,还原密码" << Qt::endl;
        for (const BackupRecord &r : svc.list(db))
            out << r.id << ',' << r.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << ','
                << r.path << ',' << r.remark << ',' << (r.hasPassword() ? "******" : "")
                << Qt::endl;
        return 0;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    if (cmd == QLatin1String("backup")) {
        QString saved;
        const QString remark =
            opt.remark.isNull()
                ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                      QStringLiteral("[备份]")
                : opt.remark;
        const Result r =
            svc.backup(db, file, remark, restorePassword(opt.restorePassword), &saved, progress);
        if (!r)
            return fail(r.message +
                        (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail));
        out << saved << Qt::endl;
        return 0;
    }
    auto restoreFailed = [&](const Result &r) {
        QString text = r.message + (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail);
        if (server.backend == Backend::Postgres && !opt.endSessions && !r.message.isEmpty() &&
            r.message != QStringLiteral("数据恢复失败！") && r.message.contains(QStringLiteral("断开")))
            text += QStringLiteral("\n确认断开它们的连接，请加 --end-sessions 再执行。");
        return fail(text);
    };
    // restore: the file's own restore password (or, for a file of an earlier version, that of
    // its register row) is asked for; the set it holds is shown and only --yes lets it replace
    // the live set
    RestoreOptions ro;
    ro.password = restorePassword(opt.restorePassword);
    ro.progress = progress;
    ro.confirm = [&](const RestoreDescription &d) {
        err << d.question() << Qt::endl;
        if (!opt.yes)
            err << QStringLiteral("未加 --yes，数据未恢复。") << Qt::endl;
        return opt.yes;
    };
    const QString path = QFileInfo::exists(file) ? file : BackupService::withExtension(file);
    const Result r = svc.restore(db, path, ro);
    if (!r)
        return restoreFailed(r);
    out << r.message << Qt::endl;
    return 0;
}

} // namespace varelo
