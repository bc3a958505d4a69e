#pragma once

#include "connection.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantList>

namespace varelo {

// One run of a statement on the embedded engine's own prepared statement (see
// Connection::engineStatement), with the values bound exactly as the Qt driver binds them and
// failures reported with the driver's error. Not ready when the statement or one of its values
// is left to the driver (PostgreSQL, a value type the driver converts, a parameter count that
// does not match); then nothing has run. The statement is reset when this object goes, so it
// never holds the database.
class EngineStatement
{
public:
    EngineStatement(Connection &conn, const QString &sql, const QVariantList &values);
    ~EngineStatement();
    EngineStatement(const EngineStatement &) = delete;
    EngineStatement &operator=(const EngineStatement &) = delete;

    bool ready() const { return m_stmt != nullptr; }
    // Runs to the next row: true on a row, false at the end. Throws SqlError.
    bool step();
    bool isNull(int column) const;
    // The column typed as the driver types it (integer, double, QString, QByteArray).
    QVariant value(int column) const;
    // What the driver's numRowsAffected() and lastInsertId() give after the step.
    int changes() const;
    qint64 lastInsertId() const;

private:
    bool bindAll(const QVariantList &values);

    Connection &m_conn;
    const QString &m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    QVarLengthArray<QByteArray, 8> m_utf8; // bound text, alive until the reset
};

} // namespace varelo
