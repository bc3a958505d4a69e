/*
 * Builds and runs the statements that write a RowBatch's rows. On the server, writeAll turns each
 * non-empty batch into named parts of a single WITH statement (serverParts) and binds each column
 * as one array literal (serverArrays), so any number of batches and rows costs one execution. On
 * the embedded engine each batch runs alone through writeBlocks, which cuts its rows into blocks
 * of 256, 16 and 1 and runs one multi-row VALUES statement from blockStatement per block.
 * idListCondition and idList are a pair: the condition's placeholder takes the value idList builds
 * for the same dialect and count.
 */
#include "rowbatch.h"

#include "connection.h"
#include "dialect.h"
#include "sql.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

namespace varelo {

namespace {

// Null as the drivers bind it: no value, or a null string or date.
bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // QVariant::isNull does not look inside a QString or QDate, so a null string or an invalid
    // date is caught here; an empty but non-null string stays a value.
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    default:
        return false;
    }
}

// One element of a server array literal. Doubles are written in their shortest exact form,
// so the server reads back the very same double.
QString arrayElement(const QVariant &v, BatchType type)
{
    // A null becomes the bare word NULL, which the server's array reader takes as a missing
    // element; a quoted element, even "NULL", is text.
    if (isNullValue(v))
        return QStringLiteral("NULL");
    switch (type) {
    case BatchType::Int:
        return QString::number(v.toLongLong());
    case BatchType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case BatchType::Date:
        // A date held as a QDate is written in ISO form; a date in any other type falls through
        // and goes as quoted text for the date[] cast to read.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        break;
    case BatchType::Text:
        break;
    }
    QString s = v.toString();
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The cast each column's placeholder carries; Text reads as text[].
QString arrayType(BatchType type)
{
    switch (type) {
    case BatchType::Int:
        return QStringLiteral("int8[]");
    case BatchType::Double:
        return QStringLiteral("float8[]");
    case BatchType::Date:
        return QStringLiteral("date[]");
    case BatchType::Text:
        break;
    }
    return QStringLiteral("text[]");
}

// Block sizes of the embedded engine's multi-row statements, largest first.
constexpr qsizetype kBlocks[] = {256, 16, 1};
// SQLite's default limit of bound variables per statement.
constexpr qsizetype kMaxVariables = 32766;

} // namespace

RowBatch::RowBatch(QString table, QList<BatchColumn> columns)
    : m_table(std::move(table))
    , m_columns(std::move(columns))
{
}

// Key columns (the first `keys`) feed the match against the table, the others the SET list; v_n
// numbers the source rows so an insert keeps the batch's order. For table t with columns a (Int)
// and b (Text), one key, two rows and Update under w0: "w0 as (update t set b=v.b from
// unnest(?::int8[],?::text[]) with ordinality as v(a,b,v_n) where t.a=v.a)".
QStringList RowBatch::serverParts(Kind kind, int keys, const QString &name) const
{
    QStringList names, arrays, sets, match, unmatched;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString &c = m_columns.at(i).name;
        names << c;
        arrays << QStringLiteral("?::") + arrayType(m_columns.at(i).type);
        if (i < keys) {
            match << QStringLiteral("%1.%2=v.%2").arg(m_table, c);
            unmatched << QStringLiteral("u.%1=v.%1").arg(c);
        } else {
            sets << QStringLiteral("%1=v.%1").arg(c);
        }
    }
    // With one row the casts lose their [] (?::int8[] becomes ?::int8) and the constant 1 stands
    // in for v_n, so both sources give the same column list.
    const QString cols = names.join(QLatin1Char(','));
    // A single row travels as plain values: cheaper for the server than arrays to unpack.
    const QString source =
        m_rows.size() == 1
            ? QStringLiteral("(values (%1,1)) as v(%2,v_n)")
                  .arg(arrays.join(QLatin1Char(',')).remove(QStringLiteral("[]")), cols)
            : QStringLiteral("unnest(%1) with ordinality as v(%2,v_n)")
                  .arg(arrays.join(QLatin1Char(',')), cols);
    switch (kind) {
    case Kind::Insert:
        return {QStringLiteral("%1 as (insert into %2 (%3) select %3 from %4 order by v_n)")
                    .arg(name, m_table, cols, source)};
    case Kind::Update:
        return {QStringLiteral("%1 as (update %2 set %3 from %4 where %5)")
                    .arg(name, m_table, sets.join(QLatin1Char(',')), source,
                         match.join(QLatin1String(" and ")))};
    // Three parts: <name>v holds the source once, <name>u updates the rows whose keys match and
    // returns those keys, and <name> inserts the source rows whose keys match no row u returned.
    // All three see one snapshot, so the insert learns which rows were updated only from u's
    // output.
    case Kind::Upsert: {
        QStringList returned;
        for (int i = 0; i < keys; ++i)
            returned << m_table + QLatin1Char('.') + names.at(i);
        return {QStringLiteral("%1v as (select * from %2)").arg(name, source),
                QStringLiteral("%1u as (update %2 set %3 from %1v as v where %4 returning %5)")
                    .arg(name, m_table, sets.join(QLatin1Char(',')),
                         match.join(QLatin1String(" and ")), returned.join(QLatin1Char(','))),
                QStringLiteral("%1 as (insert into %2 (%3) select %3 from %1v as v where not "
                               "exists (select 1 from %1u as u where %4) order by v_n)")
                    .arg(name, m_table, cols, unmatched.join(QLatin1String(" and ")))};
    }
    }
    return {};
}

QVariantList RowBatch::serverArrays() const
{
    // One row is bound as its plain values, matching the array-less casts of serverParts; values
    // past the column list are dropped.
    if (m_rows.size() == 1)
        return m_rows.first().mid(0, m_columns.size());
    QVariantList arrays;
    // Otherwise each column becomes one array literal across all rows: rows (1,"a") and (2,null)
    // give {1,2} and {"a",NULL}. A row shorter than the column list reads NULL for the missing
    // values.
    for (int c = 0; c < m_columns.size(); ++c) {
        QString a = QStringLiteral("{");
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            if (r > 0)
                a += QLatin1Char(',');
            a += arrayElement(m_rows.at(r).value(c), m_columns.at(c).type);
        }
        a += QLatin1Char('}');
        arrays << a;
    }
    return arrays;
}

void RowBatch::writeAll(Connection &conn, const QList<Write> &writes)
{
    // Each batch runs its own blocks, in the order of `writes`; an empty batch runs no statement.
    if (!conn.dialect().isPostgres()) {
        for (const Write &w : writes)
            w.batch->writeBlocks(conn, w.kind, w.keys);
        return;
    }
    // One round trip: every write is a part of one WITH clause.
    QStringList parts;
    QVariantList values;
    // Empty batches add neither a part nor values. Names count the parts so far, so an upsert's
    // three parts (w0v, w0u, w0) make the next batch w3; each batch's values follow its parts, in
    // their placeholder order.
    for (const Write &w : writes) {
        if (w.batch->isEmpty())
            continue;
        parts << w.batch->serverParts(w.kind, w.keys, QStringLiteral("w%1").arg(parts.size()));
        values << w.batch->serverArrays();
    }
    // A WITH clause needs a main statement; select 1 is that, and the server runs data-modifying
    // parts whether or not the main statement reads them. When every batch is empty nothing is
    // sent.
    if (!parts.isEmpty())
        sql::execute(conn,
                     QStringLiteral("with ") + parts.join(QLatin1Char(',')) +
                         QStringLiteral(" select 1"),
                     values);
}

// The engine names VALUES columns column1, column2, ..., so keys and set columns refer to
// v.columnN by position. For table t with columns a and b, one key, two rows and Update: "update t
// set b=v.column2 from (values (?,?),(?,?)) as v where t.a=v.column1". Upsert relies on ON
// CONFLICT over the key columns and sets the others from excluded.
QString RowBatch::blockStatement(Kind kind, int keys, qsizetype rows) const
{
    QStringList names, sets, match;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString &c = m_columns.at(i).name;
        names << c;
        if (i < keys)
            match << QStringLiteral("%1.%2=v.column%3").arg(m_table, c).arg(i + 1);
        else if (kind == Kind::Update)
            sets << QStringLiteral("%1=v.column%2").arg(c).arg(i + 1);
        else
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    QString row = QStringLiteral("(?");
    for (int i = 1; i < m_columns.size(); ++i)
        row += QStringLiteral(",?");
    row += QLatin1Char(')');
    QString values = row;
    for (qsizetype i = 1; i < rows; ++i)
        values += QLatin1Char(',') + row;
    const QString cols = names.join(QLatin1Char(','));
    switch (kind) {
    case Kind::Insert:
        return QStringLiteral("insert into %1 (%2) values %3").arg(m_table, cols, values);
    case Kind::Update:
        return QStringLiteral("update %1 set %2 from (values %3) as v where %4")
            .arg(m_table, sets.join(QLatin1Char(',')), values, match.join(QLatin1String(" and ")));
    case Kind::Upsert:
        return QStringLiteral("insert into %1 (%2) values %3 on conflict (%4) do update set %5")
            .arg(m_table, cols, values, names.mid(0, keys).join(QLatin1Char(',')),
                 sets.join(QLatin1Char(',')));
    }
    return {};
}

void RowBatch::writeBlocks(Connection &conn, Kind kind, int keys) const
{
    qsizetype done = 0;
    // A block whose variable count would pass the limit is skipped; each size then takes as many
    // whole blocks as the rest holds. 300 rows of 10 columns run one block of 256, two of 16 and
    // twelve of 1.
    for (const qsizetype block : kBlocks) {
        if (block * m_columns.size() > kMaxVariables)
            continue;
        while (m_rows.size() - done >= block) {
            QVariantList values;
            values.reserve(block * m_columns.size());
            // Values go row by row, in the order of the (?,...) groups.
            for (qsizetype r = done; r < done + block; ++r) {
                for (int c = 0; c < m_columns.size(); ++c)
                    values << m_rows.at(r).value(c);
            }
            sql::execute(conn, blockStatement(kind, keys, block), values);
            done += block;
        }
    }
}

// `count` must equal the number of IDs bound: one ID is compared as it is, more as an array. An
// empty list ({} or []) matches no row.
QString idListCondition(const Dialect &d, const QString &column, qsizetype count)
{
    if (count == 1)
        return column + QStringLiteral("=?");
    return d.isPostgres() ? column + QStringLiteral(" = any(?::int8[])")
                          : column + QStringLiteral(" in (select value from json_each(?))");
}

QVariant idList(const Dialect &d, const QList<qint64> &ids)
{
    if (ids.size() == 1)
        return ids.first();
    // The server reads {1,2,3} through the int8[] cast; the embedded engine reads [1,2,3] with
    // json_each.
    QString s = d.isPostgres() ? QStringLiteral("{") : QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            s += QLatin1Char(',');
        s += QString::number(ids.at(i));
    }
    s += d.isPostgres() ? QLatin1Char('}') : QLatin1Char(']');
    return s;
}

} // namespace varelo
