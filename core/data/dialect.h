#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <QVariant>

namespace varelo {

enum class Backend { Sqlite, Postgres };

// Everything that differs between the embedded engine and the server lives here.
class Dialect
{
public:
    explicit Dialect(Backend backend)
        : m_backend(backend)
    {}

    Backend backend() const { return m_backend; }
    bool isSqlite() const { return m_backend == Backend::Sqlite; }
    bool isPostgres() const { return m_backend == Backend::Postgres; }
    QString name() const { return isSqlite() ? QStringLiteral("sqlite") : QStringLiteral("postgresql"); }

    // Statement that opens a writing transaction. SQLite takes the write lock at once
    // so a reader never has to upgrade half-way (that upgrade fails with SQLITE_BUSY).
    QString beginWrite() const;
    QString beginRead() const { return QStringLiteral("BEGIN"); }

    // Suffix that locks the selected rows for the rest of the transaction.
    QString forUpdate() const;
    // Whether reading a changed row back through RETURNING beats a second statement: on the
    // server it saves a round trip; SQLite buffers RETURNING rows in a temporary table.
    bool returningSavesRoundTrip() const { return isPostgres(); }

    // A column in a condition that must not choose the index (so that an ordered index with a
    // LIMIT wins over a range scan and a sort): SQLite's unary "+"; the server plans that itself.
    QString withoutIndex(const QString &column) const
    {
        return isSqlite() ? QStringLiteral("+") + column : column;
    }

    // Case-insensitive LIKE operator (ASCII case on both engines).
    QString likeOperator() const;

    // Expands the type tokens of the creation script.
    QString expandScript(const QString &batch) const;

    // Values bound for date and date-time columns.
    QVariant date(const QDate &d) const;
    QVariant dateTime(const QDateTime &dt) const;

    // Failures that go away when the whole transaction is tried again.
    bool isRetryable(const QSqlError &error) const;
    // A unique index refused the row.
    bool isUniqueViolation(const QSqlError &error) const;

private:
    Backend m_backend;
};

} // namespace varelo
