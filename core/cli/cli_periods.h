#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <memory>

namespace varelo {

class TDM;
class SetSession;

// Opens the account set and logs in the operator of --operator (default 管理员, password from
// VARELO_PASSWORD or --password-file) with the right of `module`; null after printing why not. The program stays registered in the set (*session) for as long as it is held.
std::unique_ptr<TDM> openAccountSetAs(const QString &dbName, const QString &module,
                                      const QCommandLineParser &parser, const ServerInfo &server,
                                      QTextStream &err, std::unique_ptr<SetSession> *session);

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
