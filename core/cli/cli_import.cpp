/*
 * Imports a spreadsheet into one account set as a chosen import kind. The steps run in order:
 * --map overrides are parsed, the set is opened as the operator with the kind's right, and a
 * SheetFeed is started that fills the SheetTable header. The header is then mapped to fields, and
 * the Importer runs with the feed as its row source. Rows that were skipped may be written to a
 * file, and the outcome is printed as one JSON line or as text. Exit codes are 0, 3 when problems
 * refused the import, and 1 on error.
 */
#include "cli_import.h"

#include "clioperator.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "importing/importer.h"
#include "importing/sheetfeed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varelo {

namespace {

// These option names are shared by importCliOptions and the lookups below, so the two use the same
// spelling.
const QString kSheet = QStringLiteral("sheet");
const QString kMap = QStringLiteral("map");
const QString kUpdate = QStringLiteral("update");
const QString kSkipBad = QStringLiteral("skip-bad");
const QString kDryRun = QStringLiteral("dry-run");
const QString kEncoding = QStringLiteral("encoding");

QJsonObject problemJson(const ImportProblem &p)
{
    return {{QStringLiteral("row"), p.row},
            {QStringLiteral("column"), p.column},
            {QStringLiteral("value"), p.value},
            {QStringLiteral("message"), p.message}};
}

} // namespace

// Entries with an empty value name (update, dry-run) take no value and are read with isSet.
QList<CliOption> importCliOptions()
{
    return {
        {kSheet, QStringLiteral("NAME"), {}},   {kMap, QStringLiteral("列=字段"), {}},
        {kUpdate, {}, {}},                      {kSkipBad, QStringLiteral("FILE"), {}},
        {kDryRun, {}, {}},                      {kEncoding, QStringLiteral("utf-8|gb18030"), {}},
    };
}

int runImportKindsCommand(QTextStream &out)
{
    for (const QString &l : importKindLines())
        out << l << Qt::endl;
    return 0;
}

int runImportCommand(const QStringList &args, const QCommandLineParser &p,
                     const ServerInfo &server, QTextStream &out, QTextStream &err)
{
    const bool json = p.isSet(QStringLiteral("json"));
    // With --json the failure line holds only ok and message; the detail goes only to err.
    const auto fail = [&](const QString &message, const QString &detail = {}) {
        if (json)
            out << QJsonDocument(QJsonObject{{QStringLiteral("ok"), false},
                                             {QStringLiteral("message"), message}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
        err << message << (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail)
            << Qt::endl;
        return 1;
    };
    if (args.size() != 3)
        return fail(QStringLiteral("usage: varelo-cli import DB KIND FILE [--sheet NAME] "
                                   "[--map 列=字段 ...] [--update] [--skip-bad FILE] [--dry-run] "
                                   "[--json]"));
    const ImportKind *kind = importKind(args.at(1));
    if (!kind)
        return fail(QStringLiteral("没有这种导入：%1（见 varelo-cli import-kinds）").arg(args.at(1)));
    QHash<QString, QString> overrides;
    // Each --map is split at its first '='. A missing '=' or an empty column ("=x") gives eq <= 0
    // and is refused. "a=b=c" maps column a to "b=c", with both sides trimmed.
    for (const QString &m : p.values(kMap)) {
        const qsizetype eq = m.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("--map 应写成 列=字段：%1").arg(m));
        overrides.insert(m.left(eq).trimmed(), m.mid(eq + 1).trimmed());
    }

    // the operator of --operator with the right of the kind's menu item; the refusal also goes
    // into the JSON answer
    QString why;
    // Refusal text is caught in a string so it can go into the JSON answer. The stream is flushed
    // before reading why, because QTextStream buffers.
    QTextStream whyStream(&why);
    auto dm = openAsOperator(server, args.at(0), p, CommandRight::of(kind->right()),
                             OperatorUse::Acting, whyStream);
    if (!dm) {
        whyStream.flush();
        return fail(why.trimmed());
    }

    SheetReadOptions read;
    read.sheet = p.value(kSheet);
    read.encoding = p.value(kEncoding);
    // an .xlsx is read while its rows are checked and written
    SheetTable sheet;
    // The header in sheet is used by mapHeader only after start succeeds.
    SheetFeed feed(args.at(2), read, &sheet);
    const Result r = feed.start();
    if (!r)
        return fail(r.message, r.detail);
    QString mapProblem;
    const ImportMapping mapping = mapHeader(*kind, sheet.header, overrides, &mapProblem);
    // A non-empty mapProblem means the header could not be matched to the kind's fields.
    if (!mapProblem.isEmpty())
        return fail(mapProblem);

    ImportOptions options;
    options.update = p.isSet(kUpdate);
    options.skipBad = p.isSet(kSkipBad);
    options.dryRun = p.isSet(kDryRun);
    // The importer pulls rows through feed, so feed and sheet must stay alive until run returns.
    options.source = &feed;
    ImportReport report;
    Importer importer(*dm, *kind, sheet, mapping);
    const Result done = importer.run(options, &report);
    if (!done)
        return fail(done.message, done.detail);

    // The file of skipped rows is written only with --skip-bad, when bad rows exist and it is not
    // a dry run. A write failure is only printed and does not change the exit code.
    if (options.skipBad && !report.badRows.isEmpty() && !options.dryRun) {
        const Result w = writeSkippedRows(p.value(kSkipBad), sheet, report);
        if (!w)
            err << w.message << Qt::endl;
    }
    // Problems without --skip-bad refuse the import (exit 3). With --skip-bad the problems are
    // still listed, ok stays true and the exit code is 0.
    const bool refused = !report.problems.isEmpty() && !options.skipBad;
    if (json) {
        QJsonArray problems;
        for (const ImportProblem &pr : report.problems)
            problems << problemJson(pr);
        out << QJsonDocument(QJsonObject{{QStringLiteral("ok"), !refused},
                                         {QStringLiteral("kind"), kind->name},
                                         {QStringLiteral("rows"), int(sheet.rows.size())},
                                         {QStringLiteral("added"), report.added},
                                         {QStringLiteral("updated"), report.updated},
                                         {QStringLiteral("skipped"), report.skipped},
                                         {QStringLiteral("written"), report.written},
                                         {QStringLiteral("problems"), problems}})
                   .toJson(QJsonDocument::Compact)
            << Qt::endl;
    } else {
        for (const ImportProblem &pr : report.problems)
            out << QStringLiteral("第%1行 %2 “%3”：%4")
                       .arg(pr.row)
                       .arg(pr.column, pr.value, pr.message)
                << Qt::endl;
        out << importSummaryText(report, options.dryRun) << Qt::endl;
    }
    return refused ? 3 : 0;
}

} // namespace varelo
