#include "yearend.h"

#include "data/log.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "sessions/setsessions.h"
#include "util/paths.h"
#include "util/stoppoint.h"

#include <QFile>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace varelo {

namespace {

const QString kDone = QStringLiteral("年终结存完成！请重新启动系统进入新帐套！");
const QString kFailed = QStringLiteral("年终结存失败！");

QStringList cols(const char *list)
{
    return QString::fromUtf8(list).split(QLatin1Char(','));
}

SqlError plainError(const QString &context, const QString &text)
{
    return SqlError(context, QSqlError(QString(), text, QSqlError::UnknownError));
}

// On the server the old set is read on its own connection inside one repeatable-read
// transaction, so that the copy and the check see the same state of the old set.
class OldSnapshot
{
public:
    explicit OldSnapshot(Connection &conn)
        : m_conn(conn)
    {
        if (conn.dialect().isPostgres() && conn.transactionDepth() == 0) {
            QSqlQuery q(conn.db());
            m_on = q.exec(QStringLiteral("begin isolation level repeatable read read only"));
        }
    }
    ~OldSnapshot()
    {
        if (m_on) {
            QSqlQuery q(m_conn.db());
            q.exec(QStringLiteral("commit"));
        }
    }

private:
    Connection &m_conn;
    bool m_on = false;
};

// Inserts `rows` into `table` in multi-row statements (one round trip per batch).
void bulkInsert(Connection &conn, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    const int perRow = int(columns.size());
    // Below the engines' bound-value limits (999 on old embedded engines).
    const int maxValues = conn.dialect().isSqlite() ? 990 : 400;
    const int batch = qMax(1, maxValues / perRow);
    QString oneRow = QStringLiteral("(");
    for (int i = 0; i < perRow; ++i)
        oneRow += i ? QStringLiteral(",?") : QStringLiteral("?");
    oneRow += QLatin1Char(')');
    const QString head =
        QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    QString fullText;
    for (int start = 0; start < rows.size(); start += batch) {
        const int n = qMin(batch, int(rows.size()) - start);
        QString text;
        if (n == batch && !fullText.isEmpty()) {
            text = fullText;
        } else {
            QStringList marks;
            for (int i = 0; i < n; ++i)
                marks << oneRow;
            text = head + marks.join(QLatin1Char(','));
            if (n == batch)
                fullText = text;
        }
        QVariantList values;
        values.reserve(n * perRow);
        for (int i = start; i < start + n; ++i)
            values += rows.at(i);
        sql::execute(conn, text, values);
    }
}

} // namespace

bool YearEndReport::allMatch() const
{
    for (const YearEndFigure &f : figures) {
        if (!f.matches())
            return false;
    }
    return !figures.isEmpty();
}

QStringList YearEndReport::lines() const
{
    QStringList out;
    for (const YearEndFigure &f : figures) {
        // Counts as whole numbers, amounts and quantities with two decimals.
        const bool count =
            f.what.endsWith(QStringLiteral("行数")) || f.what == QStringLiteral("逐行不一致");
        const int places = count ? 0 : 2;
        out << QStringLiteral("%1：%2 / %3%4")
                   .arg(f.what, QString::number(f.oldValue, 'f', places),
                        QString::number(f.newValue, 'f', places),
                        f.matches() ? QString() : QStringLiteral("  ← 不一致"));
    }
    return out;
}

const QStringList &YearEndService::copiedTableNames()
{
    static const QStringList tables = {
        QStringLiteral("企业信息表"),   QStringLiteral("部门表"),     QStringLiteral("币种表"),
        QStringLiteral("员工表"),       QStringLiteral("角色表"),     QStringLiteral("用户表"),
        QStringLiteral("权限表"),       QStringLiteral("仓库表"),     QStringLiteral("货品类别表"),
        QStringLiteral("货品表"),       QStringLiteral("参数表"),     QStringLiteral("表格宽度"),
        QStringLiteral("表格显示"),     QStringLiteral("出入库类型表"), QStringLiteral("收支类型表"),
        QStringLiteral("打印表"),       QStringLiteral("往来单位表"), QStringLiteral("帐户表"),
        QStringLiteral("当前帐户表"),   QStringLiteral("当前应收应付表"),
    };
    return tables;
}

namespace {

// The columns of `table` as the engine reports them (read through an empty select, so an
// attached schema works too).
QStringList tableColumns(Connection &conn, const QString &table)
{
    const QSqlRecord rec =
        sql::select(conn, QStringLiteral("select * from %1 where 1=0").arg(table)).record();
    QStringList out;
    static const QRegularExpression plainName(QStringLiteral("^[\\p{L}\\p{N}_]+$"));
    for (int i = 0; i < rec.count(); ++i) {
        // names reach statements: only plain identifiers
        if (!plainName.match(rec.fieldName(i)).hasMatch())
            throw plainError(table, QStringLiteral("unexpected column name ") + rec.fieldName(i));
        out << rec.fieldName(i);
    }
    return out;
}

// Columns the old and the new set both have, in the new set's order: every column the tables
// have, also those added after the set was made; a column only one side has cannot be copied.
QStringList sharedColumns(Connection &target, const QString &newTable, Connection &source,
                          const QString &oldTable)
{
    const QStringList oldColumns = tableColumns(source, oldTable);
    QStringList out;
    for (const QString &c : tableColumns(target, newTable)) {
        if (oldColumns.contains(c, Qt::CaseInsensitive))
            out << c;
    }
    return out;
}

// The state a new year starts in, set after the copy and so left out of the row comparison.
bool isResetColumn(const QString &table, const QString &column)
{
    static const QStringList reset = {QStringLiteral("盘点"), QStringLiteral("期初"),
                                      QStringLiteral("当前期间"), QStringLiteral("当前年度")};
    return table == QStringLiteral("企业信息表") && reset.contains(column);
}

} // namespace

QList<YearEndService::CopiedTable> YearEndService::copiedTables(Connection &conn)
{
    QList<CopiedTable> out;
    for (const QString &t : copiedTableNames())
        out.append({t, tableColumns(conn, t)});
    return out;
}

YearEndService::YearEndService(TDM &dm, Connection &master)
    : m_dm(dm)
    , m_master(master)
{
}

Result YearEndService::checkEntries(const AccountSetRow &row)
{
    if (row.no.trimmed().isEmpty())
        return Result::failure(QStringLiteral("帐套编号不能为空！"));
    if (row.name.trimmed().isEmpty())
        return Result::failure(QStringLiteral("帐套名称不能为空！"));
    if (row.dbName.trimmed().isEmpty())
        return Result::failure(QStringLiteral("数据库名称不能为空！"));
    // The database name reaches a file path or CREATE DATABASE.
    if (!Catalogue::isValidDatabaseName(row.dbName))
        return Result::failure(QStringLiteral("数据库名称只能使用字母、数字和下划线！"));
    Catalogue catalogue(m_master);
    if (catalogue.databaseNameTaken(row.dbName) ||
        row.dbName.compare(m_dm.conn().databaseName(), Qt::CaseInsensitive) == 0)
        return Result::failure(row.dbName + QStringLiteral("已经存在！请重新输入。"));
    if (catalogue.numberTaken(row.no))
        return Result::failure(Catalogue::numberTakenMessage(row.no));
    return Result::success();
}

Result YearEndService::run(const AccountSetRow &row, YearEndReport *report,
                           const ProgressFn &progress)
{
    if (report)
        *report = {};
    if (const Result r = checkEntries(row); !r)
        return r;
    // Nobody else may work in the old set while its state is carried over.
    const ExclusiveUse alone(m_dm.conn().server(), m_dm.conn().databaseName(),
                             QStringLiteral("年终结存"));
    if (!alone)
        return alone.result();

    const int total = 5 + int(copiedTableNames().size());
    int done = 0;
    auto step = [&](const QString &text) {
        if (progress)
            progress(++done, total, text);
    };

    QFile scriptFile(sharePath(QStringLiteral("db/db.sql")));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        m_dm.writeLog(QStringLiteral("库房管理"), QStringLiteral("年终结转帐套"));
        return Result::failure(kFailed, scriptFile.fileName() + QStringLiteral(": ") +
                                            scriptFile.errorString());
    }
    const QString script = QString::fromUtf8(scriptFile.readAll());

    YearEndReport checked;
    bool made = false;
    Catalogue catalogue(m_master);
    const Result built = catalogue.build(
        row,
        [&](Connection &target) -> Result {
            made = true;
            step(QStringLiteral("创建数据库"));
            const bool embedded = target.dialect().isSqlite();
            const Result filled = runGuarded(
                [&] {
                    if (embedded)
                        sql::execute(target, QStringLiteral("attach database ? as old"),
                                     {sqliteFilePath(m_dm.conn().server(),
                                                     m_dm.conn().databaseName())});
                    OldSnapshot snapshot(m_dm.conn());
                    const Result r = runTransaction(
                        target,
                        [&] {
                            execCreationScript(target, script);
                            step(QStringLiteral("创建数据表"));
                            copy(target, [&](int, int, const QString &t) { step(t); });
                            sql::execute(target, QStringLiteral("update 企业信息表 set 盘点=0,"
                                                                "期初=0,当前期间=0,当前年度=0"));
                            carryStock(target);
                            step(QStringLiteral("导入期初库存"));
                        },
                        QString());
                    if (!r)
                        throw plainError(QStringLiteral("fill"), r.detail);
                    stopPoint("year-end-copied");
                    checked = verify(target);
                    step(QStringLiteral("核对新帐套"));
                    if (!checked.allMatch())
                        throw plainError(QStringLiteral("check"),
                                         QStringLiteral("the new set differs from the old one: ") +
                                             checked.lines().join(QStringLiteral("; ")));
                },
                kFailed);
            if (embedded)
                runGuarded([&] { sql::execute(target, QStringLiteral("detach database old")); },
                           QString());
            return filled;
        },
        {});
    if (report)
        *report = checked;
    m_dm.writeLog(QStringLiteral("库房管理"), QStringLiteral("年终结转帐套"));
    if (!built) {
        if (!built.message.isEmpty() && !made)
            return built; // refused before anything was made
        if (report)
            report->newSetRemoved = made;
        qCWarning(lcDb).noquote() << "year-end into" << row.dbName << "failed:" << built.detail;
        return Result::failure(kFailed, built.detail);
    }
    step(QStringLiteral("保存帐套"));
    return Result::success(kDone);
}

void YearEndService::copy(Connection &target, const ProgressFn &progress)
{
    const bool embedded = target.dialect().isSqlite();
    Connection &source = embedded ? target : m_dm.conn();
    for (const QString &table : copiedTableNames()) {
        const QStringList names =
            sharedColumns(target, table, source, embedded ? QStringLiteral("old.") + table : table);
        const QString columns = names.join(QLatin1Char(','));
        // Table names come from the fixed list, column names from the schema.
        if (embedded) {
            sql::execute(target,
                         QStringLiteral("insert into %1 (%2) select %2 from old.%1 order by ID")
                             .arg(table, columns));
        } else {
            // Read and written in batches: one round trip per batch, never per row.
            QSqlQuery q = sql::select(
                m_dm.conn(), QStringLiteral("select %2 from %1 order by ID").arg(table, columns));
            const int n = int(names.size());
            QList<QVariantList> rows;
            while (q.next()) {
                QVariantList v;
                v.reserve(n);
                for (int i = 0; i < n; ++i)
                    v << q.value(i);
                rows.append(std::move(v));
                if (rows.size() == 5000) {
                    bulkInsert(target, table, names, rows);
                    rows.clear();
                }
            }
            bulkInsert(target, table, names, rows);
            resetIdentity(target, table);
        }
        if (progress)
            progress(0, 0, QStringLiteral("复制") + table);
    }
}

void YearEndService::carryStock(Connection &target)
{
    const bool embedded = target.dialect().isSqlite();
    const int decimals = m_dm.decimals();
    if (embedded) {
        // Copied in one statement with the engine's rounding, then every unit cost the program
        // rounds otherwise (the engine's round() differs on ties) set to the program's value.
        sql::execute(target,
                     QStringLiteral("insert into 期初库存表 (仓库ID,货品ID,数量,成本价,金额,排序) "
                                    "select 仓库ID,货品ID,数量,case when 数量<>0 then "
                                    "round(金额/数量,?) else 0 end,金额,row_number() over (order "
                                    "by ID) from old.当前库存表 order by ID"),
                     {decimals});
        // Only a unit cost within a hair of a tie can round differently, so only those rows
        // are read back (the margin is far wider than either engine's error).
        QList<QPair<qint64, double>> fixes;
        {
            QSqlQuery q = sql::select(
                target,
                QStringLiteral("select ID,数量,金额,成本价 from 期初库存表 where 数量<>0 and "
                               "abs(abs(金额/数量*? - cast(金额/数量*? as integer)) - 0.5) < "
                               "1e-7*(1+abs(金额/数量*?))"),
                {std::pow(10.0, decimals), std::pow(10.0, decimals), std::pow(10.0, decimals)});
            while (q.next()) {
                const double cost =
                    roundTo(q.value(2).toDouble() / q.value(1).toDouble(), decimals);
                if (cost != q.value(3).toDouble())
                    fixes.append({q.value(0).toLongLong(), cost});
            }
        }
        for (const auto &[id, cost] : fixes)
            sql::execute(target, QStringLiteral("update 期初库存表 set 成本价=? where ID=?"),
                         {cost, id});
        return;
    }
    Connection &source = m_dm.conn();
    QList<QVariantList> rows;
    {
        QSqlQuery q =
            sql::select(source, QStringLiteral("select 仓库ID,货品ID,数量,金额 from %1 order by ID")
                                    .arg(QStringLiteral("当前库存表")));
        int sort = 0;
        while (q.next()) {
            const double quantity = q.value(2).toDouble();
            const double amount = q.value(3).toDouble();
            // The unit cost as the program rounds it: the engines' own round() differs on ties.
            const double cost = quantity != 0 ? roundTo(amount / quantity, decimals) : 0.0;
            rows.append({q.value(0), q.value(1), quantity, cost, amount, ++sort});
        }
    }
    bulkInsert(target, QStringLiteral("期初库存表"), cols("仓库ID,货品ID,数量,成本价,金额,排序"),
               rows);
    resetIdentity(target, QStringLiteral("期初库存表"));
}

YearEndReport YearEndService::verify(Connection &target)
{
    const bool embedded = target.dialect().isSqlite();
    Connection &source = embedded ? target : m_dm.conn();
    auto oldName = [&](const QString &t) { return embedded ? QStringLiteral("old.") + t : t; };
    YearEndReport rep;

    // One old table against one new table, key (a, b) and values (x, y), compared by the
    // engines without moving the rows: on the embedded engine through the attached old set
    // (each old row looked up by its key), on the server by a digest of every row in key order
    // (the server writes equal numbers as equal text). Sums are exact on the server (numeric);
    // on the embedded engine they are taken in ID order, which the copy keeps (the opening
    // stock is inserted in the order of the current stock's IDs), so equal rows give equal
    // sums without a sort.
    struct Pair
    {
        QString what, oldTable, newTable, a, b, x, xName, y, yName;
    };
    const QList<Pair> pairs = {
        {QStringLiteral("期初库存"), QStringLiteral("当前库存表"), QStringLiteral("期初库存表"),
         QStringLiteral("仓库ID"), QStringLiteral("货品ID"), QStringLiteral("数量"),
         QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("金额")},
        {QStringLiteral("应收应付"), QStringLiteral("当前应收应付表"),
         QStringLiteral("当前应收应付表"), QStringLiteral("ID"), QStringLiteral("单位ID"),
         QStringLiteral("应收款"), QStringLiteral("应收款"), QStringLiteral("应付款"),
         QStringLiteral("应付款")},
        {QStringLiteral("帐户余额"), QStringLiteral("当前帐户表"), QStringLiteral("当前帐户表"),
         QStringLiteral("ID"), QStringLiteral("帐户ID"), QStringLiteral("金额"),
         QStringLiteral("金额"), QString(), QString()},
    };
    int differing = 0;
    for (const Pair &p : pairs) {
        const QString y = p.y.isEmpty() ? QStringLiteral("0") : p.y;
        // Names come from the fixed list above.
        auto figures = [&](Connection &c, const QString &table, double *rows, double *x, double *yy,
                           QString *digest) {
            const QString text =
                embedded
                    ? QStringLiteral("select count(*),coalesce(sum(x),0),coalesce(sum(y),0),'' "
                                     "from (select %2 as x,%3 as y from %1 order by ID)")
                          .arg(table, p.x, y)
                    : QStringLiteral("select count(*),coalesce(sum(%2::numeric),0),"
                                     "coalesce(sum(%3::numeric),0),md5(coalesce(string_agg("
                                     "concat_ws(',',%4,%5,%2,%3),';' order by %4,%5),'')) from %1")
                          .arg(table, p.x, y, p.a, p.b);
            QSqlQuery q = sql::select(c, text);
            if (q.next()) {
                *rows = q.value(0).toDouble();
                *x = q.value(1).toDouble();
                *yy = q.value(2).toDouble();
                *digest = q.value(3).toString();
            }
        };
        double oldRows = 0, oldX = 0, oldY = 0, newRows = 0, newX = 0, newY = 0;
        QString oldDigest, newDigest;
        figures(source, oldName(p.oldTable), &oldRows, &oldX, &oldY, &oldDigest);
        figures(target, p.newTable, &newRows, &newX, &newY, &newDigest);
        rep.figures.append({p.what + QStringLiteral("行数"), oldRows, newRows});
        rep.figures.append({p.what + p.xName + QStringLiteral("合计"), oldX, newX});
        if (!p.y.isEmpty())
            rep.figures.append({p.what + p.yName + QStringLiteral("合计"), oldY, newY});
        bool differs = oldDigest != newDigest;
        if (embedded) {
            // The key (a, b) is unique in both tables: with equal row counts, every old row
            // finding its equal new row through the key index means the tables are the same.
            differs =
                oldRows != newRows ||
                sql::scalar(target,
                            QStringLiteral("select count(*) from %1 o where not exists "
                                           "(select 1 from %2 n where n.%3=o.%3 and "
                                           "n.%4=o.%4 and n.%5 is o.%5%6)")
                                .arg(oldName(p.oldTable), p.newTable, p.a, p.b, p.x,
                                     p.y.isEmpty() ? QString()
                                                   : QStringLiteral(" and n.%1 is o.%1").arg(p.y)),
                            {}, 0)
                        .toInt() > 0;
        }
        if (differs)
            ++differing;
    }

    // Every copied table, row by row over every copied column: the embedded engine looks each
    // old row up by its ID in the new table (IS compares NULLs too), the server compares a
    // digest of the rows' text in ID order (both sides have the same column types, which the
    // server writes the same way). The state columns the new year resets are checked apart.
    for (const QString &table : copiedTableNames()) {
        QStringList compared;
        for (const QString &c :
             sharedColumns(target, table, source, oldName(table))) {
            if (!isResetColumn(table, c))
                compared << c;
        }
        const double before =
            sql::scalar(source, QStringLiteral("select count(*) from %1").arg(oldName(table)), {},
                        0)
                .toDouble();
        const double after =
            sql::scalar(target, QStringLiteral("select count(*) from %1").arg(table), {}, 0)
                .toDouble();
        rep.figures.append({table + QStringLiteral("行数"), before, after});
        bool differs = before != after;
        if (!differs && embedded) {
            QStringList same = {QStringLiteral("n.ID=o.ID")};
            for (const QString &c : compared)
                same << QStringLiteral("n.%1 is o.%1").arg(c);
            differs = sql::scalar(target,
                                  QStringLiteral("select count(*) from %1 o where not exists "
                                                 "(select 1 from %2 n where %3)")
                                      .arg(oldName(table), table,
                                           same.join(QStringLiteral(" and "))),
                                  {}, 0)
                          .toInt() > 0;
        } else if (!differs) {
            const QString digest =
                QStringLiteral("select md5(coalesce(string_agg(t::text, chr(10) order by t.id),"
                               "'')) from (select %2 from %1) t")
                    .arg(table, compared.join(QLatin1Char(',')));
            differs = sql::scalar(source, digest).toString() != sql::scalar(target, digest).toString();
        }
        if (differs)
            ++differing;
    }
    if (sql::scalar(target,
                    QStringLiteral("select count(*) from 企业信息表 where coalesce(盘点,0)<>0 or "
                                   "coalesce(期初,0)<>0 or coalesce(当前期间,0)<>0 or "
                                   "coalesce(当前年度,0)<>0"),
                    {}, 0)
            .toInt() > 0)
        ++differing;
    rep.figures.append({QStringLiteral("逐行不一致"), 0, double(differing)});
    return rep;
}

} // namespace varelo
