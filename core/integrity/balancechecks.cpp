/*
 * Recomputes the current counterparty and account balances from the kept opening balances and the
 * audited bills, and compares them with the stored current tables. It also checks that audited
 * payments and receipts and the money rows in 帐户收支明细表 match one to one. Each check builds one SQL
 * statement, passes each returned row to a callback that fills an IntegrityDifference, and hands
 * it to run.add. The tolerance is bound as a parameter through a cross-joined one-row subquery, so
 * the statement can compare against t.tol.
 */
#include "checkrun.h"

#include "data/connection.h"
#include "data/sql.h"
#include "data/tdm.h"

#include <QSqlDatabase>
#include <cmath>

namespace varelo {

namespace {

// Its single ? binds the tolerance. It sits between the from/join part and the where clause, so
// its value must come in the parameter list after any ? earlier in the statement and before those
// of the where clause and period filter.
const QString kTol = QStringLiteral(" cross join (select cast(? as double precision) as tol) t ");

// Each audited bill's effect on the counterparty balances, with the kept opening balances:
// (单位ID, payable, receivable) rows. A payment or receipt without a counterparty moves none.
const QString kCounterpartyMovements = QStringLiteral(
    "select 单位ID as u,应付款 as pay,应收款 as rec from 期初应收应付表 "
    "union all select 往来单位ID,总金额,0 from 采购收货单 where 审核=1 "
    "union all select 往来单位ID,-总金额,0 from 采购退货单 where 审核=1 "
    "union all select 往来单位ID,0,总金额 from 销售出货单 where 审核=1 "
    "union all select 往来单位ID,0,-总金额 from 销售退货单 where 审核=1 "
    "union all select 往来单位ID,-金额,0 from 付款单 where 审核=1 and 往来单位ID is not null and "
    "往来单位ID<>-1 "
    "union all select 往来单位ID,0,-金额 from 收款单 where 审核=1 and 往来单位ID is not null and "
    "往来单位ID<>-1");

// Each account's opening and money rows: (帐户ID, amount).
const QString kAccountMovements =
    QStringLiteral("select 帐户ID as a,金额 as m from 期初帐户表 union all select 帐户ID,"
                   "coalesce(收入金额,0)-coalesce(支出金额,0) from 帐户收支明细表");

} // namespace

// The counterparty and account balances are running balances over the whole set: proved when
// the current period is covered, on sets that keep their opening balances.
bool keepsOpeningBalances(Connection &conn)
{
    // Both opening tables must exist; without them the recomputed sums would lack their starting
    // point.
    const QStringList tables = conn.db().tables();
    return tables.contains(QStringLiteral("期初应收应付表")) &&
           tables.contains(QStringLiteral("期初帐户表"));
}

QString counterpartyExpectation()
{
    // Null amounts count as zero. Example: opening payable 100, an audited 采购收货单 of 30, a 采购退货单 of
    // 10 and a 付款单 of 50 give pay = 100+30−10−50 = 70.
    return QStringLiteral("select u,sum(coalesce(pay,0)) as pay,sum(coalesce(rec,0)) as rec "
                          "from (%1) x group by u")
        .arg(kCounterpartyMovements);
}

QString accountExpectation()
{
    // Example: opening 金额 500, a row with 收入金额 200 and one with 支出金额 50 give m = 650; a null side
    // counts as 0.
    return QStringLiteral("select a,sum(coalesce(m,0)) as m from (%1) x group by a")
        .arg(kAccountMovements);
}

void checkBalances(CheckRun &run)
{
    // The stored balances are running totals over the whole set, so they are compared only when
    // the run reaches the current period and the opening balances are done and kept.
    if (!run.coversCurrent() || !run.dm().isOpeningDone() || !keepsOpeningBalances(run.conn()))
        return;
    // Set before scanning, so a run that finds no difference still reports the balances as
    // checked.
    run.report().balancesChecked = true;
    const QString counterparties = QStringLiteral("当前应收应付表");
    // The full join also catches a unit found on only one side; coalesce takes its ID from
    // whichever side has it and counts the missing figures as 0.
    run.scan(QStringLiteral("select coalesce(c.单位ID,e.u),c.ID,c.应付款,c.应收款,e.pay,e.rec from "
                            "当前应收应付表 c full join (%1) e on e.u=c.单位ID")
                     .arg(counterpartyExpectation()) +
                 kTol +
                 QStringLiteral("where abs(coalesce(c.应付款,0)-coalesce(e.pay,0))>t.tol or "
                                "abs(coalesce(c.应收款,0)-coalesce(e.rec,0))>t.tol"),
             {run.tolerance()}, [&](const QSqlQuery &r) {
                 // The SQL keeps a unit when either figure is off, so each figure is tested again
                 // and only the differing one is reported. i=0 compares columns 2 and 4 (应付款), i=1
                 // columns 3 and 5 (应收款); a NULL reads as 0, as in the SQL.
                 for (int i = 0; i < 2; ++i) {
                     const double found = r.value(2 + i).toDouble();
                     const double expected = r.value(4 + i).toDouble();
                     if (std::fabs(found - expected) <= run.tolerance())
                         continue;
                     IntegrityDifference d;
                     d.area = IntegrityArea::Balances;
                     d.table = counterparties;
                     d.counterpartyId = r.value(0);
                     d.what = i == 0 ? QStringLiteral("应付款") : QStringLiteral("应收款");
                     d.expected = expected;
                     d.found = found;
                     run.add(d);
                 }
             });
    // Same shape for accounts; with a single figure the where clause alone decides, so the
    // callback reports every row it gets.
    run.scan(QStringLiteral("select coalesce(c.帐户ID,e.a),c.金额,e.m from 当前帐户表 c full join "
                            "(%1) e on e.a=c.帐户ID")
                     .arg(accountExpectation()) +
                 kTol + QStringLiteral("where abs(coalesce(c.金额,0)-coalesce(e.m,0))>t.tol"),
             {run.tolerance()}, [&](const QSqlQuery &r) {
                 IntegrityDifference d;
                 d.area = IntegrityArea::Balances;
                 d.table = QStringLiteral("当前帐户表");
                 d.accountId = r.value(0);
                 d.what = QStringLiteral("金额");
                 // Expected is the recomputed sum, found is the stored 金额.
                 d.expected = r.value(2).toDouble();
                 d.found = r.value(1).toDouble();
                 run.add(d);
             });
}

void checkMoneyRows(CheckRun &run)
{
    // Each audited payment or receipt has exactly one money row of its amount and account.
    for (const auto &[table, side, column] :
         {std::tuple{"付款单", "支出", "支出金额"}, std::tuple{"收款单", "收入", "收入金额"}}) {
        // Checked between the two tables, so a cancelled run skips the rest, including the orphan
        // scan below.
        if (run.cancelled())
            return;
        const QString header = QString::fromUtf8(table);
        // Order matters: side binds 收支=? in the joined subquery, which comes first in the text,
        // then the tolerance binds kTol, and periodFilter appends its own values after them.
        QVariantList v{QString::fromUtf8(side), run.tolerance()};
        const QString filter = run.periodFilter(QStringLiteral("h."), &v);
        // Table and column names come from the fixed list above.
        run.scan(QStringLiteral("select h.单号,h.年度,h.期间,h.帐户ID,h.金额,m.n,m.amount,m.a1,m.a2 "
                                "from %1 h left join (select 单号,count(*) as n,sum(coalesce(%2,"
                                "0)) as amount,min(帐户ID) as a1,max(帐户ID) as a2 from "
                                "帐户收支明细表 where 收支=? group by 单号) m on m.单号=h.单号")
                         .arg(header, QString::fromUtf8(column)) +
                     kTol +
                     QStringLiteral("where h.审核=1 and (m.n is null or m.n<>1 or "
                                    "abs(m.amount-coalesce(h.金额,0))>t.tol or m.a1<>h.帐户ID or "
                                    "m.a2<>h.帐户ID)%1")
                         .arg(filter),
                 v, [&](const QSqlQuery &r) {
                     IntegrityDifference d;
                     d.area = IntegrityArea::Balances;
                     d.table = QStringLiteral("帐户收支明细表");
                     d.billNo = r.value(0).toString();
                     d.billTable = header;
                     d.year = r.value(1).toInt();
                     d.period = r.value(2).toInt();
                     d.accountId = r.value(3);
                     // A bill with no money row has a NULL count, read as 0. Only the first
                     // failing test is reported per bill: row count, then account (min and max
                     // both equal the header's), then amount.
                     const double n = r.value(5).toDouble();
                     if (n != 1) {
                         d.what = QStringLiteral("收支明细行数");
                         d.expected = 1;
                         d.found = n;
                     } else if (r.value(7).toLongLong() != r.value(3).toLongLong() ||
                                r.value(8).toLongLong() != r.value(3).toLongLong()) {
                         // Found is the lowest account ID among the rows.
                         d.what = QStringLiteral("帐户");
                         d.expected = r.value(3).toDouble();
                         d.found = r.value(7).toDouble();
                     } else {
                         d.what = QString::fromUtf8(column);
                         d.expected = r.value(4).toDouble();
                         d.found = r.value(6).toDouble();
                     }
                     run.add(d);
                 });
    }
    // Every money row belongs to an audited payment, receipt or paid till ticket.
    QVariantList v;
    // "1=1" lets the filter, which starts with " and", follow directly. A row passes if it is
    // explained by a payment of side 支出, a receipt of side 收入, or a paid till number; found is its
    // net income minus expense.
    const QString filter = run.periodFilter(QStringLiteral("m."), &v);
    run.scan(QStringLiteral("select m.单号,m.年度,m.期间,m.帐户ID,coalesce(m.收入金额,0)-coalesce("
                            "m.支出金额,0) from 帐户收支明细表 m where 1=1%1 and not exists "
                            "(select 1 from 付款单 b where b.单号=m.单号 and b.审核=1 and "
                            "m.收支='支出') and not exists (select 1 from 收款单 b where "
                            "b.单号=m.单号 and b.审核=1 and m.收支='收入') and not exists (select "
                            "1 from POS单号表 n where n.单号=m.单号)")
                 .arg(filter),
             v, [&](const QSqlQuery &r) {
                 IntegrityDifference d;
                 d.area = IntegrityArea::Balances;
                 d.table = QStringLiteral("帐户收支明细表");
                 d.billNo = r.value(0).toString();
                 d.year = r.value(1).toInt();
                 d.period = r.value(2).toInt();
                 d.accountId = r.value(3);
                 d.what = QStringLiteral("无对应单据的收支明细");
                 d.expected = 0;
                 d.found = r.value(4).toDouble();
                 run.add(d);
             });
}

} // namespace varelo
