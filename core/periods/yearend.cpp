#include "yearend.h"

#include "data/log.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/paths.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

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
    const int maxValues = conn.dialect().isSqlite() ? 990 : 16000;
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

struct KeyedRow
{
    qint64 a = 0, b = 0; // key
    double x = 0, y = 0; // values
};

QList<KeyedRow> keyedRows(Connection &conn, const QString &select, int valueColumns)
{
    QList<KeyedRow> out;
    QSqlQuery q = sql::select(conn, select);
    while (q.next()) {
        KeyedRow r;
        r.a = q.value(0).toLongLong();
        r.b = q.value(1).toLongLong();
        r.x = q.value(2).toDouble();
        if (valueColumns > 1)
            r.y = q.value(3).toDouble();
        out.append(r);
    }
    return out;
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

const QList<YearEndService::CopiedTable> &YearEndService::copiedTables()
{
    static const QList<CopiedTable> tables = {
        {QStringLiteral("企业信息表"),
         cols("ID,公司名称,电话,传真,地址,邮编,Email,网址,开户银行,银行帐号,税号,联系人,手机,"
              "当前期间,当前年度,期初")},
        {QStringLiteral("部门表"), cols("ID,部门代码,部门名称,排序")},
        {QStringLiteral("币种表"), cols("ID,货币代码,货币名称,货币符号,货币汇率,排序")},
        {QStringLiteral("员工表"), cols("ID,员工代码,员工姓名,部门ID,排序")},
        {QStringLiteral("角色表"), cols("ID,角色代码,角色名称,排序")},
        {QStringLiteral("用户表"), cols("ID,用户名,密码,角色ID,排序")},
        {QStringLiteral("权限表"), cols("ID,角色ID,模块名称,有权限,类别")},
        {QStringLiteral("仓库表"), cols("ID,仓库名称,负责人,地址,电话,排序")},
        {QStringLiteral("货品类别表"), cols("ID,类别名称,排序")},
        {QStringLiteral("货品表"),
         cols("ID,货品编号,货品名称,类别ID,条形码,规格,型号,颜色,单位,库存上限,库存下限,体积,重量,"
              "材质,等级,生产厂家,停用,备注,采购价,批发价,零售价,排序")},
        {QStringLiteral("参数表"),
         cols("ID,允许负库存,小数点位数,允许修改出库价,零售仓库ID,零售帐户ID,抹零限额,小票头,"
              "小票尾")},
        {QStringLiteral("表格宽度"), cols("ID,名称,列数,列宽")},
        {QStringLiteral("表格显示"), cols("ID,表名,字段,显示名称,显示")},
        {QStringLiteral("出入库类型表"), cols("ID,出入库类型,出入库,排序")},
        {QStringLiteral("收支类型表"), cols("ID,收支类型,收支,排序")},
        {QStringLiteral("打印表"), cols("ID,类别,样式名称,文件,系统,固定行打印,固定行数")},
        {QStringLiteral("往来单位表"),
         cols("ID,单位代码,单位名称,单位地址,开户银行,银行帐号,电话,传真,邮编,供应商,客户,外协厂商,"
              "排序")},
        {QStringLiteral("帐户表"),
         cols("ID,帐户代码,帐户名称,帐户类型,开户银行,银行帐号,排序,币种ID")},
        {QStringLiteral("当前帐户表"), cols("ID,帐户ID,金额")},
        {QStringLiteral("当前应收应付表"), cols("ID,单位ID,应收款,应付款")},
    };
    return tables;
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
    if (Catalogue(m_master).databaseNameTaken(row.dbName) ||
        row.dbName.compare(m_dm.conn().databaseName(), Qt::CaseInsensitive) == 0)
        return Result::failure(row.dbName + QStringLiteral("已经存在！请重新输入。"));
    return Result::success();
}

Result YearEndService::run(const AccountSetRow &row, YearEndReport *report,
                           const ProgressFn &progress)
{
    if (report)
        *report = {};
    if (const Result r = checkEntries(row); !r)
        return r;

    const int total = 5 + int(copiedTables().size());
    int done = 0;
    auto step = [&](const QString &text) {
        if (progress)
            progress(++done, total, text);
    };

    QString detail;
    bool created = false;
    Catalogue catalogue(m_master);
    try {
        QFile scriptFile(sharePath(QStringLiteral("db/db.sql")));
        if (!scriptFile.open(QIODevice::ReadOnly))
            throw plainError(scriptFile.fileName(), scriptFile.errorString());
        const QString script = QString::fromUtf8(scriptFile.readAll());

        // The catalogue row is written first, so that a taken number fails before anything is
        // created, and committed last, so that it never names a half-built or unchecked set.
        Transaction masterTx(m_master);
        sql::execute(
            m_master,
            QStringLiteral("insert into Varelo帐套表(帐套编号,帐套名称,数据库名称,帐套类型,"
                           "默认帐套) values(?,?,?,?,0)"),
            {row.no, row.name, row.dbName, QStringLiteral("进销存")});
        const Result db = catalogue.createDatabase(row.dbName);
        if (!db)
            throw plainError(QStringLiteral("create database"), db.detail); // an existing one stays
        created = true;
        step(QStringLiteral("创建数据库"));

        {
            QString err;
            auto target = Connection::open(m_master.server(), row.dbName, &err);
            if (!target)
                throw plainError(QStringLiteral("open ") + row.dbName, err);
            const bool embedded = target->dialect().isSqlite();
            if (embedded)
                sql::execute(*target, QStringLiteral("attach database ? as old"),
                             {sqliteFilePath(m_dm.conn().server(), m_dm.conn().databaseName())});
            OldSnapshot snapshot(m_dm.conn());
            const Result filled = runTransaction(
                *target,
                [&] {
                    execCreationScript(*target, script);
                    step(QStringLiteral("创建数据表"));
                    copy(*target, [&](int, int, const QString &t) { step(t); });
                    sql::execute(*target, QStringLiteral("update 企业信息表 set 盘点=0,期初=0,"
                                                         "当前期间=0,当前年度=0"));
                    carryStock(*target);
                    step(QStringLiteral("导入期初库存"));
                },
                QString());
            if (!filled)
                throw plainError(QStringLiteral("fill"), filled.detail);
            const YearEndReport checked = verify(*target);
            step(QStringLiteral("核对新帐套"));
            if (report)
                *report = checked;
            if (!checked.allMatch())
                throw plainError(QStringLiteral("check"),
                                 QStringLiteral("the new set differs from the old one: ") +
                                     checked.lines().join(QStringLiteral("; ")));
        }
        masterTx.commit();
        step(QStringLiteral("保存帐套"));
    } catch (const SqlError &e) {
        detail = e.text();
    } catch (const Refusal &e) {
        detail = e.message();
    }
    m_dm.writeLog(QStringLiteral("库房管理"), QStringLiteral("年终结转帐套"));
    if (!detail.isEmpty()) {
        if (created) {
            const Result dropped = catalogue.dropDatabase(row.dbName);
            if (!dropped)
                detail += QStringLiteral("; drop: ") + dropped.detail;
        }
        qCWarning(lcDb).noquote() << "year-end into" << row.dbName << "failed:" << detail;
        return Result::failure(kFailed, detail);
    }
    return Result::success(kDone);
}

void YearEndService::copy(Connection &target, const ProgressFn &progress)
{
    const bool embedded = target.dialect().isSqlite();
    for (const CopiedTable &t : copiedTables()) {
        const QString columns = t.columns.join(QLatin1Char(','));
        // Table and column names come from the fixed list above.
        if (embedded) {
            sql::execute(target,
                         QStringLiteral("insert into %1 (%2) select %2 from old.%1 order by ID")
                             .arg(t.table, columns));
        } else {
            // Read and written in batches: one round trip per batch, never per row.
            QSqlQuery q = sql::select(
                m_dm.conn(), QStringLiteral("select %2 from %1 order by ID").arg(t.table, columns));
            const int n = int(t.columns.size());
            QList<QVariantList> rows;
            while (q.next()) {
                QVariantList v;
                v.reserve(n);
                for (int i = 0; i < n; ++i)
                    v << q.value(i);
                rows.append(std::move(v));
                if (rows.size() == 5000) {
                    bulkInsert(target, t.table, t.columns, rows);
                    rows.clear();
                }
            }
            bulkInsert(target, t.table, t.columns, rows);
            resetIdentity(target, t.table);
        }
        if (progress)
            progress(0, 0, QStringLiteral("复制") + t.table);
    }
}

void YearEndService::carryStock(Connection &target)
{
    const bool embedded = target.dialect().isSqlite();
    Connection &source = embedded ? target : m_dm.conn();
    const int decimals = m_dm.decimals();
    QList<QVariantList> rows;
    {
        QSqlQuery q =
            sql::select(source, QStringLiteral("select 仓库ID,货品ID,数量,金额 from %1 order by ID")
                                    .arg(embedded ? QStringLiteral("old.当前库存表")
                                                  : QStringLiteral("当前库存表")));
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

    // Compares two key-ordered row lists; sums are taken in the same order on both sides.
    int mismatches = 0;
    auto compare = [&](const QList<KeyedRow> &a, const QList<KeyedRow> &b, const QString &what,
                       const QString &xName, const QString &yName, bool twoValues) {
        rep.figures.append({what + QStringLiteral("行数"), double(a.size()), double(b.size())});
        double ax = 0, ay = 0, bx = 0, by = 0;
        for (const KeyedRow &r : a) {
            ax += r.x;
            ay += r.y;
        }
        for (const KeyedRow &r : b) {
            bx += r.x;
            by += r.y;
        }
        rep.figures.append({what + xName + QStringLiteral("合计"), ax, bx});
        if (twoValues)
            rep.figures.append({what + yName + QStringLiteral("合计"), ay, by});
        const qsizetype n = qMin(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const KeyedRow &l = a.at(i), &r = b.at(i);
            if (l.a != r.a || l.b != r.b || l.x != r.x || l.y != r.y)
                ++mismatches;
        }
        mismatches += int(qAbs(a.size() - b.size()));
    };

    compare(
        keyedRows(source,
                  QStringLiteral("select 仓库ID,货品ID,数量,金额 from %1 order by 仓库ID,货品ID")
                      .arg(oldName(QStringLiteral("当前库存表"))),
                  2),
        keyedRows(target,
                  QStringLiteral("select 仓库ID,货品ID,数量,金额 from 期初库存表 order by "
                                 "仓库ID,货品ID"),
                  2),
        QStringLiteral("期初库存"), QStringLiteral("数量"), QStringLiteral("金额"), true);
    compare(
        keyedRows(source,
                  QStringLiteral("select ID,单位ID,应收款,应付款 from %1 order by ID")
                      .arg(oldName(QStringLiteral("当前应收应付表"))),
                  2),
        keyedRows(target,
                  QStringLiteral("select ID,单位ID,应收款,应付款 from 当前应收应付表 order by ID"),
                  2),
        QStringLiteral("应收应付"), QStringLiteral("应收款"), QStringLiteral("应付款"), true);
    compare(
        keyedRows(source,
                  QStringLiteral("select ID,帐户ID,金额 from %1 order by ID")
                      .arg(oldName(QStringLiteral("当前帐户表"))),
                  1),
        keyedRows(target, QStringLiteral("select ID,帐户ID,金额 from 当前帐户表 order by ID"), 1),
        QStringLiteral("帐户余额"), QStringLiteral("金额"), QString(), false);
    rep.figures.append({QStringLiteral("逐行不一致"), 0, double(mismatches)});

    for (const CopiedTable &t : copiedTables()) {
        const double before =
            sql::scalar(source, QStringLiteral("select count(*) from %1").arg(oldName(t.table)), {},
                        0)
                .toDouble();
        const double after =
            sql::scalar(target, QStringLiteral("select count(*) from %1").arg(t.table), {}, 0)
                .toDouble();
        rep.figures.append({t.table + QStringLiteral("行数"), before, after});
    }
    return rep;
}

} // namespace varelo
