#pragma once

#include "data/connection.h"
#include "data/serverinfo.h"

#include <QString>
#include <QTest>
#include <memory>

namespace varelo {
class TDM;
}

namespace varelo::test {

// Adds the `backend` column with rows "sqlite" and "postgresql".
void addBackendColumn();
// Adds a column "backend" to an existing data table row set: use for tests with more columns.
// The server for a backend name; false for PostgreSQL when the test command did not start one
// (VARELO_TEST_PG_HOST/PORT/USER unset).
bool serverFor(const QString &backend, ServerInfo *out);
// A unique database name for a fresh account set ("t_<pid>_<n>").
QString uniqueDbName();
// Creates a fresh account set (catalogue row, script, seeds, templates) and returns its name;
// fails the current test when creation fails.
QString createAccountSet(const ServerInfo &server, QString dbName = {});
// Opens a data module on a fresh account set.
std::unique_ptr<TDM> freshTDM(const ServerInfo &server, QString *dbName = nullptr);
// Every row of every table, as text: two snapshots are equal when the books are.
QStringList tableSnapshot(Connection &conn);

} // namespace varelo::test

// In a test function with a `backend` column: fetches it and declares `var` as its server,
// skipping PostgreSQL when no server was started.
#define VARELO_TEST_SERVER(var)                                                                    \
    QFETCH(QString, backend);                                                                      \
    ::varelo::ServerInfo var;                                                                      \
    if (!::varelo::test::serverFor(backend, &var))                                                 \
        QSKIP("PostgreSQL not started by the test command");
