/*
 * Reads a statement's rows either straight from a sqlite3 statement, prepared and bound in the
 * constructor, or through a QSqlQuery from sql::stream on other backends or when the connection
 * yields no native handle. Each accessor checks m_query first, so one of the two paths serves the
 * scan for its whole life. The statement is finalized in the destructor; failures of prepare, bind
 * and step become SqlError with the engine's message.
 */
#include "rowscan.h"

#include "result.h"
#include "sql.h"

#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace varelo {

namespace {

QSqlError engineError(sqlite3 *db)
{
    // The extended result code is kept as the error's native code.
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                     QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db)));
}

int bind(sqlite3_stmt *s, int i, const QVariant &v)
{
    // Integer kinds, Bool included (1 or 0), bind as 64-bit integers, floats as doubles, every
    // other type as its QString text.
    if (v.isNull())
        return sqlite3_bind_null(s, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(s, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, i, v.toDouble());
    default: {
        const QByteArray text = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes the engine copy the bytes, since `text` is freed when bind
        // returns.
        return sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

RowScan::RowScan(Connection &conn, const QString &sql, const QVariantList &values)
    : m_conn(conn)
    , m_sql(sql)
{
    // Other backends read through a streamed query.
    if (conn.backend() != Backend::Sqlite) {
        m_query = std::make_unique<QSqlQuery>(sql::stream(conn, sql, values));
        return;
    }
    conn.beforeStatement();
    conn.ensureLink();
    sqlite3 *db = conn.sqliteHandle();
    // An embedded connection that gives no native handle falls back to the same streamed query.
    if (!db) {
        m_query = std::make_unique<QSqlQuery>(sql::stream(conn, sql, values));
        return;
    }
    sqlite3_stmt *s = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of `sql` is compiled.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK) {
        const QSqlError e = engineError(db);
        sqlite3_finalize(s);
        throw SqlError(QStringLiteral("prepare ") + sql, e);
    }
    // The engine numbers parameters from 1, so values[i] binds to i + 1.
    for (int i = 0; i < values.size(); ++i) {
        if (bind(s, i + 1, values.at(i)) != SQLITE_OK) {
            const QSqlError e = engineError(db);
            sqlite3_finalize(s); // the destructor does not run for a constructor that throws
            throw SqlError(sql, e);
        }
    }
    m_stmt = s;
}

RowScan::~RowScan()
{
    if (m_stmt)
        sqlite3_finalize(static_cast<sqlite3_stmt *>(m_stmt));
}

bool RowScan::next()
{
    if (m_query)
        return m_query->next();
    auto *s = static_cast<sqlite3_stmt *>(m_stmt);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    // Any other result, busy or error, throws with the engine's message.
    if (rc == SQLITE_DONE)
        return false;
    throw SqlError(m_sql, engineError(sqlite3_db_handle(s)));
}

QStringList RowScan::columnNames() const
{
    QStringList names;
    if (m_query) {
        const QSqlRecord rec = m_query->record();
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        return names;
    }
    auto *s = static_cast<sqlite3_stmt *>(m_stmt);
    for (int i = 0, n = sqlite3_column_count(s); i < n; ++i)
        names << QString::fromUtf8(sqlite3_column_name(s, i));
    return names;
}

bool RowScan::isNull(int column) const
{
    if (m_query)
        return m_query->isNull(column);
    return sqlite3_column_type(static_cast<sqlite3_stmt *>(m_stmt), column) == SQLITE_NULL;
}

double RowScan::number(int column) const
{
    if (m_query)
        return m_query->value(column).toDouble();
    return sqlite3_column_double(static_cast<sqlite3_stmt *>(m_stmt), column);
}

qint64 RowScan::integer(int column) const
{
    if (m_query)
        return m_query->value(column).toLongLong();
    return sqlite3_column_int64(static_cast<sqlite3_stmt *>(m_stmt), column);
}

QByteArray RowScan::utf8(int column) const
{
    if (m_query)
        return m_query->value(column).toString().toUtf8();
    auto *s = static_cast<sqlite3_stmt *>(m_stmt);
    // The text is fetched before its length so the length counts UTF-8 bytes; fromRawData makes no
    // copy, so the bytes point into the engine's buffer. A NULL gives an empty array.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QByteArray::fromRawData(p, sqlite3_column_bytes(s, column));
}

QVariant RowScan::value(int column, bool textAsUtf8) const
{
    if (m_query)
        return m_query->value(column);
    auto *s = static_cast<sqlite3_stmt *>(m_stmt);
    // The stored type of this row's cell decides, not the declared column type; blobs take the
    // text branch.
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column);
    default: {
        const QByteArray bytes = utf8(column);
        if (textAsUtf8)
            return QByteArray(bytes.constData(), bytes.size()); // the scan's bytes are transient
        return QString::fromUtf8(bytes);
    }
    }
}

} // namespace varelo
