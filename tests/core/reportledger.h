/*
 * Builds a fixed account set for the report tests. It starts from a fresh account set and adds
 * master rows, some of which share names. It then queues 330 stock-ledger rows and 60 money rows.
 * Each row picks its references from small lists by the row index modulo the list size, so the
 * same mix of valid, null and dangling IDs repeats predictably. All queued rows are inserted in
 * one batch.
 */
#pragma once

#include "data/tdm.h"
#include "framework/statement.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <cmath>

namespace varelo::test {

// A ledger for the report tests: names shared by two IDs (departments, counterparties, a
// product code and name), rows without a dimension or with an ID that names nothing, a product
// without a type, null amounts, two warehouses and four periods (May to August 2009), and money
// rows.
inline std::unique_ptr<TDM> reportLedger(const ServerInfo &server, QString *dbName = nullptr)
{
    std::unique_ptr<TDM> dm = freshTDM(server, dbName);
    if (!dm)
        return dm;
    TDM &d = *dm;
    const int w1 = addWarehouse(d, "一号库");
    const int w2 = addWarehouse(d, "二号库");
    const int t1 = insertRow(d, "insert into 货品类别表(类别名称,排序) values('五金甲',1)", {});
    const int t2 = insertRow(d, "insert into 货品类别表(类别名称,排序) values('服装',2)", {});
    // The type may be a null QVariant, which stores a product with no category; the sort order is
    // a fixed 0.
    auto product = [&](const char *code, const char *name, const QVariant &type) {
        return insertRow(d,
                         "insert into 货品表(货品编号,货品名称,类别ID,单位,排序) "
                         "values(?,?,?,'个',0)",
                         {QString(code), QString(name), type});
    };
    // Six entries cycled by i % 6. The second P3 repeats the code and name under a new ID.
    const QList<QVariant> products = {
        product("P1", "螺丝甲", t1),         product("P2", "螺母", t1),
        product("P3", "垫片", t2),           product("P3", "垫片", t2), // same code and name
        product("P5", "无类别", QVariant()), 999};                      // names nothing
    // Cycled by i % 5: a null value stores no department, and -1 is an ID that names nothing.
    const QList<QVariant> depts = {addDepartment(d, "销售甲部"), addDepartment(d, "采购部"),
                                   addDepartment(d, "销售甲部"), QVariant(), -1};
    auto company = [&](const char *code, const char *name) {
        return insertRow(d, "insert into 往来单位表(单位代码,单位名称,排序) values(?,?,0)",
                         {QString(code), QString(name)});
    };
    // C1 and C3 share the name 甲公司 under different IDs.
    const QList<QVariant> companies = {company("C1", "甲公司"), company("C2", "乙公司"),
                                       company("C3", "甲公司"), QVariant(), -1};
    // Cycled by i % 4; 99 is an ID with no employee row.
    const QList<QVariant> salesmen = {addEmployee(d, "张甲"), addEmployee(d, "李四"),
                                      QVariant(), 99};
    const QList<QVariant> users = {
        1, insertRow(d, "insert into 用户表(用户名,角色ID,排序) values('收银甲',1,9)", {}),
        QVariant()};
    const QList<QVariant> accounts = {addAccount(d, "甲银行"), addAccount(d, "现金"),
                                      QVariant(), 77};
    const QList<QVariant> types = {QStringLiteral("采购收货"), QStringLiteral("销售出货"),
                                   QStringLiteral("其他入库甲"), QStringLiteral("销售退货"),
                                   QVariant()};
    // Dates go through the backend's dialect, so the same rows insert on either server.
    const Dialect &dialect = d.conn().dialect();
    QList<Statement> rows;
    // The offset (i * 3) % 120 stays within May 1 plus 117 days, so it ends in late August. For
    // example, i = 45 gives 135 % 120 = 15, which is May 16, period 5.
    for (int i = 0; i < 330; ++i) {
        // Every third day from May to August 2009, every movement kind.
        const QDate day = QDate(2009, 5, 1).addDays((i * 3) % 120);
        // In-quantities cycle 0, 1.5, 3, 4.5 and out-quantities cycle 0, 0.7, 1.4. Amounts use the
        // fixed prices 2.1 and 3.3 rounded to cents, so 4.5 gives 9.45 and 1.4 gives 4.62.
        const double in = (i % 4) * 1.5, out = (i % 3) * 0.7;
        // Every 13th row uses warehouse 98, which names nothing; other rows alternate warehouses
        // by parity. Rows where i % 5 == 0 get a null counterparty. The sales amount is null when
        // i % 10 == 0 and the return amount is null when i % 7 == 0.
        rows << Statement{
            "insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,部门ID,仓库ID,操作员ID,"
            "往来单位ID,业务员ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额,"
            "销售金额,退货金额) values(?,?,?,?,?,?,?,?,?,?,?,?,?,2.1,?,?,3.3,?,?,?)",
            {day.year(), day.month(), i % 11, types.at(i % 5), QString("L%1").arg(i),
             dialect.date(day), depts.at(i % 5), i % 13 == 0 ? 98 : (i % 2 ? w2 : w1),
             users.at(i % 3), companies.at(i % 5 == 0 ? 3 : (i / 5) % 5), salesmen.at(i % 4),
             products.at(i % 6), in, std::round(in * 2.1 * 100) / 100, out,
             std::round(out * 3.3 * 100) / 100, i % 10 == 0 ? QVariant() : QVariant(out * 4.1),
             i % 7 == 0 ? QVariant() : QVariant(in * 0.3)}};
    }
    // Even i are income of 10.1 × (i % 6), so i = 4 gives 40.4. Odd i are expense of 5.3 × (i %
    // 4), so i = 3 gives 15.9.
    for (int i = 0; i < 60; ++i) {
        const QDate day = QDate(2009, 5, 1).addDays((i * 7) % 120);
        rows << Statement{"insert into 帐户收支明细表(单号,日期,年度,期间,部门ID,帐户ID,"
                          "往来单位ID,操作员ID,收支类型,收支,收入金额,支出金额) "
                          "values(?,?,?,?,?,?,?,1,'收货款',?,?,?)",
                          {QString("M%1").arg(i), dialect.date(day), day.year(), day.month(),
                           depts.at(i % 5), accounts.at(i % 4), companies.at((i / 2) % 5),
                           i % 2 ? QStringLiteral("支出") : QStringLiteral("收入"),
                           i % 2 ? 0.0 : 10.1 * (i % 6), i % 2 ? 5.3 * (i % 4) : 0.0}};
    }
    // If the batch fails, the set is dropped and the caller gets null.
    if (!runStatements(d.conn(), rows, "x"))
        dm.reset();
    return dm;
}

} // namespace varelo::test
