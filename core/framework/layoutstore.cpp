/*
 * Reads and writes three layout tables keyed by name: grid widths in 表格宽度 (one 列宽 text per grid),
 * column display rows in 表格显示 and form rectangles in FormInfo. Each load reads the lowest-ID row
 * for its key and returns nothing when there is none. Each save looks up that same lowest ID
 * inside runTransaction, then updates it or inserts a row when the key has none, so repeated saves
 * rewrite one row. Width lists go through formatWidths and parseWidths, which undo each other for
 * lists of integers.
 */
#include "layoutstore.h"

#include "data/sql.h"
#include "data/transaction.h"

namespace varelo::layout {

QString formatWidths(const QList<int> &widths)
{
    // Each width gets its own trailing "|", so an empty list gives an empty text and 30, 120, 85
    // give "30|120|85|".
    QString s;
    for (int w : widths)
        s += QString::number(w) + QLatin1Char('|');
    return s;
}

QList<int> parseWidths(const QString &text)
{
    QList<int> out;
    QStringList pieces = text.split(QLatin1Char('|'));
    // split always returns at least one piece, so dropping the last is never done on an empty
    // list: "30|120|85|" splits to 30, 120, 85 and an empty piece that is dropped, while "" or
    // "abc" leave nothing. A piece that is not a number becomes 0.
    pieces.removeLast(); // what follows the last "|" (or the whole text without one)
    for (const QString &p : pieces)
        out.append(p.trimmed().toInt());
    return out;
}

std::optional<SavedWidths> loadGridWidths(Connection &conn, const QString &key)
{
    QSqlQuery q = sql::select(
        conn, QStringLiteral("select 列数,列宽 from 表格宽度 where 名称=? order by ID"), {key});
    if (!q.next())
        return std::nullopt;
    // The stored 列数 count is returned as it is and is not checked against the number of parsed
    // widths.
    return SavedWidths{q.value(0).toInt(), parseWidths(q.value(1).toString())};
}

Result saveGridWidths(Connection &conn, const QString &key, const QList<int> &widths)
{
    return runTransaction(
        conn,
        [&] {
            // The lowest ID is read inside the same transaction as the write that depends on it; a
            // key that already has several rows only has its first one updated.
            const QVariant id = sql::scalar(
                conn, QStringLiteral("select min(ID) from 表格宽度 where 名称=?"), {key});
            if (id.isNull())
                sql::execute(conn,
                             QStringLiteral("insert into 表格宽度(名称,列数,列宽) values(?,?,?)"),
                             {key, int(widths.size()), formatWidths(widths)});
            else
                sql::execute(conn, QStringLiteral("update 表格宽度 set 列数=?,列宽=? where ID=?"),
                             {int(widths.size()), formatWidths(widths), id});
        },
        QString());
}

QList<ColumnDisplay> loadColumnDisplay(Connection &conn, const QString &key)
{
    QList<ColumnDisplay> out;
    QSqlQuery q = sql::select(
        conn, QStringLiteral("select ID,字段,显示名称,显示 from 表格显示 where 表名=? order by ID"),
        {key});
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toInt() != 0});
    return out;
}

Result addColumnDisplay(Connection &conn, const QString &key, const QList<ColumnDisplay> &rows)
{
    return runTransaction(
        conn,
        [&] {
            for (const ColumnDisplay &r : rows)
                sql::execute(
                    conn,
                    QStringLiteral("insert into 表格显示(表名,字段,显示名称,显示) values(?,?,?,?)"),
                    {key, r.field, r.caption, r.shown ? 1 : 0});
        },
        QStringLiteral("设置表格出现错误！"));
}

bool isSystemField(const QString &field)
{
    return field.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0;
}

Result changeColumnDisplay(Connection &conn, const ColumnDisplay &row, const QString &caption,
                           bool shown)
{
    // These checks run before any transaction is opened. The test ignores case, so "id" and "Id"
    // are refused, but a name such as "仓库ID" is not.
    if (isSystemField(row.field))
        return Result::failure(QStringLiteral("系统字段不允许修改！"));
    if (caption.trimmed().isEmpty())
        return Result::failure(QStringLiteral("显示名称不能为空！"));
    return runTransaction(
        conn,
        [&] {
            // Only row.id picks the row; the caption is written as given, untrimmed, because
            // trimming served only the emptiness check.
            sql::execute(conn, QStringLiteral("update 表格显示 set 显示名称=?,显示=? where ID=?"),
                         {caption, shown ? 1 : 0, row.id});
        },
        QStringLiteral("保存出现错误!"));
}

std::optional<QRect> loadFormPosition(Connection &conn, const QString &formName)
{
    // The four names are double-quoted because LEFT is an SQL keyword; as with widths, only the
    // lowest-ID row of the form counts.
    QSqlQuery q = sql::select(conn,
                              QStringLiteral("select \"left\",\"top\",\"width\",\"height\" from "
                                             "FormInfo where formname=? order by ID"),
                              {formName});
    if (!q.next())
        return std::nullopt;
    return QRect(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt());
}

Result saveFormPosition(Connection &conn, const QString &formName, const QRect &rect)
{
    return runTransaction(
        conn,
        [&] {
            const QVariant id = sql::scalar(
                conn, QStringLiteral("select min(ID) from FormInfo where formname=?"), {formName});
            // The same four values feed both statements: after the form name for the insert,
            // before the ID for the update, matching the order of the placeholders.
            const QVariantList geo{rect.x(), rect.y(), rect.width(), rect.height()};
            if (id.isNull())
                sql::execute(
                    conn,
                    QStringLiteral("insert into FormInfo(formname,\"left\",\"top\",\"width\","
                                   "\"height\") values(?,?,?,?,?)"),
                    QVariantList{formName} + geo);
            else
                sql::execute(conn,
                             QStringLiteral("update FormInfo set \"left\"=?,\"top\"=?,\"width\"=?,"
                                            "\"height\"=? where ID=?"),
                             geo + QVariantList{id});
        },
        QString());
}

} // namespace varelo::layout
