#pragma once

#include "data/serverinfo.h"
#include "reports/reportquery.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

class TDM;

// varelo-cli report DB REPORT_TITLE [options] [--format F --out FILE]: runs a report's
// descriptor with the conditions given and writes every row. Exit code as runCli.
int runReportCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                     QTextStream &out, QTextStream &err);

// The condition band of a report from --from, --to, --year, --period and --where COLUMN=TEXT
// (a field's column or caption), the rest as the window starts it. Empty on success, else why
// not.
QString reportInputFromOptions(TDM &dm, const reports::ReportDescriptor &d,
                               const QCommandLineParser &p, reports::ReportInput *in);

// varelo-cli reports: every report's title (and its menu caption when it differs).
int runReportsCommand(QTextStream &out);

} // namespace varelo
