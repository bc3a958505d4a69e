#pragma once

#include "data/result.h"
#include "data/serverinfo.h"
#include "data/tdm.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <memory>

namespace varelo {

namespace reports {
struct ReportDescriptor;
}

// What an operator needs to run a command: the right of the window that does the same work
// (any one of `anyOf`), the administrator role (tables no window shows), or only a valid login.
struct CommandRight
{
    QStringList anyOf;
    bool administratorOnly = false;

    static CommandRight none() { return {}; }
    static CommandRight of(const QString &right) { return {{right}, false}; }
    static CommandRight anyOfRights(const QStringList &rights) { return {rights, false}; }
    static CommandRight administrator() { return {{}, true}; }
};

// True when the operator of role `roleId` holds `right` (the administrator role holds all).
// Throws SqlError.
bool holdsRight(TDM &dm, int roleId, const CommandRight &right);

// The right to read a table or view of the account set as its window shows it (query, print of
// a list or a bill): the bill's right for a bill kind's tables and views, the dictionary's for
// its table, the report's for the ledgers and balances; tables no window shows (operators,
// rights, layouts, number tables) are for the administrator role only.
CommandRight objectRight(const QString &object);
// The right of a report: that of its menu item.
CommandRight reportRight(const reports::ReportDescriptor &report);
// What printing a category needs: the report's right for a report title, else objectRight().
CommandRight categoryRight(const QString &category);

// A secret the command line takes without showing it in the process list: the first line of
// `file` when given, else the first of the environment variables `envNames` that is set (empty
// when none). A file that cannot be read is refused.
Result readSecret(const QString &file, const QStringList &envNames, QString *secret);

// The operator's password: --password-file, else VARELO_PASSWORD (VARELO_OPERATOR_PASSWORD,
// the older name, after it).
Result operatorPassword(const QCommandLineParser &p, QString *password);

// Options that once took a secret as their value, with the safe form to use instead. A command
// line that gives one is refused with secretOptionMessage().
QStringList refusedSecretOptions();
// The message for a secret given as an option value ("--password …"): names the safe forms.
QString secretOptionMessage(const QString &option);

// Checks operator `name` with `password` (two operators of the same name each with their own)
// and the right; *user receives the operator. Refusals: "没有这个操作员：…", "密码不正确！…",
// "无此项目操作权限！".
Result loginOperator(TDM &dm, const QString &name, const QString &password,
                     const CommandRight &right, TUser *user);

// How a command uses its operator: acting commands write (and log) as the operator; read-only
// commands check the operator and leave the session without one, so nothing is logged.
enum class OperatorUse { Acting, ReadOnly };

// The one entry of every command that works on an account set: opens the set, logs in the
// operator of --operator (default 管理员) with the password of operatorPassword() and checks
// `right`. Null after writing why to `err`. *user (optional) receives the operator.
std::unique_ptr<TDM> openAsOperator(const ServerInfo &server, const QString &dbName,
                                    const QCommandLineParser &p, const CommandRight &right,
                                    OperatorUse use, QTextStream &err, TUser *user = nullptr);

// Only checks the operator and the right on the set and closes it again (commands that must not
// hold the set open while they work, like restore). False after writing why to `err`.
bool checkOperator(const ServerInfo &server, const QString &dbName, const QCommandLineParser &p,
                   const CommandRight &right, QTextStream &err);

} // namespace varelo
