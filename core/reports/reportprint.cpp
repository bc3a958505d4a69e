/*
 * Builds the print request of a report from its rows and from the column layout saved under its
 * title. reportPrintJob streams every row of the report's statement into the job's master rows.
 * When no columns are given, it takes captions and widths from savedReportColumns, which combines
 * the saved grid widths with the saved column display. Any width left unset is measured from the
 * contents. Last it fills the print variables for the band and the current period.
 */
#include "reportprint.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/layoutstore.h"
#include "reportexport.h"
#include "reportmodel.h"

namespace varelo::reports {

PrintedColumns savedReportColumns(TDM &dm, const ReportDescriptor &d, const QStringList &fields)
{
    PrintedColumns out;
    QList<int> widths;
    // Saved widths count only when the layout was saved for exactly as many columns as the result
    // has; otherwise every shown column is measured (-1).
    if (const auto saved = layout::loadGridWidths(dm.conn(), d.title);
        saved && saved->columnCount == fields.size())
        widths = saved->widths;
    QHash<QString, layout::ColumnDisplay> display;
    for (const layout::ColumnDisplay &c : layout::loadColumnDisplay(dm.conn(), d.title))
        display.insert(c.field.toLower(), c);
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = fields.at(i).toLower();
        PrintedColumn c;
        c.caption = i == 0 ? QStringLiteral("序号") : fields.at(i);
        bool shown = i == 0 || !hiddenByDefault(d, fields.at(i));
        // The row-number column (i == 0) ignores any saved display: it stays shown and captioned
        // "序号".
        if (const auto it = display.constFind(key); it != display.constEnd() && i > 0) {
            if (!it->caption.isEmpty())
                c.caption = it->caption;
            shown = it->shown;
        }
        // -1: shown, as wide as its contents
        c.width = shown ? (i < widths.size() && widths.at(i) > 0 ? widths.at(i) : -1) : 0;
        out.insert(key, c);
    }
    return out;
}

Result reportPrintJob(TDM &dm, const ReportDescriptor &d, const ReportInput &input,
                      const ReportQuery &q, const PrintedColumns &columns, print::PrintJob *job)
{
    job->category = d.title;
    print::PrintRows &rows = job->master;
    rows = {};
    PrintedColumns shown = columns;
    Result r = streamReportRows(
        dm.conn(), d, q, dm.decimals(),
        // the column names, the first one (the row number's) named "序号"
        [&](const QStringList &names) { rows.fields = names; },
        [&](const QVariantList &row) {
            rows.rows.append(row);
            return true;
        });
    if (!r)
        return r;
    // savedReportColumns throws SqlError, so it runs under runGuarded and its failure ends the
    // job.
    if (shown.isEmpty()) {
        const Result s = runGuarded([&] { shown = savedReportColumns(dm, d, rows.fields); },
                                    QStringLiteral("获取报表出现错误！"));
        if (!s)
            return s;
    }
    for (int i = 0; i < rows.fields.size(); ++i) {
        // A field with no entry gets a default PrintedColumn: empty caption and width 0, so it is
        // left out.
        const PrintedColumn c = shown.value(rows.fields.at(i).toLower());
        rows.captions.append(i == 0 ? QStringLiteral("序号") : c.caption);
    }
    const QList<int> measured = rows.contentWidths();
    for (int i = 0; i < rows.fields.size(); ++i) {
        const int w = shown.value(rows.fields.at(i).toLower()).width;
        // A negative width means measured, and so does a zero for the row-number column, which is
        // never dropped; with no measured entry it is 100. For example, w = -1 and measured 80
        // gives 80.
        rows.widths.append(w < 0 || (i == 0 && w == 0) ? measured.value(i, 100) : w);
    }
    int year = 0, period = 0;
    // A failure here is ignored: year and period then stay 0 for the CurrentPeriod variables.
    runGuarded([&] { dm.getCurrentPeriod(&year, &period); }, QString());
    job->vars = printVariables(d, input, year, period);
    while (job->vars.size() < 4)
        job->vars.append(QString());
    return Result::success();
}

} // namespace varelo::reports
