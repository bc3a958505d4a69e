/*
 * Writes one print category to a PDF file from the command line. It checks the options and opens
 * the account set read-only as the operator, with the category's right. It then picks a style the
 * way the print dialog does. When the category names a report, it builds the job from that
 * report's descriptor; otherwise it builds it from the category's rows, filtered by --bill or
 * --where. The job, the print context and the style go to the installed PDF writer. Every refusal
 * is written to err with its detail and returns 1; success prints the PDF path and returns 0.
 */
#include "cli_print.h"

#include "cli_report.h"
#include "clioperator.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "print/printsource.h"
#include "print/printstyles.h"
#include "reports/reportprint.h"

namespace varelo {

int runPrintCommand(const ServerInfo &server, const QString &dbName, const QString &category,
                    const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    struct
    {
        QString style; // empty: the category's last style, as the print dialog selects it
        QString billNo;
        QString where; // COLUMN=TEXT
        QString pdf;
    } options{p.value(QStringLiteral("style")), p.value(QStringLiteral("bill")),
              p.value(QStringLiteral("where")), p.value(QStringLiteral("pdf"))};
    // Writes the message and any detail on one line and always yields 1, so each check can return
    // it directly.
    auto fail = [&](const Result &r) {
        err << r.message;
        if (!r.detail.isEmpty())
            err << ' ' << r.detail;
        err << Qt::endl;
        return 1;
    };
    if (options.pdf.isEmpty())
        return fail(Result::failure(QStringLiteral("请用 --pdf FILE 指定输出文件。")));
    if (!options.billNo.isEmpty() && !options.where.isEmpty())
        return fail(Result::failure(QStringLiteral("--bill 与 --where 只能用一个。")));
    // pdfWriter() is a callable that is empty when no writer is installed; it is tested before the
    // set is opened, so no connection is made in vain.
    if (!print::pdfWriter())
        return fail(Result::failure(QStringLiteral("PDF输出尚未安装。")));

    // the right of the bill or list printed; read only, so nothing is logged
    TUser user;
    // ReadOnly leaves the session without a user, so the operator comes back through `user` and is
    // later used for the operator name in the print context.
    auto opened = openAsOperator(server, dbName, p, categoryRight(category), OperatorUse::ReadOnly,
                                 err, &user);
    if (!opened)
        return 1;
    TDM &dm = *opened;

    // A report prints under its title, its rows chosen by its own conditions.
    const reports::ReportDescriptor *report = reports::findReport(category);
    const QString printCategory = report ? report->title : category;
    print::SourceFilter filter;
    filter.billNo = options.billNo;
    // --where filters only a plain category; for a report, the same option is read by
    // bandFromOptions as report conditions. For example, "客户=甲" gives eq 2, column "客户" and text
    // "甲". "=甲" gives eq 0 and is refused.
    if (!options.where.isEmpty() && !report) {
        const int eq = options.where.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(Result::failure(QStringLiteral("--where 的格式是 COLUMN=TEXT。")));
        filter.column = options.where.left(eq).trimmed();
        filter.text = options.where.mid(eq + 1);
    }

    // the same styles as the print dialog: the named one, else the last of the category
    QList<print::PrintStyle> styles;
    const Result loaded = runGuarded([&] { styles = print::loadStyles(dm.conn(), printCategory); },
                                     QStringLiteral("获取报表出现错误！"));
    if (!loaded)
        return fail(loaded);
    // An explicit --style wins, else the last loaded style. With no styles at all, an empty name
    // goes to fetchStyle, whose Result decides.
    const QString name = options.style.isEmpty()
                             ? (styles.isEmpty() ? QString() : styles.last().name)
                             : options.style;
    print::PrintStyle style;
    const Result fetched = print::fetchStyle(dm.conn(), printCategory, name, &style);
    if (!fetched)
        return fail(fetched);

    print::PrintJob job;
    Result r;
    // A report's band starts from the window's defaults and takes the options. Distribution
    // reports call distributionWarehouses before the query is built, and the job is made only if
    // the query was built.
    if (report) {
        reports::ReportInput in = reports::defaultInput(dm);
        const QString refused = bandFromOptions(*report, dm, p, &in);
        if (!refused.isEmpty())
            return fail(Result::failure(refused));
        if (report->kind == reports::ReportKind::Distribution)
            reports::distributionWarehouses(dm);
        reports::ReportQuery q;
        r = reports::buildReportQuery(dm.conn(), *report, in, &q);
        if (r)
            r = reports::reportPrintJob(dm, *report, in, q, {}, &job);
    } else {
        r = print::loadCategoryJob(dm, category, filter, &job);
        // A plain category's job carries four empty variables.
        job.vars = QStringList(4, QString());
    }
    if (!r)
        return fail(r);
    print::PrintContext ctx;
    r = runGuarded([&] { ctx = print::loadPrintContext(dm); },
                   QStringLiteral("获取报表出现错误！"));
    if (!r)
        return fail(r);
    ctx.operatorName = user.name;
    r = print::pdfWriter()(style.templateText, job, ctx, style.pageRule(), options.pdf);
    if (!r)
        return fail(r);
    out << options.pdf << Qt::endl;
    return 0;
}

} // namespace varelo
