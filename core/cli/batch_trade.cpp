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

// Only kinds whose rules are built are accepted: see registerTradeBatchOps and the
// registerBatchBillKind calls of the other subsystems.
const BillKind &kindOf(const QJsonObject &step)
{
    const QString name = step.value(QStringLiteral("kind")).toString();
    const BillKind *k = billKindByTable(name);
    if (!k || !k->hasAudit)
        throw Refusal(QStringLiteral("未知的单据类型：") + name);
    if (!batchBillKind(name))
        throw Refusal(QStringLiteral("不支持的单据类型：") + name);
    return *k;
}

QString kindRight(const QJsonObject &step)
{
    // The bill windows and their lists open with the right named after the bill.
    return step.value(QStringLiteral("kind")).toString();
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

double number(const QJsonObject &o, const char *key)
{
    return o.value(QString::fromUtf8(key)).toDouble();
}

// A line as the line editor makes it: the price proposed from the kind's price source unless the
// editor lets the clerk type one, the amount quantity × price.
BillLine lineFrom(TDM &dm, const Bill &bill, const QJsonObject &o, int row)
{
    const BillKind &kind = bill.kindInfo();
    const QString at = QStringLiteral("第%1行：").arg(row);
    BillLine l;
    QVariant product;
    if (!columnValue(dm, o, QStringLiteral("货品ID"), &product) || product.isNull())
        throw Refusal(at + QStringLiteral("请输入货品"));
    l.productId = product.toInt();
    if (number(o, "数量") < 0)
        throw Refusal(at + QStringLiteral("数量不能为负数！"));
    l.quantity = dm.roundAmount(number(o, "数量"));

    int warehouse = 0;
    if (kind.priceWarehouse == PriceWarehouse::BillWarehouse)
        warehouse = bill.warehouseId();
    else if (kind.priceWarehouse == PriceWarehouse::SendingWarehouse)
        warehouse = bill.fields.value(QStringLiteral("调出仓库ID")).toInt();
    BillService service(dm);
    const double proposed =
        dm.roundAmount(service.defaultPrice(kind.priceSource, warehouse, l.productId));
    if (o.contains(QStringLiteral("单价"))) {
        if (number(o, "单价") < 0)
            throw Refusal(at + QStringLiteral("单价不能为负数！"));
        l.price = dm.roundAmount(number(o, "单价"));
        if (l.price != proposed && !service.priceEditable(kind.priceSource))
            throw Refusal(at +
                          QStringLiteral("不允许修改出库价，单价应为%1（系统参数“允许修改出库价”）")
                              .arg(proposed));
    } else {
        l.price = proposed;
    }
    l.amount = dm.roundAmount(l.quantity * l.price);
    if (o.contains(QStringLiteral("金额")) && dm.roundAmount(number(o, "金额")) != l.amount)
        throw Refusal(
            at +
            QStringLiteral("金额%1与数量×单价不符，应为%2").arg(number(o, "金额")).arg(l.amount));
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
                const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
                for (int i = 0; i < lines.size(); ++i)
                    bill.lines.append(lineFrom(dm, bill, lines.at(i).toObject(), i + 1));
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

BatchFields billFields(const BillKind &kind)
{
    BatchFields f;
    f.header = {required(QStringLiteral("kind")), optional(QStringLiteral("bill")),
                optional(QStringLiteral("date"), BatchType::Date),
                optional(QStringLiteral("备注"))};
    for (const QString &col : kind.headerColumns) {
        if (col.endsWith(QStringLiteral("ID")))
            f.header += reference(col.chopped(2), false);
        else if (col == QStringLiteral("金额"))
            f.header << optional(col, BatchType::Number);
        else
            f.header << optional(col);
    }
    if (kind.hasLines()) {
        f.header << optional(QStringLiteral("lines"), BatchType::Lines);
        f.lines = reference(QStringLiteral("货品"), true);
        f.lines << required(QStringLiteral("数量"), BatchType::Number)
                << optional(QStringLiteral("单价"), BatchType::Number)
                << optional(QStringLiteral("金额"), BatchType::Number)
                << optional(QStringLiteral("备注"));
    }
    return f;
}

BatchOpSpec billOp(const QString &op, const QString &help, BatchOp fn)
{
    BatchOpSpec s;
    s.op = op;
    s.help = help;
    s.fn = std::move(fn);
    s.right = kindRight;
    return s;
}

} // namespace

void registerTradeBatchOps()
{
    for (BillKindId id : {BillKindId::StockIn, BillKindId::StockOut, BillKindId::PurchaseReceipt,
                          BillKindId::PurchaseReturn, BillKindId::SalesDelivery,
                          BillKindId::SalesReturn, BillKindId::Payment, BillKindId::Receipt}) {
        const BillKind &k = billKind(id);
        registerBatchBillKind(k.headerTable, billFields(k));
    }
    BatchOpSpec save = billOp(QStringLiteral("save-bill"),
                              QStringLiteral("保存单据：kind 单据表名, date, 表头字段(名称或 …ID), "
                                             "lines; bill 给出时修改该单据；值为单号"),
                              saveBill);
    save.billKinds = true;
    registerBatchOp(save);
    const BatchFields onBillFields{
        {required(QStringLiteral("kind")), required(QStringLiteral("bill"))}, {}};
    BatchOpSpec audit = billOp(QStringLiteral("audit-bill"), QStringLiteral("审核单据：kind, bill"),
                               [](TDM &dm, const QJsonObject &step, QString *value) {
                                   return onBill(step, value, [&](BillKindId k, const QString &no) {
                                       const Result r = BillService(dm).audit(k, no);
                                       return r ? Result::success(QStringLiteral("审核成功！")) : r;
                                   });
                               });
    audit.fields = onBillFields;
    registerBatchOp(audit);
    BatchOpSpec unaudit =
        billOp(QStringLiteral("unaudit-bill"), QStringLiteral("反审核单据：kind, bill"),
               [](TDM &dm, const QJsonObject &step, QString *value) {
                   return onBill(step, value, [&](BillKindId k, const QString &no) {
                       const Result r = BillService(dm).unaudit(k, no);
                       return r ? Result::success(QStringLiteral("反审核成功！")) : r;
                   });
               });
    unaudit.fields = onBillFields;
    registerBatchOp(unaudit);
    BatchOpSpec del =
        billOp(QStringLiteral("delete-bill"), QStringLiteral("删除未审核单据：kind, bill"),
               [](TDM &dm, const QJsonObject &step, QString *value) {
                   return onBill(step, value, [&](BillKindId k, const QString &no) {
                       return deleteBill(dm, k, no, billListCaption(k));
                   });
               });
    del.fields = onBillFields;
    registerBatchOp(del);
}

} // namespace varelo
