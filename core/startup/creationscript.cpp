/*
 * Builds a new account set: it reads the creation script from the shared data, splits the script
 * into batches at GO lines and runs each batch after the connection's dialect has expanded it,
 * then inserts the fixed seed rows and appends the grid and print templates from JSON files.
 * runCreationScript wraps execCreationScript in one runTransaction call. The seeding and template
 * functions open no transaction of their own and throw SqlError. Seeding inserts the retail
 * customer with the explicit ID 0, so it then resets that table's identity, which does work only
 * on Postgres.
 */
#include "creationscript.h"

#include "data/sql.h"
#include "data/transaction.h"
#include "util/password.h"
#include "util/paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace varelo {

namespace {

// Template data files and the tables they fill, in loading order.
const struct
{
    const char *file;
    const char *table;
} kTemplates[] = {
    {"表格宽度.dat", "表格宽度"},
    {"打印表.dat", "打印表"},
    {"表格显示.dat", "表格显示"},
};

// Wraps a plain message as an SqlError of unknown type, so file, JSON and table-name problems
// reach callers the same way driver errors do.
SqlError failure(const QString &context, const QString &text)
{
    return SqlError(context, QSqlError(QString(), text, QSqlError::UnknownError));
}

// A text file is read line by line: a final line break does not start another line.
QStringList scriptLines(const QString &text)
{
    // Splitting "a\nb\n" gives "a", "b" and "". The trailing empty entry is dropped only when the
    // text ends with a newline, so inner blank lines stay. Empty text still yields one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    // Strips the carriage return left by CRLF files, so GO lines still match and batches carry no
    // stray \r.
    for (QString &l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    return lines;
}

bool isGo(const QString &line)
{
    // Surrounding whitespace and letter case are ignored, so " go " and "Go" count, while "GO;"
    // does not.
    return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

// One parameterized insert: the UTF-8 statement text and the values bound to its placeholders in
// order.
struct SeedRow
{
    const char *sql;
    QVariantList values;
};

void seedRows(Connection &conn)
{
    const QList<SeedRow> seeds = {
        {"insert into 往来单位表(ID,单位代码,单位名称,客户,排序) values(?,?,?,?,?)",
         {0, QStringLiteral("0000"), QStringLiteral("零售客户"), 1, 1}},
        {"insert into 企业信息表(公司名称) values(?)", {QStringLiteral("Varelo公司")}},
        {"insert into 参数表(允许负库存,小数点位数,允许修改出库价) values(?,?,?)", {1, 2, 1}},
        {"insert into 角色表(角色代码,角色名称,排序) values(?,?,?)",
         {QStringLiteral("001"), QStringLiteral("系统管理员"), 1}},
        {"insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
         {QStringLiteral("管理员"), hashPassword(QString()), 1, 1}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("采购入库"), QStringLiteral("入库"), 1}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("销售退货"), QStringLiteral("入库"), 2}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("完工入库"), QStringLiteral("入库"), 3}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("采购退货"), QStringLiteral("出库"), 4}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("销售出货"), QStringLiteral("出库"), 5}},
        {"insert into 出入库类型表(出入库类型,出入库,排序) values(?,?,?)",
         {QStringLiteral("领料出库"), QStringLiteral("出库"), 6}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("交房租"), QStringLiteral("支出"), 1}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("支付工资"), QStringLiteral("支出"), 2}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("交电话费"), QStringLiteral("支出"), 3}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("交水电费"), QStringLiteral("支出"), 4}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("付货款"), QStringLiteral("支出"), 5}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("收货款"), QStringLiteral("收入"), 6}},
        {"insert into 收支类型表(收支类型,收支,排序) values(?,?,?)",
         {QStringLiteral("股票收益"), QStringLiteral("收入"), 7}},
        {"insert into 币种表(货币代码,货币名称,货币符号,货币汇率,排序) values(?,?,?,?,?)",
         {QStringLiteral("RMB"), QStringLiteral("人民币"), QStringLiteral("￥"), 1.0, 1}},
        {"insert into 帐户表(帐户代码,帐户名称,帐户类型,排序,币种ID) values(?,?,?,?,?)",
         {QStringLiteral("XJ"), QStringLiteral("现金帐户"), QStringLiteral("现金"), 1, 1}},
    };
    // Entry 4 is the 用户表 row, and its value 1 is the result of hashPassword. An empty result
    // counts as failed hashing and stops seeding before any row is written.
    if (seeds.at(4).values.at(1).toString().isEmpty())
        throw failure(QStringLiteral("seed"), QStringLiteral("password hashing failed"));
    // Rows go in list order, one statement each. The first failing insert throws and leaves the
    // remaining rows unwritten.
    for (const SeedRow &s : seeds)
        sql::execute(conn, QString::fromUtf8(s.sql), s.values);
    // the retail customer was inserted with its explicit ID 0
    resetIdentity(conn, QStringLiteral("往来单位表"));
}

// Maps JSON to bind values: booleans become 1 or 0, whole doubles become qint64 (3.0 gives 3,
// while 2.5 stays a double), null and undefined become a null QVariant, and anything else goes
// through toString.
QVariant jsonValue(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return qint64(d);
        return d;
    }
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toString();
}

// Appends the rows of one template file (a JSON array of objects keyed by column) to `table`.
void loadTemplate(Connection &conn, const QString &fileName, const QString &table)
{
    const QString path = sharePath(QStringLiteral("templates/") + fileName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw failure(path, f.errorString());
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A parse error or a top level that is not an array aborts the load, and the message carries
    // the file path.
    if (pe.error != QJsonParseError::NoError || !doc.isArray())
        throw failure(path, pe.error != QJsonParseError::NoError ? pe.errorString()
                                                                 : QStringLiteral("not an array"));

    // The file's keys must be columns of the table; the table numbers the rows itself.
    const QSqlRecord columns =
        sql::select(conn, QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"))
            .record();
    const QJsonArray rows = doc.array();
    for (const QJsonValue &rowValue : rows) {
        if (!rowValue.isObject())
            throw failure(path, QStringLiteral("row is not an object"));
        const QJsonObject row = rowValue.toObject();
        QStringList names;
        QVariantList values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            // ID keys are skipped in any letter case.
            if (it.key().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                continue;
            // The key is looked up in the record of an always-empty select. QSqlRecord::indexOf
            // matches case-insensitively, and the stored name is the table's own spelling of the
            // column.
            const int i = columns.indexOf(it.key());
            if (i < 0)
                throw failure(path, QStringLiteral("unknown column %1 of %2").arg(it.key(), table));
            names << columns.fieldName(i);
            values << jsonValue(it.value());
        }
        // An object that has only an ID key, or no keys at all, adds no row.
        if (names.isEmpty())
            continue;
        // One placeholder per column. Names and values stay aligned because both are appended in
        // the same pass over the object's keys.
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        sql::execute(conn,
                     QStringLiteral("insert into %1 (%2) values (%3)")
                         .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                     values);
    }
}

// Returns the whole file decoded as UTF-8. On an open failure it writes the path and reason to
// *error and returns an empty string, so error is dereferenced only then.
QString scriptText(QString *error)
{
    const QString path = sharePath(QStringLiteral("db/db.sql"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Runs the text unprepared with no bound values. The failing text itself becomes the SqlError
// context.
void execStatementText(Connection &conn, const QString &text)
{
    QSqlQuery q(conn.db());
    if (!q.exec(text))
        throw SqlError(text, q.lastError());
}

QString readCreationScript(QString *error)
{
    return scriptText(error);
}

void seedAccountSet(Connection &conn)
{
    seedRows(conn);
}

void loadTemplates(Connection &conn, const std::function<void()> &afterEach)
{
    for (const auto &t : kTemplates) {
        loadTemplate(conn, QString::fromUtf8(t.file), QString::fromUtf8(t.table));
        if (afterEach)
            afterEach();
    }
}

void execCreationScript(Connection &conn, const QString &scriptText, const ProgressFn &progress)
{
    const QStringList lines = scriptLines(scriptText);
    // Batches are counted first only to report progress.
    int batches = 0;
    for (const QString &l : lines) {
        if (isGo(l))
            ++batches;
    }
    // A last line that is not GO means one more batch after the final GO. For example, "A", "GO",
    // "B" counts 2.
    if (lines.isEmpty() || !isGo(lines.last()))
        ++batches;

    // A line starts a batch; the following lines up to a "GO" line are appended with a blank.
    // A "GO" line is never sent, but one that starts a batch is the whole batch.
    int i = 0;
    int done = 0;
    const int n = int(lines.size());
    while (i < n) {
        // Trace of "create a", "(x int)", "GO", "GO", "insert b": the first batch is "create a (x
        // int)", the second GO starts and ends a batch of just "GO", and "insert b" is the last
        // batch. The count is 2 GO lines plus 1, which is 3, and done reaches 3.
        QString batch = lines.at(i);
        QString current = lines.at(i);
        ++i;
        while (i < n && !isGo(current)) {
            current = lines.at(i);
            ++i;
            if (!isGo(current))
                batch += QLatin1Char(' ') + current;
        }
        // Each batch passes through the dialect's expandScript right before it runs, so rewriting
        // is per batch and not per script.
        execStatementText(conn, conn.dialect().expandScript(batch));
        if (progress)
            progress(++done, qMax(batches, done), QString());
    }
}

Result runCreationScript(Connection &conn, const QString &scriptText, const ProgressFn &progress)
{
    // The lambda captures by reference and runs within this call, so conn, scriptText and progress
    // outlive it.
    return runTransaction(
        conn, [&] { execCreationScript(conn, scriptText, progress); },
        QStringLiteral("创建数据表出现错误！"));
}

void resetIdentity(Connection &conn, const QString &table)
{
    // Other dialects return at once without touching the table.
    if (!conn.dialect().isPostgres())
        return;
    static const QRegularExpression plainName(QStringLiteral("^[\\p{L}\\p{N}_]+$"));
    // The table name is spliced into the SQL text, so only letters, digits and underscores are
    // accepted. 往来单位表 passes, while "a b" or "x;y" throws before any query.
    if (!plainName.match(table).hasMatch())
        throw failure(QStringLiteral("reset identity"), QStringLiteral("bad table name ") + table);
    // setval with is_called false makes the next nextval return max(ID)+1, and an empty table
    // gives 1. With only the seeded row of ID 0, the next ID is 1. The table name is also bound as
    // a parameter for pg_get_serial_sequence, with the column given as 'id'.
    sql::scalar(conn,
                QStringLiteral("select setval(pg_get_serial_sequence(?, 'id'), "
                               "coalesce((select max(ID) from %1), 0) + 1, false)")
                    .arg(table),
                {table});
}

} // namespace varelo
