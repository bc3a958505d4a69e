#pragma once

// Helpers of the account-set catalogue tests: databases on the server and catalogue rows.

#include "data/sql.h"
#include "startup/catalogue.h"

#include <QFileInfo>
#include <optional>

namespace varelo::test {

// Whether the account-set database exists on the server (file or server database).
inline bool databaseExists(Connection &master, const QString &dbName)
{
    if (master.backend() == Backend::Sqlite)
        return QFileInfo::exists(sqliteFilePath(master.server(), dbName));
    return sql::exists(master, "select 1 from pg_database where datname=?", {dbName});
}

inline std::optional<AccountSetRow> catalogueRow(Catalogue &cat, const QString &dbName)
{
    for (const AccountSetRow &r : cat.list()) {
        if (r.dbName == dbName)
            return r;
    }
    return std::nullopt;
}

// A catalogue row for the database: number from its name, name 帐套<number> unless given.
inline AccountSetRow rowFor(const QString &dbName, const QString &name = {})
{
    AccountSetRow r;
    r.no = dbName.right(20);
    r.name = name.isEmpty() ? QStringLiteral("帐套") + dbName.right(20) : name;
    r.dbName = dbName;
    return r;
}

} // namespace varelo::test
