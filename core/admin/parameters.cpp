/*
 * Loads and saves a set's settings row and its company details through TDM. loadParameters reads
 * the parameter view into Parameters, substituting defaults for zero or null values where the code
 * says so. saveParameters validates first, then builds a single update through
 * parameterStatements, which skips columns an older set lacks, runs it and reloads the TDM's
 * cached parameters. Company details follow the same load, build and run path, driven by one
 * shared column list.
 */
#include "parameters.h"

#include "data/reportingstandby.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/booknumber.h"

#include <QSqlRecord>

namespace varelo {

Parameters loadParameters(TDM &dm)
{
    Parameters p;
    QSqlQuery q = sql::select(dm.conn(), QStringLiteral("select * from view参数表"));
    // An empty view returns the default-constructed Parameters.
    if (!q.next())
        return p;
    const auto v = [&q](const char *name) { return sql::field(q, QString::fromUtf8(name)); };
    p.allowNegativeStock = v("允许负库存").toInt() != 0;
    p.allowEditOutPrice = v("允许修改出库价").toInt() != 0;
    const QVariant check = v("结帐前核对");
    // A null value counts as on, so a set without a stored value checks before closing.
    p.checkBeforeClosing = check.isNull() || check.toInt() != 0;
    p.decimals = v("小数点位数").toInt();
    const int wait = v("锁等待秒数").toInt();
    // A zero or negative wait falls back to the TDM default: 0 loads as the default, 30 loads as
    // 30.
    p.lockWaitSeconds = wait > 0 ? wait : TDM::kDefaultLockWaitSeconds;
    p.retailWarehouseId = v("零售仓库ID").toInt();
    p.retailWarehouse = v("零售仓库").toString();
    p.retailAccountId = v("零售帐户ID").toInt();
    p.retailAccount = v("零售帐户").toString();
    p.roundOffLimit = v("抹零限额").toDouble();
    p.receiptHeader = v("小票头").toString();
    p.receiptFooter = v("小票尾").toString();
    p.receiptPrinter = v("小票打印机").toString();
    p.reportServer = v("报表服务器").toString();
    const QVariant lag = v("报表最大延迟秒数");
    // A null lag uses the default, but an explicit 0 is kept as 0.
    p.reportMaxLagSeconds = lag.isNull() ? TDM::kDefaultReportMaxLagSeconds : lag.toInt();
    return p;
}

// The column fragments each end with a comma and the last one has none, so any optional fragment
// added in between must keep its trailing comma.
QList<Statement> parameterStatements(TDM &dm, const Parameters &p)
{
    Statement s;
    s.sql = QStringLiteral("update 参数表 set 允许负库存=?,允许修改出库价=?,结帐前核对=?,");
    s.values << (p.allowNegativeStock ? 1 : 0) << (p.allowEditOutPrice ? 1 : 0)
             << (p.checkBeforeClosing ? 1 : 0);
    // Decimals are written only before opening is done and are clamped to 0..8, so 10 is saved as
    // 8.
    if (!dm.isOpeningDone()) {
        s.sql += QStringLiteral("小数点位数=?,");
        s.values << qBound(0, p.decimals, 8);
    }
    // sets made before a parameter existed keep its default
    const QSqlRecord columns = dm.conn().db().record(QStringLiteral("参数表"));
    // The lock wait is clamped to 1..3600, so 0 is saved as 1, whereas loading maps 0 to the
    // default.
    if (columns.indexOf(QStringLiteral("锁等待秒数")) >= 0) {
        s.sql += QStringLiteral("锁等待秒数=?,");
        s.values << qBound(1, p.lockWaitSeconds, 3600);
    }
    if (columns.indexOf(QStringLiteral("报表服务器")) >= 0) {
        s.sql += QStringLiteral("报表服务器=?,报表最大延迟秒数=?,");
        // The lag is not clamped here; saveParameters rejects values outside 0..3600 through
        // reportServerProblem before this runs.
        s.values << p.reportServer.trimmed() << p.reportMaxLagSeconds;
    }
    s.sql += QStringLiteral("零售仓库ID=?,零售帐户ID=?,抹零限额=?,小票头=?,小票尾=?,小票打印机=?");
    s.values << p.retailWarehouseId << p.retailAccountId << p.roundOffLimit << p.receiptHeader
             << p.receiptFooter << p.receiptPrinter.trimmed();
    return {s};
}

QString reportServerProblem(const Parameters &p)
{
    if (!isValidReportServerName(p.reportServer.trimmed()))
        return QStringLiteral("报表服务器只能包含字母、数字和 . - : ！");
    if (p.reportMaxLagSeconds < 0 || p.reportMaxLagSeconds > 3600)
        return QStringLiteral("报表最大延迟秒数应在0到3600之间");
    return {};
}

// The checks come before any write. The cached parameters are reloaded whether or not the update
// succeeded.
Result saveParameters(TDM &dm, const Parameters &p)
{
    if (!isBookNumber(p.roundOffLimit))
        return Result::failure(bookNumberMessage(QStringLiteral("抹零限额")));
    if (const QString problem = reportServerProblem(p); !problem.isEmpty())
        return Result::failure(problem);
    const Result r = runStatements(
        dm.conn(), [&] { return parameterStatements(dm, p); }, QStringLiteral("保存出现错误!"));
    dm.reloadParameters();
    return r;
}

// One static list serves both load and save, so both touch the same columns in the same order.
const QStringList &companyTextColumns()
{
    static const QStringList c = {
        QStringLiteral("公司名称"), QStringLiteral("电话"),     QStringLiteral("传真"),
        QStringLiteral("地址"),     QStringLiteral("邮编"),     QStringLiteral("Email"),
        QStringLiteral("网址"),     QStringLiteral("开户银行"), QStringLiteral("银行帐号"),
        QStringLiteral("税号"),     QStringLiteral("联系人"),   QStringLiteral("手机"),
    };
    return c;
}

CompanyInfo loadCompanyInfo(TDM &dm)
{
    CompanyInfo info;
    QSqlQuery q = sql::select(dm.conn(), QStringLiteral("select * from 企业信息表"));
    if (!q.next())
        return info;
    for (const QString &c : companyTextColumns())
        info.texts.insert(c, sql::field(q, c).toString());
    info.year = sql::field(q, QStringLiteral("当前年度")).toInt();
    info.period = sql::field(q, QStringLiteral("当前期间")).toInt();
    info.openingDone = sql::field(q, QStringLiteral("期初")).toInt() != 0;
    info.stocktaking = sql::field(q, QStringLiteral("盘点")).toInt() != 0;
    return info;
}

QList<Statement> companyInfoStatements(const CompanyInfo &info)
{
    // Every listed column is written, with missing texts as empty strings, and values are bound in
    // list order to match the placeholders.
    Statement s;
    QStringList sets;
    for (const QString &c : companyTextColumns()) {
        sets << c + QStringLiteral("=?");
        s.values << info.texts.value(c).toString();
    }
    s.sql = QStringLiteral("update 企业信息表 set ") + sets.join(QLatin1Char(','));
    return {s};
}

Result saveCompanyInfo(TDM &dm, const CompanyInfo &info)
{
    // Only the company name is required, and it must be non-blank after trimming.
    if (info.texts.value(QStringLiteral("公司名称")).toString().trimmed().isEmpty())
        return Result::failure(QStringLiteral("请输入公司名称"));
    return runStatements(dm.conn(), companyInfoStatements(info), QStringLiteral("保存出现错误!"));
}

} // namespace varelo
