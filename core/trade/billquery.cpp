/*
 * Builds the bill query lists and acts on their rows. For each bill kind it decides which name
 * boxes the query panel shows, gives the list caption and base statement, and turns a filled panel
 * into a where part with bound values shaped by the connection's dialect. checkBillEditable and
 * deleteBill read a bill's audit state from the kind's header table. deleteBill locks that row,
 * deletes the lines and then the header in one transaction, and logs only after success.
 * queryPanelNames reads the names for the panel's boxes from the lookup tables.
 */
#include "billquery.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

namespace varelo {

BillQueryFields billQueryFields(BillKindId kind)
{
    BillQueryFields f;
    // Department, operator and counterparty conditions apply to every kind in billListFilter.
    // These flags add only the kind-specific boxes, and Pos adds none.
    switch (kind) {
    case BillKindId::StockIn:
    case BillKindId::StockOut:
    case BillKindId::Assembly:
    case BillKindId::Stocktake:
        f.warehouse = true;
        break;
    case BillKindId::Transfer:
        f.transferWarehouses = true;
        break;
    case BillKindId::PurchaseReceipt:
    case BillKindId::PurchaseReturn:
    case BillKindId::SalesDelivery:
    case BillKindId::SalesReturn:
        f.warehouse = true;
        f.salesman = true;
        break;
    case BillKindId::Payment:
    case BillKindId::Receipt:
        f.account = true;
        break;
    case BillKindId::Pos:
        break;
    }
    return f;
}

QString billListCaption(BillKindId kind)
{
    switch (kind) {
    case BillKindId::PurchaseReceipt:
        return QStringLiteral("收货单查询");
    case BillKindId::SalesDelivery:
        return QStringLiteral("出货单查询");
    case BillKindId::Pos:
        return {};
    default:
        return billKind(kind).title + QStringLiteral("查询");
    }
}

ListQuery billListQuery(BillKindId kind)
{
    ListQuery q;
    // The view name comes from the fixed kind table.
    q.select.sql = QStringLiteral("select * from %1 where 1=1").arg(billKind(kind).headerView());
    q.where.sql = QStringLiteral(" and 1>2");
    q.order = QStringLiteral(" order by id");
    return q;
}

Statement billListFilter(BillKindId kind, const BillQueryFilter &f, const Dialect &dialect)
{
    const BillQueryFields fields = billQueryFields(kind);
    Statement s;
    s.sql = QStringLiteral(" and (日期>=? and 日期<=?)");
    // Both ends of the range are inclusive and converted by the dialect. The range comes first, so
    // the ? marks and the values list stay in step as conditions are appended.
    s.values = {dialect.date(f.from), dialect.date(f.to)};
    const QString like = dialect.likeOperator();
    // Blank or whitespace-only text adds nothing. Otherwise the trimmed text is wrapped in % on
    // both sides, so " 北京 " binds "%北京%" with the dialect's like operator.
    auto contains = [&](const QString &column, const QString &text) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        s.sql += QStringLiteral(" and %1 %2 ?").arg(column, like);
        s.values << QStringLiteral("%") + t + QStringLiteral("%");
    };
    contains(QStringLiteral("部门"), f.department);
    if (fields.warehouse)
        contains(QStringLiteral("仓库"), f.warehouse);
    if (fields.transferWarehouses) {
        contains(QStringLiteral("调出仓库"), f.sendingWarehouse);
        contains(QStringLiteral("调入仓库"), f.receivingWarehouse);
    }
    contains(QStringLiteral("操作员"), f.operatorName);
    if (fields.salesman)
        contains(QStringLiteral("业务员"), f.salesman);
    if (fields.account)
        contains(QStringLiteral("帐户"), f.account);
    contains(QStringLiteral("往来单位"), f.counterparty);
    // Unaudited ends the filter here, so a typed auditor is ignored rather than combined with
    // 审核=0.
    if (f.audit == BillQueryFilter::Audit::Unaudited) {
        s.sql += QStringLiteral(" and 审核=0");
        return s;
    }
    // an auditor's name finds audited bills only
    const QString auditor = f.auditor.trimmed();
    // The auditor is compared exactly after trimming, not with like. With All or Audited alike, it
    // adds 审核=1.
    if (!auditor.isEmpty()) {
        s.sql += QStringLiteral(" and 审核=1 and 审核人=?");
        s.values << auditor;
    } else if (f.audit == BillQueryFilter::Audit::Audited) {
        s.sql += QStringLiteral(" and 审核=1");
    }
    return s;
}

namespace {

// The audit state of a bill; throws Refusal when it does not exist.
bool isAudited(TDM &dm, const BillKind &kind, const QString &billNo, bool lock)
{
    // The dialect's forUpdate suffix goes after the where clause when lock is set. finish()
    // releases the result on both the return path and the throw path. Any nonzero 审核 counts as
    // audited.
    QSqlQuery &q =
        sql::exec(dm.conn(),
                  QStringLiteral("select 审核 from %1 where 单号=?").arg(kind.headerTable) +
                      (lock ? dm.conn().dialect().forUpdate() : QString()),
                  {billNo});
    if (!q.next()) {
        q.finish();
        throw Refusal(QStringLiteral("单据不存在！"));
    }
    const bool audited = q.value(0).toInt() != 0;
    q.finish();
    return audited;
}

} // namespace

Result checkBillEditable(TDM &dm, BillKindId kindId, const QString &billNo)
{
    const BillKind &kind = billKind(kindId);
    return runGuarded(
        [&] {
            // Reads without a row lock, unlike deleteBill. A missing bill is refused with 单据不存在！.
            if (isAudited(dm, kind, billNo, false))
                throw Refusal(QStringLiteral("已审核单据不能修改！"));
        },
        QStringLiteral("读取单据出现错误!"));
}

Result deleteBill(TDM &dm, BillKindId kindId, const QString &billNo, const QString &logModule)
{
    const BillKind &kind = billKind(kindId);
    Result r = runTransaction(
        dm.conn(),
        [&] {
            // Checked again under the writer's lock: another workstation may have audited it
            // since the list was read, and its lines are then in the ledger.
            if (isAudited(dm, kind, billNo, true))
                throw Refusal(QStringLiteral("已审核单据不能删除！"));
            // Lines go before the header. Kinds without lines skip the line table.
            if (kind.hasLines())
                sql::execute(dm.conn(),
                             QStringLiteral("delete from %1 where 单号=?").arg(kind.lineTable),
                             {billNo});
            // The 审核=0 condition repeats the audit check in the delete statement itself.
            sql::execute(
                dm.conn(),
                QStringLiteral("delete from %1 where 单号=? and 审核=0").arg(kind.headerTable),
                {billNo});
        },
        QStringLiteral("单据删除失败！"));
    // The log entry is written only after the transaction succeeded. On a refusal or error, the
    // transaction's Result is returned unchanged.
    if (!r)
        return r;
    dm.writeLog(logModule, QStringLiteral("删除记录"));
    return Result::success(billNo + QStringLiteral("单据删除完成！"));
}

QStringList queryPanelNames(TDM &dm, NameList list)
{
    QString text;
    QVariantList values;
    switch (list) {
    case NameList::Operators:
        text = QStringLiteral("select 用户名 from 用户表 order by ID");
        break;
    case NameList::Departments:
        text = QStringLiteral("select 部门名称 from 部门表 order by 排序");
        break;
    case NameList::Counterparties:
        text = QStringLiteral("select 单位名称 from 往来单位表 order by 排序");
        break;
    case NameList::Warehouses:
        text = QStringLiteral("select 仓库名称 from 仓库表 order by 排序");
        break;
    case NameList::Employees:
        text = QStringLiteral("select 员工姓名 from 员工表 order by 排序");
        break;
    case NameList::Accounts:
        text = QStringLiteral("select 帐户名称 from 帐户表 order by 排序");
        break;
    case NameList::InTypes:
    case NameList::OutTypes:
        text = QStringLiteral("select 出入库类型 from 出入库类型表 where 出入库=? order by 排序");
        // InTypes and OutTypes share one statement, told apart by the bound 入库 or 出库 value.
        values << (list == NameList::InTypes ? QStringLiteral("入库") : QStringLiteral("出库"));
        break;
    }
    QStringList out;
    // The Result of runGuarded is not looked at. The caller gets whatever names were appended to
    // out.
    runGuarded(
        [&] {
            QSqlQuery q = sql::select(dm.conn(), text, values);
            while (q.next())
                out << q.value(0).toString();
        },
        QString());
    return out;
}

} // namespace varelo
