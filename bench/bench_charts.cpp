// Chart figures: a year summary's grid with and without its bar chart, the line by month
// against the summary, and the overview, over the report family's ledger.
#include "bench_reports.h"
#include "benchsupport.h"

#include "data/tdm.h"
#include "reports/overview.h"
#include "reports/reportchart.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::bench;

// Every timed step runs three rounds and the median of each is printed, so one slow round does not
// set the figure. The ledger and its connection live in the inner block and are released before
// the function returns.
void benchCharts(const ServerInfo &server, bool quick)
{
    // Label put in front of every output line; any backend other than Sqlite is printed as
    // postgresql.
    const QString be =
        server.backend == Backend::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    {
        BenchLedger ledger(server, QStringLiteral("bench_ch"), quick);
        TDM *dm = &ledger.dm();
        const LedgerSize size = ledger.size;
        Connection &c = dm->conn();
        const int decimals = dm->decimals();
        out() << be << QStringLiteral(" charts over a ledger of %1 rows").arg(size.rows)
              << Qt::endl;
        // One input covering a whole year, built once and reused for all four reports and every
        // round, so the figures differ only by report.
        ReportInput year;
        year.from = QDate(2026, 1, 1);
        year.to = QDate(2026, 12, 31);
        year.year = 2026;
        year.period = 3;
        for (const char *title :
             {"商品销售汇总表", "客户销售汇总表", "部门汇总表", "帐户收支汇总表"}) {
            const ReportDescriptor *d = findReport(QString::fromUtf8(title));
            ReportQuery q;
            // The query is built once per report, outside the timed rounds, so its cost is in none
            // of the three figures.
            must(buildReportQuery(c, *d, year, &q), d->title);
            QList<double> grid, bars, line;
            int categories = 0;
            // Each round opens a fresh model, so the grid time includes running the query and
            // loading its rows; the bar and month charts are then timed on that round's model.
            for (int r = 0; r < 3; ++r) {
                QElapsedTimer t;
                t.start();
                ReportModel m;
                must(m.open(c, *d, q, decimals), d->title);
                grid << t.nsecsElapsed() / 1e6;
                t.restart();
                ChartData chart;
                must(barChart(*d, m, {}, &chart), d->title);
                bars << t.nsecsElapsed() / 1e6;
                // Overwritten each round; the count from the last round is the one printed.
                categories = int(chart.categories.size());
                t.restart();
                // The figure the window's chart shows first, as the window passes it.
                ChartData months;
                must(periodChart(c, *d, year, defaultFigure(chartFigures(m.fieldNames())), decimals,
                                 &months),
                     d->title);
                line << t.nsecsElapsed() / 1e6;
            }
            const double g = median(grid), b = median(bars), l = median(line);
            out() << be << ' '
                  << QStringLiteral("year summary %1: grid %2ms, bars (%3) +%4ms = +%5%, line by "
                                    "month %6ms = %7 times the grid")
                         .arg(d->title)
                         .arg(g, 0, 'f', 1)
                         .arg(categories)
                         .arg(b, 0, 'f', 2)
                         .arg(g > 0 ? b / g * 100 : 0, 0, 'f', 2)
                         .arg(l, 0, 'f', 1)
                         .arg(g > 0 ? l / g : 0, 0, 'f', 2)
                  << Qt::endl;
        }
        // The embedded engine works in this thread, so its CPU time is the overview's cost
        // whatever else the machine runs; the server's work is not in it.
        QList<double> times, cpu;
        // Wall time and thread CPU time get separate medians, so the two printed figures can come
        // from different rounds.
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            const double cpuStart = threadCpuMs();
            // A new Overview each round, so nothing loaded in an earlier round is reused.
            Overview o;
            must(loadOverview(c, QDate(2026, 12, 20), decimals, &o), QStringLiteral("overview"));
            times << t.nsecsElapsed() / 1e6;
            cpu << threadCpuMs() - cpuStart;
        }
        out() << be << ' '
              << QStringLiteral("overview as of 2026-12-20: %1ms (CPU of this thread %2ms)")
                     .arg(median(times), 0, 'f', 1)
                     .arg(median(cpu), 0, 'f', 1)
              << Qt::endl;
    }
}
