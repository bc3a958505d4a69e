#pragma once

// Small helpers shared by the inventory tests: master rows, parameters, bills and the stock
// figures read back.

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billservice.h"
#include "inventory/openingstock.h"
#include "testsupport.h"

#include <QtTest>
#include <memory>
#include <type_traits>

namespace varelo::test {

inline void execOk(TDM &dm, const QString &s, const QVariantList &v = {})
{
    const Result r = runTransaction(
        dm.conn(), [&] { sql::execute(dm.conn(), s, v); }, "x");
    QVERIFY2(r.ok, qPrintable(r.detail));
}

// Inserts one row in its own transaction and returns its ID (0 on failure).
inline int insertRow(TDM &dm, const QString &s, const QVariantList &v)
{
    qint64 id = 0;
    const Result r = runTransaction(
        dm.conn(), [&] { id = sql::insert(dm.conn(), s, v); }, "x");
    if (!r)
        qWarning() << r.detail;
    return int(id);
}

inline int addWarehouse(TDM &dm, const QString &name)
{
    return insertRow(dm, "insert into 仓库表(仓库名称,排序) values(?,?)",
                     {name, dm.nextSortOrder("仓库表")});
}

inline int addProduct(TDM &dm, const QString &code, const QString &name = {})
{
    return insertRow(dm, "insert into 货品表(货品编号,货品名称,单位,排序) values(?,?,?,?)",
                     {code, name.isEmpty() ? code : name, QStringLiteral("个"),
                      dm.nextSortOrder("货品表")});
}

inline void setAllowNegative(TDM &dm, bool on)
{
    execOk(dm, "update 参数表 set 允许负库存=?", {on ? 1 : 0});
}

inline void loginAdmin(TDM &dm)
{
    TUser u;
    u.id = 1;
    u.name = QStringLiteral("管理员");
    u.roleId = 1;
    dm.setUser(u);
}

// The period every test opens in.
inline QDate openingDay()
{
    return QDate(2009, 5, 1);
}

inline bool completeOpening(TDM &dm)
{
    OpeningStockService s(dm);
    const Result r = s.complete(2009, 5, openingDay());
    if (!r)
        qWarning() << r.message << r.detail;
    return r.ok;
}

// A fresh account set with the administrator logged in, the master rows that `addRows` makes
// and the opening completed; null when a step fails. `addRows` may return false to fail it.
template<typename AddRows>
std::unique_ptr<TDM> openedAccountSet(const ServerInfo &server, AddRows addRows,
                                      QString *dbName = nullptr)
{
    std::unique_ptr<TDM> dm = freshTDM(server, dbName);
    if (!dm)
        return dm;
    loginAdmin(*dm);
    bool ok = true;
    if constexpr (std::is_same_v<std::invoke_result_t<AddRows, TDM &>, bool>)
        ok = addRows(*dm);
    else
        addRows(*dm);
    if (!ok || !completeOpening(*dm))
        dm.reset();
    return dm;
}

// The stock tests' usual rows: warehouses 主仓库 and 分仓库, products P001, P002 and P003.
struct StockEnv
{
    std::unique_ptr<TDM> dm;
    int w = 0, w2 = 0;
    int p1 = 0, p2 = 0, p3 = 0;
};

// A fresh account set as openedAccountSet makes it, with those rows; `more(dm, env)` adds what a
// test needs before the opening is completed and may return false to fail it.
template<typename More>
StockEnv openStockEnv(const ServerInfo &server, More more)
{
    StockEnv e;
    e.dm = openedAccountSet(server, [&](TDM &dm) -> bool {
        e.w = addWarehouse(dm, "主仓库");
        e.w2 = addWarehouse(dm, "分仓库");
        e.p1 = addProduct(dm, "P001");
        e.p2 = addProduct(dm, "P002");
        e.p3 = addProduct(dm, "P003");
        if constexpr (std::is_same_v<std::invoke_result_t<More, TDM &, StockEnv &>, bool>) {
            return more(dm, e);
        } else {
            more(dm, e);
            return true;
        }
    });
    return e;
}

inline StockEnv openStockEnv(const ServerInfo &server)
{
    return openStockEnv(server, [](TDM &, StockEnv &) {});
}

struct LineSpec
{
    int productId;
    double qty;
    double price;
    double amount = -1; // -1: qty × price
};

inline void appendLines(TDM &dm, Bill &b, const QList<LineSpec> &lines)
{
    for (const LineSpec &s : lines) {
        BillLine l;
        l.productId = s.productId;
        l.quantity = s.qty;
        l.price = s.price;
        l.amount = s.amount < 0 ? dm.roundAmount(s.qty * s.price) : s.amount;
        b.lines.append(l);
    }
}

// Saves `b` as a new bill and returns its number, empty on failure (warned unless the caller
// takes the result).
inline QString saveNewBill(TDM &dm, Bill &b, Result *result)
{
    const Result r = BillService(dm).save(b, BillMode::New);
    if (result)
        *result = r;
    if (!r) {
        if (!result)
            qWarning() << r.message << r.detail;
        return {};
    }
    return b.billNo;
}

// Saves a new stock-in or stock-out bill of one warehouse and returns its number (empty on
// failure).
inline QString saveBill(TDM &dm, BillKindId kind, int warehouseId, const QList<LineSpec> &lines,
                        const QString &type = QStringLiteral("其他入库"), Result *result = nullptr)
{
    Bill b;
    b.kind = kind;
    b.date = openingDay().addDays(3);
    b.setWarehouseId(warehouseId);
    b.setBusinessType(type);
    appendLines(dm, b, lines);
    return saveNewBill(dm, b, result);
}

// The current period's summary row, the current stock row, and counts of the other rows of a
// warehouse and product.
struct StockState
{
    bool hasSummary = false;
    double openQty = 0, openAmount = 0, inQty = 0, inAmount = 0, outQty = 0, outAmount = 0,
           balQty = 0, balAmount = 0;
    bool hasCurrent = false;
    double curQty = 0, curAmount = 0;
    int openingRows = 0;       // 期初库存表
    int openingLedgerRows = 0; // 库存明细表 rows "期初库存"
    int movementRows = 0;      // 库存明细表 rows with a bill number
};

inline StockState stockState(TDM &dm, int w, int p)
{
    StockState s;
    int year = 0, period = 0;
    dm.getCurrentPeriod(&year, &period);
    QSqlQuery q =
        sql::select(dm.conn(),
                    "select 期初数量,期初金额,入库数量,入库金额,出库数量,出库金额,结存数量,"
                    "结存金额 from 库存汇总表 where 仓库ID=? and 货品ID=? and 年度=? and "
                    "期间=?",
                    {w, p, year, period});
    if (q.next()) { // q.finish() below: the server streams rows
        s.hasSummary = true;
        s.openQty = q.value(0).toDouble();
        s.openAmount = q.value(1).toDouble();
        s.inQty = q.value(2).toDouble();
        s.inAmount = q.value(3).toDouble();
        s.outQty = q.value(4).toDouble();
        s.outAmount = q.value(5).toDouble();
        s.balQty = q.value(6).toDouble();
        s.balAmount = q.value(7).toDouble();
    }
    q.finish();
    QSqlQuery c = sql::select(
        dm.conn(), "select 数量,金额 from 当前库存表 where 仓库ID=? and 货品ID=?", {w, p});
    if (c.next()) {
        s.hasCurrent = true;
        s.curQty = c.value(0).toDouble();
        s.curAmount = c.value(1).toDouble();
    }
    c.finish();
    s.openingRows =
        sql::scalar(dm.conn(), "select count(*) from 期初库存表 where 仓库ID=? and 货品ID=?",
                    {w, p})
            .toInt();
    s.openingLedgerRows = sql::scalar(dm.conn(),
                                      "select count(*) from 库存明细表 where 仓库ID=? and 货品ID=? "
                                      "and 业务类型='期初库存' and 单号 is null",
                                      {w, p})
                              .toInt();
    s.movementRows = sql::scalar(dm.conn(),
                                 "select count(*) from 库存明细表 where 仓库ID=? and 货品ID=? and "
                                 "单号 is not null",
                                 {w, p})
                         .toInt();
    return s;
}

inline int countRows(TDM &dm, const QString &sqlText, const QVariantList &v = {})
{
    return sql::scalar(dm.conn(), sqlText, v, 0).toInt();
}

} // namespace varelo::test
