#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

// varelo-cli report DB REPORT_TITLE [options] [--format F --out FILE]: runs a report's
// descriptor with the conditions given and writes every row. Exit code as runCli.
int runReportCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                     QTextStream &out, QTextStream &err);

// varelo-cli reports: every report's title (and its menu caption when it differs).
int runReportsCommand(QTextStream &out);

} // namespace varelo
