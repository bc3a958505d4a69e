/*
 * Runs a list of SQL statements in one transaction; the list overload wraps its list in a builder,
 * and the builder runs inside the transaction, so values it reads share that transaction. An empty
 * statement stops the loop.
 */
#include "statement.h"

#include "data/sql.h"
#include "data/transaction.h"

namespace varelo {

Result runStatements(Connection &conn, const QList<Statement> &statements,
                     const QString &failMessage)
{
    return runStatements(
        conn, [&] { return statements; }, failMessage);
}

Result runStatements(Connection &conn, const std::function<QList<Statement>()> &build,
                     const QString &failMessage)
{
    return runTransaction(
        conn,
        [&] {
            for (const Statement &s : build()) {
                if (s.isEmpty())
                    break;
                sql::execute(conn, s.sql, s.values);
            }
        },
        failMessage);
}

} // namespace varelo
