#pragma once

#include "data/connection.h"
#include "data/result.h"

#include <functional>

namespace varelo {

// Progress of a long operation: step done of total, and a text for the user.
using ProgressFn = std::function<void(int done, int total, const QString &text)>;

// What a new account set is made of: the creation script, the fixed rows and the grid and print
// templates.

// The creation script "db/db.sql" of the shared data; empty with *error set when unreadable.
QString readCreationScript(QString *error);

// Runs a creation script on an account-set connection in one transaction: batches split at
// "GO" lines, lines of a batch joined with single blanks. `progress` gets (batch, batches, "").
Result runCreationScript(Connection &conn, const QString &scriptText,
                         const ProgressFn &progress = {});

// The same inside the caller's transaction; throws SqlError on the first failing batch.
void execCreationScript(Connection &conn, const QString &scriptText,
                        const ProgressFn &progress = {});

// The fixed rows of a new set (retail customer, company, parameters, administrator, business
// and money types, currency, cash account). Throws SqlError.
void seedAccountSet(Connection &conn);

// The grid and print templates, in loading order; `afterEach` follows each file. Throws SqlError.
void loadTemplates(Connection &conn, const std::function<void()> &afterEach = {});

// Runs a statement text as it stands (script batches, table definitions). Throws SqlError.
void execStatementText(Connection &conn, const QString &text);

// After rows were inserted with explicit IDs: moves the identity of `table` past its largest ID
// (server only; the embedded engine numbers from the largest ID by itself). Throws SqlError.
void resetIdentity(Connection &conn, const QString &table);

} // namespace varelo
