#pragma once

#include "connection.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace varelo {

// A forward-only read of a statement's rows for callers that know the types of its columns
// and read many rows: on the embedded engine the values come straight from its statement
// (no QVariant or QString per value), elsewhere through a streamed query. Nothing else may
// run on the connection until the scan is destroyed (see sql::stream). Errors throw SqlError.
class RowScan
{
public:
    RowScan(Connection &conn, const QString &sql, const QVariantList &values = {});
    ~RowScan();
    RowScan(const RowScan &) = delete;
    RowScan &operator=(const RowScan &) = delete;

    bool next();
    // The columns' names as the statement gives them.
    QStringList columnNames() const;

    bool isNull(int column) const;
    double number(int column) const;  // NULL reads 0
    qint64 integer(int column) const; // NULL reads 0
    // The text as UTF-8; the bytes are valid until next().
    QByteArray utf8(int column) const;
    // Text comes as a QString, or as its UTF-8 bytes (a QByteArray) when `textAsUtf8` is set
    // and the engine stores it so.
    QVariant value(int column, bool textAsUtf8 = false) const;

private:
    Connection &m_conn;
    QString m_sql;
    void *m_stmt = nullptr; // sqlite3_stmt
    std::unique_ptr<QSqlQuery> m_query;
};

} // namespace varelo
