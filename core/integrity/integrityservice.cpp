/*
 * Runs the integrity proof as a fixed list of check steps over one CheckRun. It reports progress
 * and polls for cancellation between steps, then stamps the elapsed time on the report. The last
 * step counts the rows that the proof covered. proveBeforeClosing() runs the proof on the current
 * period when the closing parameter allows it, and turns any differences into a refusal that lists
 * the first few. checkBeforeClosing() reads that parameter and treats a set without the column as
 * on.
 */
#include "integrityservice.h"

#include "checkrun.h"
#include "data/connection.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "inventory/billkind.h"

#include <QElapsedTimer>
#include <QSqlRecord>

namespace varelo {

namespace {

void countRows(CheckRun &run)
{
    QVariantList v;
    // An empty alias gives bare column names, and the same filter values in v are reused for each
    // filtered count.
    const QString filter = run.periodFilter(QString(), &v);
    run.count(QStringLiteral("库存汇总表"),
              QStringLiteral("select count(*) from 库存汇总表 where 1=1") + filter, v);
    run.count(QStringLiteral("库存明细表"),
              QStringLiteral("select count(*) from 库存明细表 where 1=1") + filter, v);
    // This table gets no period filter, so it is counted only when the run covers the current
    // period.
    if (run.coversCurrent())
        run.count(QStringLiteral("当前库存表"), QStringLiteral("select count(*) from 当前库存表"));
    QStringList bills;
    for (const BillKind &k : billKinds()) {
        // Only bill kinds with an audit flag are counted, and each one contributes a select over
        // its audited headers.
        if (k.hasAudit)
            bills << QStringLiteral("select count(*) as n from %1 where 审核=1%2")
                         .arg(k.headerTable, filter);
    }
    QVariantList bv;
    // Each subquery carries the filter's placeholders, so the values repeat once per subquery:
    // with three kinds and one period, bv holds year, period three times over.
    for (int i = 0; i < bills.size(); ++i)
        bv += v;
    // "union all" keeps equal counts from different kinds instead of merging them, and the outer
    // sum adds them up.
    run.count(QStringLiteral("已审核单据"),
              QStringLiteral("select sum(n) from (%1) x").arg(bills.join(QStringLiteral(" union all "))),
              bv);
    // The balance tables are counted only when the balances check has set balancesChecked.
    if (run.report().balancesChecked) {
        run.count(QStringLiteral("当前应收应付表"),
                  QStringLiteral("select count(*) from 当前应收应付表"));
        run.count(QStringLiteral("当前帐户表"), QStringLiteral("select count(*) from 当前帐户表"));
    }
    run.count(QStringLiteral("帐户收支明细表"),
              QStringLiteral("select count(*) from 帐户收支明细表 where 1=1") + filter, v);
}

} // namespace

IntegrityService::IntegrityService(TDM &dm)
    : m_dm(dm)
{
}

IntegrityReport IntegrityService::run(const IntegrityOptions &options,
                                      const IntegrityDifferenceFn &onDifference,
                                      const IntegrityProgressFn &progress,
                                      const IntegrityCancelFn &cancelled)
{
    QElapsedTimer timer;
    timer.start();
    CheckRun run(m_dm, options, onDifference, cancelled);
    struct Step
    {
        const char *caption;
        void (*check)(CheckRun &);
        // When options.stockOnly is set, only steps marked stock run.
        bool stock = false;
    };
    static const Step steps[] = {
        {"核对库存汇总表......", checkSummaries, true},
        {"核对库存明细与库存汇总......", checkLedgerAgainstSummaries, true},
        {"核对期初与上期结存......", checkPeriodOpenings, true},
        {"核对当前库存表......", checkCurrentStock, true},
        {"核对期初库存表......", checkOpeningStock},
        {"核对单据与库存明细......", checkBillsAgainstLedger},
        {"核对无对应单据的明细......", checkOrphanLedgerRows},
        {"核对单据期间......", checkBillPeriods},
        {"核对往来与帐户余额......", checkBalances},
        {"核对帐户收支明细......", checkMoneyRows},
        {"核对单号......", checkBillNumbers},
        {"核对单据行......", checkLines},
        {"统计......", countRows},
    };
    // The total includes steps that stockOnly skips, while done advances only for steps that run,
    // so with stockOnly the final report jumps from done to total.
    const int total = int(std::size(steps));
    int done = 0;
    for (const Step &s : steps) {
        // Cancellation is polled before each step; the checks also poll it within their queries.
        if (run.cancelled())
            break;
        if (options.stockOnly && !s.stock)
            continue;
        if (progress)
            progress(done, total, QString::fromUtf8(s.caption));
        s.check(run);
        ++done;
    }
    // The completion message is sent only when the run was not cancelled.
    if (progress && !run.cancelled())
        progress(total, total, QStringLiteral("核对完成"));
    IntegrityReport report = run.report();
    // The report is copied out of the run, and then the timer reading is set on the copy.
    report.elapsedMs = timer.elapsed();
    return report;
}

bool IntegrityService::checkBeforeClosing()
{
    // Sets made before the parameter existed prove too.
    const QSqlRecord columns = m_dm.conn().db().record(QStringLiteral("参数表"));
    if (columns.indexOf(QStringLiteral("结帐前核对")) < 0)
        return true;
    // If the select yields no value, the fallback of 1 keeps the check on.
    return sql::scalar(m_dm.conn(), QStringLiteral("select 结帐前核对 from 参数表"), {}, 1).toInt() !=
           0;
}

Result IntegrityService::proveBeforeClosing(int shownDifferences)
{
    try {
        if (!checkBeforeClosing())
            return Result::success();
        int year = 0, period = 0;
        m_dm.getCurrentPeriod(&year, &period);
        QStringList lines;
        const IntegrityReport report =
            run({year, period}, [&](const IntegrityDifference &d) {
                if (lines.size() < shownDifferences)
                    lines << d.line();
            });
        if (report.differences == 0)
            return Result::success();
        QString message = QStringLiteral("帐实不符，不能结帐！");
        for (const QString &l : lines)
            message += QLatin1Char('\n') + l;
        // The total is appended only when some differences were left out of the listed lines.
        if (report.differences > lines.size())
            message += QStringLiteral("\n……共 %1 处不符").arg(report.differences);
        return Result::failure(message, lines.join(QStringLiteral("; ")));
    } catch (const SqlError &e) {
        // a lost link or a lock wait is told as such; other errors are the caller's to word
        return Result::failure(failureMessage(e.error(), QString()), e.text());
    }
}

} // namespace varelo
