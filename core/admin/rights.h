#pragma once

#include "data/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varelo {

class TDM;

// One line of the rights file: a module name and its category.
struct RightsFileEntry
{
    QString module;
    QString category;
};

// One right of a role: a row of 权限表.
struct RightRow
{
    qint64 id = 0;
    QString module;
    bool granted = false;
    QString category;
};

// The shipped rights file (share/right.txt).
QString defaultRightsFile();
// Reads a rights file: one module per line, "模块名称;类别" split at the first ";". Empty lines and
// repeated module names are skipped. Empty when the file cannot be read.
QList<RightsFileEntry> readRightsFile(const QString &path);

// The refusal for editing the rights of role 1.
QString administratorRightsMessage(); // "系统管理员角色，拥有所有权限！"

// Categories present in 权限表 (of all roles), in the order they were first added. Throws SqlError.
QStringList rightCategories(TDM &dm);

// Gives a role that has no rights yet one refused right per entry, in one transaction; a role
// that already has rows is left alone (modules added to the file later are not added). *created
// receives the number of rows added.
Result createRoleRights(TDM &dm, int roleId, const QList<RightsFileEntry> &entries,
                        int *created = nullptr);

// The rights of a role, all or of one category, in the order they were created. Throws SqlError.
QList<RightRow> roleRights(TDM &dm, int roleId, const QString &category = {});

// Grants or refuses the rights `rightIds` of a role in one transaction. Role 1 is refused.
Result setRights(TDM &dm, int roleId, const QList<qint64> &rightIds, bool granted);
// The same by module names, for a role that is given its rows from the rights file first when it
// has none (modules missing from it are added in the category "其他").
Result setRightsByModule(TDM &dm, int roleId, const QStringList &modules, bool granted);

} // namespace varelo
