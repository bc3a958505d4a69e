/*
 * Draws a report's chart to a PNG or PDF file from the command line. Every cheap check (arguments,
 * output choice, report, chart support, --by value and a chart writer) runs before anything
 * connects. openReportBand then opens the set with the report's right and fills the ReportInput.
 * Either a per-period chart is built straight from the connection, or the report rows are loaded
 * into a ReportModel and turned into a bar chart; the result is handed to chartWriter.
 */
#include "cli_report.h"

#include "data/reportingstandby.h"
#include "data/tdm.h"
#include "reports/reportchart.h"
#include "reports/reportmodel.h"

namespace varelo {

using namespace reports;

int runChartCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                    QTextStream &out, QTextStream &err)
{
    auto fail = [&](const QString &m) {
        err << m << Qt::endl;
        return 1;
    };
    const QString png = p.value(QStringLiteral("png"));
    const QString pdf = p.value(QStringLiteral("pdf"));
    // The equality holds when both --png and --pdf are given or when neither is, so exactly one
    // output is required.
    if (args.size() != 2 || png.isEmpty() == pdf.isEmpty())
        return fail(QStringLiteral(
            "usage: varelo-cli chart DBNAME REPORT_TITLE [--from YYYY-MM-DD --to YYYY-MM-DD "
            "--year Y --period P --where COLUMN=TEXT ...] [--figure COLUMN] [--by period] "
            "--png FILE|--pdf FILE"));
    const ReportDescriptor *d = findReport(args.at(1));
    if (!d)
        return fail(QStringLiteral("没有这个报表：") + args.at(1) +
                    QStringLiteral("（varelo-cli reports 列出所有报表）"));
    if (!hasChart(*d))
        return fail(QStringLiteral("“") + d->title + QStringLiteral("”没有图表"));
    const QString by = p.value(QStringLiteral("by"));
    if (!by.isEmpty() && by != QStringLiteral("period"))
        return fail(QStringLiteral("--by 只能是 period"));
    if (!by.isEmpty() && !hasPeriodChart(*d))
        return fail(QStringLiteral("“") + d->title + QStringLiteral("”没有按月的图表"));
    // chartWriter() yields a callable; when it is null this program cannot draw charts.
    if (!chartWriter())
        return fail(QStringLiteral("这个程序不能绘制图表"));

    // the right of the report's menu item, as report; read only, so nothing is logged
    ReportInput in;
    // On failure this returns null and the command exits 1 without adding a message.
    auto dm = openReportBand(server, args.at(0), *d, p, &in, err);
    if (!dm)
        return 1;
    const QString figure = p.value(QStringLiteral("figure"));
    const int decimals = dm->decimals();
    ChartData chart;
    Result r;
    if (!by.isEmpty()) {
        r = periodChart(*dm->reportSource().conn, *d, in, figure, decimals, &chart);
    } else {
        // Distribution reports need distributionWarehouses run on the set before their query is
        // built.
        if (d->kind == ReportKind::Distribution)
            distributionWarehouses(*dm);
        ReportQuery q;
        r = buildReportQuery(dm->conn(), *d, in, &q);
        ReportModel rows;
        // Each step runs only if the previous one succeeded, so r keeps the first failure.
        if (r)
            r = rows.open(*dm->reportSource().conn, *d, q, decimals);
        if (r)
            r = barChart(*d, rows, figure, &chart);
    }
    if (!r)
        return fail(r.detail.isEmpty() ? r.message : r.message + QLatin1Char(' ') + r.detail);
    const QString path = png.isEmpty() ? pdf : png;
    // The last argument is true exactly when --png is empty, that is, when a PDF is wanted.
    r = chartWriter()(chart, decimals, path, png.isEmpty());
    if (!r)
        return fail(r.message);
    out << path << Qt::endl;
    return 0;
}

} // namespace varelo
