#include "cli_import.h"

#include "admin/usersession.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "importing/importer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varelo {

namespace {

const QString kSheet = QStringLiteral("sheet");
const QString kMap = QStringLiteral("map");
const QString kUpdate = QStringLiteral("update");
const QString kSkipBad = QStringLiteral("skip-bad");
const QString kDryRun = QStringLiteral("dry-run");
const QString kEncoding = QStringLiteral("encoding");

// The operator the import acts as, logged in as the batch runner does: --operator (default
// 管理员) with the password from VARELO_PASSWORD or the first line of --password-file, and the
// right of the menu item. Kept in one place so that a shared login helper can take its place.
Result logIn(TDM &dm, const QCommandLineParser &p, const QString &right)
{
    const QString name = p.isSet(QStringLiteral("operator")) ? p.value(QStringLiteral("operator"))
                                                             : QStringLiteral("管理员");
    QString password = qEnvironmentVariable("VARELO_PASSWORD");
    const QString file = p.value(QStringLiteral("password-file"));
    if (!file.isEmpty()) {
        QFile pf(file);
        if (!pf.open(QIODevice::ReadOnly))
            return Result::failure(QStringLiteral("无法读取文件：") + file);
        password = QString::fromUtf8(pf.readLine());
        while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
            password.chop(1);
    }
    TUser user;
    bool granted = false;
    const Result r = runGuarded(
        [&] {
            QSqlQuery q = sql::select(
                dm.conn(), QStringLiteral("select ID,角色ID from 用户表 where 用户名=? order by ID"),
                {name});
            if (!q.next())
                throw Refusal(QStringLiteral("没有这个操作员：") + name);
            user = {q.value(0).toInt(), name, q.value(1).toInt()};
            if (!checkPassword(dm.conn(), user.id, password))
                throw Refusal(password.isEmpty()
                                  ? QStringLiteral("密码不正确！操作员") + name +
                                        QStringLiteral("需要密码（VARELO_PASSWORD 或 "
                                                       "--password-file）")
                                  : QStringLiteral("密码不正确！"));
            granted = user.roleId == 1 || dm.hasRight(user.roleId, right);
        },
        QStringLiteral("读取操作员出错！"));
    if (!r)
        return r;
    if (!granted)
        return Result::failure(QStringLiteral("无此项目操作权限！"));
    dm.setUser(user);
    return Result::success();
}

QJsonObject problemJson(const ImportProblem &p)
{
    return {{QStringLiteral("row"), p.row},
            {QStringLiteral("column"), p.column},
            {QStringLiteral("value"), p.value},
            {QStringLiteral("message"), p.message}};
}

} // namespace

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
    for (const QString &m : p.values(kMap)) {
        const qsizetype eq = m.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("--map 应写成 列=字段：%1").arg(m));
        overrides.insert(m.left(eq).trimmed(), m.mid(eq + 1).trimmed());
    }

    QString error;
    auto dm = TDM::connect(server, args.at(0), &error);
    if (!dm)
        return fail(QStringLiteral("连接 %1 上的 %2 出错！ %3")
                        .arg(server.displayName(), args.at(0), error));
    const Result login = logIn(*dm, p, kind->right());
    if (!login)
        return fail(login.message, login.detail);

    SheetReadOptions read;
    read.sheet = p.value(kSheet);
    read.encoding = p.value(kEncoding);
    SheetTable sheet;
    const Result r = readSheet(args.at(2), read, &sheet);
    if (!r)
        return fail(r.message, r.detail);
    QString mapProblem;
    const ImportMapping mapping = mapHeader(*kind, sheet.header, overrides, &mapProblem);
    if (!mapProblem.isEmpty())
        return fail(mapProblem);

    ImportOptions options;
    options.update = p.isSet(kUpdate);
    options.skipBad = p.isSet(kSkipBad);
    options.dryRun = p.isSet(kDryRun);
    ImportReport report;
    Importer importer(*dm, *kind, sheet, mapping);
    const Result done = importer.run(options, &report);
    if (!done)
        return fail(done.message, done.detail);

    if (options.skipBad && !report.badRows.isEmpty() && !options.dryRun) {
        const Result w = writeSkippedRows(p.value(kSkipBad), sheet, report);
        if (!w)
            err << w.message << Qt::endl;
    }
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
