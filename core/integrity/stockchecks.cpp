#include "checkrun.h"

#include "data/connection.h"
#include "data/rowscan.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <tuple>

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
    const QString q =
        QStringLiteral("coalesce(s.期初数量,0)+coalesce(s.入库数量,0)-coalesce(s.出库数量,0)");
    const QString a =
        QStringLiteral("coalesce(s.期初金额,0)+coalesce(s.入库金额,0)-coalesce(s.出库金额,0)");
    QStringList big;
    for (const char *c : {"期初数量", "期初金额", "入库数量", "入库金额", "出库数量", "出库金额",
                          "结存数量", "结存金额"})
        big << QStringLiteral("abs(coalesce(s.%1,0))>=1e11").arg(QString::fromUtf8(c));
    run.scan(
        QStringLiteral("select s.年度,s.期间,s.仓库ID,s.货品ID,s.期初数量,s.期初金额,s.入库数量,"
                       "s.入库金额,s.出库数量,s.出库金额,s.结存数量,s.结存金额 from 库存汇总表 s") +
            kTol +
            QStringLiteral("where (abs(%1-coalesce(s.结存数量,0))>t.tol or "
                           "abs(%2-coalesce(s.结存金额,0))>t.tol or %3)")
                .arg(q, a, big.join(QStringLiteral(" or "))) +
            filter,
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
                    run.add(stockDifference(
                        IntegrityArea::Summary, kSummary, y, p, r.value(2), r.value(3),
                        QString::fromUtf8(names[i]) + QStringLiteral("非有限数"), 0, f[i]));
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

namespace {

// One (period, warehouse, product): its summary row and the sums of its ledger rows.
struct StockGroup
{
    qint64 summaryRows = 0, ledgerRows = 0, openingRows = 0;
    double summary[6] = {}; // opening, in and out; quantity and amount each
    double ledger[6] = {};  // the opening row's balance, the movement rows' in and out

    bool differs(double tolerance) const
    {
        if (summaryRows != 1 || ledgerRows == 0 || openingRows != 1)
            return true;
        for (int i = 0; i < 6; ++i) {
            if (std::fabs(summary[i] - ledger[i]) > tolerance)
                return true;
        }
        return false;
    }
};

void reportStockGroup(CheckRun &run, int y, int p, const QVariant &w, const QVariant &g,
                      const StockGroup &s)
{
    auto add = [&](const QString &table, const QString &what, double e, double f) {
        run.add(stockDifference(IntegrityArea::LedgerSummary, table, y, p, w, g, what, e, f));
    };
    if (s.summaryRows != 1) {
        add(kSummary, QStringLiteral("汇总记录"), 1, double(s.summaryRows));
        return;
    }
    if (s.ledgerRows == 0) {
        add(kLedger, QStringLiteral("期初明细行数"), 1, 0);
        return;
    }
    if (s.openingRows != 1)
        add(kLedger, QStringLiteral("期初明细行数"), 1, double(s.openingRows));
    static const char *names[6] = {"期初数量", "期初金额", "入库数量",
                                   "入库金额", "出库数量", "出库金额"};
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(s.summary[i] - s.ledger[i]) > run.tolerance())
            add(kSummary, QString::fromUtf8(names[i]), s.ledger[i], s.summary[i]);
    }
}

// The server groups both tables in one pass (an outer join without the join) and hands over
// only the groups that differ.
void ledgerAgainstSummariesOnServer(CheckRun &run)
{
    QVariantList v;
    const QString sFilter = run.periodFilter(QString(), &v);
    const QString lFilter = run.periodFilter(QString(), &v);
    // Opening rows (no bill number) carry the period's opening, movement rows its in and out.
    const QString statement =
        QStringLiteral(
            "select 年度,期间,仓库ID,货品ID,sum(sn),sum(ln),sum(lo),sum(soq),sum(soa),sum(siq),"
            "sum(sia),sum(sxq),sum(sxa),sum(lbq),sum(lba),sum(liq),sum(lia),sum(lxq),sum(lxa) from "
            "("
            "select 年度,期间,仓库ID,货品ID,1 as sn,0 as ln,0 as lo,coalesce(期初数量,0) as soq,"
            "coalesce(期初金额,0) as soa,coalesce(入库数量,0) as siq,coalesce(入库金额,0) as sia,"
            "coalesce(出库数量,0) as sxq,coalesce(出库金额,0) as sxa,0.0 as lbq,0.0 as lba,0.0 as "
            "liq,"
            "0.0 as lia,0.0 as lxq,0.0 as lxa from 库存汇总表 where 1=1%1 union all "
            "select 年度,期间,仓库ID,货品ID,0,1,case when 单号 is null then 1 else 0 "
            "end,0.0,0.0,0.0,"
            "0.0,0.0,0.0,case when 单号 is null then coalesce(结存数量,0) else 0 end,"
            "case when 单号 is null then coalesce(结存金额,0) else 0 end,"
            "case when 单号 is null then 0 else coalesce(入库数量,0) end,"
            "case when 单号 is null then 0 else coalesce(入库金额,0) end,"
            "case when 单号 is null then 0 else coalesce(出库数量,0) end,"
            "case when 单号 is null then 0 else coalesce(出库金额,0) end from 库存明细表 where "
            "1=1%2"
            ") x group by 年度,期间,仓库ID,货品ID having sum(sn)<>1 or sum(ln)=0 or sum(lo)<>1 or "
            "abs(sum(soq)-sum(lbq))>? or abs(sum(soa)-sum(lba))>? or abs(sum(siq)-sum(liq))>? or "
            "abs(sum(sia)-sum(lia))>? or abs(sum(sxq)-sum(lxq))>? or abs(sum(sxa)-sum(lxa))>?")
            .arg(sFilter, lFilter);
    run.scan(statement, withTolerance(v, run, 6), [&](const QSqlQuery &r) {
        StockGroup s;
        s.summaryRows = r.value(4).toLongLong();
        s.ledgerRows = r.value(5).toLongLong();
        s.openingRows = r.value(6).toLongLong();
        for (int i = 0; i < 6; ++i) {
            s.summary[i] = r.value(7 + i).toDouble();
            s.ledger[i] = r.value(13 + i).toDouble();
        }
        reportStockGroup(run, r.value(0).toInt(), r.value(1).toInt(), r.value(2), r.value(3), s);
    });
}

struct StockKey
{
    int year = 0, period = 0;
    qint64 warehouse = 0, product = 0;
    bool operator==(const StockKey &o) const
    {
        return year == o.year && period == o.period && warehouse == o.warehouse &&
               product == o.product;
    }
    bool operator<(const StockKey &o) const
    {
        return std::tie(year, period, warehouse, product) <
               std::tie(o.year, o.period, o.warehouse, o.product);
    }
};

size_t qHash(const StockKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.year, k.period, k.warehouse, k.product);
}

// A NULL ID keeps a key of its own.
constexpr qint64 kNoId = std::numeric_limits<qint64>::min();

qint64 idAt(const RowScan &r, int column)
{
    return r.isNull(column) ? kNoId : r.integer(column);
}

QVariant idValue(qint64 id)
{
    return id == kNoId ? QVariant() : QVariant(id);
}

// The embedded engine sorts a million rows to group them, several times slower than one pass
// over each table summed in a hash here (bounded by the number of summary rows).
void ledgerAgainstSummariesInProgram(CheckRun &run)
{
    QHash<StockKey, StockGroup> groups;
    auto keyOf = [](const RowScan &r) {
        return StockKey{int(r.integer(0)), int(r.integer(1)), idAt(r, 2), idAt(r, 3)};
    };
    QVariantList v;
    const QString filter = run.periodFilter(QString(), &v);
    run.read(QStringLiteral("select 年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,"
                            "出库数量,出库金额 from 库存汇总表 where 1=1") +
                 filter,
             v, [&](const RowScan &r) {
                 StockGroup &s = groups[keyOf(r)];
                 ++s.summaryRows;
                 for (int i = 0; i < 6; ++i)
                     s.summary[i] += r.number(4 + i); // NULL reads 0
             });
    run.read(QStringLiteral("select 年度,期间,仓库ID,货品ID,单号 is null,结存数量,结存金额,"
                            "入库数量,入库金额,出库数量,出库金额 from 库存明细表 where 1=1") +
                 filter,
             v, [&](const RowScan &r) {
                 StockGroup &s = groups[keyOf(r)];
                 ++s.ledgerRows;
                 if (r.integer(4) != 0) {
                     ++s.openingRows;
                     s.ledger[0] += r.number(5);
                     s.ledger[1] += r.number(6);
                 } else {
                     for (int i = 2; i < 6; ++i)
                         s.ledger[i] += r.number(5 + i);
                 }
             });
    if (run.cancelled())
        return;
    QList<StockKey> differing;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it->differs(run.tolerance()))
            differing.append(it.key());
    }
    std::sort(differing.begin(), differing.end());
    for (const StockKey &k : differing)
        reportStockGroup(run, k.year, k.period, idValue(k.warehouse), idValue(k.product),
                         groups.value(k));
    run.publish();
}

} // namespace

void checkLedgerAgainstSummaries(CheckRun &run)
{
    if (run.conn().dialect().isSqlite())
        ledgerAgainstSummariesInProgram(run);
    else
        ledgerAgainstSummariesOnServer(run);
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
    run.scan(
        QStringLiteral("select 仓库ID,货品ID,sum(cn),sum(cq),sum(ca),sum(sn),sum(sq),sum(sa) "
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
                run.add(stockDifference(IntegrityArea::CurrentStock, current ? kCurrent : kSummary,
                                        y, p, w, g, QStringLiteral("记录"), 1, current ? cn : sn));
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
    run.scan(
        QStringLiteral("select 仓库ID,货品ID,sum(oq),sum(oa),sum(lq),sum(la) from (select "
                       "仓库ID,货品ID,coalesce(数量,0) as oq,coalesce(金额,0) as oa,0.0 as lq,"
                       "0.0 as la from 期初库存表 union all select 仓库ID,货品ID,0.0,0.0,"
                       "coalesce(结存数量,0),coalesce(结存金额,0) from 库存明细表 where 单号 is "
                       "null and 年度=? and 期间=?) x group by 仓库ID,货品ID having "
                       "abs(sum(oq)-sum(lq))>? or abs(sum(oa)-sum(la))>?"),
        withTolerance({y, p}, run, 2), [&](const QSqlQuery &r) {
            const double oq = r.value(2).toDouble(), oa = r.value(3).toDouble();
            const double lq = r.value(4).toDouble(), la = r.value(5).toDouble();
            if (std::fabs(oq - lq) > run.tolerance())
                run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p, r.value(0),
                                        r.value(1), QStringLiteral("数量"), lq, oq));
            if (std::fabs(oa - la) > run.tolerance())
                run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p, r.value(0),
                                        r.value(1), QStringLiteral("金额"), la, oa));
        });
}

} // namespace varelo
