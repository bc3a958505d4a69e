#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

// month-end, cancel-month-end, year-end, initialise: the rules and messages of the period
// dialogs and the main window, for the operator given (default 管理员, whose password is taken
// from VARELO_PASSWORD or --password-file) and with the right of the action.
int runMonthEndCommand(const QStringList &args, const QCommandLineParser &parser,
                       const ServerInfo &server, QTextStream &out, QTextStream &err);
int runCancelMonthEndCommand(const QStringList &args, const QCommandLineParser &parser,
                             const ServerInfo &server, QTextStream &out, QTextStream &err);
int runYearEndCommand(const QStringList &args, const QCommandLineParser &parser,
                      const ServerInfo &server, QTextStream &out, QTextStream &err);
int runInitialiseCommand(const QStringList &args, const QCommandLineParser &parser,
                         const ServerInfo &server, QTextStream &out, QTextStream &err);

} // namespace varelo
