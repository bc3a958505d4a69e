/*
 * Holds the command line's option table: the general options here, joined with those of the
 * period, report and import commands. addCliOptions registers each name once with the parser;
 * duplicates assert in debug builds and otherwise keep their first entry. applySslOptions checks
 * --sslmode and --sslrootcert and copies them into the ServerInfo.
 */
#include "clioptions.h"

#include "cli_import.h"

#include <QFileInfo>
#include <QSet>

namespace varelo {

QList<CliOption> generalCliOptions()
{
    return {
        {QStringLiteral("data-dir"), QStringLiteral("DIR"), {}},
        {QStringLiteral("server"), QStringLiteral("HOST"), {}},
        {QStringLiteral("user"), QStringLiteral("USER"), {}},
        // refused: a secret as an option value shows in the process list
        {QStringLiteral("password"), QStringLiteral("PASSWORD"), {}},
        {QStringLiteral("server-password-file"), QStringLiteral("FILE"), {}},
        {QStringLiteral("sslmode"), QStringLiteral("MODE"), {}},
        {QStringLiteral("sslrootcert"), QStringLiteral("FILE"), {}},
        {QStringLiteral("format"), QStringLiteral("FORMAT"), QStringLiteral("csv")},
        {QStringLiteral("out"), QStringLiteral("FILE"), {}},
        {QStringLiteral("remark"), QStringLiteral("TEXT"), {}},
        {QStringLiteral("restore-password"), QStringLiteral("PASSWORD"), {}}, // refused
        {QStringLiteral("restore-password-file"), QStringLiteral("FILE"), {}},
        {QStringLiteral("end-sessions"), {}, {}},
        // the period commands and the reports alike
        {QStringLiteral("year"), QStringLiteral("Y"), {}},
        {QStringLiteral("period"), QStringLiteral("P"), {}},
        {QStringLiteral("json"), {}, {}},
        {QStringLiteral("all-or-nothing"), {}, {}},
        {QStringLiteral("password-file"), QStringLiteral("FILE"), {}},
        {QStringLiteral("style"), QStringLiteral("NAME"), {}},
        {QStringLiteral("bill"), QStringLiteral("NO"), {}},
        {QStringLiteral("pdf"), QStringLiteral("FILE"), {}},
    };
}

QList<CliOption> cliOptionTable()
{
    return generalCliOptions() + periodCliOptions() + reportCliOptions() + importCliOptions();
}

// Each name that appears more than once is listed once, in the order of its second appearance.
QStringList duplicateCliOptions(const QList<CliOption> &table)
{
    QSet<QString> seen;
    QStringList twice;
    for (const CliOption &o : table) {
        if (seen.contains(o.name) && !twice.contains(o.name))
            twice << o.name;
        seen.insert(o.name);
    }
    return twice;
}

void addCliOptions(QCommandLineParser &parser)
{
    const QList<CliOption> table = cliOptionTable();
    // Q_ASSERT_X acts only in debug builds. In release builds, a duplicate falls to the `added`
    // check, and the first entry wins, default value included.
    Q_ASSERT_X(duplicateCliOptions(table).isEmpty(), "addCliOptions",
               qPrintable(duplicateCliOptions(table).join(QLatin1Char(' '))));
    QSet<QString> added;
    for (const CliOption &o : table) {
        if (added.contains(o.name))
            continue;
        added.insert(o.name);
        // No description is given, so the option has no help text.
        QCommandLineOption option(o.name, QString(), o.valueName);
        // Only a non-empty default is set; an option with none reads as empty when not given.
        if (!o.defaultValue.isEmpty())
            option.setDefaultValue(o.defaultValue);
        parser.addOption(option);
    }
}

// Each option is applied only when set, so an unset one leaves the ServerInfo field as it was. An
// unknown mode fails with the four accepted names. A root certificate with a problem fails with
// that problem; otherwise its absolute path is stored.
Result applySslOptions(const QCommandLineParser &parser, ServerInfo *server)
{
    const QString mode = QStringLiteral("sslmode");
    const QString rootCert = QStringLiteral("sslrootcert");
    if (parser.isSet(mode)) {
        const std::optional<SslMode> m = sslModeFromName(parser.value(mode));
        if (!m)
            return Result::failure(QStringLiteral("--sslmode 只能是 disable、prefer、require 或 verify-full：") +
                                   parser.value(mode));
        server->sslMode = *m;
    }
    if (parser.isSet(rootCert)) {
        const QString problem = sslRootCertProblem(parser.value(rootCert));
        if (!problem.isEmpty())
            return Result::failure(problem);
        server->sslRootCert = QFileInfo(parser.value(rootCert)).absoluteFilePath();
    }
    return {};
}

} // namespace varelo
