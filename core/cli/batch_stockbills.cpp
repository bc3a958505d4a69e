/*
 * Handles save-bill for transfer, assembly/dismantling and stocktake bills, and the switches that
 * start and end a stocktake. saveStockBill finds the bill kind, refuses keys that kind does not
 * know, and either loads the named bill for modification or starts a new one. It then sets the
 * common header and hands off to the reader for the kind, which fills its header fields and lines.
 * All reading uses strict validators that throw Refusal inside runGuarded, so the bill is saved
 * and logged only when the whole step reads cleanly. Line prices follow linePrice: the default
 * cost unless the price may be edited.
 */
#include "batch.h"

#include "admin/stocktakeswitch.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billservice.h"
#include "inventory/stockbills.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

// Steps of the transfer, assembly and dismantling, and stocktake bills (through "save-bill",
// whose kind decides) and of the stocktake state. The fields are those of the windows, prices
// follow the line editor: the average cost of the warehouse by default, a given price only where
// the window lets the clerk type one.
//
//   {"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "分仓库",
//    "lines": [{"货品": "P001", "数量": 5}]}
//   {"op": "save-bill", "kind": "组装拆卸单", "仓库": "主仓库", "类型": "组装", "货品": "P009",
//    "数量": 1, "单价": 25, "lines": [{"货品": "P001", "数量": 1, "单价": 10}, ...]}
//   {"op": "save-bill", "kind": "盘点单", "仓库": "主仓库", "load-stock": true,
//    "lines": [{"货品": "P001", "数量": 3, "金额": 7.5}]}
//   {"op": "start-stocktake"}, {"op": "end-stocktake"}

namespace varelo {

namespace {

// The right checked for both stocktake switches.
const QString kRight = QStringLiteral("盘点单");

// For example, lineWhere(0), "数量" and "缺少" give "第1行：字段“数量”缺少".
QString keyError(const QString &where, const QString &key, const char *what)
{
    return where + QStringLiteral("字段“") + key + QStringLiteral("”") + QString::fromUtf8(what);
}

// Refuses keys the step does not know (a misspelt field would otherwise be dropped silently).
void refuseUnknown(const QJsonObject &o, const QStringList &known, const QString &where)
{
    // The first key not in the list throws, so one misspelt key fails the whole step.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!known.contains(it.key()))
            throw Refusal(keyError(where, it.key(), "未知"));
    }
}

// A number the books can hold: given as a JSON number, finite, not negative, below 1e11.
bool number(const QJsonObject &o, const QString &key, const QString &where, double *out)
{
    // Absent means false, and *out is left untouched. A present value must be a JSON number (the
    // string "5" is refused), finite, below 1e11 in size, and not negative. For example, 1e11
    // fails as out of range, -1 fails as negative, and 0 passes.
    if (!o.contains(key))
        return false;
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        throw Refusal(keyError(where, key, "必须是数字"));
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 1e11)
        throw Refusal(keyError(where, key, "超出范围"));
    if (d < 0)
        throw Refusal(keyError(where, key, "不能为负数"));
    *out = d;
    return true;
}

// Same checks as number(), but absence is also a refusal.
double requiredNumber(const QJsonObject &o, const QString &key, const QString &where)
{
    double d = 0;
    if (!number(o, key, where, &d))
        throw Refusal(keyError(where, key, "缺少"));
    return d;
}

// Absent gives an empty string, a non-string value is refused, and surrounding blanks are trimmed.
QString text(const QJsonObject &o, const QString &key, const QString &where)
{
    if (!o.contains(key))
        return {};
    const QJsonValue v = o.value(key);
    if (!v.isString())
        throw Refusal(keyError(where, key, "必须是文字"));
    return v.toString().trimmed();
}

// An absent or blank name gives 0 (no warehouse) without an error; only a name that is given but
// not found is refused.
int warehouse(TDM &dm, const QJsonObject &o, const QString &key, const QString &where)
{
    const QString name = text(o, key, where);
    if (name.isEmpty())
        return 0;
    const LookupResult r = dm.findWarehouse(name);
    if (!r.found)
        throw Refusal(QStringLiteral("无此仓库请检查输入！ (") + name + QLatin1Char(')'));
    return r.id;
}

// A department or counterparty: -1 when none is named.
int optionalRef(TDM &dm, const QJsonObject &o, const QString &key, const QString &where)
{
    const QString name = text(o, key, where);
    if (name.isEmpty())
        return -1;
    // Only the key "部门" searches departments; any other key searches counterparties.
    const bool department = key == QStringLiteral("部门");
    const LookupResult r = department ? dm.findDepartment(name) : dm.findCompany(name);
    if (!r.found)
        throw Refusal((department ? QStringLiteral("无此部门请检查输入！ (")
                                  : QStringLiteral("无此单位请检查输入！ (")) +
                      name + QLatin1Char(')'));
    return r.id;
}

ProductInfo product(TDM &dm, const QJsonObject &o, const QString &where)
{
    const QString code = text(o, QStringLiteral("货品"), where);
    if (code.isEmpty())
        throw Refusal(keyError(where, QStringLiteral("货品"), "缺少"));
    const ProductInfo p = dm.findProduct(code);
    if (!p.found)
        throw Refusal(QStringLiteral("无此商品编号！ (") + code + QLatin1Char(')'));
    return p;
}

// The unit price of a line as the line editor sets it: the given one where the price may be
// typed, otherwise the default; a given price that the window would not let the clerk type is
// refused.
double linePrice(const QJsonObject &o, const QString &where, double defaultPrice, bool editable)
{
    // Exact comparison. With a default of 2.5, an uneditable price accepts a given 2.5 and refuses
    // 3, while an editable one uses 3.
    double given = 0;
    if (!number(o, QStringLiteral("单价"), where, &given))
        return defaultPrice;
    if (!editable && given != defaultPrice)
        throw Refusal(where + QStringLiteral("单价为仓库的平均成本，未允许修改出库价时不能指定"));
    return given;
}

// One-based for messages: row index 0 reads "第1行：".
QString lineWhere(int i)
{
    return QStringLiteral("第%1行：").arg(i + 1);
}

void readTransfer(TDM &dm, BillService &svc, const QJsonObject &step, Bill &bill, bool newLines)
{
    // Header fields get no prefix in messages.
    const QString where;
    // Only warehouses present in the step are written, so a modified bill keeps its loaded ones
    // otherwise.
    if (step.contains(QStringLiteral("调出仓库")))
        bill.fields.insert(QStringLiteral("调出仓库ID"),
                           warehouse(dm, step, QStringLiteral("调出仓库"), where));
    if (step.contains(QStringLiteral("调入仓库")))
        bill.fields.insert(QStringLiteral("调入仓库ID"),
                           warehouse(dm, step, QStringLiteral("调入仓库"), where));
    // Without new lines, only the header is touched and the existing lines are kept.
    if (!newLines)
        return;
    // The source warehouse comes from the bill, so a loaded bill's warehouse is used when the step
    // gives none; with neither, it is 0.
    const int from = bill.fields.value(QStringLiteral("调出仓库ID")).toInt();
    // Worked out once per bill, since every transfer line is priced from the same source.
    const bool editable = svc.priceEditable(PriceSource::AverageCost);
    const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = lines.at(i).toObject();
        const QString w = lineWhere(i);
        refuseUnknown(o,
                      {QStringLiteral("货品"), QStringLiteral("数量"), QStringLiteral("单价"),
                       QStringLiteral("备注")},
                      w);
        BillLine l;
        l.productId = product(dm, o, w).id;
        l.quantity = requiredNumber(o, QStringLiteral("数量"), w);
        l.price = linePrice(o, w, svc.defaultPrice(PriceSource::AverageCost, from, l.productId),
                            editable);
        l.memo = text(o, QStringLiteral("备注"), w);
        // recalcLine fills the line's derived figures, which the stocktake reader then compares
        // against a given amount.
        svc.recalcLine(l);
        bill.lines.append(l);
    }
}

void readAssembly(TDM &dm, BillService &svc, const QJsonObject &step, Bill &bill, bool newLines)
{
    const QString where;
    if (step.contains(QStringLiteral("仓库")))
        bill.setWarehouseId(warehouse(dm, step, QStringLiteral("仓库"), where));
    if (step.contains(QStringLiteral("类型")))
        bill.setBusinessType(text(step, QStringLiteral("类型"), where));
    // Read after any new warehouse is set, so the default prices below use the warehouse in
    // effect.
    const int w = bill.warehouseId();
    if (step.contains(QStringLiteral("货品"))) {
        const ProductInfo p = product(dm, step, where);
        bill.fields.insert(QStringLiteral("货品ID"), p.id);
        // The window proposes the product's average cost and lets the clerk change it.
        if (!step.contains(QStringLiteral("单价")))
            bill.fields.insert(QStringLiteral("单价"),
                               svc.defaultPrice(PriceSource::AverageCostEditable, w, p.id));
    }
    // d is reused for both keys; number() leaves it unchanged and returns false when a key is
    // absent.
    double d = 0;
    if (number(step, QStringLiteral("数量"), where, &d))
        bill.fields.insert(QStringLiteral("数量"), d);
    if (number(step, QStringLiteral("单价"), where, &d))
        bill.fields.insert(QStringLiteral("单价"), d);
    if (!newLines)
        return;
    // Parts taken out are priced at their average cost (locked unless 允许修改出库价).
    const PriceSource source = bill.businessType() == QStringLiteral("组装")
                                   ? PriceSource::AverageCost
                                   : PriceSource::AverageCostEditable;
    const bool editable = svc.priceEditable(source);
    const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = lines.at(i).toObject();
        const QString lw = lineWhere(i);
        refuseUnknown(o,
                      {QStringLiteral("货品"), QStringLiteral("数量"), QStringLiteral("单价"),
                       QStringLiteral("备注")},
                      lw);
        BillLine l;
        l.productId = product(dm, o, lw).id;
        l.quantity = requiredNumber(o, QStringLiteral("数量"), lw);
        l.price = linePrice(o, lw, svc.defaultPrice(source, w, l.productId), editable);
        l.memo = text(o, QStringLiteral("备注"), lw);
        svc.recalcLine(l);
        bill.lines.append(l);
    }
}

void readStocktake(TDM &dm, BillService &svc, const QJsonObject &step, Bill &bill, bool newLines)
{
    const QString where;
    if (step.contains(QStringLiteral("仓库")))
        bill.setWarehouseId(warehouse(dm, step, QStringLiteral("仓库"), where));
    if (!newLines)
        return;
    const int w = bill.warehouseId();
    const QString bookQty = QStringLiteral("帐面数量"), bookAmount = QStringLiteral("帐面金额");
    // An absent load-stock is allowed, but any value other than true or false is refused.
    const QJsonValue load = step.value(QStringLiteral("load-stock"));
    if (!load.isUndefined() && !load.isBool())
        throw Refusal(keyError(where, QStringLiteral("load-stock"), "必须是 true 或 false"));
    if (load.toBool(false)) {
        // As the window does when the warehouse is chosen: one line per product held, counted
        // = book.
        for (const StockLine &s : dm.loadWarehouseStock(w)) {
            BillLine l;
            l.productId = s.productId;
            l.quantity = s.quantity;
            l.price = s.price;
            l.amount = s.amount;
            l.extra.insert(bookQty, s.bookQuantity);
            l.extra.insert(bookAmount, s.bookAmount);
            bill.lines.append(l);
        }
    }
    const bool editable = svc.priceEditable(PriceSource::AverageCost);
    const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = lines.at(i).toObject();
        const QString lw = lineWhere(i);
        refuseUnknown(o,
                      {QStringLiteral("货品"), QStringLiteral("数量"), QStringLiteral("金额"),
                       QStringLiteral("单价"), QStringLiteral("备注")},
                      lw);
        // A product already on the bill, from load-stock or an earlier step line, is updated
        // instead of being added twice, so a later line for the same product overwrites an earlier
        // one.
        const int productId = product(dm, o, lw).id;
        BillLine *line = nullptr;
        for (BillLine &l : bill.lines) {
            if (l.productId == productId) {
                line = &l;
                break;
            }
        }
        if (!line) {
            // A product not yet on the bill gets its book figures from the warehouse stock and the
            // average cost as its starting price.
            BillLine l;
            l.productId = productId;
            double q = 0, a = 0;
            dm.getStock(w, productId, &q, &a);
            l.extra.insert(bookQty, q);
            l.extra.insert(bookAmount, a);
            l.price = svc.defaultPrice(PriceSource::AverageCost, w, productId);
            bill.lines.append(l);
            // The pointer is taken after the append, so it refers to the stored line.
            line = &bill.lines.last();
        }
        const double qty = requiredNumber(o, QStringLiteral("数量"), lw);
        double amount = 0;
        const bool hasAmount = number(o, QStringLiteral("金额"), lw, &amount);
        // The amount is rounded before any comparison; an absent 金额 stays 0.
        amount = dm.roundAmount(amount);
        line->memo = text(o, QStringLiteral("备注"), lw);
        // The book figures themselves are taken as they are (counted = book).
        if (hasAmount && qty == line->extra.value(bookQty).toDouble() &&
            amount == line->extra.value(bookAmount).toDouble()) {
            line->quantity = qty;
            line->amount = amount;
            continue;
        }
        // The price is, in order, a given 单价, else the amount divided by the quantity, else the
        // line's price. For example, 数量 3 and 金额 7.5 give 2.5 after rounding.
        double price = line->price;
        if (o.contains(QStringLiteral("单价")))
            price = linePrice(o, lw, line->price, editable);
        else if (hasAmount && qty != 0)
            price = dm.roundAmount(amount / qty);
        // This also catches a price derived from 金额 that differs from the average cost when prices
        // are locked.
        if (!editable && price != line->price)
            throw Refusal(lw + QStringLiteral("金额须为数量×平均成本，未允许修改出库价时不能指定"));
        // The work is done on a copy, so a refusal below leaves the stored line unchanged.
        BillLine l = *line;
        l.quantity = qty;
        l.price = price;
        svc.recalcLine(l);
        // Given 2.5 and 数量 3, recalcLine must produce exactly the given 7.5, or the line is
        // refused.
        if (hasAmount && l.amount != amount)
            throw Refusal(lw + QStringLiteral("金额与数量×单价不符"));
        *line = l;
    }
}

} // namespace

// Everything up to svc.save runs in the guard, so any refusal returns before the bill is saved or
// logged.
Result saveStockBill(TDM &dm, const QJsonObject &step, QString *value)
{
    Bill bill;
    BillMode mode = BillMode::New;
    BillService svc(dm);
    const Result read = runGuarded(
        [&] {
            // The kind key names the bill table and must belong to a stock bill kind.
            const BillKind *kind = billKindByTable(step.value(QStringLiteral("kind")).toString());
            if (!kind || !isStockBillKind(kind->id))
                throw Refusal(QStringLiteral("未知的单据类型"));
            // Keys common to all kinds, then each kind's own. The default branch is the stocktake
            // kind's list.
            QStringList known = {
                QStringLiteral("op"),   QStringLiteral("kind"),     QStringLiteral("as"),
                QStringLiteral("bill"), QStringLiteral("date"),     QStringLiteral("备注"),
                QStringLiteral("部门"), QStringLiteral("往来单位"), QStringLiteral("lines")};
            switch (kind->id) {
            case BillKindId::Transfer:
                known << QStringLiteral("调出仓库") << QStringLiteral("调入仓库");
                break;
            case BillKindId::Assembly:
                known << QStringLiteral("仓库") << QStringLiteral("类型") << QStringLiteral("货品")
                      << QStringLiteral("数量") << QStringLiteral("单价");
                break;
            default:
                known << QStringLiteral("仓库") << QStringLiteral("load-stock");
                break;
            }
            refuseUnknown(step, known, QString());
            // Checked here because toArray on a non-array gives an empty list, which would
            // silently drop the lines.
            if (step.contains(QStringLiteral("lines")) &&
                !step.value(QStringLiteral("lines")).isArray())
                throw Refusal(keyError(QString(), QStringLiteral("lines"), "必须是数组"));

            // A non-empty bill number switches to modify mode and starts from the stored bill.
            const QString existing = text(step, QStringLiteral("bill"), QString());
            if (!existing.isEmpty()) {
                mode = BillMode::Modify;
                const Result r = svc.load(kind->id, existing, &bill);
                if (!r)
                    throw Refusal(r.message);
            } else {
                // A new bill is dated today with department and counterparty -1, the same "none"
                // value that optionalRef returns.
                bill.kind = kind->id;
                bill.date = QDate::currentDate();
                bill.setDepartmentId(-1);
                bill.setCounterpartyId(-1);
            }
            if (step.contains(QStringLiteral("date"))) {
                // Only ISO dates such as "2009-05-01" are accepted.
                bill.date = QDate::fromString(text(step, QStringLiteral("date"), {}), Qt::ISODate);
                if (!bill.date.isValid())
                    throw Refusal(keyError(QString(), QStringLiteral("date"), "不是有效日期"));
            }
            if (step.contains(QStringLiteral("备注")))
                bill.memo = text(step, QStringLiteral("备注"), {});
            // Stored under 部门ID and 往来单位ID; a blank name stores -1, which clears the reference.
            for (const char *ref : {"部门", "往来单位"}) {
                const QString key = QString::fromUtf8(ref);
                if (step.contains(key))
                    bill.fields.insert(key + QStringLiteral("ID"), optionalRef(dm, step, key, {}));
            }
            // A new bill always builds its lines. A modified one replaces them only when lines or
            // load-stock is given, and otherwise keeps its loaded lines.
            const bool newLines = mode == BillMode::New || step.contains(QStringLiteral("lines")) ||
                                  step.contains(QStringLiteral("load-stock"));
            if (newLines)
                bill.lines.clear();
            switch (kind->id) {
            case BillKindId::Transfer:
                readTransfer(dm, svc, step, bill, newLines);
                break;
            case BillKindId::Assembly:
                readAssembly(dm, svc, step, bill, newLines);
                break;
            default:
                readStocktake(dm, svc, step, bill, newLines);
                break;
            }
        },
        QStringLiteral("读取批处理步骤出错！"));
    if (!read)
        return read;
    // On success the value is the bill number, and the log entry records whether the bill was
    // added or modified.
    const Result r = svc.save(bill, mode);
    if (!r)
        return r;
    *value = bill.billNo;
    dm.writeLog(bill.kindInfo().title, mode == BillMode::New ? QStringLiteral("新增并保存单据")
                                                             : QStringLiteral("修改并保存单据"));
    return Result::success(QStringLiteral("保存成功！"));
}

// These declarations describe the fields for listing; saveStockBill does the actual checking.
void registerStockBillBatchOps()
{
    // save-bill of these kinds checks its own fields (saveStockBill); declared for batch-ops
    auto ref = [](const char *name, bool required) {
        // Each reference yields a name field and a name-plus-ID field, the latter carrying the
        // name as its fourth member.
        return QList<BatchField>{{QString::fromUtf8(name), BatchType::Reference, required, {}},
                                 {QString::fromUtf8(name) + QStringLiteral("ID"),
                                  BatchType::Reference, false, QString::fromUtf8(name)}};
    };
    auto opt = [](const char *name, BatchType type) {
        return BatchField{QString::fromUtf8(name), type, false, {}};
    };
    const QList<BatchField> common{opt("date", BatchType::Date), opt("bill", BatchType::Text),
                                   opt("备注", BatchType::Text)};
    const QList<BatchField> lines =
        ref("货品", true) + QList<BatchField>{{QStringLiteral("数量"), BatchType::Number, true, {}},
                                              opt("单价", BatchType::Number),
                                              opt("金额", BatchType::Number),
                                              opt("备注", BatchType::Text)};
    BatchFields transfer{ref("调出仓库", true) + ref("调入仓库", true) + ref("部门", false) +
                             ref("往来单位", false) + common,
                         lines, true};
    BatchFields assembly{ref("仓库", true) + ref("货品", true) + ref("部门", false) +
                             ref("往来单位", false) + common +
                             QList<BatchField>{opt("类型", BatchType::Text),
                                               opt("数量", BatchType::Number),
                                               opt("单价", BatchType::Number)},
                         lines, true};
    BatchFields stocktake{ref("仓库", true) + ref("部门", false) + common +
                              QList<BatchField>{opt("load-stock", BatchType::Bool)},
                          lines, true};
    // Registered under the same table names that the kind key of save-bill looks up.
    registerBatchBillKind(QStringLiteral("调拨单"), transfer);
    registerBatchBillKind(QStringLiteral("组装拆卸单"), assembly);
    registerBatchBillKind(QStringLiteral("盘点单"), stocktake);

    // The main window asks for the right of the stocktake bill before either switch.
    registerBatchOp(QStringLiteral("start-stocktake"), QStringLiteral("启动盘点"), kRight,
                    BatchFields{}, [](TDM &dm, const QJsonObject &, QString *) {
                        // On success the service's result is replaced by a fixed message, while a
                        // failure is passed through unchanged.
                        const Result r = startStocktake(dm);
                        return r ? Result::success(QStringLiteral("盘点已启动!")) : r;
                    });
    registerBatchOp(QStringLiteral("end-stocktake"), QStringLiteral("结束盘点"), kRight,
                    BatchFields{}, [](TDM &dm, const QJsonObject &, QString *) {
                        const Result r = endStocktake(dm);
                        return r ? Result::success(QStringLiteral("盘点已结束!可以进行日常操作了!"))
                                 : r;
                    });
}

} // namespace varelo
