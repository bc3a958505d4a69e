/*
 * Keeps the opening phase of the books: opening stock rows are edited while TDM says the opening
 * is not done. complete() copies those rows into current stock and the first period's summary and
 * ledger, and snapshots the counterparty and account balances. cancel() undoes that by taking the
 * ledger-derived movements back out of those balances and emptying the tables. Every write runs
 * inside runTransaction and re-reads isOpeningDone there rather than relying on an earlier
 * canEdit() answer. Steps turns named stages into calls of the caller's ProgressFn with a position
 * out of 100.
 */
#include "openingstock.h"

#include "billkind.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/booknumber.h"

namespace varelo {

namespace {

// Reports a step to the caller's progress display.
class Steps
{
public:
    // Keeps a reference to the caller's function, so that function must outlive the Steps;
    // complete() and cancel() each hold their Steps on the stack next to the parameter it refers
    // to.
    explicit Steps(const ProgressFn &fn)
        : m_fn(fn)
    {
    }
    // Changes only the text and keeps the last position, so a stage begun without a reach()
    // reports at the position the previous stage reached (for example 导入库存明细表 shows 20).
    void begin(const QString &text)
    {
        m_text = text;
        report();
    }
    void reach(int pos)
    {
        m_pos = pos;
        report();
    }

private:
    // A null function, the default {} of complete() and cancel(), makes every report do nothing;
    // the total passed is always 100.
    void report()
    {
        if (m_fn)
            m_fn(m_pos, 100, m_text);
    }
    const ProgressFn &m_fn;
    QString m_text;
    int m_pos = 0;
};

} // namespace

OpeningStockService::OpeningStockService(TDM &dm)
    : m_dm(dm)
{
}

// done starts true, so if the guarded read fails before assigning it, the rows count as not
// editable.
bool OpeningStockService::canEdit()
{
    bool done = true;
    runGuarded([&] { done = m_dm.isOpeningDone(); }, QString());
    return !done;
}

// The amount is computed from the already rounded cost and quantity, not from the raw inputs. For
// example, if roundAmount keeps two places, quantity 3 and cost 1.234 give cost 1.23 and amount
// 3.69.
OpeningStockRow OpeningStockService::rounded(OpeningStockRow row)
{
    runGuarded(
        [&] {
            row.quantity = m_dm.roundAmount(row.quantity);
            row.cost = m_dm.roundAmount(row.cost);
            row.amount = m_dm.roundAmount(row.cost * row.quantity);
        },
        QString());
    return row;
}

namespace {
// ID<>? leaves the row itself out, so re-saving an unchanged row is not a duplicate; a new row
// passes its ID 0.
const QString kDuplicate =
    QStringLiteral("select 1 from 期初库存表 where 仓库ID=? and 货品ID=? and ID<>?");
}

// dup stays false when the read fails, so a failed check does not stop the window; save() repeats
// the same query inside its transaction.
bool OpeningStockService::isDuplicate(const OpeningStockRow &row)
{
    bool dup = false;
    runGuarded(
        [&] {
            dup = sql::exists(m_dm.conn(), kDuplicate, {row.warehouseId, row.productId, row.id});
        },
        QString());
    return dup;
}

// Works on a rounded copy and copies it back only when the transaction succeeds, so a refused save
// leaves the caller's row as entered.
Result OpeningStockService::save(OpeningStockRow &row)
{
    OpeningStockRow r = rounded(row);
    Connection &conn = m_dm.conn();
    const Result res = runTransaction(
        conn,
        [&] {
            // The order of the refusals is fixed: completed opening, then duplicate, then missing
            // warehouse, then missing product, then the three figures.
            if (m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("期初设置已经完成！"));
            if (sql::exists(conn, kDuplicate, {r.warehouseId, r.productId, r.id}))
                throw Refusal(QStringLiteral("该商品已存于仓库中，请重新核对！"));
            if (r.warehouseId <= 0)
                throw Refusal(QStringLiteral("请输入仓库"));
            if (r.productId <= 0)
                throw Refusal(QStringLiteral("请输入货品"));
            requireBookNumber(r.quantity, QStringLiteral("数量"));
            requireBookNumber(r.cost, QStringLiteral("成本价"));
            requireBookNumber(r.amount, QStringLiteral("金额"));
            // ID 0 means a new row: it is inserted with the next sort order of 期初库存表 and the new
            // ID is kept in r. Any other ID updates that row in place.
            if (r.id == 0) {
                r.id =
                    sql::insert(conn,
                                QStringLiteral("insert into 期初库存表 (仓库ID,货品ID,数量,成本价,"
                                               "金额,排序) values (?,?,?,?,?,?)"),
                                {r.warehouseId, r.productId, r.quantity, r.cost, r.amount,
                                 m_dm.nextSortOrder(QStringLiteral("期初库存表"))});
            } else {
                sql::execute(
                    conn,
                    QStringLiteral("update 期初库存表 set 仓库ID=?,货品ID=?,数量=?,成本价=?,"
                                   "金额=? where ID=?"),
                    {r.warehouseId, r.productId, r.quantity, r.cost, r.amount, r.id});
            }
        },
        QStringLiteral("保存出现错误!"));
    if (res)
        row = r;
    return res;
}

// Only a completed opening blocks a delete. An ID with no row deletes nothing, and the transaction
// still succeeds.
Result OpeningStockService::remove(qint64 id)
{
    Connection &conn = m_dm.conn();
    return runTransaction(
        conn,
        [&] {
            if (m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("记录已被引用,不能被删除!"));
            sql::execute(conn, QStringLiteral("delete from 期初库存表 where ID=?"), {id});
        },
        QStringLiteral("删除出现错误!"));
}

Result OpeningStockService::complete(int year, int month, const QDate &startDate,
                                     const ProgressFn &progress)
{
    // Inputs are checked before any transaction is opened: year 1900 to 3000, month 1 to 12, and a
    // valid start date.
    if (year < 1900 || year > 3000)
        return Result::failure(QStringLiteral("年度输入有误！"));
    // Period 0 is the "no period yet" of the opening phase.
    if (month < 1 || month > 12)
        return Result::failure(QStringLiteral("开帐期数输入有误！"));
    if (!startDate.isValid())
        return Result::failure(QStringLiteral("开帐日期输入有误！"));

    Connection &conn = m_dm.conn();
    Steps steps(progress);
    Result r = runTransaction(
        conn,
        [&] {
            // Re-read inside the transaction, so a completion committed after the window was
            // opened is refused instead of copying the rows a second time.
            if (m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("期初设置已经完成！"));
            steps.begin(QStringLiteral("导入当前库存表......"));
            // Current stock takes quantity and amount only; the cost price is not carried over.
            sql::execute(conn, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) "
                                              "select 仓库ID,货品ID,数量,金额 from 期初库存表"));
            steps.reach(20);
            steps.begin(QStringLiteral("导入库存汇总表......"));
            // Each summary row for (year, month) has its opening and closing figures equal to the
            // opening row, with no movements. For example, 10 units worth 50 give 期初 10/50, 入库 and
            // 出库 0/0, and 结存 10/50.
            sql::execute(conn,
                         QStringLiteral("insert into 库存汇总表(年度,期间,货品ID,仓库ID,期初数量,"
                                        "期初金额,入库数量,入库金额,出库数量,出库金额,结存数量,"
                                        "结存金额) select ?,?,货品ID,仓库ID,数量,金额,0,0,0,0,数量,"
                                        "金额 from 期初库存表"),
                         {year, month});
            steps.begin(QStringLiteral("导入库存明细表......"));
            // Each ledger row carries 业务类型 '期初库存' and the opening cost as its balance unit price.
            sql::execute(conn,
                         QStringLiteral("insert into 库存明细表(年度,期间,货品ID,仓库ID,业务类型,"
                                        "结存数量,结存单价,结存金额) select ?,?,货品ID,仓库ID,"
                                        "'期初库存',数量,成本价,金额 from 期初库存表"),
                         {year, month});
            // The opening balances are kept apart: the running balances are later proved
            // against them plus the audited bills.
            sql::execute(conn, QStringLiteral("delete from 期初应收应付表"));
            // The snapshot is emptied first, so repeating a completion never leaves stale or
            // doubled opening balances.
            sql::execute(conn, QStringLiteral("insert into 期初应收应付表(单位ID,应收款,应付款) "
                                              "select 单位ID,应收款,应付款 from 当前应收应付表"));
            sql::execute(conn, QStringLiteral("delete from 期初帐户表"));
            sql::execute(conn, QStringLiteral("insert into 期初帐户表(帐户ID,金额) select 帐户ID,"
                                              "金额 from 当前帐户表"));
            steps.reach(60);
            steps.begin(QStringLiteral("更新企业信息表......"));
            // The flag 期初=1 and the current period are set in the same transaction as the copies,
            // so either the whole opening is completed or none of it is.
            sql::execute(conn, QStringLiteral("update 企业信息表 set 当前期间=?,当前年度=?,期初=1"),
                         {month, year});
            steps.reach(80);
            steps.begin(QStringLiteral("更新帐套信息表......"));
            // The period's start date goes through the connection's dialect, so it is written in
            // that database's date form.
            sql::execute(
                conn, QStringLiteral("insert into 帐套信息表 (期间,年度,起始日期) values (?,?,?)"),
                {month, year, conn.dialect().date(startDate)});
            steps.reach(100);
        },
        QString());
    // The log entry and the success message are written only after the transaction has committed.
    if (r) {
        m_dm.writeLog(QStringLiteral("系统"), QStringLiteral("期初库存设置完成"));
        r.message = QStringLiteral("期初已完成！可以开始录入日常单据了");
    }
    return r;
}

Result OpeningStockService::cancel(bool keepBills, const ProgressFn &progress)
{
    Connection &conn = m_dm.conn();
    Steps steps(progress);

    // Adds sign × amount to `column` of `table` for every (id, amount) row of the grouped sum
    // `select`, the result rounded as the audits store balances (an unrounded sum would keep
    // float noise such as 0.1 + 0.2 − 0.2). Table and column names are the fixed ones below.
    auto adjustEach = [&](const QString &select, const QString &table, const QString &column,
                          const QString &keyColumn, int sign) {
        // Read to the end first: the server streams rows, and any other statement run in
        // between (rounding reads a parameter) would drop the rest.
        QList<QPair<double, QVariant>> rows;
        {
            QSqlQuery q = sql::select(conn, select);
            while (q.next())
                rows.append({q.value(1).toDouble(), q.value(0)});
        }
        const QString read =
            QStringLiteral("select %1 from %2 where %3=?").arg(column, table, keyColumn);
        const QString write =
            QStringLiteral("update %2 set %1=? where %3=?").arg(column, table, keyColumn);
        // For each group, the current balance is read (a missing key reads as 0, and its update
        // then changes no row), sign × the rounded group amount is added, and the total is rounded
        // again. For example, balance 100 and group 30.004 with sign −1 give 70 if two places are
        // kept.
        for (const auto &[amount, id] : rows) {
            const double old = sql::scalar(conn, read, {id}, 0).toDouble();
            sql::execute(conn, write,
                         {m_dm.roundAmount(old + sign * m_dm.roundAmount(amount)), id});
        }
    };
    const QString payables = QStringLiteral("当前应收应付表");
    const QString accounts = QStringLiteral("当前帐户表");

    Result r = runTransaction(
        conn,
        [&] {
            if (!m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("期初设置尚未完成！"));
            steps.begin(QStringLiteral("更新应收应付表......"));
            // Stock rows of IOFlag 5 and 6 take (in − out) per counterparty back out of 应付款.
            // Below, IOFlag 7 to 10 take (sales − returns) back out of 应收款.
            adjustEach(QStringLiteral("select 往来单位ID,(sum(入库金额)-sum(出库金额)) as 总金额 "
                                      "from 库存明细表 where (IOFlag=5 or IOFlag=6) group by "
                                      "往来单位ID"),
                       payables, QStringLiteral("应付款"), QStringLiteral("单位ID"), -1);
            adjustEach(QStringLiteral("select 往来单位ID,(sum(销售金额)-sum(退货金额)) as 总金额 "
                                      "from 库存明细表 where (IOFlag=7 or IOFlag=8 or IOFlag=9 or "
                                      "IOFlag=10) group by 往来单位ID"),
                       payables, QStringLiteral("应收款"), QStringLiteral("单位ID"), -1);
            // Money paid (支出) is added back to 应付款 and money received (收入) to 应收款: sign +1, the
            // opposite direction to the stock rows above.
            adjustEach(QStringLiteral("select 往来单位ID,sum(支出金额) as 金额 from 帐户收支明细表 "
                                      "where 收支='支出' group by 往来单位ID"),
                       payables, QStringLiteral("应付款"), QStringLiteral("单位ID"), 1);
            adjustEach(QStringLiteral("select 往来单位ID,sum(收入金额) as 金额 from 帐户收支明细表 "
                                      "where 收支='收入' group by 往来单位ID"),
                       payables, QStringLiteral("应收款"), QStringLiteral("单位ID"), 1);
            steps.reach(10);

            steps.begin(QStringLiteral("更新帐户余额表......"));
            // Account balances get receipts subtracted and payments added back, taking out what
            // the money ledger's rows put in.
            adjustEach(QStringLiteral("select 帐户ID,sum(收入金额) as 金额 from 帐户收支明细表 "
                                      "where 收支='收入' group by 帐户ID"),
                       accounts, QStringLiteral("金额"), QStringLiteral("帐户ID"), -1);
            adjustEach(QStringLiteral("select 帐户ID,sum(支出金额) as 金额 from 帐户收支明细表 "
                                      "where 收支='支出' group by 帐户ID"),
                       accounts, QStringLiteral("金额"), QStringLiteral("帐户ID"), 1);
            steps.reach(20);

            // All balance adjustments must run before 库存明细表 and 帐户收支明细表 are deleted, because every
            // adjustment is computed from those two ledgers.
            steps.begin(QStringLiteral("删除当前库存表......"));
            sql::execute(conn, QStringLiteral("delete from 当前库存表"));
            steps.reach(30);
            steps.begin(QStringLiteral("删除库存汇总表......"));
            sql::execute(conn, QStringLiteral("delete from 库存汇总表"));
            steps.begin(QStringLiteral("删除库存明细表......"));
            sql::execute(conn, QStringLiteral("delete from 库存明细表"));
            steps.begin(QStringLiteral("删除帐户收支明细表......"));
            sql::execute(conn, QStringLiteral("delete from 帐户收支明细表"));
            // The opening snapshots are emptied; a new complete() fills them again from the
            // balances as they are then.
            sql::execute(conn, QStringLiteral("delete from 期初应收应付表"));
            sql::execute(conn, QStringLiteral("delete from 期初帐户表"));
            steps.reach(60);
            steps.begin(QStringLiteral("更新企业信息表......"));
            // Period, year and the opening flag go back to 0, the state isOpeningDone reads as not
            // completed and canEdit allows editing.
            sql::execute(conn,
                         QStringLiteral("update 企业信息表 set 当前期间=0,当前年度=0,期初=0"));
            steps.reach(70);
            steps.begin(QStringLiteral("删除帐套信息表......"));
            sql::execute(conn, QStringLiteral("delete from 帐套信息表"));

            steps.begin(QStringLiteral("更新单据......"));
            // Table names come from the fixed kind table, in its order.
            for (const BillKind &k : billKinds()) {
                // With keepBills, only kinds that have an audit are reset to unaudited; kinds
                // without one keep their rows untouched. Without keepBills, every kind's rows are
                // deleted.
                if (keepBills) {
                    if (k.hasAudit)
                        sql::execute(conn,
                                     QStringLiteral("update %1 set 审核=0,审核人='',审核日期=NULL")
                                         .arg(k.headerTable));
                } else {
                    // Lines first, so none outlives its header whatever the schema cascades.
                    if (k.hasLines())
                        sql::execute(conn, QStringLiteral("delete from %1").arg(k.lineTable));
                    sql::execute(conn, QStringLiteral("delete from %1").arg(k.headerTable));
                }
            }
            steps.reach(100);
        },
        QStringLiteral("出现异常错误,程序被中止!"));
    // The error log is written only for failures carrying the generic message, so a refusal such
    // as 期初设置尚未完成！ is returned without a log entry.
    if (r) {
        m_dm.writeLog(QStringLiteral("系统"), QStringLiteral("取消期初库存设置完成"));
        r.message = QStringLiteral("取消期初设置已完成！系统已回滚到初始状态");
    } else if (r.message == QStringLiteral("出现异常错误,程序被中止!")) {
        m_dm.writeLog(QStringLiteral("系统"), QStringLiteral("取消期初库存出现错误!"));
    }
    return r;
}

} // namespace varelo
