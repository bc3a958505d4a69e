/*
 * Runs the verify command. It parses an optional YYYY-MM period, opens the set with the right of
 * 账实核对 through openAccountSetAs, and rejects a period the set does not hold. It then runs the
 * integrity check, streaming each difference to out as a text line or as compact JSON. It ends
 * with a summary on err. Exit codes: 2 for usage, 1 for a bad or unknown period or an SQL error, 3
 * for differences, 0 when everything agrees.
 */
#include "cli_verify.h"

#include "cli_periods.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "integrity/integrityservice.h"
#include "sessions/setsessions.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace varelo {

int runVerifyCommand(const QStringList &args, const QCommandLineParser &p,
                     const ServerInfo &server, QTextStream &out, QTextStream &err)
{
    if (args.size() != 1) {
        err << "usage: varelo-cli verify DB [--period YYYY-MM] [--json]" << Qt::endl;
        return 2;
    }
    IntegrityOptions options;
    if (p.isSet(QStringLiteral("period"))) {
        // Four digits, a dash and one or two digits. A month of 0 is refused by the check below; a
        // month such as 13 passes here but fails the lookup in 帐套信息表.
        static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
        const QRegularExpressionMatch m = form.match(p.value(QStringLiteral("period")));
        if (!m.hasMatch() || m.captured(2).toInt() < 1) {
            err << "期间应写作 YYYY-MM！" << Qt::endl;
            return 1;
        }
        options.year = m.captured(1).toInt();
        options.period = m.captured(2).toInt();
    }
    std::unique_ptr<SetSession> session;
    auto dm = openAccountSetAs(args[0], QStringLiteral("账实核对"), p, server, err, &session);
    if (!dm)
        return 1;
    // Read-only: the operator leaves no "退出" log row behind.
    struct Quiet
    {
        // Quiet is declared after dm and so is destroyed first. Its destructor clears the user on
        // every return, including the one in the catch block.
        TDM &dm;
        ~Quiet() { dm.setUser({}); }
    } quiet{*dm};
    const bool json = p.isSet(QStringLiteral("json"));
    try {
        // A year of 0 means no --period was given; only a given period is checked against 帐套信息表.
        if (options.year != 0) {
            const bool known = sql::exists(
                dm->conn(), QStringLiteral("select 1 from 帐套信息表 where 年度=? and 期间=?"),
                {options.year, options.period});
            if (!known) {
                err << "帐套中没有该期间！" << Qt::endl;
                return 1;
            }
        }
        const IntegrityReport report =
            IntegrityService(*dm).run(options, [&](const IntegrityDifference &d) {
                if (json)
                    out << QString::fromUtf8(QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact))
                        << Qt::endl;
                else
                    out << d.line() << Qt::endl;
            });
        if (report.differences != 0) {
            err << "帐实不符：" << report.differences << " 处" << Qt::endl;
            return 3;
        }
        err << "帐实相符（" << report.countsText() << "，用时 " << report.elapsedMs << " 毫秒）"
            << Qt::endl;
        return 0;
    } catch (const SqlError &e) {
        err << failureMessage(e.error(), QStringLiteral("核对出现错误！")) << ' ' << e.text()
            << Qt::endl;
        return 1;
    }
}

} // namespace varelo
