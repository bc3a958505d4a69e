#pragma once

// Helpers shared by the purchase, sales, payment and receipt tests: master rows, bills saved
// through the bill service, balances read back and whole tables dumped for before/after
// comparisons.

#include "inventoryfixture.h"

#include <QSqlRecord>

namespace varelo::test {

// A value of a row read by sql::rows, by column name ignoring case (the server folds ID to id).
inline QVariant cell(const QVariantMap &row, const QString &name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

inline int addCompany(TDM &dm, const QString &name)
{
    return insertRow(dm, "insert into 往来单位表(单位代码,单位名称,排序) values(?,?,?)",
                     {name, name, dm.nextSortOrder("往来单位表")});
}

inline int addDepartment(TDM &dm, const QString &name)
{
    return insertRow(dm, "insert into 部门表(部门名称,排序) values(?,?)",
                     {name, dm.nextSortOrder("部门表")});
}

inline int addEmployee(TDM &dm, const QString &name)
{
    return insertRow(dm, "insert into 员工表(员工姓名,排序) values(?,?)",
                     {name, dm.nextSortOrder("员工表")});
}

inline int addAccount(TDM &dm, const QString &name)
{
    return insertRow(dm,
                     "insert into 帐户表(帐户代码,帐户名称,帐户类型,排序,币种ID) values(?,?,?,?,1)",
                     {name, name, QStringLiteral("银行"), dm.nextSortOrder("帐户表")});
}

// Saves a new purchase or sales bill; references left at 0 are not chosen (-1 is stored for
// the optional ones). Returns the number, empty on failure.
inline QString saveTradeBill(TDM &dm, BillKindId kind, int warehouseId, int companyId,
                             const QList<LineSpec> &lines, int departmentId = 0, int salesmanId = 0,
                             Result *result = nullptr, QDate date = {})
{
    Bill b;
    b.kind = kind;
    b.date = date.isValid() ? date : openingDay().addDays(3);
    b.setWarehouseId(warehouseId);
    b.setCounterpartyId(companyId);
    if (departmentId > 0)
        b.setDepartmentId(departmentId);
    if (salesmanId > 0)
        b.fields.insert("业务员ID", salesmanId);
    b.setBusinessType(b.kindInfo().businessType);
    appendLines(dm, b, lines);
    return saveNewBill(dm, b, result);
}

// Saves a new payment or receipt; companyId < 0: no counterparty.
inline QString saveMoneyBill(TDM &dm, BillKindId kind, int accountId, int companyId, double amount,
                             const QString &type = QStringLiteral("付货款"),
                             Result *result = nullptr, int departmentId = 0)
{
    Bill b;
    b.kind = kind;
    b.date = openingDay().addDays(4);
    b.fields.insert("帐户ID", accountId);
    if (companyId >= 0)
        b.setCounterpartyId(companyId);
    if (departmentId > 0)
        b.setDepartmentId(departmentId);
    b.fields.insert("金额", amount);
    b.fields.insert("收支类型", type);
    b.memo = QStringLiteral("备注") + type;
    return saveNewBill(dm, b, result);
}

struct CompanyBalance
{
    bool exists = false;
    double receivable = 0, payable = 0;
};

inline CompanyBalance companyBalance(TDM &dm, int companyId)
{
    CompanyBalance b;
    QSqlQuery q = sql::select(dm.conn(), "select 应收款,应付款 from 当前应收应付表 where 单位ID=?",
                              {companyId});
    if (q.next()) {
        b.exists = true;
        b.receivable = q.value(0).toDouble();
        b.payable = q.value(1).toDouble();
    }
    q.finish();
    return b;
}

// The balance of an account; NaN when it has no row.
inline double accountBalance(TDM &dm, int accountId)
{
    QSqlQuery q = sql::select(dm.conn(), "select 金额 from 当前帐户表 where 帐户ID=?", {accountId});
    const double v = q.next() ? q.value(0).toDouble() : qQNaN();
    q.finish();
    return v;
}

// Every row of the tables an audit writes, as text in ID order, for exact before/after
// comparisons.
inline QStringList postingTablesDump(TDM &dm)
{
    QStringList out;
    for (const char *t : {"库存汇总表", "当前库存表", "期初库存表", "库存明细表", "当前应收应付表",
                          "当前帐户表", "帐户收支明细表"}) {
        QSqlQuery q = sql::select(
            dm.conn(), QStringLiteral("select * from %1 order by ID").arg(QString::fromUtf8(t)));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << QString::fromUtf8(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

} // namespace varelo::test
