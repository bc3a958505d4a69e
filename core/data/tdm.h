#pragma once

#include "connection.h"
#include "result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace varelo {

class ReportingStandby;
struct ReportSource;

// The operator logged in (user ID, name and role). The password never leaves the database.
struct TUser
{
    int id = 0;
    QString name;
    int roleId = 0;
};

// Result of a look-up by code or name: the first row's ID and name.
struct LookupResult
{
    bool found = false;
    int id = 0;
    QString name;
};

struct ProductInfo
{
    bool found = false;
    int id = 0;
    QString code;     // 货品编号
    QString name;     // 货品名称
    QString typeName; // 类别
    QString unit;     // 单位
};

struct RetailSettings
{
    int warehouseId = 0;
    QString warehouseName;
    int accountId = 0;
    QString accountName;
    double roundOffLimit = 0;
    QString receiptHeader;
    QString receiptFooter;
    QString receiptPrinter; // device path or printer queue; empty = no receipts
};

// A row of the stock of one warehouse, as used to prefill a stocktake.
// What an audit checks and posts with, read in one statement.
struct PostingState
{
    bool openingDone = false; // 期初
    bool stocktaking = false; // 盘点
    int year = 0, period = 0; // 当前年度, 当前期间
    bool allowNegative = false; // 允许负库存
};

struct StockLine
{
    int productId = 0;
    QString code, name, unit;
    double bookQuantity = 0, bookAmount = 0;
    double quantity = 0, amount = 0, price = 0;
};

// The data module: owns the account-set connection and offers the shared services. Read
// services return their value; a database error inside them throws SqlError (callers in core run
// them inside runTransaction/runGuarded).
class TDM
{
public:
    explicit TDM(std::unique_ptr<Connection> conn);
    ~TDM(); // writes the log row "系统"/"退出"

    // Opens the account set `dbName` on the server; null with *error on failure.
    static std::unique_ptr<TDM> connect(const ServerInfo &server, const QString &dbName,
                                        QString *error = nullptr);

    Connection &conn() { return *m_conn; }

    // Current operator (empty before login).
    const TUser &user() const { return m_user; }
    void setUser(const TUser &user) { m_user = user; }

    // State of the account set
    bool getCurrentPeriod(int *year, int *period);
    bool isCurrentPeriod(int year, int period);
    bool isOpeningDone();
    bool isStocktaking();
    bool dateInCurrentPeriod(const QDate &date);
    QDate currentPeriodStart(); // invalid before the opening is completed
    bool hasUnauditedBills();
    // Up to `limit` unaudited bills as "kind number" ("入库单 YK200905040001"), in the order of
    // the bill kinds, each kind's by number. Throws SqlError.
    QStringList unauditedBills(int limit);
    PostingState postingState();
    static const QStringList &auditedBillTables();

    // Parameters
    bool allowNegativeStock();
    bool allowEditOutPrice();
    int decimals();
    double roundAmount(double value);
    // Drops the cached parameters (after the parameter dialog saved) and applies the lock wait.
    void reloadParameters();
    // 参数表.锁等待秒数: how long an operation waits for rows another workstation holds before
    // it refuses with kLockWaitMessage.
    int lockWaitSeconds();
    static constexpr int kDefaultLockWaitSeconds = 10;
    RetailSettings retailSettings();
    // Where reports, charts and exports read: the set's reporting server (参数表.报表服务器)
    // while it is reachable and at most 报表最大延迟秒数 behind, otherwise this connection.
    // Writes always go to conn().
    ReportSource reportSource();
    static constexpr int kDefaultReportMaxLagSeconds = 30;

    // Rights
    bool hasRight(int roleId, const QString &module);
    bool hasRight(const QString &module) { return hasRight(m_user.roleId, module); }
    int getUserRole(int userId);

    // Numbering
    QString newBillNo(const QString &table, const QString &prefix, const QDate &date);
    int nextSortOrder(const QString &table);
    // Inside a writing transaction: draws a number and runs `insert` with it. When another
    // workstation stored the same number first (unique index on 单号), draws again, so two
    // saves at the same moment never keep the same number. Returns the number used.
    QString insertWithNewBillNo(const QString &table, const QString &prefix, const QDate &date,
                                const std::function<void(const QString &no)> &insert);

    // Look-ups
    LookupResult findRole(const QString &t);
    LookupResult findWarehouse(const QString &t);
    LookupResult findDepartment(const QString &t);
    LookupResult findEmployee(const QString &t);
    LookupResult findCompany(const QString &t);
    LookupResult findProductType(const QString &t);
    LookupResult findCurrency(const QString &t);
    LookupResult findAccount(const QString &t);
    ProductInfo findProduct(const QString &t);
    QString companyName();
    QStringList ioTypes(int direction);             // 1 入库, otherwise 出库
    QStringList incomeExpenseTypes(int direction);  // 1 收入, otherwise 支出

    // Prices and stock
    double purchasePrice(int productId);
    double wholesalePrice(int productId);
    double retailPrice(int productId);
    void getStock(int warehouseId, int productId, double *quantity, double *amount);
    double averageCost(int productId, int warehouseId);
    QList<StockLine> loadWarehouseStock(int warehouseId);

    // Column set-up of the stock distribution report
    bool hasDistributionColumn(const QString &field);
    bool clearDistributionColumns();

    // Log: never fails visibly.
    void writeLog(const QString &module, const QString &action);
    // The same row as part of the caller's transaction: it stands or falls with the work.
    void insertLog(const QString &module, const QString &action);

    // Table and view names of the account set (for checks of names that come from data).
    QStringList schemaObjects();
    bool isSchemaObject(const QString &name);

private:
    void applyLockWait();
    LookupResult lookup(const QString &sql, const QVariantList &values);
    QString nameLike(const QString &column);
    QString codeEquals(const QString &column);
    double productPrice(const char *column, int productId);

    std::unique_ptr<Connection> m_conn;
    TUser m_user;
    int m_decimals = -1;
    QStringList m_schemaObjects;
    std::unique_ptr<ReportingStandby> m_standby; // refers to m_conn: declared after it
    bool m_standbyRead = false;                  // its parameters are read
};

// Rounds to `decimals` places by formatting and reading back.
double roundTo(double value, int decimals);

} // namespace varelo
