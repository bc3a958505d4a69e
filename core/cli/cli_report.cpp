/*
 * The report commands of the command line. It adds their option table, turns options into a
 * report's condition band, and provides the report and reports commands. runReportCommand checks
 * its arguments and format, then opens the set read-only through openReportBand, which logs in
 * first and then reads the band. It builds the query on the set's own connection and exports the
 * rows through the set's report source, either to a file or to standard output. runReportsCommand
 * only lists titles.
 */
#include "cli_report.h"

#include "clioperator.h"
#include "clioptions.h"
#include "data/reportingstandby.h"
#include "data/tdm.h"
#include "export/exporter.h"
#include "reports/reportexport.h"
#include "reports/reportquery.h"

#include <QBuffer>

namespace varelo {

using namespace reports;

// These options are joined with the general, period and import tables in cliOptionTable, so a name
// here must not repeat one there; year and period come from the general table.
QList<CliOption> reportCliOptions()
{
    return {
        {QStringLiteral("from"), QStringLiteral("YYYY-MM-DD"), {}},
        {QStringLiteral("to"), QStringLiteral("YYYY-MM-DD"), {}},
        {QStringLiteral("where"), QStringLiteral("COLUMN=TEXT"), {}},
        {QStringLiteral("figure"), QStringLiteral("COLUMN"), {}},
        {QStringLiteral("by"), QStringLiteral("period"), {}},
        {QStringLiteral("png"), QStringLiteral("FILE"), {}},
    };
}

namespace {

// The field a --where column names: its column, or its caption without the colon.
const ReportField *fieldNamed(const ReportDescriptor &d, const QString &name)
{
    // Fields are tried in order, and the first matches by column or by caption with the full-width
    // colon removed, so a caption "仓库：" is found by "仓库".
    for (const ReportField &f : d.fields) {
        QString caption = f.caption;
        caption.remove(QStringLiteral("："));
        if (f.column == name || caption == name)
            return &f;
    }
    return nullptr;
}

QStringList fieldNames(const ReportDescriptor &d)
{
    QStringList names;
    for (const ReportField &f : d.fields)
        names << f.column;
    return names;
}

} // namespace

QString bandFromOptions(const ReportDescriptor &d, TDM &dm, const QCommandLineParser &p,
                        ReportInput *band)
{
    // The band starts from the report window's defaults, so only the options given change it.
    // *band is written only after every check passes; on a refusal, it keeps what it held.
    ReportInput in = defaultInput(dm);
    // An absent option keeps the default and counts as success. A value is taken only in the ISO
    // form YYYY-MM-DD.
    auto date = [&](const char *opt, QDate *target) {
        const QString v = p.value(QString::fromLatin1(opt));
        if (v.isEmpty())
            return true;
        const QDate dt = QDate::fromString(v, Qt::ISODate);
        if (!dt.isValid())
            return false;
        *target = dt;
        return true;
    };
    if (!date("from", &in.from) || !date("to", &in.to))
        return QStringLiteral("日期格式应为 YYYY-MM-DD");
    // `ok` chains the two parses: period is parsed only if year parsed, so "abc" in either gives
    // the integer message.
    bool ok = true;
    if (p.isSet(QStringLiteral("year")))
        in.year = p.value(QStringLiteral("year")).toInt(&ok);
    if (ok && p.isSet(QStringLiteral("period")))
        in.period = p.value(QStringLiteral("period")).toInt(&ok);
    if (!ok)
        return QStringLiteral("年度和期间应为整数");
    // For each --where, the column is the text before the first '=' and must not be empty. The
    // value is everything after it, so it may hold further '='. It is stored under the field's
    // control, not its column. An unknown column lists every column the report accepts.
    for (const QString &w : p.values(QStringLiteral("where"))) {
        const int eq = w.indexOf(QLatin1Char('='));
        const ReportField *f = eq > 0 ? fieldNamed(d, w.left(eq).trimmed()) : nullptr;
        if (!f)
            return QStringLiteral("“") + d.title + QStringLiteral("”的条件只有：") +
                   fieldNames(d).join(QStringLiteral("、"));
        in.texts.insert(f->control, w.mid(eq + 1));
    }
    *band = in;
    return {};
}


// Any login refusal has already been written by openAsOperator. A band refusal is written here,
// and the set is released with reset() so the caller sees only null.
std::unique_ptr<TDM> openReportBand(const ServerInfo &server, const QString &db,
                                    const ReportDescriptor &d, const QCommandLineParser &p,
                                    ReportInput *band, QTextStream &err)
{
    auto dm = openAsOperator(server, db, p, reportRight(d), OperatorUse::ReadOnly, err);
    if (!dm)
        return dm;
    if (const QString e = bandFromOptions(d, *dm, p, band); !e.isEmpty()) {
        err << e << Qt::endl;
        dm.reset();
    }
    return dm;
}

int runReportCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                     QTextStream &out, QTextStream &err)
{
    auto fail = [&](const QString &m) {
        err << m << Qt::endl;
        return 1;
    };
    // Exactly two arguments are taken: the database and the report title.
    if (args.size() != 2)
        return fail(QStringLiteral(
            "usage: varelo-cli report DBNAME REPORT_TITLE [--from YYYY-MM-DD --to YYYY-MM-DD "
            "--year Y --period P --where COLUMN=TEXT ...] [--format csv|xlsx|txt|htm|rtf --out "
            "FILE]"));
    const ReportDescriptor *d = findReport(args.at(1));
    if (!d)
        return fail(QStringLiteral("没有这个报表：") + args.at(1) +
                    QStringLiteral("（varelo-cli reports 列出所有报表）"));
    const QString format = p.value(QStringLiteral("format"));
    const auto fmt = exportFormatFromName(format);
    if (!fmt)
        return fail(QStringLiteral("unknown format: ") + format);
    const QString outFile = p.value(QStringLiteral("out"));
    // Only xlsx must go to a file; the other formats may stream to standard output.
    if (*fmt == ExportFormat::Xlsx && outFile.isEmpty())
        return fail(QStringLiteral("--format xlsx needs --out FILE"));

    // the right of the report's menu item; read only, so nothing is logged
    ReportInput in;
    auto dm = openReportBand(server, args.at(0), *d, p, &in, err);
    if (!dm)
        return 1;
    if (d->kind == ReportKind::Distribution)
        distributionWarehouses(*dm);

    ReportQuery q;
    // The query is built on the set's main connection, but the rows are read through source.conn,
    // which may be the reporting server. Its status goes to stderr so that stdout carries only
    // rows.
    Result r = buildReportQuery(dm->conn(), *d, in, &q);
    if (!r)
        return fail(r.message);
    const int decimals = dm->decimals();
    // the set's reporting server when it serves; where the rows came from goes to stderr
    const ReportSource source = dm->reportSource();
    if (source.configured) {
        err << source.status();
        if (!source.reason.isEmpty())
            err << QStringLiteral("（") << source.reason << QStringLiteral("）");
        err << Qt::endl;
    }
    Connection &conn = *source.conn;
    if (!outFile.isEmpty()) {
        // withExportExtension may change the name, so the path printed is the one actually
        // written.
        const QString path = withExportExtension(outFile, *fmt);
        r = exportReport(conn, *d, q, decimals, *fmt, path);
        if (!r)
            return fail(r.message + QLatin1Char(' ') + r.detail);
        out << path << Qt::endl;
        return 0;
    }
    // out is flushed before exportReport writes to its device directly, so text already buffered
    // in the stream comes before the rows.
    out.flush();
    if (QIODevice *dev = out.device()) {
        r = exportReport(conn, *d, q, decimals, *fmt, dev);
    } else {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        r = exportReport(conn, *d, q, decimals, *fmt, &buf);
        out << QString::fromUtf8(buf.data());
    }
    if (!r)
        return fail(r.message + QLatin1Char(' ') + r.detail);
    return 0;
}

int runReportsCommand(QTextStream &out)
{
    for (const ReportDescriptor &d : allReports()) {
        out << d.title;
        // The menu caption follows a tab only when it is set and differs from the title.
        if (!d.menuCaption.isEmpty() && d.menuCaption != d.title)
            out << '\t' << d.menuCaption;
        out << Qt::endl;
    }
    return 0;
}

} // namespace varelo
