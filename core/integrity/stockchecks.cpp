#include "checkrun.h"

#include <cmath>

namespace varelo {

namespace {

const QString kSummary = QStringLiteral("库存汇总表");
const QString kLedger = QStringLiteral("库存明细表");
const QString kCurrent = QStringLiteral("当前库存表");
const QString kOpening = QStringLiteral("期初库存表");

// The tolerance as a one-row table every statement joins: bound once, typed on both engines.
const QString kTol = QStringLiteral(" cross join (select cast(? as double precision) as tol) t ");

bool finite(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e11;
}

IntegrityDifference stockDifference(IntegrityArea area, const QString &table, int year, int period,
                                    const QVariant &w, const QVariant &p, const QString &what,
                                    double expected, double found)
{
    IntegrityDifference d;
    d.area = area;
    d.table = table;
    d.year = year;
    d.period = period;
    d.warehouseId = w;
    d.productId = p;
    d.what = what;
    d.expected = expected;
    d.found = found;
    return d;
}

} // namespace

void checkSummaries(CheckRun &run)
{
    QVariantList v{run.tolerance()};
    const QString filter = run.periodFilter(QStringLiteral("s."), &v);
    // Non-finite figures: the server orders NaN above every number, and both engines compare
    // infinity so; the embedded engine stores NaN as NULL, read as 0 like an empty column.
    const QString q = QStringLiteral("coalesce(s.期初数量,0)+coalesce(s.入库数量,0)-coalesce(s.出库数量,0)");
    const QString a = QStringLiteral("coalesce(s.期初金额,0)+coalesce(s.入库金额,0)-coalesce(s.出库金额,0)");
    QStringList big;
    for (const char *c : {"期初数量", "期初金额", "入库数量", "入库金额", "出库数量", "出库金额",
                          "结存数量", "结存金额"})
        big << QStringLiteral("abs(coalesce(s.%1,0))>=1e11").arg(QString::fromUtf8(c));
    run.scan(QStringLiteral("select s.年度,s.期间,s.仓库ID,s.货品ID,s.期初数量,s.期初金额,s.入库数量,"
                            "s.入库金额,s.出库数量,s.出库金额,s.结存数量,s.结存金额 from 库存汇总表 s")
                 + kTol + QStringLiteral("where (abs(%1-coalesce(s.结存数量,0))>t.tol or "
                                         "abs(%2-coalesce(s.结存金额,0))>t.tol or %3)")
                              .arg(q, a, big.join(QStringLiteral(" or ")))
                 + filter,
             v, [&](const QSqlQuery &r) {
                 double f[8];
                 for (int i = 0; i < 8; ++i)
                     f[i] = r.value(4 + i).toDouble();
                 const int y = r.value(0).toInt(), p = r.value(1).toInt();
                 static const char *names[8] = {"期初数量", "期初金额", "入库数量", "入库金额",
                                                "出库数量", "出库金额", "结存数量", "结存金额"};
                 bool allFinite = true;
                 for (int i = 0; i < 8; ++i) {
                     if (!finite(f[i])) {
                         allFinite = false;
                         run.add(stockDifference(IntegrityArea::Summary, kSummary, y, p,
                                                 r.value(2), r.value(3),
                                                 QString::fromUtf8(names[i]) +
                                                     QStringLiteral("非有限数"),
                                                 0, f[i]));
                     }
                 }
                 if (!allFinite)
                     return;
                 const double eq = f[0] + f[2] - f[4], ea = f[1] + f[3] - f[5];
                 if (std::fabs(eq - f[6]) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::Summary, kSummary, y, p, r.value(2),
                                             r.value(3), QStringLiteral("结存数量"), eq, f[6]));
                 if (std::fabs(ea - f[7]) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::Summary, kSummary, y, p, r.value(2),
                                             r.value(3), QStringLiteral("结存金额"), ea, f[7]));
             });
}

// The tolerance bound `n` times after `values` (the HAVING clauses of the grouped comparisons).
static QVariantList withTolerance(QVariantList values, const CheckRun &run, int n)
{
    for (int i = 0; i < n; ++i)
        values << run.tolerance();
    return values;
}

void checkLedgerAgainstSummaries(CheckRun &run)
{
    QVariantList v;
    const QString sFilter = run.periodFilter(QString(), &v);
    const QString lFilter = run.periodFilter(QString(), &v);
    // One pass over both tables grouped together (an outer join without the join): opening rows
    // (no bill number) carry the period's opening, movement rows its in and out.
    const QString statement = QStringLiteral(
        "select 年度,期间,仓库ID,货品ID,sum(sn),sum(ln),sum(lo),sum(soq),sum(soa),sum(siq),"
        "sum(sia),sum(sxq),sum(sxa),sum(lbq),sum(lba),sum(liq),sum(lia),sum(lxq),sum(lxa) from ("
        "select 年度,期间,仓库ID,货品ID,1 as sn,0 as ln,0 as lo,coalesce(期初数量,0) as soq,"
        "coalesce(期初金额,0) as soa,coalesce(入库数量,0) as siq,coalesce(入库金额,0) as sia,"
        "coalesce(出库数量,0) as sxq,coalesce(出库金额,0) as sxa,0.0 as lbq,0.0 as lba,0.0 as liq,"
        "0.0 as lia,0.0 as lxq,0.0 as lxa from 库存汇总表 where 1=1%1 union all "
        "select 年度,期间,仓库ID,货品ID,0,1,case when 单号 is null then 1 else 0 end,0.0,0.0,0.0,"
        "0.0,0.0,0.0,case when 单号 is null then coalesce(结存数量,0) else 0 end,"
        "case when 单号 is null then coalesce(结存金额,0) else 0 end,"
        "case when 单号 is null then 0 else coalesce(入库数量,0) end,"
        "case when 单号 is null then 0 else coalesce(入库金额,0) end,"
        "case when 单号 is null then 0 else coalesce(出库数量,0) end,"
        "case when 单号 is null then 0 else coalesce(出库金额,0) end from 库存明细表 where 1=1%2"
        ") x group by 年度,期间,仓库ID,货品ID having sum(sn)<>1 or sum(ln)=0 or sum(lo)<>1 or "
        "abs(sum(soq)-sum(lbq))>? or abs(sum(soa)-sum(lba))>? or abs(sum(siq)-sum(liq))>? or "
        "abs(sum(sia)-sum(lia))>? or abs(sum(sxq)-sum(lxq))>? or abs(sum(sxa)-sum(lxa))>?")
                                  .arg(sFilter, lFilter);
    run.scan(statement, withTolerance(v, run, 6), [&](const QSqlQuery &r) {
        const int y = r.value(0).toInt(), p = r.value(1).toInt();
        const QVariant w = r.value(2), g = r.value(3);
        auto add = [&](const QString &table, const QString &what, double e, double f) {
            run.add(stockDifference(IntegrityArea::LedgerSummary, table, y, p, w, g, what, e, f));
        };
        if (r.value(4).toLongLong() != 1) {
            add(kSummary, QStringLiteral("汇总记录"), 1, r.value(4).toDouble());
            return;
        }
        if (r.value(5).toLongLong() == 0) {
            add(kLedger, QStringLiteral("期初明细行数"), 1, 0);
            return;
        }
        if (r.value(6).toLongLong() != 1)
            add(kLedger, QStringLiteral("期初明细行数"), 1, r.value(6).toDouble());
        static const char *names[6] = {"期初数量", "期初金额", "入库数量",
                                       "入库金额", "出库数量", "出库金额"};
        for (int i = 0; i < 6; ++i) {
            const double summary = r.value(7 + i).toDouble(), ledger = r.value(13 + i).toDouble();
            if (std::fabs(summary - ledger) > run.tolerance())
                add(kSummary, QString::fromUtf8(names[i]), ledger, summary);
        }
    });
}

void checkPeriodOpenings(CheckRun &run)
{
    const auto &periods = run.periods();
    for (int i = 1; i < periods.size(); ++i) {
        const auto [y, p] = periods.at(i);
        const auto [y0, p0] = periods.at(i - 1);
        if (!run.covers(y, p))
            continue;
        run.scan(
            QStringLiteral("select 仓库ID,货品ID,sum(oq),sum(oa),sum(bq),sum(ba) from (select "
                           "仓库ID,货品ID,coalesce(期初数量,0) as oq,coalesce(期初金额,0) as oa,"
                           "0.0 as bq,0.0 as ba from 库存汇总表 where 年度=? and 期间=? union all "
                           "select 仓库ID,货品ID,0.0,0.0,coalesce(结存数量,0),coalesce(结存金额,0) "
                           "from 库存汇总表 where 年度=? and 期间=?) x group by 仓库ID,货品ID "
                           "having abs(sum(oq)-sum(bq))>? or abs(sum(oa)-sum(ba))>?"),
            withTolerance({y, p, y0, p0}, run, 2), [&](const QSqlQuery &r) {
                const double oq = r.value(2).toDouble(), oa = r.value(3).toDouble();
                const double bq = r.value(4).toDouble(), ba = r.value(5).toDouble();
                if (std::fabs(oq - bq) > run.tolerance())
                    run.add(stockDifference(IntegrityArea::LedgerSummary, kSummary, y, p,
                                            r.value(0), r.value(1),
                                            QStringLiteral("期初数量(上期结存)"), bq, oq));
                if (std::fabs(oa - ba) > run.tolerance())
                    run.add(stockDifference(IntegrityArea::LedgerSummary, kSummary, y, p,
                                            r.value(0), r.value(1),
                                            QStringLiteral("期初金额(上期结存)"), ba, oa));
            });
    }
}

void checkCurrentStock(CheckRun &run)
{
    if (!run.coversCurrent() || run.currentYear() == 0)
        return;
    const int y = run.currentYear(), p = run.currentPeriod();
    run.scan(QStringLiteral("select 仓库ID,货品ID,sum(cn),sum(cq),sum(ca),sum(sn),sum(sq),sum(sa) "
                            "from (select 仓库ID,货品ID,1 as cn,coalesce(数量,0) as cq,coalesce(金额,"
                            "0) as ca,0 as sn,0.0 as sq,0.0 as sa from 当前库存表 union all select "
                            "仓库ID,货品ID,0,0.0,0.0,1,coalesce(结存数量,0),coalesce(结存金额,0) "
                            "from 库存汇总表 where 年度=? and 期间=?) x group by 仓库ID,货品ID "
                            "having sum(cn)<>1 or sum(sn)<>1 or abs(sum(cq)-sum(sq))>? or "
                            "abs(sum(ca)-sum(sa))>?"),
             withTolerance({y, p}, run, 2), [&](const QSqlQuery &r) {
                 const QVariant w = r.value(0), g = r.value(1);
                 const double cn = r.value(2).toDouble(), sn = r.value(5).toDouble();
                 if (cn != 1 || sn != 1) {
                     const bool current = cn != 1;
                     run.add(stockDifference(IntegrityArea::CurrentStock,
                                             current ? kCurrent : kSummary, y, p, w, g,
                                             QStringLiteral("记录"), 1, current ? cn : sn));
                     return;
                 }
                 const double cq = r.value(3).toDouble(), ca = r.value(4).toDouble();
                 const double sq = r.value(6).toDouble(), sa = r.value(7).toDouble();
                 if (std::fabs(cq - sq) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::CurrentStock, kCurrent, y, p, w, g,
                                             QStringLiteral("数量"), sq, cq));
                 if (std::fabs(ca - sa) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::CurrentStock, kCurrent, y, p, w, g,
                                             QStringLiteral("金额"), sa, ca));
             });
}

void checkOpeningStock(CheckRun &run)
{
    if (run.periods().isEmpty())
        return;
    const auto [y, p] = run.periods().first();
    if (!run.covers(y, p))
        return;
    // Later postings add zero rows to both sides; a side without a row reads as zero.
    run.scan(QStringLiteral("select 仓库ID,货品ID,sum(oq),sum(oa),sum(lq),sum(la) from (select "
                            "仓库ID,货品ID,coalesce(数量,0) as oq,coalesce(金额,0) as oa,0.0 as lq,"
                            "0.0 as la from 期初库存表 union all select 仓库ID,货品ID,0.0,0.0,"
                            "coalesce(结存数量,0),coalesce(结存金额,0) from 库存明细表 where 单号 is "
                            "null and 年度=? and 期间=?) x group by 仓库ID,货品ID having "
                            "abs(sum(oq)-sum(lq))>? or abs(sum(oa)-sum(la))>?"),
             withTolerance({y, p}, run, 2), [&](const QSqlQuery &r) {
                 const double oq = r.value(2).toDouble(), oa = r.value(3).toDouble();
                 const double lq = r.value(4).toDouble(), la = r.value(5).toDouble();
                 if (std::fabs(oq - lq) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p,
                                             r.value(0), r.value(1), QStringLiteral("数量"), lq,
                                             oq));
                 if (std::fabs(oa - la) > run.tolerance())
                     run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p,
                                             r.value(0), r.value(1), QStringLiteral("金额"), la,
                                             oa));
             });
}

} // namespace varelo
