#pragma once

#include "data/result.h"
#include "framework/statement.h"

#include <QStringList>
#include <QVariantMap>

namespace varelo {

class TDM;

// The one row of 参数表, as the parameter dialog edits it.
struct Parameters
{
    bool allowNegativeStock = false;
    bool allowEditOutPrice = false;
    bool checkBeforeClosing = true; // 结帐前核对: month-end and year-end prove the books first
    int decimals = 2;
    int lockWaitSeconds = 10; // 锁等待秒数: how long an audit waits for another workstation's rows
    int retailWarehouseId = 0;
    QString retailWarehouse;
    int retailAccountId = 0;
    QString retailAccount;
    double roundOffLimit = 0;
    QString receiptHeader;
    QString receiptFooter;
    QString receiptPrinter; // 小票打印机: a device path (/dev/usb/lp0) or a printer queue
    QString reportServer;   // 报表服务器: host[:port] of a read-only standby, empty for none
    int reportMaxLagSeconds = 30; // 报表最大延迟秒数: the standby's largest accepted lag
};

// The checks of the reporting server fields; the message for the user, empty when they pass.
QString reportServerProblem(const Parameters &p);

// Reads the parameters (names of the retail warehouse and account included). Throws SqlError.
Parameters loadParameters(TDM &dm);
// The statement that writes them. The number of decimal places is fixed once the opening is
// completed: then it is not written. Call inside the saving transaction. Throws SqlError.
QList<Statement> parameterStatements(TDM &dm, const Parameters &p);
// Saves the parameters in one transaction and makes the data module read them again.
Result saveParameters(TDM &dm, const Parameters &p);

// The twelve company columns of 企业信息表 the company dialog edits, in the dialog's order.
const QStringList &companyTextColumns();

// The company row: the twelve texts by column name plus the state the dialog only shows.
struct CompanyInfo
{
    QVariantMap texts;
    int year = 0;
    int period = 0;
    bool openingDone = false;
    bool stocktaking = false;
};
CompanyInfo loadCompanyInfo(TDM &dm); // throws SqlError
// The statement that writes the twelve texts (never the state). A trimmed empty 公司名称 is refused
// with "请输入公司名称".
QList<Statement> companyInfoStatements(const CompanyInfo &info);
Result saveCompanyInfo(TDM &dm, const CompanyInfo &info);

} // namespace varelo
