#pragma once

#include "data/serverinfo.h"
#include "reports/reportquery.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <memory>

namespace varelo {

class TDM;

// The condition band of the command line: the defaults of the report window, then the dates,
// year, period and --where fields given. An error message, empty when the band is sound.
QString bandFromOptions(const reports::ReportDescriptor &d, TDM &dm, const QCommandLineParser &p,
                        reports::ReportInput *band);
// Opens the account set `db` as the operator of the command line with the report's right (read
// only) and reads the band of the command line; null after writing why to `err` otherwise.
std::unique_ptr<TDM> openReportBand(const ServerInfo &server, const QString &db,
                                    const reports::ReportDescriptor &d, const QCommandLineParser &p,
                                    reports::ReportInput *band, QTextStream &err);

// varelo-cli report DB REPORT_TITLE [options] [--format F --out FILE]: runs a report's
// descriptor with the conditions given and writes every row. Exit code as runCli.
int runReportCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                     QTextStream &out, QTextStream &err);

// varelo-cli chart DB REPORT_TITLE [options] [--figure COL] [--by period] --png FILE|--pdf FILE:
// draws the report's chart without a window.
int runChartCommand(const ServerInfo &server, const QStringList &args, const QCommandLineParser &p,
                    QTextStream &out, QTextStream &err);

// varelo-cli reports: every report's title (and its menu caption when it differs).
int runReportsCommand(QTextStream &out);

} // namespace varelo
