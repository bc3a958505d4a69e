/*
 * Runs the period commands: month end, cancel month end, year end and initialise. Each one checks
 * its argument count (exit 2), then opens the set through openAs. openAs logs the operator in with
 * the menu item's right and registers a SetSession, which is held in the caller's local variable
 * and so lasts until the command returns. The work is done by PeriodService or YearEndService with
 * progress on err. Results go to out, and failures end with a closing line printed by failed.
 */
#include "cli_periods.h"

#include "clioperator.h"
#include "clioptions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "periods/periodservice.h"
#include "periods/yearend.h"
#include "sessions/setsessions.h"
#include "startup/catalogue.h"

#include <QDate>

namespace varelo {

namespace {

const QString kYear = QStringLiteral("year");
const QString kPeriod = QStringLiteral("period");
const QString kDate = QStringLiteral("date");
const QString kYes = QStringLiteral("yes");
const QString kOperator = QStringLiteral("operator");
const QString kOperatorPassword = QStringLiteral("operator-password");

// Prints a progress step on the error stream (results stay alone on standard output).
ProgressFn progressTo(QTextStream &err)
{
    // err is captured by reference, so the returned function must not outlive the stream.
    return [&err](int done, int total, const QString &text) {
        err << QStringLiteral("[%1/%2] ").arg(done).arg(total) << text << Qt::endl;
    };
}

// Opens the account set and logs the operator in with the right of `module`; null after
// printing why not.
// The program is registered in the set (*session) for as long as the command runs.
std::unique_ptr<TDM> openAs(const QString &dbName, const QString &module,
                            const QCommandLineParser &p, const ServerInfo &server, QTextStream &err,
                            std::unique_ptr<SetSession> *session)
{
    TUser user;
    // user is filled in here so its name can be set on the session below.
    auto dm = openAsOperator(server, dbName, p, CommandRight::of(module), OperatorUse::Acting, err,
                             &user);
    if (!dm)
        return nullptr;
    QString why;
    *session = SetSession::open(server, dbName, QStringLiteral("命令行 ") + module, &why);
    if (!*session) {
        err << why << Qt::endl;
        return nullptr;
    }
    (*session)->setOperator(user.name);
    return dm;
}

// on starts false and is set only by the lambda, which runs under runGuarded with an empty
// message.
bool stocktaking(TDM &dm)
{
    bool on = false;
    runGuarded([&] { on = dm.isStocktaking(); }, QString());
    return on;
}

// Usage errors exit 2, kept apart from 1 for a failed command.
int usage(QTextStream &err, const char *text)
{
    err << "usage: varelo-cli " << text << Qt::endl;
    return 2;
}

// The message is skipped when it is empty or the same as closing, so that line is not printed
// twice; closing is always the last line.
int failed(QTextStream &err, const Result &r, const QString &closing)
{
    if (!r.message.isEmpty() && r.message != closing)
        err << r.message << Qt::endl;
    if (!r.detail.isEmpty())
        err << r.detail << Qt::endl;
    err << closing << Qt::endl;
    return 1;
}

} // namespace

// Exposes the file's openAs to other commands with the same contract.
std::unique_ptr<TDM> openAccountSetAs(const QString &dbName, const QString &module,
                                      const QCommandLineParser &parser, const ServerInfo &server,
                                      QTextStream &err, std::unique_ptr<SetSession> *session)
{
    return openAs(dbName, module, parser, server, err, session);
}

QList<CliOption> periodCliOptions()
{
    return {
        {kDate, QStringLiteral("YYYY-MM-DD"), {}},
        {kYes, {}, {}},
        {kOperator, QStringLiteral("NAME"), {}},
        {kOperatorPassword, QStringLiteral("PASSWORD"), {}}, // refused: use VARELO_PASSWORD
    };
}

int runMonthEndCommand(const QStringList &a, const QCommandLineParser &p, const ServerInfo &server,
                       QTextStream &out, QTextStream &err)
{
    if (a.size() != 1)
        return usage(err, "month-end DB [--year Y --period P --date YYYY-MM-DD]");
    const QString closing = QStringLiteral("月终结存未完成！");
    std::unique_ptr<SetSession> session;
    auto dm = openAs(a[0], QStringLiteral("月终结存"), p, server, err, &session);
    if (!dm)
        return 1;
    if (stocktaking(*dm)) {
        err << "盘点进行状态中！不能进行月结！" << Qt::endl;
        return 1;
    }
    PeriodService service(*dm);
    MonthEndProposal proposal;
    const Result read =
        runGuarded([&] { proposal = service.proposal(); }, QStringLiteral("读取当前期间出错！"));
    if (!read)
        return failed(err, read, closing);
    // The dialog's proposal unless given: the same year, the next period, today.
    bool okYear = true, okPeriod = true;
    // Unset options take the proposal's values. A value that is not a number, e.g. --period abc,
    // clears okPeriod and is refused below.
    const int year = p.isSet(kYear) ? p.value(kYear).toInt(&okYear) : proposal.newYear;
    const int period = p.isSet(kPeriod) ? p.value(kPeriod).toInt(&okPeriod) : proposal.newPeriod;
    const QDate date =
        p.isSet(kDate) ? QDate::fromString(p.value(kDate), Qt::ISODate) : QDate::currentDate();
    if (!okYear)
        return failed(err, Result::failure(QStringLiteral("年度输入有误！")), closing);
    if (!okPeriod)
        return failed(err, Result::failure(QStringLiteral("期间输入有误！")), closing);
    const Result r = service.monthEnd(year, period, date, progressTo(err));
    if (!r)
        return failed(err, r, closing);
    out << r.message << Qt::endl;
    // Prints the year and period that were passed to monthEnd; they are not read back.
    out << QStringLiteral("当前期间：%1年第%2期").arg(year).arg(period) << Qt::endl;
    return 0;
}

int runCancelMonthEndCommand(const QStringList &a, const QCommandLineParser &p,
                             const ServerInfo &server, QTextStream &out, QTextStream &err)
{
    if (a.size() != 1)
        return usage(err, "cancel-month-end DB");
    const QString closing = QStringLiteral("取消月终结存未完成！");
    std::unique_ptr<SetSession> session;
    auto dm = openAs(a[0], QStringLiteral("取消月终结存"), p, server, err, &session);
    if (!dm)
        return 1;
    if (stocktaking(*dm)) {
        err << "盘点进行状态中！不能进行取消月结！" << Qt::endl;
        return 1;
    }
    PeriodService service(*dm);
    const Result r = service.cancelMonthEnd(progressTo(err));
    if (!r)
        return failed(err, r, closing);
    out << r.message << Qt::endl;
    int year = 0, period = 0;
    // The current period is read back after cancelling. If the read fails, both values print as 0.
    runGuarded([&] { dm->getCurrentPeriod(&year, &period); }, QString());
    out << QStringLiteral("当前期间：%1年第%2期").arg(year).arg(period) << Qt::endl;
    return 0;
}

int runYearEndCommand(const QStringList &a, const QCommandLineParser &p, const ServerInfo &server,
                      QTextStream &out, QTextStream &err)
{
    if (a.size() != 4)
        return usage(err, "year-end DB NO NAME NEWDB");
    std::unique_ptr<SetSession> session;
    auto dm = openAs(a[0], QStringLiteral("年终帐套结转"), p, server, err, &session);
    if (!dm)
        return 1;
    QString error;
    auto master = Catalogue::openMaster(server, &error);
    if (!master) {
        err << "连接服务器出现错误!" << ' ' << error << Qt::endl;
        return 1;
    }
    AccountSetRow row;
    row.no = a[1];
    row.name = a[2];
    row.dbName = a[3];
    YearEndService service(*dm, *master);
    YearEndReport report;
    const Result r = service.run(row, &report, progressTo(err));
    // The report's lines are printed even when the run failed.
    for (const QString &l : report.lines())
        out << l << Qt::endl;
    if (!r) {
        // Any message other than the generic failure is a refused entry and is printed alone. The
        // generic failure goes through failed so its detail is shown too.
        if (r.message != QStringLiteral("年终结存失败！")) {
            // A refused entry: the dialog stays open, nothing was tried.
            err << r.message << Qt::endl;
            return 1;
        }
        return failed(err, r, QStringLiteral("年终结存失败！"));
    }
    out << r.message << Qt::endl;
    return 0;
}

int runInitialiseCommand(const QStringList &a, const QCommandLineParser &p,
                         const ServerInfo &server, QTextStream &out, QTextStream &err)
{
    if (a.size() != 1)
        return usage(err, "initialise DB --yes");
    // --yes is checked before the set is opened, so without it nothing connects.
    if (!p.isSet(kYes)) {
        err << "执行系统初始化之后，将清除所有的单据资料以及基础设置数据，" << Qt::endl
            << "确认要继续执行系统初始化，请加上 --yes。" << Qt::endl;
        return 1;
    }
    std::unique_ptr<SetSession> session;
    auto dm = openAs(a[0], QStringLiteral("系统初始化"), p, server, err, &session);
    if (!dm)
        return 1;
    const Result r = PeriodService(*dm).initialise(progressTo(err));
    if (!r)
        return failed(err, r, QStringLiteral("系统初始化失败！"));
    out << r.message << Qt::endl;
    return 0;
}

} // namespace varelo
