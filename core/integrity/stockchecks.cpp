/*
 * Checks the stock tables for consistency, and each check adds its differences to a CheckRun.
 * Summaries are checked against opening + in − out and against their grouped ledger rows. Each
 * period's opening is checked against the previous balance, current stock against the current
 * period's summaries, and the opening stock table against the first period's opening ledger rows.
 * Grouped comparisons take one of two paths: on a server, one union-all statement grouped by key
 * returns only the failing keys. On SQLite, each table is read once into a hash, and the failing
 * keys are sorted and reported. The same run.tolerance() bounds both the SQL filters and the
 * checks done in the program.
 */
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

// Values at or above 1e11 in magnitude count as non-finite too, matching the >=1e11 conditions of
// the summary check, so a row selected only for its size is reported rather than compared.
bool finite(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e11;
}

// Builds one difference from a key, the name of what differs, and the expected and found figures,
// as each caller passes them.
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
    // The tolerance is bound first because kTol's placeholder comes before the filter's, and
    // periodFilter appends the filter's values to v after it.
    QVariantList v{run.tolerance()};
    const QString filter = run.periodFilter(QStringLiteral("s."), &v);
    // Non-finite figures: the server orders NaN above every number, and both engines compare
    // infinity so; the embedded engine stores NaN as NULL, read as 0 like an empty column.
    const QString q =
        QStringLiteral("coalesce(s.期初数量,0)+coalesce(s.入库数量,0)-coalesce(s.出库数量,0)");
    const QString a =
        QStringLiteral("coalesce(s.期初金额,0)+coalesce(s.入库金额,0)-coalesce(s.出库金额,0)");
    // One condition per stored column, so a row with any figure of magnitude at least 1e11 is
    // selected even if it balances.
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
            // Each non-finite column is reported with expected 0, and the row is then left, so no
            // balance is computed from it.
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
            // Expected balances come from the stored figures: opening 10, in 5, out 3 gives 12. A
            // stored 12.5 with tolerance 0.005 is then reported as expected 12, found 12.5.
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
    // The tolerances go after the given values because the HAVING placeholders close the
    // statement.
    for (int i = 0; i < n; ++i)
        values << run.tolerance();
    return values;
}

namespace {

// One (period, warehouse, product): its summary row and the sums of its ledger rows.
struct StockGroup
{
    // Counts per key: summary rows, all ledger rows, and ledger rows without a bill number, which
    // are the opening rows.
    qint64 summaryRows = 0, ledgerRows = 0, openingRows = 0;
    double summary[6] = {}; // opening, in and out; quantity and amount each
    double ledger[6] = {};  // the opening row's balance, the movement rows' in and out

    // A group passes only with exactly one summary row, at least one ledger row, exactly one
    // opening row, and all six figures within tolerance. These are the same tests as the server's
    // HAVING clause.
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
    // A wrong summary count is reported alone, since with no summary row the figures would be
    // compared against zeros. Two summary rows, for example, give expected 1, found 2.
    if (s.summaryRows != 1) {
        add(kSummary, QStringLiteral("汇总记录"), 1, double(s.summaryRows));
        return;
    }
    // A key with no ledger rows at all is reported as a missing opening row and nothing else.
    if (s.ledgerRows == 0) {
        add(kLedger, QStringLiteral("期初明细行数"), 1, 0);
        return;
    }
    // A wrong opening count is reported, but the figures are still compared.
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
    // The filter is built twice because the union has two WHERE clauses. v thus holds the summary
    // values, then the ledger values, and withTolerance adds six tolerances for the HAVING.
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
    // Columns 4 to 6 are the counts, 7 to 12 the summary figures and 13 to 18 the ledger figures,
    // in StockGroup's order.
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

// Key of the in-program groups; operator< orders the reports by year, period, warehouse, then
// product.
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

// The embedded engine sorts a million rows to group them, several times slower than one pass
// over each table summed in a hash here (bounded by the number of summary rows).
void ledgerAgainstSummariesInProgram(CheckRun &run)
{
    QHash<StockKey, StockGroup> groups;
    auto keyOf = [](const RowScan &r) {
        return StockKey{int(r.integer(0)), int(r.integer(1)), idAt(r, 2), idAt(r, 3)};
    };
    QVariantList v;
    // Both reads use the same filter and values, so they cover the same periods.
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
    // "单号 is null" is read as an integer, and a nonzero value marks an opening row.
    run.read(QStringLiteral("select 年度,期间,仓库ID,货品ID,单号 is null,结存数量,结存金额,"
                            "入库数量,入库金额,出库数量,出库金额 from 库存明细表 where 1=1") +
                 filter,
             v, [&](const RowScan &r) {
                 StockGroup &s = groups[keyOf(r)];
                 ++s.ledgerRows;
                 // Opening rows add their balance to ledger[0..1]. Movement rows add columns 7 to
                 // 10 (in and out, quantity and amount) to ledger[2..5].
                 if (r.integer(4) != 0) {
                     ++s.openingRows;
                     s.ledger[0] += r.number(5);
                     s.ledger[1] += r.number(6);
                 } else {
                     for (int i = 2; i < 6; ++i)
                         s.ledger[i] += r.number(5 + i);
                 }
             });
    // A cancelled run reports nothing from partly read tables.
    if (run.cancelled())
        return;
    QList<StockKey> differing;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it->differs(run.tolerance()))
            differing.append(it.key());
    }
    // Hash order is arbitrary, so failing keys are sorted before being reported.
    std::sort(differing.begin(), differing.end());
    for (const StockKey &k : differing)
        reportStockGroup(run, k.year, k.period, idValue(k.warehouse), idValue(k.product),
                         groups.value(k));
    run.publish();
}

} // namespace

void checkLedgerAgainstSummaries(CheckRun &run)
{
    // SQLite sums in the program and other engines on the server; both paths report through
    // reportStockGroup.
    if (run.conn().dialect().isSqlite())
        ledgerAgainstSummariesInProgram(run);
    else
        ledgerAgainstSummariesOnServer(run);
}

namespace {

// One side of a comparison by (warehouse, product): a table with its condition, and the two
// figures summed per key.
struct PairSide
{
    // The text after FROM; it may carry a WHERE whose placeholders are bound from values.
    QString from; // "当前库存表" or "库存汇总表 where 年度=? and 期间=?"
    QVariantList values;
    QString x, y;
};

// What both sides hold for one key: rows and the two figures each.
struct PairRow
{
    QVariant warehouse, product;
    qint64 rows[2] = {};
    double x[2] = {}, y[2] = {};
};

// Calls `report` for every key where the sides may differ, in key order (it adds what
// differs). The server groups both sides in one statement and hands over only the keys that
// fail `having` (over sum(an),sum(ax),sum(ay),sum(bn),sum(bx),sum(by_), with `havingValues`);
// the embedded engine sorts for that, so there each side is read once and summed in a hash.
void comparePairs(CheckRun &run, const PairSide &a, const PairSide &b, const QString &having,
                  const QVariantList &havingValues,
                  const std::function<void(const PairRow &)> &report)
{
    if (!run.conn().dialect().isSqlite()) {
        // Side a's rows set an=1 and fill ax and ay, side b's rows set bn=1 and fill bx and by_,
        // with zeros elsewhere. The union takes its column names from a0, so grouping by w, g sums
        // both sides per key. Values bind in the order a, b, then the having values.
        const QString a0 =
            QStringLiteral("select 仓库ID as w,货品ID as g,1 as an,coalesce(%1,0) as ax,"
                           "coalesce(%2,0) as ay,0 as bn,0.0 as bx,0.0 as by_ from %3")
                .arg(a.x, a.y, a.from);
        const QString b0 = QStringLiteral("select 仓库ID,货品ID,0,0.0,0.0,1,coalesce(%1,0),"
                                          "coalesce(%2,0) from %3")
                               .arg(b.x, b.y, b.from);
        run.scan(QStringLiteral("select w,g,sum(an),sum(ax),sum(ay),sum(bn),sum(bx),sum(by_) from "
                                "(%1 union all %2) x group by w,g having %3")
                     .arg(a0, b0, having),
                 a.values + b.values + havingValues, [&](const QSqlQuery &r) {
                     PairRow row;
                     row.warehouse = r.value(0);
                     row.product = r.value(1);
                     for (int side = 0; side < 2; ++side) {
                         // Side 0 takes columns 2 to 4, and side 1 takes columns 5 to 7.
                         row.rows[side] = r.value(2 + 3 * side).toLongLong();
                         row.x[side] = r.value(3 + 3 * side).toDouble();
                         row.y[side] = r.value(4 + 3 * side).toDouble();
                     }
                     report(row);
                 });
        return;
    }
    struct Sums
    {
        qint64 rows[2] = {};
        double x[2] = {}, y[2] = {};
    };
    QHash<std::pair<qint64, qint64>, Sums> sums;
    // side is 0 while a is read and 1 while b is read.
    int side = 0;
    for (const PairSide *s : {&a, &b}) {
        run.read(QStringLiteral("select 仓库ID,货品ID,%1,%2 from %3").arg(s->x, s->y, s->from),
                 s->values, [&](const RowScan &r) {
                     // A key seen on one side only keeps zero rows and zero figures on the other,
                     // so it reads as missing there.
                     Sums &k = sums[{idAt(r, 0), idAt(r, 1)}];
                     ++k.rows[side];
                     k.x[side] += r.number(2); // NULL reads 0
                     k.y[side] += r.number(3);
                 });
        ++side;
    }
    if (run.cancelled())
        return;
    // A pair with one row on each side and equal figures is what every caller passes over:
    // only the others are sorted and handed on.
    const double tolerance = run.tolerance();
    QList<std::pair<qint64, qint64>> keys;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const Sums &k = it.value();
        // This test is broader than the HAVING clauses of callers that ignore row counts. Their
        // callbacks compare the figures again, so a key that fails only on counts adds nothing
        // there.
        if (k.rows[0] != 1 || k.rows[1] != 1 || std::fabs(k.x[0] - k.x[1]) > tolerance ||
            std::fabs(k.y[0] - k.y[1]) > tolerance)
            keys.append(it.key());
    }
    // Keys are sorted by warehouse, then product, so reports come in key order.
    std::sort(keys.begin(), keys.end());
    for (const auto &key : keys) {
        const Sums &k = sums.value(key);
        PairRow row;
        row.warehouse = idValue(key.first);
        row.product = idValue(key.second);
        std::copy(std::begin(k.rows), std::end(k.rows), row.rows);
        std::copy(std::begin(k.x), std::end(k.x), row.x);
        std::copy(std::begin(k.y), std::end(k.y), row.y);
        report(row);
    }
    run.publish();
}

} // namespace

void checkPeriodOpenings(CheckRun &run)
{
    const auto &periods = run.periods();
    // Starts at the second period: each period's opening is compared with the balance of the
    // period before, and the first period has none.
    for (int i = 1; i < periods.size(); ++i) {
        const auto [y, p] = periods.at(i);
        const auto [y0, p0] = periods.at(i - 1);
        // Periods the run does not cover are skipped, though a covered period still reads the
        // previous one.
        if (!run.covers(y, p))
            continue;
        const QString summary = QStringLiteral("库存汇总表 where 年度=? and 期间=?");
        // Side a is this period's opening and side b the previous period's balance; a key on only
        // one side compares against zeros.
        comparePairs(run, {summary, {y, p}, QStringLiteral("期初数量"), QStringLiteral("期初金额")},
                     {summary, {y0, p0}, QStringLiteral("结存数量"), QStringLiteral("结存金额")},
                     QStringLiteral("abs(sum(ax)-sum(bx))>? or abs(sum(ay)-sum(by_))>?"),
                     withTolerance({}, run, 2), [&](const PairRow &r) {
                         // Expected is the previous balance and found is the opening: a previous
                         // balance of 8 and an opening of 7 give expected 8, found 7.
                         if (std::fabs(r.x[0] - r.x[1]) > run.tolerance())
                             run.add(stockDifference(
                                 IntegrityArea::LedgerSummary, kSummary, y, p, r.warehouse,
                                 r.product, QStringLiteral("期初数量(上期结存)"), r.x[1], r.x[0]));
                         if (std::fabs(r.y[0] - r.y[1]) > run.tolerance())
                             run.add(stockDifference(
                                 IntegrityArea::LedgerSummary, kSummary, y, p, r.warehouse,
                                 r.product, QStringLiteral("期初金额(上期结存)"), r.y[1], r.y[0]));
                     });
    }
}

void checkCurrentStock(CheckRun &run)
{
    // Nothing is checked when the run does not cover the current period or there is no current
    // year (0).
    if (!run.coversCurrent() || run.currentYear() == 0)
        return;
    const int y = run.currentYear(), p = run.currentPeriod();
    comparePairs(
        run, {QStringLiteral("当前库存表"), {}, QStringLiteral("数量"), QStringLiteral("金额")},
        {QStringLiteral("库存汇总表 where 年度=? and 期间=?"),
         {y, p},
         QStringLiteral("结存数量"),
         QStringLiteral("结存金额")},
        QStringLiteral("sum(an)<>1 or sum(bn)<>1 or abs(sum(ax)-sum(bx))>? or "
                       "abs(sum(ay)-sum(by_))>?"),
        withTolerance({}, run, 2), [&](const PairRow &r) {
            const qint64 cn = r.rows[0], sn = r.rows[1];
            if (cn != 1 || sn != 1) {
                // The table blamed is the side whose count is off, current stock first. cn=0, sn=1
                // reports 当前库存表 with expected 1, found 0; cn=1, sn=2 reports 库存汇总表 with found 2.
                // The figures are then not compared.
                const bool current = cn != 1;
                run.add(stockDifference(IntegrityArea::CurrentStock, current ? kCurrent : kSummary,
                                        y, p, r.warehouse, r.product, QStringLiteral("记录"), 1,
                                        double(current ? cn : sn)));
                return;
            }
            // Expected is the summary balance, and found is the current stock figure.
            if (std::fabs(r.x[0] - r.x[1]) > run.tolerance())
                run.add(stockDifference(IntegrityArea::CurrentStock, kCurrent, y, p, r.warehouse,
                                        r.product, QStringLiteral("数量"), r.x[1], r.x[0]));
            if (std::fabs(r.y[0] - r.y[1]) > run.tolerance())
                run.add(stockDifference(IntegrityArea::CurrentStock, kCurrent, y, p, r.warehouse,
                                        r.product, QStringLiteral("金额"), r.y[1], r.y[0]));
        });
}

void checkOpeningStock(CheckRun &run)
{
    if (run.periods().isEmpty())
        return;
    // Only the first period's opening ledger rows are compared with the opening stock table.
    const auto [y, p] = run.periods().first();
    if (!run.covers(y, p))
        return;
    // Later postings add zero rows to both sides; a side without a row reads as zero.
    comparePairs(
        run, {QStringLiteral("期初库存表"), {}, QStringLiteral("数量"), QStringLiteral("金额")},
        {QStringLiteral("库存明细表 where 单号 is null and 年度=? and 期间=?"),
         {y, p},
         QStringLiteral("结存数量"),
         QStringLiteral("结存金额")},
        QStringLiteral("abs(sum(ax)-sum(bx))>? or abs(sum(ay)-sum(by_))>?"),
        withTolerance({}, run, 2), [&](const PairRow &r) {
            // Expected is the opening ledger sum, and found is the opening stock figure.
            if (std::fabs(r.x[0] - r.x[1]) > run.tolerance())
                run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p, r.warehouse,
                                        r.product, QStringLiteral("数量"), r.x[1], r.x[0]));
            if (std::fabs(r.y[0] - r.y[1]) > run.tolerance())
                run.add(stockDifference(IntegrityArea::OpeningStock, kOpening, y, p, r.warehouse,
                                        r.product, QStringLiteral("金额"), r.y[1], r.y[0]));
        });
}

} // namespace varelo
