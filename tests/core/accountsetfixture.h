#pragma once

// Helpers of the account-set catalogue tests: databases on the server and catalogue rows.

#include "data/sql.h"
#include "startup/catalogue.h"

#include <QFileInfo>
#include <QTest>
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

// In a test function: the server's catalogue as `cat` on the master connection `master` (and a
// QString `error`), failing the test when the master does not open.
#define VARELO_TEST_CATALOGUE(server)                                                              \
    QString error;                                                                                 \
    auto master = ::varelo::Catalogue::openMaster(server, &error);                                 \
    QVERIFY2(master, qPrintable(error));                                                           \
    ::varelo::Catalogue cat(*master)
