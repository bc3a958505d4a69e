/*
 * Closes an account set's current period, cancels the last close, and empties the whole set back
 * to before its opening. Each public operation runs its work in one runTransaction lambda on the
 * TDM's connection; checks throw Refusal, which the returned Result carries as its message.
 * Progress goes through the optional callback on a 0..100 scale. The cancellation must work in a
 * set order: it first rebuilds the counterparty and account balances from grouped sums over the
 * period's bills and money rows, and only then deletes those rows. After that it reopens the
 * previous calendar row.
 */
#include "periodservice.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "integrity/integrityservice.h"
#include "data/transaction.h"
#include "inventory/billkind.h"
#include "sessions/setsessions.h"

#include <QHash>

namespace varelo {

namespace {

// The bill kinds a cancellation or an initialisation deletes, in the order they are deleted.
// Suspended retail tickets (POS单) are kept.
const QList<BillKindId> &deletedKinds()
{
    // The cancellation deletes in this order too; each kind's lines go before its header.
    static const QList<BillKindId> kinds = {
        BillKindId::StockIn,        BillKindId::StockOut,      BillKindId::Transfer,
        BillKindId::Assembly,       BillKindId::Stocktake,     BillKindId::PurchaseReceipt,
        BillKindId::PurchaseReturn, BillKindId::SalesDelivery, BillKindId::SalesReturn,
        BillKindId::Receipt,        BillKindId::Payment};
    return kinds;
}

// The callback is optional; the total passed is always 100, so `value` reads as a percentage.
void report(const ProgressFn &fn, int value, const QString &text)
{
    if (fn)
        fn(value, 100, text);
}

// Reads the (key, sum) pairs of a grouped statement.
QList<QPair<int, double>> groupedSums(Connection &conn, const QString &select,
                                      const QVariantList &values)
{
    // Pairs come back in the order the statement returns its groups; a kind can yield the same key
    // as another, and accumulate merges them.
    QList<QPair<int, double>> out;
    QSqlQuery q = sql::select(conn, select, values);
    while (q.next()) {
        // A group whose key is NULL has no balance row to address, so its sum is dropped.
        if (q.value(0).isNull())
            continue;
        out.append({q.value(0).toInt(), q.value(1).toDouble()});
    }
    return out;
}

// Sets `column` of the balance rows named by `deltas` (key -> amount to add) to the rounded
// sum of what they hold and the delta: the posting stored each step rounded, so one rounded
// subtraction restores the value before the period exactly.
void addRounded(TDM &dm, const QString &table, const QString &keyColumn, const QString &column,
                const QHash<int, double> &deltas)
{
    // Because each posting stored its running balance rounded, the result is rounded once rather
    // than left with float noise. With two decimal places, 10.3 plus -0.1 gives 10.200000000000001
    // in double arithmetic and is stored as 10.2.
    Connection &conn = dm.conn();
    // Names come from the callers below.
    const QString read =
        QStringLiteral("select %3 from %1 where %2=?").arg(table, keyColumn, column) +
        conn.dialect().forUpdate();
    const QString write =
        QStringLiteral("update %1 set %3=? where %2=?").arg(table, keyColumn, column);
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        // A zero net delta skips the read, so that row is neither locked nor rewritten.
        if (it.value() == 0)
            continue;
        // The read carries the dialect's lock clause, so another workstation cannot change the row
        // between this read and the write below.
        QSqlQuery &q = sql::exec(conn, read, {it.key()});
        if (!q.next()) {
            q.finish();
            continue; // nothing was posted to a row that does not exist
        }
        const double old = q.value(0).toDouble();
        q.finish();
        sql::execute(conn, write, {dm.roundAmount(old + it.value()), it.key()});
    }
}

// Several sources fold into one hash per balance column. For one counterparty, a purchase receipt
// sum of 100 with sign -1 and a payment sum of 30 with sign +1 leave a payable delta of -70.
void accumulate(QHash<int, double> &into, const QList<QPair<int, double>> &sums, int sign)
{
    for (const auto &[key, sum] : sums)
        into[key] += sign * sum;
}

} // namespace

PeriodService::PeriodService(TDM &dm)
    : m_dm(dm)
{
}

// Reads only and opens no transaction, so the proposal can be out of date by the time monthEnd
// runs.
MonthEndProposal PeriodService::proposal()
{
    MonthEndProposal p;
    m_dm.getCurrentPeriod(&p.year, &p.period);
    // The start date comes from the current period's calendar row.
    const QVariant start = sql::scalar(
        m_dm.conn(), QStringLiteral("select 起始日期 from 帐套信息表 where 年度=? and 期间=?"),
        {p.year, p.period});
    p.periodStart = start.toDate();
    p.newYear = p.year;
    // The period simply counts up with no wrap to 1 and no change of year; the dialog may change
    // both.
    p.newPeriod = p.period + 1;
    return p;
}

int PeriodService::calendarRows()
{
    // Counts every calendar row of every year; cancelMonthEnd treats one row or fewer as never
    // closed.
    return sql::scalar(m_dm.conn(), QStringLiteral("select count(*) from 帐套信息表"), {}, 0)
        .toInt();
}

Result PeriodService::monthEnd(int newYear, int newPeriod, const QDate &closingDate,
                               const ProgressFn &progress)
{
    Connection &conn = m_dm.conn();
    // The text is kept so that, after the transaction, this refusal can be told apart from the
    // others by its message and given a detail.
    const QString unauditedMessage = QStringLiteral("有未审核单据，不能进行月终结存！");
    // Filled inside the lambda and read after runTransaction returns, so the detail is still there
    // once the work has rolled back.
    QStringList unaudited;
    Result r = runTransaction(
        conn,
        [&] {
            report(progress, 0, QStringLiteral("检查单据......"));
            // The dialog's checks first, then what was typed: a set whose opening is not
            // completed has no year to propose.
            unaudited = m_dm.unauditedBills(5);
            if (!unaudited.isEmpty())
                throw Refusal(unauditedMessage);
            if (!m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("期初设置尚未完成！"));
            // The range checks run before anything is written, so bad input never takes a lock.
            if (newYear < 1900 || newYear > 3000)
                throw Refusal(QStringLiteral("年度输入有误！"));
            if (newPeriod < 1 || newPeriod > 100)
                throw Refusal(QStringLiteral("期间输入有误！"));
            if (!closingDate.isValid())
                throw Refusal(QStringLiteral("结存日期输入有误！"));
            // Read under a lock: two workstations closing at once close one period once.
            int y0 = 0, p0 = 0;
            {
                // Coalesce turns NULLs into 0, and a missing company row leaves 0 and 0, so an
                // empty set accepts any new period that passes the checks above.
                QSqlQuery &q = sql::exec(
                    conn, QStringLiteral("select coalesce(当前年度,0),coalesce(当前期间,0) from "
                                         "企业信息表") +
                              conn.dialect().forUpdate());
                if (q.next()) {
                    y0 = q.value(0).toInt();
                    p0 = q.value(1).toInt();
                }
                q.finish();
            }
            if (newYear < y0)
                throw Refusal(QStringLiteral("结存年度不能小于当前年度！"));
            // With the current period at (Y, 3), the targets (Y, 3) and (Y, 2) are refused, while
            // (Y, 4) and (Y+1, 1) pass because a later year lifts the period check.
            if (newPeriod <= p0 && newYear <= y0)
                throw Refusal(QStringLiteral("结存期间不能小于或等于当前年度！"));
            // The books of the period must add up before they are carried forward.
            if (const Result proof = IntegrityService(m_dm).proveBeforeClosing(); !proof) {
                // An empty message from the proof means a database error; rethrowing it as
                // SqlError keeps the detail in the Result instead of turning it into a refusal.
                if (proof.message.isEmpty())
                    throw SqlError(QStringLiteral("proof"), QSqlError(proof.detail));
                throw Refusal(proof.message);
            }

            report(progress, 10, QStringLiteral("更新企业信息表......"));
            sql::execute(conn, QStringLiteral("update 企业信息表 set 当前年度=?,当前期间=?"),
                         {newYear, newPeriod});
            report(progress, 20, QStringLiteral("更新帐套信息表......"));
            // One date both ends the old calendar row and starts the new one, so the periods leave
            // no gap between them.
            const QVariant d = conn.dialect().date(closingDate);
            sql::execute(conn,
                         QStringLiteral("update 帐套信息表 set 终止日期=? where 年度=? and 期间=?"),
                         {d, y0, p0});
            sql::execute(
                conn, QStringLiteral("insert into 帐套信息表 (年度,期间,起始日期) values (?,?,?)"),
                {newYear, newPeriod, d});
            report(progress, 30, QStringLiteral("结转库存汇总表......"));
            // Each closing row of the old period becomes an opening row of the new one with zero
            // in and out movement, so the new period's closing starts equal to its opening.
            sql::execute(conn,
                         QStringLiteral("insert into 库存汇总表(年度,期间,货品ID,仓库ID,期初数量,"
                                        "期初金额,入库数量,入库金额,出库数量,出库金额,结存数量,"
                                        "结存金额) select ?,?,货品ID,仓库ID,结存数量,结存金额,0,0,"
                                        "0,0,结存数量,结存金额 from 库存汇总表 where 年度=? and "
                                        "期间=?"),
                         {newYear, newPeriod, y0, p0});
            report(progress, 65, QStringLiteral("写入期初库存明细......"));
            // Reads the old period's summary rows, not the ones just inserted, though both carry
            // the same quantities and amounts.
            sql::execute(
                conn,
                QStringLiteral("insert into 库存明细表(年度,期间,业务类型,货品ID,仓库ID,"
                               "结存数量,结存金额) select ?,?,'期初库存',货品ID,仓库ID,"
                               "结存数量,结存金额 from 库存汇总表 where 年度=? and 期间=?"),
                {newYear, newPeriod, y0, p0});
            // Logged inside the transaction, so a rollback drops the log row as well.
            m_dm.insertLog(QStringLiteral("库房管理"), QStringLiteral("月终结存"));
            report(progress, 100, QStringLiteral("月终结存完成"));
        },
        QString());
    // On the unaudited refusal, at most four bill names follow, joined by 、. With six unaudited
    // bills, the detail lists four names and then " 等".
    if (r)
        r.message = QStringLiteral("月终结存成功！");
    else if (r.message == unauditedMessage && !unaudited.isEmpty())
        r.detail = QStringLiteral("未审核单据：") + unaudited.mid(0, 4).join(QStringLiteral("、")) +
                   (unaudited.size() > 4 ? QStringLiteral(" 等") : QString());
    return r;
}

Result PeriodService::cancelMonthEnd(const ProgressFn &progress)
{
    Connection &conn = m_dm.conn();
    Result r = runTransaction(
        conn,
        [&] {
            // The calendar count is read inside the same transaction, through the same connection.
            if (!m_dm.isOpeningDone())
                throw Refusal(QStringLiteral("期初设置尚未完成！"));
            if (calendarRows() <= 1)
                throw Refusal(QStringLiteral("尚未结帐！"));
            // The current period is locked first, so two workstations cancelling at once cannot
            // both take back the same period.
            int y = 0, p = 0;
            {
                QSqlQuery &q = sql::exec(
                    conn, QStringLiteral("select coalesce(当前年度,0),coalesce(当前期间,0) from "
                                         "企业信息表") +
                              conn.dialect().forUpdate());
                if (q.next()) {
                    y = q.value(0).toInt();
                    p = q.value(1).toInt();
                }
                q.finish();
            }
            const QVariantList yp = {y, p};

            // Counterparty balances: each audit moved them by its bill's total (purchase and
            // sales bills) or amount (payments and receipts naming a counterparty), whatever
            // the ledger carried (an emptying return posts the value that remained, not the
            // bill's total). Retail takings never touched a counterparty.
            report(progress, 0, QStringLiteral("更新应收应付表......"));
            QHash<int, double> payable, receivable;
            struct Moved
            {
                BillKindId kind;
                const char *amount;
                QHash<int, double> *into;
                int sign; // how the cancellation takes it back
            };
            // Each sign undoes the audit's direction. A purchase receipt raised the payable, so
            // cancelling subtracts it. A payment lowered the payable and a receipt lowered the
            // receivable, so cancelling adds them back.
            const Moved moved[] = {
                {BillKindId::PurchaseReceipt, "总金额", &payable, -1},
                {BillKindId::PurchaseReturn, "总金额", &payable, 1},
                {BillKindId::SalesDelivery, "总金额", &receivable, -1},
                {BillKindId::SalesReturn, "总金额", &receivable, 1},
                {BillKindId::Payment, "金额", &payable, 1},
                {BillKindId::Receipt, "金额", &receivable, 1},
            };
            // Only audited bills of the period that name a counterparty other than -1 are summed.
            // These queries must run before the bill deletion below removes the rows they read.
            for (const Moved &m : moved) {
                // Table and column names come from the fixed kind table above.
                accumulate(*m.into,
                           groupedSums(conn,
                                       QStringLiteral("select 往来单位ID,sum(%1) from %2 where "
                                                      "审核=1 and 年度=? and 期间=? and "
                                                      "往来单位ID<>-1 group by 往来单位ID")
                                           .arg(QString::fromUtf8(m.amount),
                                                billKind(m.kind).headerTable),
                                       yp),
                           m.sign);
            }
            addRounded(m_dm, QStringLiteral("当前应收应付表"), QStringLiteral("单位ID"),
                       QStringLiteral("应付款"), payable);
            addRounded(m_dm, QStringLiteral("当前应收应付表"), QStringLiteral("单位ID"),
                       QStringLiteral("应收款"), receivable);

            // Account balances: every money row of the period, bills and retail alike.
            report(progress, 10, QStringLiteral("更新帐户余额表......"));
            // Income rows raised the account on audit and expense rows lowered it. An account with
            // 500 income and 200 expense in the period gets a delta of -300.
            QHash<int, double> accounts;
            accumulate(
                accounts,
                groupedSums(conn,
                            QStringLiteral("select 帐户ID,sum(收入金额) from 帐户收支明细表 "
                                           "where 收支='收入' and 年度=? and 期间=? group by "
                                           "帐户ID"),
                            yp),
                -1);
            accumulate(
                accounts,
                groupedSums(conn,
                            QStringLiteral("select 帐户ID,sum(支出金额) from 帐户收支明细表 "
                                           "where 收支='支出' and 年度=? and 期间=? group by "
                                           "帐户ID"),
                            yp),
                1);
            // Retail money rows sit in the same table, so they are taken back here too, though
            // they never touched a counterparty.
            addRounded(m_dm, QStringLiteral("当前帐户表"), QStringLiteral("帐户ID"),
                       QStringLiteral("金额"), accounts);

            // The ledger and money rows are deleted only after the sums above have been read from
            // them.
            report(progress, 20, QStringLiteral("删除库存汇总表......"));
            sql::execute(conn, QStringLiteral("delete from 库存汇总表 where 年度=? and 期间=?"),
                         yp);
            report(progress, 35, QStringLiteral("删除库存明细表......"));
            sql::execute(conn, QStringLiteral("delete from 库存明细表 where 年度=? and 期间=?"),
                         yp);
            report(progress, 50, QStringLiteral("删除帐户收支明细表......"));
            sql::execute(conn, QStringLiteral("delete from 帐户收支明细表 where 年度=? and 期间=?"),
                         yp);
            int step = 0;
            for (BillKindId id : deletedKinds()) {
                const BillKind &k = billKind(id);
                // With eleven kinds, the bar moves from 55 to 75 in steps of two.
                report(progress, 55 + step++ * 2,
                       QStringLiteral("删除") + k.headerTable + QStringLiteral("......"));
                // Lines first, by the numbers of the headers that go; table names come from
                // the fixed kind table.
                if (k.hasLines())
                    sql::execute(conn,
                                 QStringLiteral("delete from %1 where 单号 in (select 单号 from %2 "
                                                "where 年度=? and 期间=?)")
                                     .arg(k.lineTable, k.headerTable),
                                 yp);
                // The header goes after its lines, because the line delete finds its bill numbers
                // through the header table.
                sql::execute(
                    conn,
                    QStringLiteral("delete from %1 where 年度=? and 期间=?").arg(k.headerTable),
                    yp);
            }

            report(progress, 80, QStringLiteral("更新帐套信息表......"));
            // Once the cancelled period's calendar row is removed, the latest remaining row is the
            // one reopened.
            sql::execute(conn, QStringLiteral("delete from 帐套信息表 where 年度=? and 期间=?"),
                         yp);
            int y1 = 0, p1 = 0;
            {
                QSqlQuery q = sql::select(conn, QStringLiteral("select 年度,期间 from 帐套信息表 "
                                                               "order by 年度 desc,期间 desc"));
                if (q.next()) {
                    y1 = q.value(0).toInt();
                    p1 = q.value(1).toInt();
                }
            }
            // Clearing the end date marks the reopened period as open again.
            sql::execute(
                conn, QStringLiteral("update 帐套信息表 set 终止日期=NULL where 年度=? and 期间=?"),
                {y1, p1});
            sql::execute(conn, QStringLiteral("update 企业信息表 set 当前年度=?,当前期间=?"),
                         {y1, p1});

            report(progress, 90, QStringLiteral("更新当前库存表......"));
            // The current stock is replaced in full, not adjusted, by the reopened period's
            // closing quantities and amounts.
            sql::execute(conn, QStringLiteral("delete from 当前库存表"));
            // A pair with no summary row in the reopened period ends with no current stock row.
            sql::execute(conn,
                         QStringLiteral("insert into 当前库存表 (仓库ID,货品ID,数量,金额) select "
                                        "仓库ID,货品ID,结存数量,结存金额 from 库存汇总表 where "
                                        "年度=? and 期间=?"),
                         {y1, p1});
            // The empty opening-stock rows that postings of the cancelled period added for a
            // warehouse and product first stocked in it: every earlier pair has a summary row
            // in the reopened period.
            sql::execute(
                conn,
                QStringLiteral("delete from 期初库存表 where 数量=0 and 成本价=0 and 金额=0 "
                               "and not exists (select 1 from 库存汇总表 s where "
                               "s.仓库ID=期初库存表.仓库ID and s.货品ID=期初库存表.货品ID "
                               "and s.年度=? and s.期间=?)"),
                {y1, p1});
            m_dm.insertLog(QStringLiteral("库房管理"), QStringLiteral("取消月终结存"));
            report(progress, 100, QStringLiteral("取消月终结存完成"));
        },
        QString());
    // Only a success gets this message; failures keep what runTransaction put into the Result.
    if (r)
        r.message = QStringLiteral("取消月终结存已完成！");
    return r;
}

Result PeriodService::initialise(const ProgressFn &progress)
{
    // Each step either runs `statement` as SQL or, with `lines`, treats `statement` as a header
    // table name and deletes that kind's lines and headers.
    struct Step
    {
        const char *text;
        const char *statement;
        int reach;          // bar value after the step, 0: unchanged
        bool lines = false; // also delete the lines of the table's bills
    };
    // Balances and ledgers go first, then the bills, then the dictionaries, and last the company's
    // period fields and the calendar. Counterparty 0 is spared by its where clause.
    static const Step steps[] = {
        {"删除应收应付表......", "delete from 当前应收应付表", 0},
        {"删除帐户余额表......", "delete from 当前帐户表", 0},
        {"删除期初余额......", "delete from 期初应收应付表", 0},
        {"删除期初余额......", "delete from 期初帐户表", 0},
        {"删除帐户收支明细表......", "delete from 帐户收支明细表", 0},
        {"删除当前库存表......", "delete from 当前库存表", 20},
        {"删除库存汇总表......", "delete from 库存汇总表", 0},
        {"删除库存明细表......", "delete from 库存明细表", 0},
        {"删除期初库存表......", "delete from 期初库存表", 0},
        {"删除入库单......", "入库单", 0, true},
        {"删除出库单......", "出库单", 0, true},
        {"删除调拨单......", "调拨单", 0, true},
        {"删除组装拆卸单......", "组装拆卸单", 0, true},
        {"删除盘点单......", "盘点单", 0, true},
        {"删除采购收货单......", "采购收货单", 0, true},
        {"删除采购退货单......", "采购退货单", 0, true},
        {"删除销售出货单......", "销售出货单", 0, true},
        {"删除销售退货单......", "销售退货单", 0, true},
        {"删除收款单......", "收款单", 0, true},
        {"删除付款单......", "付款单", 75, true},
        {"删除货品表......", "delete from 货品表", 0},
        {"删除货品类别表......", "delete from 货品类别表", 0},
        {"删除员工表......", "delete from 员工表", 0},
        {"删除部门表......", "delete from 部门表", 0},
        {"删除仓库表......", "delete from 仓库表", 0},
        {"删除往来单位表......", "delete from 往来单位表 where ID<>0", 0},
        {"删除帐户表......", "delete from 帐户表", 85},
        {"更新企业信息表......", "update 企业信息表 set 当前期间=0,当前年度=0,期初=0", 90},
        {"删除帐套信息表......", "delete from 帐套信息表", 100},
    };
    // The exclusive-use guard is held for the whole function, so the lock lasts until the
    // transaction has finished.
    Connection &conn = m_dm.conn();
    // Work other workstations are doing would be cut off half-way.
    const ExclusiveUse alone(conn.server(), conn.databaseName(), QStringLiteral("系统初始化"));
    // When exclusive use cannot be had, its result is returned and nothing is touched.
    if (!alone)
        return alone.result();
    Result r = runTransaction(
        conn,
        [&] {
            int bar = 0;
            for (const Step &s : steps) {
                // Each text is shown with the bar value reached so far. The step "删除库存汇总表" appears
                // at 20, because the step before it raised the bar.
                report(progress, bar, QString::fromUtf8(s.text));
                if (s.lines) {
                    // The table name is looked up among the known bill kinds, and the kind's own
                    // names build the delete statements.
                    const BillKind *k = billKindByTable(QString::fromUtf8(s.statement));
                    Q_ASSERT(k);
                    // Every header goes, so every line goes; lines first.
                    if (k->hasLines())
                        sql::execute(conn, QStringLiteral("delete from %1").arg(k->lineTable));
                    sql::execute(conn, QStringLiteral("delete from %1").arg(k->headerTable));
                } else {
                    sql::execute(conn, QString::fromUtf8(s.statement));
                }
                if (s.reach > 0)
                    bar = s.reach;
            }
            // The last step's reach of 100 is only applied after its text was shown, so this call
            // is what shows 100.
            report(progress, 100, QStringLiteral("删除帐套信息表......"));
        },
        QString());
    if (r) {
        // Written only after the transaction succeeds, so on a rollback no initialisation entry
        // exists.
        m_dm.writeLog(QStringLiteral("系统"), QStringLiteral("初始化"));
        r.message = QStringLiteral("系统初始化已完成！系统已回滚到初始状态");
    }
    return r;
}

} // namespace varelo
