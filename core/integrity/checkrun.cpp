/*
 * Holds the shared state of one integrity run. The constructor reads the current period, the
 * tolerance from the stored decimals and the ordered periods of 帐套信息表. Checks stream rows through
 * scan() or read() and record differences with add(), which counts them in the report and queues
 * them. flush() hands the queue to the sink, filling warehouse, product, counterparty and account
 * names from a per-run cache; scan() calls it after its rows, and read() callers reach it through
 * publish(). Every entry point polls cancelled(), whose stop flag stays set once raised.
 */
#include "checkrun.h"

#include "data/rowscan.h"
#include "data/sql.h"
#include "data/tdm.h"

#include <cmath>

namespace varelo {

CheckRun::CheckRun(TDM &dm, const IntegrityOptions &options, const IntegrityDifferenceFn &sink,
                   const IntegrityCancelFn &cancelled)
    : m_dm(dm)
    , m_options(options)
    , m_sink(sink)
    , m_cancelled(cancelled)
{
    m_dm.getCurrentPeriod(&m_year, &m_period);
    // Half a unit of the last stored place: every real fault moves a figure by at least one.
    m_tolerance = 0.5 * std::pow(10.0, -m_dm.decimals());
    // Rows are ordered by year, then period, so periods() lists them in calendar order for checks
    // that walk from one period to the next.
    QSqlQuery q =
        sql::select(conn(), QStringLiteral("select 年度,期间 from 帐套信息表 order by 年度,期间"));
    while (q.next())
        m_periods.append({q.value(0).toInt(), q.value(1).toInt()});
}

Connection &CheckRun::conn()
{
    return m_dm.conn();
}

bool CheckRun::coversCurrent() const
{
    // A year of 0 means every period, which includes the current one; otherwise both year and
    // period must match exactly.
    return wholeSet() || (m_options.year == m_year && m_options.period == m_period);
}

bool CheckRun::covers(int year, int period) const
{
    return wholeSet() || (m_options.year == year && m_options.period == period);
}

QString CheckRun::periodFilter(const QString &alias, QVariantList *values) const
{
    // For the whole set nothing is appended to values, so callers build the statement the same way
    // in either case. Otherwise the two values follow the placeholders' order, and the alias is
    // pasted straight before the column, so "s." yields " and s.年度=? and s.期间=?".
    if (wholeSet())
        return {};
    *values << m_options.year << m_options.period;
    return QStringLiteral(" and %1年度=? and %1期间=?").arg(alias);
}

bool CheckRun::cancelled()
{
    // Once the callback reports cancellation the flag latches and the callback is no longer
    // called; the report mirrors the flag on each poll.
    if (!m_stop && m_cancelled && m_cancelled())
        m_stop = true;
    m_report.cancelled = m_stop;
    return m_stop;
}

void CheckRun::scan(const QString &statement, const QVariantList &values,
                    const std::function<void(const QSqlQuery &)> &row)
{
    if (cancelled())
        return;
    {
        // The query lives in its own block, so it is finished before flush() issues its look-up
        // queries on the same connection.
        QSqlQuery q = sql::select(conn(), statement, values);
        int n = 0;
        while (q.next()) {
            row(q);
            // Cancellation is polled every 4096 rows; after a break, flush() still delivers the
            // differences gathered so far.
            if (++n % 4096 == 0 && cancelled())
                break;
        }
    }
    flush();
}

qint64 idAt(const RowScan &r, int column)
{
    // A NULL column maps to kNoId, the minimum qint64, so null keys group apart from any real ID.
    return r.isNull(column) ? kNoId : r.integer(column);
}

QVariant idValue(qint64 id)
{
    return id == kNoId ? QVariant() : QVariant(id);
}

void CheckRun::read(const QString &statement, const QVariantList &values,
                    const std::function<void(const RowScan &)> &row)
{
    if (cancelled())
        return;
    RowScan r(conn(), statement, values);
    int n = 0;
    while (r.next()) {
        row(r);
        // Unlike scan(), this does not flush afterwards; the caller must call publish().
        if (++n % 16384 == 0 && cancelled())
            break;
    }
}

void CheckRun::add(IntegrityDifference d)
{
    ++m_report.differences;
    // Repairable differences are also counted on their own, so the report tells how many fall in
    // derived tables.
    if (d.repairable())
        ++m_report.repairableDifferences;
    m_pending.append(std::move(d));
}

void CheckRun::count(const QString &what, const QString &statement, const QVariantList &values)
{
    if (cancelled())
        return;
    m_report.counts.append({what, sql::scalar(conn(), statement, values, 0).toLongLong()});
}

QPair<QString, QString> CheckRun::lookUp(const QString &table, const QString &codeColumn,
                                         const QString &nameColumn, const QVariant &id)
{
    // The key joins table and ID, for example 货品表/42, so the same ID in different tables gets
    // separate cache entries.
    const QString key = table + QLatin1Char('/') + id.toString();
    const auto it = m_names.constFind(key);
    if (it != m_names.cend())
        return *it;
    QPair<QString, QString> v;
    // Table and column names are the fixed ones of flush() below.
    QSqlQuery q = sql::select(
        conn(),
        QStringLiteral("select %1,%2 from %3 where ID=?").arg(codeColumn, nameColumn, table), {id});
    // An ID without a row caches an empty pair, so it is not queried again and its code and name
    // stay empty.
    if (q.next())
        v = {q.value(0).toString(), q.value(1).toString()};
    m_names.insert(key, v);
    return v;
}

void CheckRun::flush()
{
    // Exchanging the queue for an empty one means each difference is delivered only once, even if
    // flush() runs again.
    const QList<IntegrityDifference> pending = std::exchange(m_pending, {});
    for (IntegrityDifference d : pending) {
        if (!d.warehouseId.isNull())
            d.warehouse = lookUp(QStringLiteral("仓库表"), QStringLiteral("仓库名称"),
                                 QStringLiteral("仓库名称"), d.warehouseId)
                              .second;
        if (!d.productId.isNull())
            std::tie(d.productCode, d.productName) =
                lookUp(QStringLiteral("货品表"), QStringLiteral("货品编号"),
                       QStringLiteral("货品名称"), d.productId);
        if (!d.counterpartyId.isNull())
            std::tie(d.counterpartyCode, d.counterpartyName) =
                lookUp(QStringLiteral("往来单位表"), QStringLiteral("单位代码"),
                       QStringLiteral("单位名称"), d.counterpartyId);
        if (!d.accountId.isNull())
            std::tie(d.accountCode, d.accountName) =
                lookUp(QStringLiteral("帐户表"), QStringLiteral("帐户代码"),
                       QStringLiteral("帐户名称"), d.accountId);
        // Without a sink the differences still count in the report but go nowhere.
        if (m_sink)
            m_sink(d);
    }
}

} // namespace varelo
