/*
 * Reads the shipped rights file and keeps the rows of 权限表, one per module and role.
 * createRoleRights gives a role with no rows one refused row per file entry. setRights changes
 * rows by their IDs, while setRightsByModule first seeds the role from the file, then changes rows
 * by module name and inserts missing ones. Both setters refuse role 1 before any transaction. The
 * writing functions each run in one transaction that fails with "保存出现错误!".
 */
#include "rights.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/paths.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

namespace varelo {

QString defaultRightsFile()
{
    return sharePath(QStringLiteral("right.txt"));
}

QList<RightsFileEntry> readRightsFile(const QString &path)
{
    QList<RightsFileEntry> out;
    QFile f(path);
    // An unreadable file gives an empty list, so seeding from it adds no rows.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QSet<QString> seen;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Only the first ';' splits, so a category may itself contain ';'; "销售单;销售" gives module
        // 销售单 and category 销售, and a line without ';' gives an empty category.
        const qsizetype sep = line.indexOf(QLatin1Char(';'));
        const QString module = (sep < 0 ? line : line.left(sep)).trimmed();
        // The first line of a module wins; a later line with the same module and another category
        // is ignored.
        if (module.isEmpty() || seen.contains(module))
            continue;
        seen.insert(module);
        out.append({module, sep < 0 ? QString() : line.mid(sep + 1).trimmed()});
    }
    return out;
}

QString administratorRightsMessage()
{
    return QStringLiteral("系统管理员角色，拥有所有权限！");
}

QStringList rightCategories(TDM &dm)
{
    QStringList out;
    // In the order the categories were first given (the order of the rights file).
    QSqlQuery q =
        sql::select(dm.conn(), QStringLiteral("select 类别 from 权限表 where 类别 is not null "
                                              "group by 类别 order by min(ID)"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

Result createRoleRights(TDM &dm, int roleId, const QList<RightsFileEntry> &entries, int *created)
{
    int n = 0;
    const Result r = runTransaction(
        dm.conn(),
        [&] {
            // The count starts from zero in the body and is reported only when the transaction
            // succeeded, so a failed run reports 0.
            n = 0;
            // A role that already has rows returns here without inserting; the result is success
            // with 0 created.
            if (sql::scalar(dm.conn(), QStringLiteral("select count(*) from 权限表 where 角色ID=?"),
                            {roleId}, 0)
                    .toInt() > 0)
                return;
            for (const RightsFileEntry &e : entries) {
                sql::execute(dm.conn(),
                             QStringLiteral("insert into 权限表(角色ID,模块名称,有权限,类别) "
                                            "values(?,?,0,?)"),
                             {roleId, e.module, e.category});
                ++n;
            }
        },
        QStringLiteral("保存出现错误!"));
    if (created)
        *created = r.ok ? n : 0;
    return r;
}

QList<RightRow> roleRights(TDM &dm, int roleId, const QString &category)
{
    QString text = QStringLiteral("select ID,模块名称,有权限,类别 from 权限表 where 角色ID=?");
    QVariantList values{roleId};
    if (!category.isEmpty()) {
        text += QStringLiteral(" and 类别=?");
        values << category;
    }
    text += QStringLiteral(" order by ID");
    QList<RightRow> out;
    QSqlQuery q = sql::select(dm.conn(), text, values);
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt() != 0,
                    q.value(3).toString()});
    return out;
}

Result setRights(TDM &dm, int roleId, const QList<qint64> &rightIds, bool granted)
{
    if (roleId == 1)
        return Result::failure(administratorRightsMessage());
    return runTransaction(
        dm.conn(),
        [&] {
            // The role is part of the condition, so an ID belonging to another role changes
            // nothing and raises no error.
            for (qint64 id : rightIds)
                sql::execute(dm.conn(),
                             QStringLiteral("update 权限表 set 有权限=? where ID=? and 角色ID=?"),
                             {granted ? 1 : 0, id, roleId});
        },
        QStringLiteral("保存出现错误!"));
}

Result setRightsByModule(TDM &dm, int roleId, const QStringList &modules, bool granted)
{
    if (roleId == 1)
        return Result::failure(administratorRightsMessage());
    return runTransaction(
        dm.conn(),
        [&] {
            // A role gets its rows from the rights file first, as the rights dialog gives them.
            createRoleRights(dm, roleId, readRightsFile(defaultRightsFile()));
            for (const QString &m : modules) {
                const int n = sql::execute(
                    dm.conn(),
                    QStringLiteral("update 权限表 set 有权限=? where 角色ID=? and 模块名称=?"),
                    {granted ? 1 : 0, roleId, m});
                // Zero updated rows means the role has no row for this module, so one is inserted
                // with the requested value in category 其他.
                if (n == 0)
                    sql::execute(dm.conn(),
                                 QStringLiteral("insert into 权限表(角色ID,模块名称,有权限,类别) "
                                                "values(?,?,?,?)"),
                                 {roleId, m, granted ? 1 : 0, QStringLiteral("其他")});
            }
        },
        QStringLiteral("保存出现错误!"));
}

} // namespace varelo
