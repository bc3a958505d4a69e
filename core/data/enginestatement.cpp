#include "enginestatement.h"

#include "result.h"

#include <QCoreApplication>
#include <QSqlError>
#include <sqlite3.h>

namespace varelo {

namespace {

// Text the engine stores the same whether it comes as UTF-8 or as the driver's UTF-16: valid
// UTF-16 without a leading byte-order mark (which the engine strips from UTF-16 or reads as a
// swap of byte order).
bool sameAsUtf8(const QString &s)
{
    if (!s.isEmpty() && (s.front() == QChar(0xFEFF) || s.front() == QChar(0xFFFE)))
        return false;
    return QStringView(s).isValidUtf16();
}

} // namespace

EngineStatement::EngineStatement(Connection &conn, const QString &sql, const QVariantList &values)
    : m_conn(conn)
    , m_sql(sql)
{
    sqlite3_stmt *s = conn.engineStatement(sql);
    if (!s || sqlite3_bind_parameter_count(s) != values.size())
        return;
    m_stmt = s;
    if (!bindAll(values)) {
        sqlite3_clear_bindings(s);
        m_utf8.clear();
        m_stmt = nullptr;
    }
}

EngineStatement::~EngineStatement()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt); // no pointer to the caller's values outlives them
}

bool EngineStatement::bindAll(const QVariantList &values)
{
    // The driver's rules: a null value (also a null text or byte array) binds NULL; int and
    // bool an int; unsigned int and 64-bit integers a 64-bit integer; double a double; byte
    // arrays a blob; text as text. Any other type the driver converts in its own way.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        const int n = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, n);
        } else {
            switch (v.typeId()) {
            case QMetaType::QString: {
                const auto *str = static_cast<const QString *>(v.constData());
                if (str->isNull()) {
                    rc = sqlite3_bind_null(m_stmt, n);
                } else if (sameAsUtf8(*str)) {
                    m_utf8.append(str->toUtf8());
                    const QByteArray &u = m_utf8.back();
                    rc = sqlite3_bind_text(m_stmt, n, u.constData(), int(u.size()), SQLITE_STATIC);
                } else {
                    rc = sqlite3_bind_text16(m_stmt, n, str->unicode(),
                                             int(str->size() * sizeof(QChar)), SQLITE_STATIC);
                }
                break;
            }
            case QMetaType::QByteArray: {
                const auto *ba = static_cast<const QByteArray *>(v.constData());
                rc = ba->isNull() ? sqlite3_bind_null(m_stmt, n)
                                  : sqlite3_bind_blob(m_stmt, n, ba->constData(),
                                                      int(ba->size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                rc = sqlite3_bind_int(m_stmt, n, v.toInt());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_stmt, n, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_stmt, n, v.toDouble());
                break;
            default:
                return false;
            }
        }
        if (rc != SQLITE_OK)
            return false; // the driver reports it in its words
    }
    return true;
}

bool EngineStatement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // As the driver reports a failed step: a generic error's code comes from the reset.
    sqlite3 *db = sqlite3_db_handle(m_stmt);
    if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT)
        rc = sqlite3_reset(m_stmt);
    const QSqlError e(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                      QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db))),
                      QSqlError::ConnectionError, QString::number(rc));
    sqlite3_reset(m_stmt);
    throw SqlError(m_sql, m_conn.statementError(e));
}

bool EngineStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QVariant EngineStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    default:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_stmt, column)),
                       sqlite3_column_bytes16(m_stmt, column) / qsizetype(sizeof(QChar)));
    }
}

int EngineStatement::changes() const
{
    return sqlite3_changes(sqlite3_db_handle(m_stmt));
}

qint64 EngineStatement::lastInsertId() const
{
    return sqlite3_last_insert_rowid(sqlite3_db_handle(m_stmt));
}

} // namespace varelo
