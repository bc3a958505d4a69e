#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace varelo {

class Connection;
class Dialect;

// How a batched column travels to the server (its typed array).
enum class BatchType { Int, Double, Text, Date };

struct BatchColumn
{
    QString name;
    BatchType type;
};

// Rows of one table written with a fixed number of statements whatever their count. The
// server takes each column as one bound array and the rows come out of `unnest`, so a bill of
// any length costs the same round trips; the embedded engine takes multi-row VALUES in blocks
// of a few fixed sizes (bounded variables, a bounded set of statement texts). Values are bound
// as given (null and null strings stay NULL). Table and column names come from the callers'
// fixed sets.
class RowBatch
{
public:
    RowBatch(QString table, QList<BatchColumn> columns);

    // One value per column, in column order.
    void add(QVariantList row) { m_rows.append(std::move(row)); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype size() const { return m_rows.size(); }

    // Insert: the rows in their order (new IDs are drawn in that order). Update: the first
    // `keys` columns name an existing row, the others are set on it; no two rows may name the
    // same row. Upsert: as update, and rows whose key names no row are inserted (the key needs
    // a unique index).
    enum class Kind { Insert, Update, Upsert };
    struct Write
    {
        const RowBatch *batch;
        Kind kind;
        int keys = 0;
    };

    void insert(Connection &conn) const { writeAll(conn, {{this, Kind::Insert}}); }
    void update(Connection &conn, int keys) const { writeAll(conn, {{this, Kind::Update, keys}}); }
    void upsert(Connection &conn, int keys) const { writeAll(conn, {{this, Kind::Upsert, keys}}); }

    // Runs the writes in order; the server takes them all in one statement (each a part of
    // its WITH clause, all seeing the same snapshot), so no two may touch the same rows.
    static void writeAll(Connection &conn, const QList<Write> &writes);

private:
    QStringList serverParts(Kind kind, int keys, const QString &name) const;
    QVariantList serverArrays() const;
    void writeBlocks(Connection &conn, Kind kind, int keys) const;
    QString blockStatement(Kind kind, int keys, qsizetype rows) const;

    QString m_table;
    QList<BatchColumn> m_columns;
    QList<QVariantList> m_rows;
};

// A list of IDs bound as one value, and the condition matching `column` against `count` of
// them, so that a statement's text stays the same for any number of IDs: a server array, or a
// JSON array read by the embedded engine (a single ID is compared as it is).
QString idListCondition(const Dialect &d, const QString &column, qsizetype count);
QVariant idList(const Dialect &d, const QList<qint64> &ids);

} // namespace varelo
