/*
 * Operator login and rights for the command line. buildObjectRights maps lower-cased table and
 * view names to the rights whose windows show them. objectRight, reportRight and categoryRight
 * turn a target into a CommandRight, and holdsRight tests a role against it. openAsOperator is the
 * shared entry. It reads the password from a file or the environment, connects, and lets
 * loginOperator check the name, password and right inside one guarded block. Only acting commands
 * attach the operator to the TDM.
 */
#include "clioperator.h"

#include "admin/usersession.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "inventory/billkind.h"
#include "reports/reportdescriptor.h"

#include <QFile>
#include <QHash>

namespace varelo {

namespace {

const QString kOperator = QStringLiteral("operator");
const QString kPasswordFile = QStringLiteral("password-file");

// Keys are lower-cased so that lookup ignores case. A later insert replaces an earlier one for the
// same key, so the bill loop below takes precedence over a dictionary of the same name.
QHash<QString, QStringList> buildObjectRights()
{
    auto s = [](const char *text) { return QString::fromUtf8(text); };
    QHash<QString, QStringList> r;
    auto add = [&](std::initializer_list<const char *> objects, const QStringList &rights) {
        for (const char *o : objects)
            r.insert(s(o).toLower(), rights);
    };
    // dictionaries and settings: the right of their window (支票用途 and 收支类型 need none)
    add({"企业信息表"}, {s("企业信息")});
    add({"参数表", "view参数表"}, {s("系统参数")});
    add({"系统日志"}, {s("系统日志")});
    add({"角色表"}, {s("角色权限")});
    add({"部门表"}, {s("部门")});
    add({"员工表", "view员工表"}, {s("员工")});
    add({"项目表"}, {s("项目")});
    add({"常用摘要表"}, {s("常用摘要")});
    add({"结算方式表"}, {s("结算方式")});
    // This is a list holding one empty right, not an empty list. holdsRight counts an empty entry
    // as held, so any logged-in role may read these, role 0 included.
    add({"支票用途表", "收支类型表"}, {QString()});
    add({"币种表"}, {s("币种")});
    add({"出入库类型表"}, {s("出入库类型")});
    add({"仓库表"}, {s("仓库")});
    add({"往来单位表"}, {s("往来单位")});
    add({"货品类别表"}, {s("货品类别")});
    add({"货品表", "view货品表"}, {s("货品资料")});
    add({"帐户表", "view帐户表"}, {s("帐户")});
    add({"期初库存表", "view期初库存表"}, {s("期初库存")});
    // ledgers and balances: the reports that show them
    add({"当前帐户表", "view当前帐户表"}, {s("帐户余额")});
    add({"帐户收支明细表", "view帐户收支明细表"},
        {s("往来单位收支明细表"), s("部门收支明细表"), s("帐户收支明细表")});
    add({"当前应收应付表", "view当前应收应付表"}, {s("应收应付款")});
    add({"库存明细表", "view库存明细表"}, {s("仓库明细表"), s("部门明细表"), s("往来单位明细表"),
                                           s("业务类型明细表"), s("商品明细表")});
    add({"库存汇总表", "view库存汇总表"}, {s("仓库汇总表")});
    add({"当前库存表", "view当前库存表"}, {s("当前库存表"), s("库存分布状况表")});
    add({"view物资超储表"}, {s("超储物资表")});
    add({"view物资短缺表"}, {s("短缺物资表")});
    // bills: the bill's own right (its window and its query list); retail tickets the till's
    // and the cashier reports'
    for (const BillKind &k : billKinds()) {
        const QStringList rights =
            k.id == BillKindId::Pos
                ? QStringList{s("前台零售"), s("收银员销售日明细表"), s("收银员销售日汇总表")}
                : QStringList{k.headerTable};
        QStringList objects{k.headerTable, k.headerView()};
        if (k.hasLines())
            objects << k.lineTable << k.lineView();
        for (const QString &o : objects)
            r.insert(o.toLower(), rights);
    }
    return r;
}

// Only the first line is kept, and a trailing CR is dropped so a file saved with CRLF gives the
// same secret. Other whitespace stays.
QString firstLine(const QByteArray &bytes)
{
    QString line = QString::fromUtf8(bytes);
    const qsizetype end = line.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

} // namespace

// Role 1 always passes, and administratorOnly refuses everyone else. An empty anyOf admits any
// role but 0. Otherwise the role needs any one listed right, and an empty entry counts as held.
bool holdsRight(TDM &dm, int roleId, const CommandRight &right)
{
    if (roleId == 1)
        return true;
    if (right.administratorOnly)
        return false;
    if (right.anyOf.isEmpty())
        return roleId != 0;
    for (const QString &r : right.anyOf) {
        if (r.isEmpty() || dm.hasRight(roleId, r))
            return true;
    }
    return false;
}

CommandRight objectRight(const QString &object)
{
    // The table is built once, on the first call. A name it does not hold needs the administrator
    // role.
    static const QHash<QString, QStringList> rights = buildObjectRights();
    const auto it = rights.constFind(object.toLower());
    if (it == rights.cend())
        return CommandRight::administrator();
    return CommandRight::anyOfRights(*it);
}

CommandRight reportRight(const reports::ReportDescriptor &report)
{
    // The menu caption when it is set, else the title.
    return CommandRight::of(report.menuCaption.isEmpty() ? report.title : report.menuCaption);
}

CommandRight categoryRight(const QString &category)
{
    // A report title is tried before table names, so a report named like a table takes the
    // report's right.
    if (const reports::ReportDescriptor *d = reports::findReport(category))
        return reportRight(*d);
    return objectRight(category);
}

// A given file wins even when a variable is set. A file that cannot be opened fails, while an
// empty file gives an empty secret and success. Without a file, the first variable that is set
// wins even if its value is empty; none set gives an empty secret and success.
Result readSecret(const QString &file, const QStringList &envNames, QString *secret)
{
    secret->clear();
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return Result::failure(QStringLiteral("无法读取文件：") + file);
        *secret = firstLine(f.readLine());
        return Result::success();
    }
    for (const QString &name : envNames) {
        if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            *secret = qEnvironmentVariable(name.toLocal8Bit().constData());
            break;
        }
    }
    return Result::success();
}

Result operatorPassword(const QCommandLineParser &p, QString *password)
{
    // VARELO_PASSWORD is looked up before VARELO_OPERATOR_PASSWORD.
    return readSecret(
        p.value(kPasswordFile),
        {QStringLiteral("VARELO_PASSWORD"), QStringLiteral("VARELO_OPERATOR_PASSWORD")}, password);
}

QStringList refusedSecretOptions()
{
    return {QStringLiteral("password"), QStringLiteral("operator-password"),
            QStringLiteral("restore-password")};
}

QString secretOptionMessage(const QString &option)
{
    // "password" names the server-password sources and "restore-password" the restore ones; any
    // other option gets the operator-password sources.
    QString safe;
    if (option == QLatin1String("password"))
        safe = QStringLiteral("环境变量 VARELO_SERVER_PASSWORD（或 PGPASSWORD、~/.pgpass）或 "
                              "--server-password-file FILE");
    else if (option == QLatin1String("restore-password"))
        safe = QStringLiteral("环境变量 VARELO_RESTORE_PASSWORD 或 --restore-password-file FILE");
    else
        safe = QStringLiteral("环境变量 VARELO_PASSWORD 或 --password-file FILE");
    return QStringLiteral("--%1 的值会出现在进程列表中，本机的每个用户都能看到。请改用%2。")
        .arg(option, safe);
}

Result loginOperator(TDM &dm, const QString &name, const QString &password,
                     const CommandRight &right, TUser *user)
{
    // The flags are set inside the guarded block and read after it, so a query error returns
    // before any refusal is chosen.
    bool known = false, passwordOk = false, granted = false;
    const Result r = runGuarded(
        [&] {
            // Operators sharing a name are tried in ID order, and the first whose password matches
            // is taken. With two of the same name at IDs 3 and 7, the password of 7 logs in 7.
            QSqlQuery q = sql::select(
                dm.conn(),
                QStringLiteral("select ID,角色ID from 用户表 where 用户名=? order by ID"), {name});
            QList<TUser> candidates;
            while (q.next())
                candidates.append({q.value(0).toInt(), name, q.value(1).toInt()});
            known = !candidates.isEmpty();
            for (const TUser &u : candidates) {
                if (checkPassword(dm.conn(), u.id, password)) {
                    *user = u;
                    passwordOk = true;
                    break;
                }
            }
            // The right is checked only for the operator whose password matched.
            if (passwordOk)
                granted = holdsRight(dm, user->roleId, right);
        },
        QStringLiteral("读取操作员出错！"));
    if (!r)
        return r;
    if (!known)
        return Result::failure(QStringLiteral("没有这个操作员：") + name);
    // An empty password gets a message naming where a password can come from; a wrong one gets
    // only "密码不正确！".
    if (!passwordOk)
        return Result::failure(password.isEmpty()
                                   ? QStringLiteral("密码不正确！操作员") + name +
                                         QStringLiteral("需要密码（VARELO_PASSWORD 或 "
                                                        "--password-file）")
                                   : QStringLiteral("密码不正确！"));
    if (!granted)
        return Result::failure(QStringLiteral("无此项目操作权限！"));
    return Result::success();
}

std::unique_ptr<TDM> openAsOperator(const ServerInfo &server, const QString &dbName,
                                    const QCommandLineParser &p, const CommandRight &right,
                                    OperatorUse use, QTextStream &err, TUser *user)
{
    // The password is read before connecting, so an unreadable file fails without opening the set.
    QString password;
    const Result pw = operatorPassword(p, &password);
    if (!pw) {
        err << pw.message << Qt::endl;
        return nullptr;
    }
    QString error;
    auto dm = TDM::connect(server, dbName, &error);
    if (!dm) {
        err << "连接 " << server.displayName() << " 上的 " << dbName << " 出错！ " << error
            << Qt::endl;
        return nullptr;
    }
    const QString name = p.isSet(kOperator) ? p.value(kOperator) : QStringLiteral("管理员");
    TUser u;
    const Result r = loginOperator(*dm, name, password, right, &u);
    if (!r) {
        err << r.message;
        if (!r.detail.isEmpty())
            err << ' ' << r.detail;
        err << Qt::endl;
        return nullptr;
    }
    // Only acting use puts the operator on the TDM. Read-only use still hands the operator back
    // through *user.
    if (use == OperatorUse::Acting)
        dm->setUser(u);
    if (user)
        *user = u;
    return dm;
}

bool checkOperator(const ServerInfo &server, const QString &dbName, const QCommandLineParser &p,
                   const CommandRight &right, QTextStream &err)
{
    // The TDM returned is a temporary destroyed at the end of this statement, so the set is open
    // only during the check.
    return openAsOperator(server, dbName, p, right, OperatorUse::ReadOnly, err) != nullptr;
}

} // namespace varelo
