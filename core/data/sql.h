#pragma once

#include "connection.h"
#include "result.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

// Statement helpers: every value is bound, every failure throws SqlError with what was being
// done. Use inside runTransaction/runGuarded, which turn the exceptions into a Result.
namespace varelo::sql {

// Runs a statement through the connection's prepared-statement cache. Read the returned
// query before running the same text again.
QSqlQuery &exec(Connection &conn, const QString &sql, const QVariantList &values = {});

// Runs a statement on a fresh query object, safe to iterate while other statements run on the
// connection: the PostgreSQL driver drops the unread rest of a forward-only result as soon as
// another statement runs, so there the whole result is fetched at once.
QSqlQuery select(Connection &conn, const QString &sql, const QVariantList &values = {});

// Runs a statement whose rows are read one by one as the server sends them (bounded memory for
// exports of any size). Nothing else may run on the connection until the query is read to its
// end or finished: on PostgreSQL the rest of the rows would be lost.
QSqlQuery stream(Connection &conn, const QString &sql, const QVariantList &values = {});

// First column of the first row, or `def` when there is no row or it is NULL.
QVariant scalar(Connection &conn, const QString &sql, const QVariantList &values = {},
                const QVariant &def = {});

// Whether the statement gives at least one row.
bool exists(Connection &conn, const QString &sql, const QVariantList &values = {});

// Runs a changing statement and returns the number of rows it changed.
int execute(Connection &conn, const QString &sql, const QVariantList &values = {});

// Runs an insert and returns the new row's ID (the statement must not end in "returning").
qint64 insert(Connection &conn, const QString &sql, const QVariantList &values = {});

// Reads every row of a statement as name -> value maps (names as the script wrote them when
// `columns` is given, else as the driver reports them).
QList<QVariantMap> rows(Connection &conn, const QString &sql, const QVariantList &values = {});

// A value of a row by column name, ignoring case (PostgreSQL folds unquoted names).
QVariant field(const QSqlQuery &q, const QString &name);

} // namespace varelo::sql
