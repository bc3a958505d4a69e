/*
 * Brings the stock summaries, current stock and counterparty and account balances back in line
 * with the ledger rows, but only when a first check run finds every difference repairable.
 * IntegrityService::repair checks first, then backs up the database, then rebuilds inside one
 * transaction, then checks again. The rebuilds must run in order, because rebuildCurrentStock
 * copies the current period's summary balances and so must follow rebuildSummaries. Each rebuild
 * reads every row that differs by more than the shared tolerance before it writes any row, and its
 * count adds to the reported total.
 */
#include "integrityservice.h"

#include "admin/backup.h"
#include "data/connection.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QStringList>
#include <cmath>

namespace varelo {

// In balancechecks.cpp: the grouped expectations of the running balances.
bool keepsOpeningBalances(Connection &conn);
// Both return the text of a select that is spliced in with %1 as a subquery. The counterparty one
// has columns u (joined to 单位ID), pay and rec; the account one has columns a (joined to 帐户ID) and
// m.
QString counterpartyExpectation();
QString accountExpectation();

namespace {

// A one-row table holding the bound tolerance, placed after the FROM part and before WHERE. Its
// placeholder is therefore bound after those of the text before it: rebuildCurrentStock binds
// year, period, then tol.
const QString kTol = QStringLiteral(" cross join (select cast(? as double precision) as tol) t ");

// Reads every row first: the server streams, and no other statement may run meanwhile.
QList<QVariantList> readAll(Connection &conn, const QString &statement, const QVariantList &values)
{
    QList<QVariantList> out;
    QSqlQuery q = sql::select(conn, statement, values);
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        out.append(std::move(row));
    }
    return out;
}

// Summaries from the ledger: opening from the opening rows, in and out from the movement rows,
// balance = opening + in − out. Only rows that differ are written.
int rebuildSummaries(TDM &dm, double tol)
{
    Connection &conn = dm.conn();
    // Ledger rows are summed per year, period, warehouse and product: rows without a bill number
    // (单号 null) give the opening, the others give in and out. A group is kept when it has no
    // summary row, any figure is off by more than tol, or any stored figure is at least 1e11 in
    // magnitude, so an oversized value is rewritten even if it matches. Summary rows with no
    // ledger rows are never selected and stay as they are.
    const QList<QVariantList> rows = readAll(
        conn,
        QStringLiteral(
            "select s.ID,l.年度,l.期间,l.仓库ID,l.货品ID,l.bq,l.ba,l.iq,l.ia,l.oq,l.oa from "
            "(select 年度,期间,仓库ID,货品ID,"
            "sum(case when 单号 is null then coalesce(结存数量,0) else 0 end) as bq,"
            "sum(case when 单号 is null then coalesce(结存金额,0) else 0 end) as ba,"
            "sum(case when 单号 is null then 0 else coalesce(入库数量,0) end) as iq,"
            "sum(case when 单号 is null then 0 else coalesce(入库金额,0) end) as ia,"
            "sum(case when 单号 is null then 0 else coalesce(出库数量,0) end) as oq,"
            "sum(case when 单号 is null then 0 else coalesce(出库金额,0) end) as oa "
            "from 库存明细表 group by 年度,期间,仓库ID,货品ID) l left join 库存汇总表 s on "
            "s.年度=l.年度 and s.期间=l.期间 and s.仓库ID=l.仓库ID and s.货品ID=l.货品ID") +
            kTol +
            QStringLiteral(
                "where s.ID is null or abs(coalesce(s.期初数量,0)-l.bq)>t.tol or "
                "abs(coalesce(s.期初金额,0)-l.ba)>t.tol or abs(coalesce(s.入库数量,0)-l.iq)>t.tol "
                "or abs(coalesce(s.入库金额,0)-l.ia)>t.tol or abs(coalesce(s.出库数量,0)-l.oq)>"
                "t.tol or abs(coalesce(s.出库金额,0)-l.oa)>t.tol or abs(coalesce(s.结存数量,0)-"
                "(l.bq+l.iq-l.oq))>t.tol or abs(coalesce(s.结存金额,0)-(l.ba+l.ia-l.oa))>t.tol or "
                "abs(coalesce(s.期初数量,0))>=1e11 or abs(coalesce(s.期初金额,0))>=1e11 or "
                "abs(coalesce(s.结存数量,0))>=1e11 or abs(coalesce(s.结存金额,0))>=1e11 or "
                "abs(coalesce(s.入库金额,0))>=1e11 or abs(coalesce(s.出库金额,0))>=1e11"),
        {tol});
    for (const QVariantList &r : rows) {
        double f[6];
        for (int i = 0; i < 6; ++i)
            f[i] = dm.roundAmount(r.at(5 + i).toDouble());
        // The balance comes from the already rounded figures and is rounded again: opening 10, in
        // 5, out 3 gives 12.
        const double bq = dm.roundAmount(f[0] + f[2] - f[4]);
        const double ba = dm.roundAmount(f[1] + f[3] - f[5]);
        const QVariantList values{f[0], f[1], f[2], f[3], f[4], f[5], bq, ba};
        if (r.at(0).isNull())
            sql::execute(conn,
                         QStringLiteral("insert into 库存汇总表(期初数量,期初金额,入库数量,入库金额,"
                                        "出库数量,出库金额,结存数量,结存金额,年度,期间,仓库ID,"
                                        "货品ID) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                         values + QVariantList{r.at(1), r.at(2), r.at(3), r.at(4)});
        else
            sql::execute(conn,
                         QStringLiteral("update 库存汇总表 set 期初数量=?,期初金额=?,入库数量=?,"
                                        "入库金额=?,出库数量=?,出库金额=?,结存数量=?,结存金额=? "
                                        "where ID=?"),
                         values + QVariantList{r.at(0)});
    }
    return int(rows.size());
}

// Current stock = the current period's balances, row for row.
int rebuildCurrentStock(TDM &dm, double tol)
{
    Connection &conn = dm.conn();
    int year = 0, period = 0;
    // The current period decides which summary rows current stock must mirror.
    dm.getCurrentPeriod(&year, &period);
    // The full join pairs each current stock row with the current period's summary row for the
    // same warehouse and product, taking the key from whichever side exists. A pair is kept when
    // either side is missing or a figure differs by more than tol.
    const QList<QVariantList> rows = readAll(
        conn,
        QStringLiteral("select c.ID,coalesce(s.仓库ID,c.仓库ID),coalesce(s.货品ID,c.货品ID),s.ID,"
                       "s.结存数量,s.结存金额 from 当前库存表 c full join (select * from 库存汇总表 "
                       "where 年度=? and 期间=?) s on s.仓库ID=c.仓库ID and s.货品ID=c.货品ID") +
            kTol +
            QStringLiteral("where c.ID is null or s.ID is null or "
                           "abs(coalesce(c.数量,0)-coalesce(s.结存数量,0))>t.tol or "
                           "abs(coalesce(c.金额,0)-coalesce(s.结存金额,0))>t.tol"),
        {year, period, tol});
    for (const QVariantList &r : rows) {
        // With no summary row behind it, the current stock row is deleted. With no current row,
        // one is inserted from the summary balance. Otherwise quantity and amount are overwritten
        // with the summary's values.
        if (r.at(3).isNull())
            sql::execute(conn, QStringLiteral("delete from 当前库存表 where ID=?"), {r.at(0)});
        else if (r.at(0).isNull())
            sql::execute(conn,
                         QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) values "
                                        "(?,?,?,?)"),
                         {r.at(1), r.at(2), r.at(4), r.at(5)});
        else
            sql::execute(conn, QStringLiteral("update 当前库存表 set 数量=?,金额=? where ID=?"),
                         {r.at(4), r.at(5), r.at(0)});
    }
    return int(rows.size());
}

// Counterparty and account balances = the kept openings + the audited bills and money rows.
int rebuildBalances(TDM &dm, double tol)
{
    Connection &conn = dm.conn();
    if (!keepsOpeningBalances(conn))
        return 0;
    // Only keys the expectation holds (e.u not null) are selected; balance rows the expectation
    // lacks are left to the zeroing statement below.
    const QList<QVariantList> companies = readAll(
        conn,
        QStringLiteral("select c.ID,e.u,e.pay,e.rec from 当前应收应付表 c full join (%1) e on "
                       "e.u=c.单位ID")
                .arg(counterpartyExpectation()) +
            kTol +
            QStringLiteral("where e.u is not null and (abs(coalesce(c.应付款,0)-e.pay)>t.tol or "
                           "abs(coalesce(c.应收款,0)-e.rec)>t.tol)"),
        {tol});
    for (const QVariantList &r : companies) {
        const double pay = dm.roundAmount(r.at(2).toDouble());
        const double rec = dm.roundAmount(r.at(3).toDouble());
        if (r.at(0).isNull())
            sql::execute(conn,
                         QStringLiteral("insert into 当前应收应付表(单位ID,应收款,应付款) values "
                                        "(?,?,?)"),
                         {r.at(1), rec, pay});
        else
            sql::execute(conn,
                         QStringLiteral("update 当前应收应付表 set 应收款=?,应付款=? where ID=?"),
                         {rec, pay, r.at(0)});
    }
    // A balance row without any opening or bill behind it holds 0.
    sql::execute(conn, QStringLiteral("update 当前应收应付表 set 应收款=0,应付款=0 where (应收款<>0 "
                                      "or 应付款<>0) and 单位ID not in (select u from (%1) x where "
                                      "u is not null)")
                           .arg(counterpartyExpectation()));
    const QList<QVariantList> accounts = readAll(
        conn,
        QStringLiteral("select c.ID,e.a,e.m from 当前帐户表 c full join (%1) e on e.a=c.帐户ID")
                .arg(accountExpectation()) +
            kTol +
            QStringLiteral("where e.a is not null and abs(coalesce(c.金额,0)-e.m)>t.tol"),
        {tol});
    for (const QVariantList &r : accounts) {
        const double m = dm.roundAmount(r.at(2).toDouble());
        if (r.at(0).isNull())
            sql::execute(conn, QStringLiteral("insert into 当前帐户表(帐户ID,金额) values (?,?)"),
                         {r.at(1), m});
        else
            sql::execute(conn, QStringLiteral("update 当前帐户表 set 金额=? where ID=?"),
                         {m, r.at(0)});
    }
    sql::execute(conn, QStringLiteral("update 当前帐户表 set 金额=0 where 金额<>0 and 帐户ID not "
                                      "in (select a from (%1) x where a is not null)")
                           .arg(accountExpectation()));
    // Rows changed by the two zeroing statements are not counted.
    return int(companies.size() + accounts.size());
}

} // namespace

Result IntegrityService::repair(Connection &master, const QString &backupPath,
                                const IntegrityProgressFn &progress)
{
    // Only a user whose role ID is 1 may repair; anyone else is refused before any check runs.
    if (m_dm.user().roleId != 1)
        return Result::failure(QStringLiteral("只有系统管理员才能修复！"));
    auto step = [&](int done, const QString &text) {
        if (progress)
            progress(done, 5, text);
    };
    // What a repair cannot mend is named and left to the clerk.
    QStringList bills, others;
    IntegrityReport before;
    try {
        step(0, QStringLiteral("核对......"));
        // The first run collects what a repair cannot mend: each bill number once, and at most 10
        // other difference lines. Repairable differences are skipped here.
        before = run({}, [&](const IntegrityDifference &d) {
            if (d.repairable())
                return;
            if (!d.billNo.isEmpty()) {
                if (!bills.contains(d.billNo))
                    bills << d.billNo;
            } else if (others.size() < 10) {
                others << d.line();
            }
        });
    } catch (const SqlError &e) {
        return Result::failure(QStringLiteral("修复出现错误！"), e.text());
    }
    // Any unrepairable difference refuses the whole repair, listing bills first and other lines
    // after, before anything is backed up or written.
    if (!bills.isEmpty() || !others.isEmpty()) {
        QString message;
        if (!bills.isEmpty())
            message = QStringLiteral("以下单据与库存明细或收支明细不符，请反审核后重新审核：\n") +
                      bills.join(QLatin1Char('\n'));
        if (!others.isEmpty())
            message += (message.isEmpty() ? QString() : QStringLiteral("\n")) +
                       QStringLiteral("以下不符不能自动修复：\n") + others.join(QLatin1Char('\n'));
        return Result::failure(message);
    }
    // With no differences at all, the repair succeeds without a backup.
    if (before.differences == 0)
        return Result::success(QStringLiteral("帐实相符，无需修复。"));

    step(1, QStringLiteral("备份数据......"));
    // The backup is taken before any write and labelled with the current time. If it fails,
    // nothing is repaired and its message and detail are returned.
    const Result saved =
        BackupService(master).backup(m_dm.conn().databaseName(), backupPath,
                                     QStringLiteral("账实核对修复前 ") +
                                         QDateTime::currentDateTime().toString(
                                             QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                     QString());
    if (!saved)
        return Result::failure(QStringLiteral("备份失败，未进行修复！"),
                               saved.message + QLatin1Char(' ') + saved.detail);

    // Half a unit of the last kept decimal: with 2 decimals, 0.5 × 10^-2 = 0.005, so figures that
    // round to the same value are not rewritten.
    const double tol = 0.5 * std::pow(10.0, -m_dm.decimals());
    int rows = 0;
    // All three rebuilds and the log entry run in one transaction. If an error occurs there, the
    // transaction's failure is returned.
    const Result r = runTransaction(
        m_dm.conn(),
        [&] {
            step(2, QStringLiteral("重建库存汇总表......"));
            rows += rebuildSummaries(m_dm, tol);
            step(3, QStringLiteral("重建当前库存表......"));
            rows += rebuildCurrentStock(m_dm, tol);
            step(4, QStringLiteral("重建往来与帐户余额......"));
            rows += rebuildBalances(m_dm, tol);
            m_dm.insertLog(QStringLiteral("系统维护"), QStringLiteral("账实核对修复"));
        },
        QStringLiteral("修复出现错误！"));
    if (!r)
        return r;
    step(5, QStringLiteral("再次核对......"));
    qint64 left = 0;
    try {
        // A second full run with no callback must find no difference left; otherwise the remaining
        // count is returned as a failure.
        left = run({}, {}).differences;
    } catch (const SqlError &e) {
        return Result::failure(QStringLiteral("修复后核对出现错误！"), e.text());
    }
    if (left != 0)
        return Result::failure(QStringLiteral("修复后仍有 %1 处不符！").arg(left));
    // The count is the number of rows the rebuild selects returned, not counting rows changed by
    // the zeroing statements.
    return Result::success(QStringLiteral("修复完成，共修正 %1 行，帐实相符。").arg(rows));
}

} // namespace varelo
