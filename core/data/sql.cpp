#include "sql.h"

#include "enginestatement.h"

#include <QSqlError>
#include <QSqlRecord>

namespace varelo::sql {

namespace {
void bindAll(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
}

// The driver's way, once the connection is checked.
QSqlQuery &execCached(Connection &conn, const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = conn.cached(sql);
    q.finish();
    bindAll(q, values);
    if (!q.exec())
        throw SqlError(sql, conn.statementError(q.lastError()));
    return q;
}
} // namespace

QSqlQuery &exec(Connection &conn, const QString &sql, const QVariantList &values)
{
    conn.beforeStatement();
    conn.ensureLink();
    return execCached(conn, sql, values);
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

// On the embedded engine the statement runs on its own prepared statement, without the
// driver's per-value work; what the engine cannot take the same way goes the driver's way.
QVariant scalar(Connection &conn, const QString &sql, const QVariantList &values,
                const QVariant &def)
{
    conn.beforeStatement();
    conn.ensureLink();
    QVariant v = def;
    EngineStatement st(conn, sql, values);
    if (st.ready()) {
        if (st.step() && !st.isNull(0))
            v = st.value(0);
        return v;
    }
    QSqlQuery &q = execCached(conn, sql, values);
    if (q.next() && !q.value(0).isNull())
        v = q.value(0);
    q.finish();
    return v;
}

bool exists(Connection &conn, const QString &sql, const QVariantList &values)
{
    conn.beforeStatement();
    conn.ensureLink();
    EngineStatement st(conn, sql, values);
    if (st.ready())
        return st.step();
    QSqlQuery &q = execCached(conn, sql, values);
    const bool any = q.next();
    q.finish();
    return any;
}

int execute(Connection &conn, const QString &sql, const QVariantList &values)
{
    conn.beforeStatement();
    conn.ensureLink();
    EngineStatement st(conn, sql, values);
    if (st.ready()) {
        st.step();
        return st.changes();
    }
    QSqlQuery &q = execCached(conn, sql, values);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

qint64 insert(Connection &conn, const QString &sql, const QVariantList &values)
{
    conn.beforeStatement();
    conn.ensureLink();
    // SQLite gives the new row's ID without a RETURNING clause, which costs it several times
    // the insert itself; its ID columns are the rowid.
    if (conn.dialect().isSqlite()) {
        EngineStatement st(conn, sql, values);
        if (st.ready()) {
            st.step();
            return st.lastInsertId();
        }
        QSqlQuery &q = execCached(conn, sql, values);
        const qint64 id = q.lastInsertId().toLongLong();
        q.finish();
        return id;
    }
    QSqlQuery &q = execCached(conn, sql + QStringLiteral(" returning ID"), values);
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
