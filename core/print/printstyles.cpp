#include "printstyles.h"

#include "data/connection.h"
#include "data/log.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "util/paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace varelo::print {

namespace {

const QString kFetchError = QStringLiteral("获取报表出现错误！");
const QString kSaveError = QStringLiteral("保存出现错误！");

// The query must select every column read here; both selects in this file use the same column
// list.
PrintStyle styleOf(const QSqlQuery &q)
{
    PrintStyle s;
    s.id = sql::field(q, QStringLiteral("ID")).toLongLong();
    s.category = sql::field(q, QStringLiteral("类别")).toString();
    s.name = sql::field(q, QStringLiteral("样式名称")).toString();
    s.templateText = sql::field(q, QStringLiteral("文件")).toString();
    s.system = sql::field(q, QStringLiteral("系统")).toInt() != 0;
    s.fixedRows = sql::field(q, QStringLiteral("固定行打印")).toInt() != 0;
    s.fixedRowCount = sql::field(q, QStringLiteral("固定行数")).toInt();
    return s;
}

// `found` is false for an unknown ID, and the returned style is then default-constructed.
PrintStyle styleById(Connection &conn, qint64 id, bool *found)
{
    QSqlQuery q = sql::select(
        conn,
        QStringLiteral("select ID,类别,样式名称,文件,系统,固定行打印,固定行数 from 打印表 where ID=?"),
        {id});
    *found = q.next();
    return *found ? styleOf(q) : PrintStyle{};
}

// Name and row count checked the same for a new and a changed style.
void checkStyle(Connection &conn, const QString &category, const QString &name, bool fixedRows,
                int fixedRowCount, qint64 exceptId)
{
    // The name is compared trimmed everywhere, so "  A " and "A" are the same name.
    if (name.trimmed().isEmpty())
        throw Refusal(QStringLiteral("样式名称不能为空！"));
    // A row count only matters with fixed-row printing; when fixedRows is off any count passes and
    // is stored as 0.
    if (fixedRows && fixedRowCount <= 0)
        throw Refusal(QStringLiteral("固定行数必须大于0！"));
    // the print dialog finds a style by its name
    if (sql::exists(conn,
                    QStringLiteral("select 1 from 打印表 where 类别=? and 样式名称=? and ID<>?"),
                    {category, name.trimmed(), exceptId}))
        throw Refusal(QStringLiteral("样式名称已经存在！"));
}

} // namespace

QList<PrintStyle> loadStyles(Connection &conn, const QString &category)
{
    QList<PrintStyle> out;
    QSqlQuery q = sql::select(conn,
                              QStringLiteral("select ID,类别,样式名称,文件,系统,固定行打印,固定行数 "
                                             "from 打印表 where 类别=? order by ID"),
                              {category});
    while (q.next())
        out.append(styleOf(q));
    return out;
}

// The style is matched by exact name against loadStyles, so the first by ID wins if names repeat.
Result fetchStyle(Connection &conn, const QString &category, const QString &name, PrintStyle *out)
{
    bool found = false;
    const Result r = runGuarded(
        [&] {
            for (const PrintStyle &s : loadStyles(conn, category)) {
                if (s.name == name) {
                    *out = s;
                    found = true;
                    return;
                }
            }
        },
        kFetchError);
    if (!r)
        return r;
    // An empty name fails even when a style with an empty name exists.
    if (!found || name.isEmpty())
        return Result::failure(kFetchError, QStringLiteral("no style %1 of %2").arg(name, category));
    return Result::success();
}

Result saveTemplate(Connection &conn, qint64 styleId, const QString &templateText)
{
    return runTransaction(
        conn,
        [&] {
            // Any row count other than one, such as an unknown ID, is refused inside the
            // transaction.
            if (sql::execute(conn, QStringLiteral("update 打印表 set 文件=? where ID=?"),
                             {templateText, styleId}) != 1)
                throw Refusal(QStringLiteral("保存报表出现错误！"));
        },
        QStringLiteral("保存报表出现错误！"));
}

Result addStyle(Connection &conn, const QString &category, const QString &name, bool fixedRows,
                int fixedRowCount, qint64 *newId)
{
    return runTransaction(
        conn,
        [&] {
            // Passing -1 as exceptId lets the duplicate check look at all existing styles of the
            // category.
            checkStyle(conn, category, name, fixedRows, fixedRowCount, -1);
            // The first system style by ID gives the starting template; with none, the QString()
            // default makes the new style's template empty.
            const QString systemTemplate =
                sql::scalar(conn,
                            QStringLiteral("select 文件 from 打印表 where 类别=? and 系统=1 "
                                           "order by ID"),
                            {category}, QString())
                    .toString();
            // New styles are always user styles (系统=0), and the row count is zeroed unless
            // fixedRows is set.
            const qint64 id = sql::insert(
                conn,
                QStringLiteral("insert into 打印表(类别,样式名称,文件,系统,固定行打印,固定行数) "
                               "values(?,?,?,0,?,?)"),
                {category, name.trimmed(), systemTemplate, fixedRows ? 1 : 0,
                 fixedRows ? fixedRowCount : 0});
            // newId is optional; callers that don't need the ID pass nullptr.
            if (newId)
                *newId = id;
        },
        kSaveError);
}

Result changeStyle(Connection &conn, qint64 id, const QString &name, bool fixedRows,
                   int fixedRowCount)
{
    return runTransaction(
        conn,
        [&] {
            bool found = false;
            // The style is looked up inside the transaction, so its category and 系统 flag are read
            // under the same transaction as the update.
            const PrintStyle s = styleById(conn, id, &found);
            if (!found)
                throw Refusal(kSaveError);
            if (s.system)
                throw Refusal(QStringLiteral("系统样式不能被修改！"));
            // The style's own ID is excluded, so keeping its current name doesn't count as a
            // duplicate.
            checkStyle(conn, s.category, name, fixedRows, fixedRowCount, id);
            // the clerk's template stays as designed
            sql::execute(conn,
                         QStringLiteral("update 打印表 set 样式名称=?,固定行打印=?,固定行数=? "
                                        "where ID=? and 系统=0"),
                         {name.trimmed(), fixedRows ? 1 : 0, fixedRows ? fixedRowCount : 0, id});
        },
        kSaveError);
}

Result deleteStyle(Connection &conn, qint64 id)
{
    return runTransaction(
        conn,
        [&] {
            bool found = false;
            const PrintStyle s = styleById(conn, id, &found);
            // An unknown ID is not an error: the function returns success with nothing deleted.
            if (!found)
                return;
            if (s.system)
                throw Refusal(QStringLiteral("系统样式不能被删除！"));
            sql::execute(conn, QStringLiteral("delete from 打印表 where ID=? and 系统=0"), {id});
        },
        QStringLiteral("删除出现错误！"));
}

// The placeholders match what renderSections provides: columns from RowBuilder::columns with
// percentage widths, and each frdbMaster row's cells with text and align for the visible columns.
QString genericListTemplate()
{
    return QStringLiteral(
        "<html><body>\n"
        "<h2 align=\"center\">{{类别}}</h2>\n"
        "<p>{{var1}} {{var2}} {{var3}} {{var4}}</p>\n"
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
        "<thead><tr>{{#columns}}<th width=\"{{width}}%\">{{caption}}</th>{{/columns}}</tr></thead>\n"
        "{{#frdbMaster}}<tr>{{#cells}}<td align=\"{{align}}\">{{text}}</td>{{/cells}}</tr>\n"
        "{{/frdbMaster}}</table>\n"
        "<p align=\"right\">{{企业.公司名称}}　打印日期：{{打印日期}}</p>\n"
        "</body></html>\n");
}

Result ensureSystemStyles(Connection &conn)
{
    // Without the shipped file nothing is checked and the failure carries the path and the file
    // error.
    const QString path = sharePath(QStringLiteral("templates/打印表.dat"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("获取报表出现错误！"), path + f.errorString());
    // Content that is not a JSON array reads as an empty array, so nothing is added.
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    QSet<QString> present;
    const Result read = runGuarded(
        [&] {
            QSqlQuery q = sql::select(
                conn, QStringLiteral("select 类别,样式名称 from 打印表 where 系统=1"));
            while (q.next())
                present.insert(q.value(0).toString() + QChar(1) + q.value(1).toString());
        },
        kSaveError);
    if (!read)
        return read;
    QList<QJsonObject> missing;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        // Only system rows of the file are copied; existing rows are never overwritten, only
        // missing pairs are inserted.
        if (o.value(QStringLiteral("系统")).toInt() != 1)
            continue;
        const QString key = o.value(QStringLiteral("类别")).toString() + QChar(1) +
                            o.value(QStringLiteral("样式名称")).toString();
        if (!present.contains(key))
            missing.append(o);
    }
    if (missing.isEmpty())
        return Result::success();
    // All missing styles are inserted in one transaction.
    return runTransaction(
        conn,
        [&] {
            for (const QJsonObject &o : missing)
                sql::execute(conn,
                             QStringLiteral("insert into 打印表(类别,样式名称,文件,系统,固定行打印,"
                                            "固定行数) values(?,?,?,1,?,?)"),
                             {o.value(QStringLiteral("类别")).toString(),
                              o.value(QStringLiteral("样式名称")).toString(),
                              o.value(QStringLiteral("文件")).toString(),
                              o.value(QStringLiteral("固定行打印")).toInt(),
                              o.value(QStringLiteral("固定行数")).toInt()});
        },
        kSaveError);
}

Result ensureListStyle(Connection &conn, const QString &category)
{
    return runTransaction(
        conn,
        [&] {
            // Any style at all, system or not, keeps the generic one from being added.
            if (sql::exists(conn, QStringLiteral("select 1 from 打印表 where 类别=?"), {category}))
                return;
            sql::execute(conn,
                         QStringLiteral("insert into 打印表(类别,样式名称,文件,系统,固定行打印,"
                                        "固定行数) values(?,?,?,1,0,0)"),
                         {category, QStringLiteral("默认样式"), genericListTemplate()});
        },
        kSaveError);
}

} // namespace varelo::print
