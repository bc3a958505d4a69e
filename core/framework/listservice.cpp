/*
 * Handles three list operations against a table named by the caller: deleting a row once no
 * reference check finds it, swapping the 排序 values of two rows, and finding the next row whose
 * column contains a text. Every operation first passes the table name through checkTable, which
 * throws unless the schema knows that name, and only then formats it into SQL. Deletion and
 * swapping each run in one transaction through runTransaction, so a thrown Refusal or SqlError
 * ends it as a failed Result. searchNext discards the Result of runGuarded, so its caller only
 * learns whether an ID was found.
 */
#include "listservice.h"

#include "data/log.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

namespace varelo {

namespace {

// Throws SqlError with a StatementError when the schema has no object of this name, so an unknown
// name stops the operation before any SQL built from it runs.
void checkTable(TDM &dm, const QString &table)
{
    if (!dm.isSchemaObject(table))
        throw SqlError(
            QStringLiteral("list table"),
            QSqlError(QStringLiteral("unknown table ") + table, {}, QSqlError::StatementError));
}

} // namespace

// Builds one existence query per check and stops at the first that finds a row; an empty list of
// checks gives true. For table X, column Y and condition "金额<>0" the query is "select 1 from X
// where Y=? and (金额<>0)" with `id` bound to the placeholder.
bool isUnreferenced(TDM &dm, const QList<ReferenceCheck> &checks, qint64 id)
{
    for (const ReferenceCheck &c : checks) {
        checkTable(dm, c.table);
        QString text = QStringLiteral("select 1 from %1 where %2=?").arg(c.table, c.column);
        // The parentheses keep an "or" inside the condition from weakening the column test.
        if (!c.condition.isEmpty())
            text += QStringLiteral(" and (%1)").arg(c.condition);
        if (sql::exists(dm.conn(), text, {id}))
            return false;
    }
    return true;
}

Result deleteListRecord(TDM &dm, const QString &table, qint64 id,
                        const QList<ReferenceCheck> &checks)
{
    return runTransaction(
        dm.conn(),
        [&] {
            checkTable(dm, table);
            // The check runs inside the same transaction as the delete, and the Refusal thrown
            // here ends that transaction before the delete statement runs.
            if (!isUnreferenced(dm, checks, id))
                throw Refusal(QStringLiteral("记录已被引用,不能被删除!"));
            sql::execute(dm.conn(), QStringLiteral("delete from %1 where ID=?").arg(table), {id});
        },
        QStringLiteral("删除记录出现错误！"));
}

// Both values are read before either is written, because after the first update the second read
// would return the value just written. For example, if `id` holds 3 and `neighbourId` holds 5,
// then afterwards `neighbourId` holds 3 and `id` holds 5.
Result swapSortOrder(TDM &dm, const QString &table, qint64 id, qint64 neighbourId)
{
    return runTransaction(
        dm.conn(),
        [&] {
            checkTable(dm, table);
            const QString read = QStringLiteral("select 排序 from %1 where ID=?").arg(table);
            const QVariant a = sql::scalar(dm.conn(), read, {id});
            const QVariant b = sql::scalar(dm.conn(), read, {neighbourId});
            const QString write = QStringLiteral("update %1 set 排序=? where ID=?").arg(table);
            sql::execute(dm.conn(), write, {a, neighbourId});
            sql::execute(dm.conn(), write, {b, id});
        },
        QStringLiteral("保存出现错误!"));
}

// The column name is formatted into the SQL text, so it must appear in `allowedColumns`; otherwise
// nothing is returned and no query runs. The text is wrapped as "%text%" and passed to the
// dialect's like operator. The comparison 排序>afterSort is strict, so the row at `afterSort` itself
// is skipped, and only the first row in 排序 order is taken.
std::optional<qint64> searchNext(TDM &dm, const QString &table, const QString &column,
                                 const QString &text, const QVariant &afterSort,
                                 const QStringList &allowedColumns)
{
    if (!allowedColumns.contains(column))
        return std::nullopt;
    std::optional<qint64> found;
    runGuarded(
        [&] {
            checkTable(dm, table);
            // The column is compared as text so that numbers and dates can be searched too.
            const QString sqlText =
                QStringLiteral("select ID from %1 where cast(%2 as varchar(200)) %3 ? and 排序>? "
                               "order by 排序")
                    .arg(table, column, dm.conn().dialect().likeOperator());
            QSqlQuery q = sql::select(
                dm.conn(), sqlText, {QStringLiteral("%") + text + QStringLiteral("%"), afterSort});
            if (q.next())
                found = q.value(0).toLongLong();
        },
        QString());
    return found;
}

} // namespace varelo
