#pragma once

#include "data/result.h"
#include "framework/statement.h"
#include "inventory/billkind.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace varelo {

class Dialect;
class TDM;

// The query panel of a bill query list. Blank texts take no part; every other text matches
// any part of the name, except the auditor, who must match exactly.
struct BillQueryFilter
{
    QDate from, to;
    QString department;
    QString warehouse;          // 仓库 (lists of one-warehouse bills)
    QString sendingWarehouse;   // 调出仓库 (transfer list)
    QString receivingWarehouse; // 调入仓库 (transfer list)
    QString operatorName;
    QString salesman; // 业务员 (purchase and sales lists)
    QString account;  // 帐户 (payment and receipt lists)
    QString counterparty;
    enum class Audit { All, Unaudited, Audited };
    Audit audit = Audit::All;
    QString auditor; // the auditor of audited bills (not with Unaudited)
};

// Which boxes of the query panel a kind's list shows (and filters on).
struct BillQueryFields
{
    bool warehouse = false;
    bool transferWarehouses = false;
    bool salesman = false;
    bool account = false;
};
BillQueryFields billQueryFields(BillKindId kind);

// The caption of a kind's query list ("收货单查询", "付款单查询", ...); empty for kinds without
// one.
QString billListCaption(BillKindId kind);

// The list statement: "select * from view<header> where 1=1", the where part " and 1>2" (the
// list opens empty until the first query) and " order by id".
ListQuery billListQuery(BillKindId kind);

// The where part of a query: the date range, then the name conditions the kind's list has, in
// the panel's order, then the audit state. Values are bound.
Statement billListFilter(BillKindId kind, const BillQueryFilter &filter, const Dialect &dialect);

// Whether the bill may still be changed from its list: an audited bill is refused with
// "已审核单据不能修改！".
Result checkBillEditable(TDM &dm, BillKindId kind, const QString &billNo);

// Deletes an unaudited bill with its lines in one transaction. Audited bills (also one audited
// meanwhile on another workstation) are refused with "已审核单据不能删除！"; other failures give
// "单据删除失败！". On success the message is the number followed by "单据删除完成！"; the
// deletion is logged under `logModule` ("删除记录").
Result deleteBill(TDM &dm, BillKindId kind, const QString &billNo, const QString &logModule);

// The names offered by the boxes of the query panels, in table order.
enum class NameList {
    Operators,      // 用户名 of 用户表 (operator and auditor boxes)
    Departments,    // 部门名称
    Counterparties, // 单位名称
    Warehouses,     // 仓库名称
    Employees,      // 员工姓名 (salesman box)
    Accounts,       // 帐户名称
    InTypes,        // 出入库类型 of kind 入库
    OutTypes,       // 出入库类型 of kind 出库
};
QStringList queryPanelNames(TDM &dm, NameList list);

} // namespace varelo
