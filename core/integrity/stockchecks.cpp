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

void checkLedgerAgainstSummaries(CheckRun &run)
{
    QVariantList v{run.tolerance()};
    const QString sFilter = run.periodFilter(QString(), &v);
    const QString lFilter = run.periodFilter(QString(), &v);
    // Opening rows (no bill number) carry the period's opening; movement rows its in and out.
    const QString statement =
        QStringLiteral(
            "select coalesce(s.年度,l.年度),coalesce(s.期间,l.期间),coalesce(s.仓库ID,l.仓库ID),"
            "coalesce(s.货品ID,l.货品ID),s.ID,s.期初数量,s.期初金额,s.入库数量,s.入库金额,"
            "s.出库数量,s.出库金额,l.n,l.nopen,l.bq,l.ba,l.iq,l.ia,l.oq,l.oa from "
            "(select * from 库存汇总表 where 1=1%1) s full join (select 年度,期间,仓库ID,货品ID,"
            "count(*) as n,sum(case when 单号 is null then 1 else 0 end) as nopen,"
            "sum(case when 单号 is null then coalesce(结存数量,0) else 0 end) as bq,"
            "sum(case when 单号 is null then coalesce(结存金额,0) else 0 end) as ba,"
            "sum(case when 单号 is null then 0 else coalesce(入库数量,0) end) as iq,"
            "sum(case when 单号 is null then 0 else coalesce(入库金额,0) end) as ia,"
            "sum(case when 单号 is null then 0 else coalesce(出库数量,0) end) as oq,"
            "sum(case when 单号 is null then 0 else coalesce(出库金额,0) end) as oa "
            "from 库存明细表 where 1=1%2 group by 年度,期间,仓库ID,货品ID) l on "
            "l.年度=s.年度 and l.期间=s.期间 and l.仓库ID=s.仓库ID and l.货品ID=s.货品ID")
            .arg(sFilter, lFilter) +
        kTol +
        QStringLiteral(
            "where s.ID is null or l.n is null or l.nopen<>1 or "
            "abs(coalesce(s.期初数量,0)-l.bq)>t.tol or abs(coalesce(s.期初金额,0)-l.ba)>t.tol or "
            "abs(coalesce(s.入库数量,0)-l.iq)>t.tol or abs(coalesce(s.入库金额,0)-l.ia)>t.tol or "
            "abs(coalesce(s.出库数量,0)-l.oq)>t.tol or abs(coalesce(s.出库金额,0)-l.oa)>t.tol");
    // The tolerance is bound first: it sits in the join, after the two filtered subqueries
    // in the text but the values follow the placeholders' order.
    QVariantList ordered = v.mid(1);
    ordered << v.first();
    run.scan(statement, ordered, [&](const QSqlQuery &r) {
        const int y = r.value(0).toInt(), p = r.value(1).toInt();
        const QVariant w = r.value(2), g = r.value(3);
        auto add = [&](const QString &table, const QString &what, double e, double f) {
            run.add(stockDifference(IntegrityArea::LedgerSummary, table, y, p, w, g, what, e, f));
        };
        if (r.value(4).isNull()) {
            add(kSummary, QStringLiteral("汇总记录"), 1, 0);
            return;
        }
        if (r.value(11).isNull()) {
            add(kLedger, QStringLiteral("期初明细行数"), 1, 0);
            return;
        }
        if (r.value(12).toLongLong() != 1)
            add(kLedger, QStringLiteral("期初明细行数"), 1, r.value(12).toDouble());
        static const char *names[6] = {"期初数量", "期初金额", "入库数量",
                                       "入库金额", "出库数量", "出库金额"};
        for (int i = 0; i < 6; ++i) {
            const double summary = r.value(5 + i).toDouble(), ledger = r.value(13 + i).toDouble();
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
            QStringLiteral(
                "select coalesce(s.仓库ID,o.仓库ID),coalesce(s.货品ID,o.货品ID),s.期初数量,"
                "s.期初金额,o.结存数量,o.结存金额 from (select * from 库存汇总表 where 年度=? and "
                "期间=?) s full join (select * from 库存汇总表 where 年度=? and 期间=?) o on "
                "o.仓库ID=s.仓库ID and o.货品ID=s.货品ID") +
                kTol +
                QStringLiteral("where abs(coalesce(s.期初数量,0)-coalesce(o.结存数量,0))>t.tol or "
                               "abs(coalesce(s.期初金额,0)-coalesce(o.结存金额,0))>t.tol"),
            {y, p, y0, p0, run.tolerance()}, [&](const QSqlQuery &r) {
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
    run.scan(QStringLiteral("select coalesce(c.仓库ID,s.仓库ID),coalesce(c.货品ID,s.货品ID),c.ID,"
                            "c.数量,c.金额,s.ID,s.结存数量,s.结存金额 from 当前库存表 c full join "
                            "(select * from 库存汇总表 where 年度=? and 期间=?) s on "
                            "s.仓库ID=c.仓库ID and s.货品ID=c.货品ID") +
                 kTol +
                 QStringLiteral("where c.ID is null or s.ID is null or "
                                "abs(coalesce(c.数量,0)-coalesce(s.结存数量,0))>t.tol or "
                                "abs(coalesce(c.金额,0)-coalesce(s.结存金额,0))>t.tol"),
             {y, p, run.tolerance()}, [&](const QSqlQuery &r) {
                 const QVariant w = r.value(0), g = r.value(1);
                 if (r.value(2).isNull() || r.value(5).isNull()) {
                     const bool noCurrent = r.value(2).isNull();
                     run.add(stockDifference(IntegrityArea::CurrentStock,
                                             noCurrent ? kCurrent : kSummary, y, p, w, g,
                                             QStringLiteral("记录"), 1, 0));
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
    run.scan(QStringLiteral("select coalesce(o.仓库ID,l.仓库ID),coalesce(o.货品ID,l.货品ID),o.数量,"
                            "o.金额,l.bq,l.ba from 期初库存表 o full join (select 仓库ID,货品ID,"
                            "sum(coalesce(结存数量,0)) as bq,sum(coalesce(结存金额,0)) as ba from "
                            "库存明细表 where 单号 is null and 年度=? and 期间=? group by 仓库ID,"
                            "货品ID) l on l.仓库ID=o.仓库ID and l.货品ID=o.货品ID") +
                 kTol +
                 QStringLiteral("where abs(coalesce(o.数量,0)-coalesce(l.bq,0))>t.tol or "
                                "abs(coalesce(o.金额,0)-coalesce(l.ba,0))>t.tol"),
             {y, p, run.tolerance()}, [&](const QSqlQuery &r) {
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
