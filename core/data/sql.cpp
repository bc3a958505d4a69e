#include "sql.h"

#include <QSqlError>
#include <QSqlRecord>

namespace varelo::sql {

namespace {
void bindAll(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
}
} // namespace

QSqlQuery &exec(Connection &conn, const QString &sql, const QVariantList &values)
{
    conn.beforeStatement();
    conn.ensureLink();
    QSqlQuery &q = conn.cached(sql);
    q.finish();
    bindAll(q, values);
    if (!q.exec())
        throw SqlError(sql, conn.statementError(q.lastError()));
    return q;
}

namespace {
QSqlQuery run(Connection &conn, const QString &sql, const QVariantList &values, bool forwardOnly)
{
    conn.beforeStatement();
    conn.ensureLink();
    QSqlQuery q(conn.db());
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throw SqlError(QStringLiteral("prepare ") + sql, conn.statementError(q.lastError()));
    bindAll(q, values);
    if (!q.exec())
        throw SqlError(sql, conn.statementError(q.lastError()));
    return q;
}
} // namespace

QSqlQuery select(Connection &conn, const QString &sql, const QVariantList &values)
{
    // SQLite steps its statements independently; the PostgreSQL driver reads a forward-only
    // result in single-row mode and discards its unread rows when another statement is sent,
    // so there the whole result is fetched at once.
    return run(conn, sql, values, conn.dialect().isSqlite());
}

QSqlQuery stream(Connection &conn, const QString &sql, const QVariantList &values)
{
    return run(conn, sql, values, true);
}

QVariant scalar(Connection &conn, const QString &sql, const QVariantList &values,
                const QVariant &def)
{
    QSqlQuery &q = exec(conn, sql, values);
    QVariant v = def;
    if (q.next() && !q.value(0).isNull())
        v = q.value(0);
    q.finish();
    return v;
}

bool exists(Connection &conn, const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = exec(conn, sql, values);
    const bool any = q.next();
    q.finish();
    return any;
}

int execute(Connection &conn, const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = exec(conn, sql, values);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

qint64 insert(Connection &conn, const QString &sql, const QVariantList &values)
{
    // SQLite gives the new row's ID without a RETURNING clause, which costs it several times
    // the insert itself; its ID columns are the rowid.
    if (conn.dialect().isSqlite()) {
        QSqlQuery &q = exec(conn, sql, values);
        const qint64 id = q.lastInsertId().toLongLong();
        q.finish();
        return id;
    }
    QSqlQuery &q = exec(conn, sql + QStringLiteral(" returning ID"), values);
    qint64 id = 0;
    if (q.next())
        id = q.value(0).toLongLong();
    q.finish();
    return id;
}

QList<QVariantMap> rows(Connection &conn, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = select(conn, sql, values);
    QList<QVariantMap> out;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), q.value(i));
        out.append(m);
    }
    return out;
}

QVariant field(const QSqlQuery &q, const QString &name)
{
    const int i = q.record().indexOf(name);
    return i < 0 ? QVariant() : q.value(i);
}

} // namespace varelo::sql
