/*
 * TDM wraps the account-set connection in the queries the rest of the core needs: period and
 * posting state, parameters, rights, bill numbers, look-ups, prices, stock and the system log.
 * Single-row reads go through the cached sql::exec and call finish() at once. Multi-row reads use
 * sql::select, so other statements can run while they are iterated. A database error reaches the
 * caller as SqlError, except in writeLog, applyLockWait and reportSource, which log it, and
 * clearDistributionColumns, which returns false. The decimal places, the schema object names and
 * the reporting-server settings are cached in members; reloadParameters clears only the first and
 * last of these.
 */
#include "tdm.h"

#include "admin/restoreswap.h"

#include "print/printstyles.h"

#include <charconv>
#include <cmath>
#include <string>

#include "log.h"
#include "reportingstandby.h"
#include "sql.h"
#include "transaction.h"
#include "util/clock.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>

namespace varelo {

double roundTo(double value, int decimals)
{
    // Half away from zero on the exact binary value, as QString::number(value, 'f', decimals)
    // rounds, but without its allocations: this runs several times for every posted line.
    // 120 fractional digits hold the exact expansion of every double above 1e-18.
    decimals = qBound(0, decimals, 10);
    // Infinities and NaN come back unchanged, since to_chars would give no digits to round.
    if (!std::isfinite(value))
        return value;
    // The largest double has 309 integer digits; with the sign, the dot and 120 fractional digits
    // that is at most 431 characters, so 512 always fits.
    char buf[512];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 120);
    if (ec != std::errc())
        return value;
    // The sign is stripped and only the magnitude is rounded, which makes the rounding half away
    // from zero for negatives too.
    const bool negative = buf[0] == '-';
    std::string digits(buf + (negative ? 1 : 0), end);
    const std::size_t dot = digits.find('.');
    // keep is the length of the kept text, and next is the first dropped digit. With decimals 0
    // the dot is dropped too, and the first fractional digit decides.
    const std::size_t keep = decimals ? dot + 1 + decimals : dot;
    const char next = digits[decimals ? keep : dot + 1];
    digits.resize(keep);
    // The carry runs from the last kept digit leftwards, skipping the dot. For example,
    // 9.998046875 (exact in binary) with 2 decimals keeps "9.99" with next '8'. Every 9 becomes 0,
    // and a leading 1 is inserted, giving "10.00", so 10.
    if (next >= '5') {
        int i = int(keep) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '.')
                continue;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
        }
        // i below zero means every kept digit was a 9: for 9.5 with 0 decimals, "9" becomes "0"
        // and then "10".
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    double out = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return negative ? -out : out;
}

TDM::TDM(std::unique_ptr<Connection> conn)
    : m_conn(std::move(conn))
{}

// writeLog catches SqlError, so a failing log insert cannot throw out of the destructor.
TDM::~TDM()
{
    // Only a session with an operator ends with a log row: read-only tools log nothing.
    if (m_conn && !m_user.name.isEmpty())
        writeLog(QStringLiteral("系统"), QStringLiteral("退出"));
}

std::unique_ptr<TDM> TDM::connect(const ServerInfo &server, const QString &dbName, QString *error)
{
    // The connection is opened a second time only when the recovery reports that it undid an
    // interrupted swap. Otherwise the first error stays in *error.
    auto c = Connection::open(server, dbName, error);
    // a restore killed while it swapped the databases left the set without its name: undo it
    if (!c && recoverInterruptedRestore(server, dbName))
        c = Connection::open(server, dbName, error);
    if (!c)
        return nullptr;
    auto dm = std::make_unique<TDM>(std::move(c));
    // The lock wait is applied before the style check, so that check already waits for the
    // configured time.
    dm->applyLockWait();
    // a set made before a category printed gets the shipped styles it lacks
    const Result styles = print::ensureSystemStyles(dm->conn());
    // Missing print styles do not stop the connection; the set opens, and a warning is logged.
    if (!styles)
        qCWarning(lcDb).noquote() << "print styles of" << dbName << "not added:" << styles.detail;
    return dm;
}

bool TDM::getCurrentPeriod(int *year, int *period)
{
    // NULL year or period read as 0 through coalesce. When 企业信息表 has no row the result is false
    // and the outputs are untouched.
    QSqlQuery &q = sql::exec(conn(), QStringLiteral(
        "select coalesce(当前年度,0),coalesce(当前期间,0) from 企业信息表"));
    if (!q.next())
        return false;
    *year = q.value(0).toInt();
    *period = q.value(1).toInt();
    q.finish();
    return true;
}

bool TDM::isCurrentPeriod(int year, int period)
{
    // Both values start at 0, and the call must succeed, so a set without a company row never
    // matches, not even for 0/0.
    int y = 0, p = 0;
    return getCurrentPeriod(&y, &p) && y == year && p == period;
}

bool TDM::isOpeningDone()
{
    return sql::scalar(conn(), QStringLiteral("select 期初 from 企业信息表"), {}, 0).toInt() != 0;
}

PostingState TDM::postingState()
{
    // The subquery reads 允许负库存 in the same round trip. Without a company row every field keeps its
    // default: false or 0.
    QSqlQuery &q = sql::exec(
        conn(), QStringLiteral("select 期初,盘点,coalesce(当前年度,0),coalesce(当前期间,0),"
                               "(select 允许负库存 from 参数表) from 企业信息表"));
    PostingState s;
    if (q.next()) {
        s.openingDone = q.value(0).toInt() != 0;
        s.stocktaking = q.value(1).toInt() != 0;
        s.year = q.value(2).toInt();
        s.period = q.value(3).toInt();
        s.allowNegative = q.value(4).toInt() != 0;
    }
    q.finish();
    return s;
}

bool TDM::isStocktaking()
{
    return sql::scalar(conn(), QStringLiteral("select 盘点 from 企业信息表"), {}, 0).toInt() != 0;
}

QDate TDM::currentPeriodStart()
{
    int y = 0, p = 0;
    if (!getCurrentPeriod(&y, &p))
        return {};
    // This is an invalid QDate when there is no company row or no 帐套信息表 row for the period,
    // because the scalar default is a null QVariant.
    const QVariant v = sql::scalar(
        conn(), QStringLiteral("select 起始日期 from 帐套信息表 where 年度=? and 期间=?"), {y, p});
    return v.toDate();
}

bool TDM::dateInCurrentPeriod(const QDate &date)
{
    const QDate start = currentPeriodStart();
    // Only the start of the period is compared; a date after the period's end still counts as
    // inside.
    return start.isValid() && start <= date;
}

const QStringList &TDM::auditedBillTables()
{
    static const QStringList tables = {
        QStringLiteral("入库单"),     QStringLiteral("出库单"),     QStringLiteral("盘点单"),
        QStringLiteral("组装拆卸单"), QStringLiteral("调拨单"),     QStringLiteral("采购收货单"),
        QStringLiteral("采购退货单"), QStringLiteral("销售出货单"), QStringLiteral("销售退货单"),
        QStringLiteral("付款单"),     QStringLiteral("收款单")};
    return tables;
}

// sql::exists stops at the first row, so at most one statement runs per kind, stopping at the
// first kind with an unaudited bill.
bool TDM::hasUnauditedBills()
{
    for (const QString &t : auditedBillTables()) {
        // table names come from the fixed list above
        if (sql::exists(conn(), QStringLiteral("select 1 from %1 where 审核=0").arg(t)))
            return true;
    }
    return false;
}

QStringList TDM::unauditedBills(int limit)
{
    QStringList bills;
    for (const QString &t : auditedBillTables()) {
        // Each kind asks only for what is still missing. With limit 5 and three unaudited 入库单, the
        // 出库单 query gets limit 2, and the loop ends once five are collected.
        if (bills.size() >= limit)
            break;
        // table names come from the fixed list above; the rows are read to the end before the
        // next statement runs
        QSqlQuery q = sql::select(
            conn(), QStringLiteral("select 单号 from %1 where 审核=0 order by 单号 limit ?").arg(t),
            {limit - int(bills.size())});
        QStringList numbers;
        while (q.next())
            numbers << q.value(0).toString();
        q.finish();
        // mid() trims again to the remaining count, so the list never exceeds limit even if a
        // query returns more rows.
        for (const QString &no : numbers.mid(0, limit - int(bills.size())))
            bills << t + QLatin1Char(' ') + no;
    }
    return bills;
}

int TDM::decimals()
{
    // -1 marks "not read". Without a parameter row, or with NULL, 2 places are used and cached
    // until reloadParameters.
    if (m_decimals < 0)
        m_decimals = sql::scalar(conn(), QStringLiteral("select 小数点位数 from 参数表"), {}, 2)
                         .toInt();
    return m_decimals;
}

void TDM::reloadParameters()
{
    m_decimals = -1;
    m_standbyRead = false;
    applyLockWait();
}

int TDM::lockWaitSeconds()
{
    // Sets made before the parameter existed wait the default.
    if (conn().db().record(QStringLiteral("参数表")).indexOf(QStringLiteral("锁等待秒数")) < 0)
        return kDefaultLockWaitSeconds;
    // A stored 0 or a negative value, like NULL, falls back to kDefaultLockWaitSeconds (10).
    const int s = sql::scalar(conn(), QStringLiteral("select 锁等待秒数 from 参数表"), {},
                              kDefaultLockWaitSeconds)
                      .toInt();
    return s > 0 ? s : kDefaultLockWaitSeconds;
}

void TDM::applyLockWait()
{
    try {
        // On a read failure the connection keeps whatever lock timeout it already had.
        conn().setLockTimeoutMs(lockWaitSeconds() * 1000);
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "lock wait not read:" << e.text();
    }
}

ReportSource TDM::reportSource()
{
    // The standby object is built once and kept. Its settings are read only on PostgreSQL, and
    // only until a read succeeds.
    if (!m_standby)
        m_standby = std::make_unique<ReportingStandby>(conn());
    if (!m_standbyRead && conn().backend() == Backend::Postgres) {
        QString server;
        int lag = kDefaultReportMaxLagSeconds;
        // A failed read leaves m_standbyRead false, so the next call tries again. choose() still
        // runs with the settings it already has.
        try {
            // sets made before the parameters existed have no reporting server
            const QSqlRecord columns = conn().db().record(QStringLiteral("参数表"));
            if (columns.indexOf(QStringLiteral("报表服务器")) >= 0) {
                QSqlQuery q = sql::select(
                    conn(), QStringLiteral("select 报表服务器, 报表最大延迟秒数 from 参数表"));
                if (q.next()) {
                    server = q.value(0).toString();
                    if (!q.value(1).isNull())
                        lag = q.value(1).toInt();
                }
            }
            // An empty server name is passed through when the column is missing or the row is
            // absent, together with the default lag of 30 seconds.
            m_standby->configure(server, lag);
            m_standbyRead = true;
        } catch (const SqlError &e) {
            qCWarning(lcDb).noquote() << "reporting server not read:" << e.text();
        }
    }
    return m_standby->choose();
}

double TDM::roundAmount(double value)
{
    return roundTo(value, decimals());
}

bool TDM::allowNegativeStock()
{
    return sql::scalar(conn(), QStringLiteral("select 允许负库存 from 参数表"), {}, 0).toInt() != 0;
}

bool TDM::allowEditOutPrice()
{
    return sql::scalar(conn(), QStringLiteral("select 允许修改出库价 from 参数表"), {}, 0).toInt()
           != 0;
}

RetailSettings TDM::retailSettings()
{
    RetailSettings r;
    // Columns are found by name through sql::field, so their order in the view does not matter. A
    // missing column reads as an empty or zero value.
    QSqlQuery q = sql::select(conn(), QStringLiteral("select * from view参数表"));
    if (q.next()) {
        r.warehouseId = sql::field(q, QStringLiteral("零售仓库ID")).toInt();
        r.warehouseName = sql::field(q, QStringLiteral("零售仓库")).toString();
        r.accountId = sql::field(q, QStringLiteral("零售帐户ID")).toInt();
        r.accountName = sql::field(q, QStringLiteral("零售帐户")).toString();
        r.roundOffLimit = sql::field(q, QStringLiteral("抹零限额")).toDouble();
        r.receiptHeader = sql::field(q, QStringLiteral("小票头")).toString();
        r.receiptFooter = sql::field(q, QStringLiteral("小票尾")).toString();
        r.receiptPrinter = sql::field(q, QStringLiteral("小票打印机")).toString();
    }
    return r;
}

bool TDM::hasRight(int roleId, const QString &module)
{
    // Role 0 has no rights and role 1 has all rights, both without a query. Other roles need a 权限表
    // row with a nonzero 有权限, and a missing row means no right.
    if (roleId == 0)
        return false;
    if (roleId == 1)
        return true;
    return sql::scalar(conn(),
                       QStringLiteral("select 有权限 from 权限表 where 角色ID=? and 模块名称=?"),
                       {roleId, module}, 0)
               .toInt()
           != 0;
}

int TDM::getUserRole(int userId)
{
    return sql::scalar(conn(), QStringLiteral("select 角色ID from 用户表 where ID=?"), {userId}, 0)
        .toInt();
}

QString TDM::newBillNo(const QString &table, const QString &prefix, const QDate &date)
{
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    // POS numbers are prefix, yyyyMMdd and HHmmss. When that number is taken in POS单号表, "-2", "-3"
    // and so on are tried until a free one is found.
    if (table == QStringLiteral("POS单")) {
        // Date and time, with a suffix when another till (or a fast cashier) registered the
        // same second already: every ticket number is kept in POS单号表.
        const QString base = prefix + day + QTime::currentTime().toString(QStringLiteral("HHmmss"));
        QString no = base;
        for (int n = 2; sql::exists(conn(), QStringLiteral("select 1 from POS单号表 where 单号=?"),
                                    {no});
             ++n)
            no = base + QLatin1Char('-') + QString::number(n);
        return no;
    }
    // The table name is spliced into the SQL, so it must be one of the set's own tables or views.
    if (!isSchemaObject(table))
        throw SqlError(QStringLiteral("newBillNo"), QSqlError(QStringLiteral("unknown table ") + table,
                                                              {}, QSqlError::StatementError));
    // Counting starts one past the number of rows dated that day: with 12 bills already on the
    // date, the first try is prefix+day+"0013".
    int n = sql::scalar(conn(), QStringLiteral("select count(ID) from %1 where 日期=?").arg(table),
                        {conn().dialect().date(date)}, 0)
                .toInt()
            + 1;
    const QString taken = QStringLiteral("select 1 from %1 where 单号=?").arg(table);
    // Four digits for the first 9,999 bills of a day, more after that: the running number
    // never wraps onto numbers already used. Bounded, so a table full of odd numbers ends in
    // an error instead of a spin.
    for (const int last = n + 100000; n < last; ++n) {
        // The width 4 is a minimum, so 10000 prints as five digits and is not cut.
        const QString no = prefix + day + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!sql::exists(conn(), taken, {no}))
            return no;
    }
    throw SqlError(QStringLiteral("newBillNo"),
                   QSqlError(QStringLiteral("no free bill number for ") + prefix + day, {},
                             QSqlError::StatementError));
}

QString TDM::insertWithNewBillNo(const QString &table, const QString &prefix, const QDate &date,
                                const std::function<void(const QString &no)> &insert)
{
    // A savepoint can only be set inside a transaction; the assert checks this in debug builds
    // only.
    Q_ASSERT(conn().transactionDepth() > 0);
    // Savepoint statements cannot be prepared on the server, so they run as plain text.
    auto plain = [this](const char *text) {
        QSqlQuery q(conn().db());
        if (!q.exec(QLatin1String(text)))
            throw SqlError(QLatin1String(text), conn().statementError(q.lastError()));
    };
    // The number is drawn outside the savepoint, and the insert runs inside it. That way a failed
    // insert rolls back only its own work, and on PostgreSQL the enclosing transaction stays
    // usable for the next try.
    for (int attempt = 0;; ++attempt) {
        const QString no = newBillNo(table, prefix, date);
        plain("SAVEPOINT billno");
        try {
            insert(no);
            plain("RELEASE SAVEPOINT billno");
            return no;
        } catch (const SqlError &e) {
            plain("ROLLBACK TO SAVEPOINT billno");
            plain("RELEASE SAVEPOINT billno");
            // Only unique violations are retried, up to 51 attempts in all (attempt 0 to 50). Any
            // other error, or the last violation, is rethrown after the savepoint is undone.
            if (attempt >= 50 || !conn().dialect().isUniqueViolation(e.error()))
                throw;
        }
    }
}

int TDM::nextSortOrder(const QString &table)
{
    if (!isSchemaObject(table))
        throw SqlError(QStringLiteral("nextSortOrder"),
                       QSqlError(QStringLiteral("unknown table ") + table, {},
                                 QSqlError::StatementError));
    // On an empty table max() is NULL, which scalar turns into the default 0, so the first order
    // is 1.
    return sql::scalar(conn(), QStringLiteral("select max(排序) from %1").arg(table), {}, 0).toInt()
           + 1;
}

// Only the first row is used: column 0 as the ID and column 1 as the name. The cached query is
// finished so the same text can run again.
LookupResult TDM::lookup(const QString &sqlText, const QVariantList &values)
{
    LookupResult r;
    QSqlQuery &q = sql::exec(conn(), sqlText, values);
    if (q.next()) {
        r.found = true;
        r.id = q.value(0).toInt();
        r.name = q.value(1).toString();
    }
    q.finish();
    return r;
}

namespace {
// A LIKE pattern that matches `t` literally anywhere: % _ and the escape character itself are
// escaped, so a name such as "100%纯" or "C:\仓\库" is found as typed on both engines.
QString contains(const QString &t)
{
    // Backslashes are doubled first; escaping them after % and _ would double the escapes those
    // steps add. For example, "100%纯" becomes "%100\%纯%".
    QString e = t;
    e.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    e.replace(QLatin1Char('%'), QLatin1String("\\%"));
    e.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + e + QLatin1Char('%');
}
} // namespace

// Names, codes and barcodes match without regard to case on both engines: names as a literal
// part (the dialect's case-blind LIKE), codes as a whole through lower(), which the lower()
// indexes of the creation script serve.
QString TDM::nameLike(const QString &column)
{
    // The escape character declared here is the backslash that contains() puts in front of special
    // characters.
    return column + QLatin1Char(' ') + conn().dialect().likeOperator() +
           QStringLiteral(" ? escape '\\'");
}

QString TDM::codeEquals(const QString &column)
{
    // Both sides are lowered, so a code matches only as a whole value, without regard to case.
    return QStringLiteral("lower(%1) = lower(?)").arg(column);
}

LookupResult TDM::findRole(const QString &t)
{
    return lookup(QStringLiteral("select ID,角色名称 from 角色表 where %1 or %2 order by ID")
                      .arg(nameLike(QStringLiteral("角色代码")), nameLike(QStringLiteral("角色名称"))),
                  {contains(t), contains(t)});
}

LookupResult TDM::findWarehouse(const QString &t)
{
    return lookup(QStringLiteral("select ID,仓库名称 from 仓库表 where %1 order by ID")
                      .arg(nameLike(QStringLiteral("仓库名称"))),
                  {contains(t)});
}

LookupResult TDM::findDepartment(const QString &t)
{
    return lookup(QStringLiteral("select ID,部门名称 from 部门表 where %1 or %2 order by ID")
                      .arg(nameLike(QStringLiteral("部门代码")), nameLike(QStringLiteral("部门名称"))),
                  {contains(t), contains(t)});
}

LookupResult TDM::findEmployee(const QString &t)
{
    return lookup(QStringLiteral("select ID,员工姓名 from 员工表 where %1 or %2 order by ID")
                      .arg(nameLike(QStringLiteral("员工代码")), nameLike(QStringLiteral("员工姓名"))),
                  {contains(t), contains(t)});
}

LookupResult TDM::findCompany(const QString &t)
{
    return lookup(QStringLiteral("select ID,单位名称 from 往来单位表 where %1 or %2 order by ID")
                      .arg(nameLike(QStringLiteral("单位代码")), nameLike(QStringLiteral("单位名称"))),
                  {contains(t), contains(t)});
}

LookupResult TDM::findProductType(const QString &t)
{
    return lookup(QStringLiteral("select ID,类别名称 from 货品类别表 where %1 order by ID")
                      .arg(nameLike(QStringLiteral("类别名称"))),
                  {contains(t)});
}

LookupResult TDM::findCurrency(const QString &t)
{
    // The currency symbol is compared with plain equality, with no lower() applied.
    return lookup(QStringLiteral("select ID,货币名称 from 币种表 where %1 or %2 or 货币符号 = ? "
                                 "order by ID")
                      .arg(codeEquals(QStringLiteral("货币代码")),
                           codeEquals(QStringLiteral("货币名称"))),
                  {t, t, t});
}

LookupResult TDM::findAccount(const QString &t)
{
    return lookup(QStringLiteral("select ID,帐户名称 from 帐户表 where %1 or %2 order by ID")
                      .arg(codeEquals(QStringLiteral("帐户代码")), nameLike(QStringLiteral("帐户名称"))),
                  {t, contains(t)});
}

ProductInfo TDM::findProduct(const QString &t)
{
    ProductInfo p;
    // The ID order makes the first match deterministic: a product code, a barcode or a part of the
    // name, whichever row has the lowest ID.
    QSqlQuery &q = sql::exec(conn(),
                             QStringLiteral("select ID,货品编号,货品名称,类别,单位 from view货品表 "
                                            "where %1 or %2 or %3 order by ID")
                                 .arg(codeEquals(QStringLiteral("货品编号")),
                                      codeEquals(QStringLiteral("条形码")),
                                      nameLike(QStringLiteral("货品名称"))),
                             {t, t, contains(t)});
    if (q.next()) {
        p.found = true;
        p.id = q.value(0).toInt();
        p.code = q.value(1).toString();
        p.name = q.value(2).toString();
        p.typeName = q.value(3).toString();
        p.unit = q.value(4).toString();
    }
    q.finish();
    return p;
}

QString TDM::companyName()
{
    return sql::scalar(conn(), QStringLiteral("select 公司名称 from 企业信息表")).toString();
}

QStringList TDM::ioTypes(int direction)
{
    QStringList out;
    // Any direction other than 1 means 出库; the same rule holds in incomeExpenseTypes.
    QSqlQuery q = sql::select(conn(),
                              QStringLiteral("select 出入库类型 from 出入库类型表 where 出入库=? order by 排序"),
                              {direction == 1 ? QStringLiteral("入库") : QStringLiteral("出库")});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList TDM::incomeExpenseTypes(int direction)
{
    QStringList out;
    QSqlQuery q = sql::select(conn(),
                              QStringLiteral("select 收支类型 from 收支类型表 where 收支=? order by 排序"),
                              {direction == 1 ? QStringLiteral("收入") : QStringLiteral("支出")});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

double TDM::productPrice(const char *column, int productId)
{
    // The column name is spliced into the SQL; only the three fixed literals of the price methods
    // reach it. A missing product or a NULL price gives 0.
    return sql::scalar(conn(),
                       QStringLiteral("select coalesce(%1,0) from 货品表 where ID=?")
                           .arg(QString::fromUtf8(column)),
                       {productId}, 0)
        .toDouble();
}

double TDM::purchasePrice(int productId)
{
    return productPrice("采购价", productId);
}

double TDM::wholesalePrice(int productId)
{
    return productPrice("批发价", productId);
}

double TDM::retailPrice(int productId)
{
    return productPrice("零售价", productId);
}

void TDM::getStock(int warehouseId, int productId, double *quantity, double *amount)
{
    *quantity = 0;
    *amount = 0;
    // Both outputs are zeroed first, so a warehouse without a 当前库存表 row for the product reports
    // zero stock.
    QSqlQuery &q = sql::exec(conn(),
                             QStringLiteral("select 数量,金额 from 当前库存表 where 仓库ID=? and 货品ID=?"),
                             {warehouseId, productId});
    if (q.next()) {
        *quantity = q.value(0).toDouble();
        *amount = q.value(1).toDouble();
    }
    q.finish();
}

double TDM::averageCost(int productId, int warehouseId)
{
    double qty = 0, amount = 0;
    getStock(warehouseId, productId, &qty, &amount);
    // Zero quantity returns 0 rather than dividing. Amount 10 over quantity 3 gives 3.333…, which
    // rounds to 3.33 with 2 decimals.
    if (qty == 0)
        return 0;
    return roundAmount(amount / qty);
}

QList<StockLine> TDM::loadWarehouseStock(int warehouseId)
{
    QList<StockLine> out;
    QSqlQuery q = sql::select(conn(),
                              QStringLiteral("select 货品ID,货品编号,货品名称,单位,数量,金额 from "
                                             "view当前库存表 where 仓库ID=? order by 货品编号"),
                              {warehouseId});
    while (q.next()) {
        StockLine l;
        l.productId = q.value(0).toInt();
        l.code = q.value(1).toString();
        l.name = q.value(2).toString();
        l.unit = q.value(3).toString();
        // Book and counted values start equal; a stocktake edits quantity and amount and keeps the
        // book values for comparison.
        l.bookQuantity = l.quantity = q.value(4).toDouble();
        l.bookAmount = l.amount = q.value(5).toDouble();
        l.price = roundAmount(l.quantity != 0 ? l.amount / l.quantity : 0);
        out.append(l);
    }
    return out;
}

bool TDM::hasDistributionColumn(const QString &field)
{
    return sql::exists(conn(),
                       QStringLiteral("select 1 from 表格显示 where 表名='库存分布状况表' and 字段=?"),
                       {field});
}

bool TDM::clearDistributionColumns()
{
    // Any SqlError from the delete is caught by runGuarded; only its ok flag is returned.
    return runGuarded(
               [&] {
                   sql::execute(conn(),
                                QStringLiteral("delete from 表格显示 where 表名='库存分布状况表'"));
               },
               QString())
        .ok;
}

void TDM::insertLog(const QString &module, const QString &action)
{
    // The time is formatted by the dialect. Before login the user name is empty and is stored as
    // is. Errors propagate, so the row shares the fate of the caller's transaction.
    sql::execute(conn(), QStringLiteral("insert into 系统日志(时间,模块,操作,用户) values (?,?,?,?)"),
                 {conn().dialect().dateTime(now()), module, action,
                  m_user.name});
}

void TDM::writeLog(const QString &module, const QString &action)
{
    try {
        insertLog(module, action);
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << "log not written:" << e.text();
    }
}

QStringList TDM::schemaObjects()
{
    // Names are lowercased once and cached. An empty list counts as "not read", so a set without
    // tables or views is queried again on each call.
    if (m_schemaObjects.isEmpty()) {
        QStringList names = conn().db().tables(QSql::Tables) + conn().db().tables(QSql::Views);
        for (QString &n : names)
            n = n.toLower();
        m_schemaObjects = names;
    }
    return m_schemaObjects;
}

bool TDM::isSchemaObject(const QString &name)
{
    // The comparison is case-insensitive because both sides are lowercased.
    return schemaObjects().contains(name.toLower());
}

} // namespace varelo
