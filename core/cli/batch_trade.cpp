#include "batch.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billservice.h"
#include "inventory/stockbills.h"
#include "trade/billquery.h"

#include <QJsonArray>
#include <QJsonObject>

// Bill steps. They take the kind by its header table name and work for every kind the bill
// service saves and posts: purchase and sales bills, payments and receipts, and the stock bills.
//
//   {"op": "save-bill", "kind": "采购收货单", "date": "2009-05-04", "仓库": "主仓库",
//    "往来单位": "华东", "业务员": "张三", "备注": "…",
//    "lines": [{"货品": "P001", "数量": 10, "单价": 2.5}], "as": "b1"}
//   {"op": "save-bill", "kind": "付款单", "帐户": "现金帐户", "往来单位": "华东", "金额": 100,
//    "收支类型": "付货款"}
//   {"op": "audit-bill", "kind": "采购收货单", "bill": "@b1"}
//
// A reference is given by name (looked up as the window's field does) or by ID under its column
// name ("仓库ID": 3). With "bill" the save changes that bill: the given fields replace the stored
// ones and "lines", when given, replaces all lines.

namespace varelo {

namespace {

const BillKind &kindOf(const QJsonObject &step)
{
    const QString name = step.value(QStringLiteral("kind")).toString();
    const BillKind *k = billKindByTable(name);
    if (!k || !k->hasAudit)
        throw Refusal(QStringLiteral("未知的单据类型：") + name);
    return *k;
}

// Looks a reference up by its text the way the bill windows' fields do.
int lookUp(TDM &dm, const QString &base, const QString &text)
{
    LookupResult r;
    QString missing;
    if (base.endsWith(QStringLiteral("仓库"))) {
        r = dm.findWarehouse(text);
        missing = QStringLiteral("无此仓库请检查输入！");
    } else if (base == QStringLiteral("部门")) {
        r = dm.findDepartment(text);
        missing = QStringLiteral("无此部门请检查输入！");
    } else if (base == QStringLiteral("往来单位")) {
        r = dm.findCompany(text);
        missing = QStringLiteral("无此单位请检查输入！");
    } else if (base == QStringLiteral("业务员")) {
        r = dm.findEmployee(text);
        missing = QStringLiteral("无此员工请检查输入！");
    } else if (base == QStringLiteral("帐户")) {
        r = dm.findAccount(text);
        missing = QStringLiteral("无此帐户请检查输入！");
    } else if (base == QStringLiteral("货品")) {
        const ProductInfo p = dm.findProduct(text);
        r.found = p.found;
        r.id = p.id;
        missing = QStringLiteral("无此商品编号！");
    } else {
        throw Refusal(QStringLiteral("无法查找：") + base);
    }
    if (!r.found)
        throw Refusal(missing + QStringLiteral(" (") + text + QLatin1Char(')'));
    return r.id;
}

// The value of column `col` from the step: "<col>" as given, or for a reference column
// "<name>ID" also "<name>" as a name (an empty name: nothing chosen). False when the step does
// not name the column.
bool columnValue(TDM &dm, const QJsonObject &o, const QString &col, QVariant *out)
{
    if (o.contains(col)) {
        *out = o.value(col).toVariant();
        return true;
    }
    if (!col.endsWith(QStringLiteral("ID")))
        return false;
    const QString base = col.chopped(2);
    if (!o.contains(base))
        return false;
    const QJsonValue v = o.value(base);
    if (v.isDouble()) {
        *out = v.toInt();
    } else if (v.toString().trimmed().isEmpty()) {
        *out = QVariant();
    } else {
        *out = lookUp(dm, base, v.toString().trimmed());
    }
    return true;
}

BillLine lineFrom(TDM &dm, const BillKind &kind, const QJsonObject &o)
{
    BillLine l;
    QVariant product;
    if (!columnValue(dm, o, QStringLiteral("货品ID"), &product) || product.isNull())
        throw Refusal(QStringLiteral("请输入货品"));
    l.productId = product.toInt();
    l.quantity = dm.roundAmount(o.value(QStringLiteral("数量")).toDouble());
    l.price = dm.roundAmount(o.value(QStringLiteral("单价")).toDouble());
    l.amount = o.contains(QStringLiteral("金额"))
                   ? dm.roundAmount(o.value(QStringLiteral("金额")).toDouble())
                   : dm.roundAmount(l.quantity * l.price);
    l.memo = o.value(QStringLiteral("备注")).toString();
    for (const QString &col : kind.extraLineColumns) {
        if (o.contains(col))
            l.extra.insert(col, o.value(col).toVariant());
    }
    return l;
}

Result saveBill(TDM &dm, const QJsonObject &step, QString *value)
{
    if (const BillKind *k = billKindByTable(step.value(QStringLiteral("kind")).toString());
        k && isStockBillKind(k->id))
        return saveStockBill(dm, step, value);
    Bill bill;
    BillMode mode = BillMode::New;
    // Reading the step's names runs look-ups: collect them first, then save in one action.
    const Result read = runGuarded(
        [&] {
            const BillKind &kind = kindOf(step);
            const QString existing = step.value(QStringLiteral("bill")).toString();
            if (!existing.isEmpty()) {
                mode = BillMode::Modify;
                const Result r = BillService(dm).load(kind.id, existing, &bill);
                if (!r)
                    throw Refusal(r.message);
            } else {
                bill.kind = kind.id;
                bill.date = QDate::currentDate();
            }
            if (step.contains(QStringLiteral("date")))
                bill.date =
                    QDate::fromString(step.value(QStringLiteral("date")).toString(), Qt::ISODate);
            if (step.contains(QStringLiteral("备注")))
                bill.memo = step.value(QStringLiteral("备注")).toString();
            for (const QString &col : kind.headerColumns) {
                QVariant v;
                if (columnValue(dm, step, col, &v))
                    bill.fields.insert(col, v);
            }
            if (mode == BillMode::New || step.contains(QStringLiteral("lines"))) {
                bill.lines.clear();
                for (const QJsonValue &l : step.value(QStringLiteral("lines")).toArray())
                    bill.lines.append(lineFrom(dm, kind, l.toObject()));
            }
        },
        QStringLiteral("读取批处理步骤出错！"));
    if (!read)
        return read;
    const Result r = BillService(dm).save(bill, mode);
    if (r) {
        *value = bill.billNo;
        dm.writeLog(bill.kindInfo().title, mode == BillMode::New
                                               ? QStringLiteral("新增并保存单据")
                                               : QStringLiteral("修改并保存单据"));
        return Result::success(QStringLiteral("保存成功！"));
    }
    return r;
}

// Runs `fn` on the step's kind and bill number; the number is the step's value.
Result onBill(const QJsonObject &step, QString *value,
              const std::function<Result(BillKindId, const QString &)> &fn)
{
    const BillKind *kind = nullptr;
    const Result k = runGuarded([&] { kind = &kindOf(step); }, QString());
    if (!k)
        return k;
    const QString no = step.value(QStringLiteral("bill")).toString();
    *value = no;
    return fn(kind->id, no);
}

} // namespace

void registerTradeBatchOps()
{
    registerBatchOp(QStringLiteral("save-bill"),
                    QStringLiteral("保存单据：kind 单据表名, date, 表头字段(名称或 …ID), lines; "
                                   "bill 给出时修改该单据"),
                    saveBill);
    registerBatchOp(QStringLiteral("audit-bill"), QStringLiteral("审核单据：kind, bill"),
                    [](TDM &dm, const QJsonObject &step, QString *value) {
                        return onBill(step, value, [&](BillKindId k, const QString &no) {
                            const Result r = BillService(dm).audit(k, no);
                            return r ? Result::success(QStringLiteral("审核成功！")) : r;
                        });
                    });
    registerBatchOp(QStringLiteral("unaudit-bill"), QStringLiteral("反审核单据：kind, bill"),
                    [](TDM &dm, const QJsonObject &step, QString *value) {
                        return onBill(step, value, [&](BillKindId k, const QString &no) {
                            const Result r = BillService(dm).unaudit(k, no);
                            return r ? Result::success(QStringLiteral("反审核成功！")) : r;
                        });
                    });
    registerBatchOp(QStringLiteral("delete-bill"), QStringLiteral("删除未审核单据：kind, bill"),
                    [](TDM &dm, const QJsonObject &step, QString *value) {
                        return onBill(step, value, [&](BillKindId k, const QString &no) {
                            return deleteBill(dm, k, no, billListCaption(k));
                        });
                    });
}

} // namespace varelo
