#include "batch.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "pos/posservice.h"

#include <QJsonArray>
#include <QJsonObject>

// The retail step: one ticket rung up and paid through the rules of the point of sale.
//
//   {"op": "pos-sale", "仓库": "门市", "帐户": "现金", "整单折扣": 0.9, "抹零金额": 0.5,
//    "实收金额": 100, "退货": false,
//    "lines": [{"货品": "P001", "数量": 2, "折扣": 0.8}, {"货品": "6901234", "赠送": true}]}
//
// Warehouse and account default to the retail settings of the parameters; the amount paid to
// the amount due. The step's value is the ticket number.

namespace varelo {

namespace {

Result posSale(TDM &dm, const QJsonObject &step, QString *value)
{
    PosService service(dm);
    PosTicketRules rules(dm);
    PosTicket t;
    double paid = 0;
    const Result read = runGuarded(
        [&] {
            auto must = [](const Result &r) {
                if (!r)
                    throw Refusal(r.message);
            };
            t = service.newTicket();
            if (step.contains(QStringLiteral("仓库"))) {
                const LookupResult w =
                    dm.findWarehouse(step.value(QStringLiteral("仓库")).toString().trimmed());
                if (!w.found)
                    throw Refusal(QStringLiteral("无此仓库请检查输入！"));
                t.warehouseId = w.id;
                t.warehouseName = w.name;
            }
            if (step.contains(QStringLiteral("帐户"))) {
                const LookupResult a =
                    dm.findAccount(step.value(QStringLiteral("帐户")).toString().trimmed());
                if (!a.found)
                    throw Refusal(QStringLiteral("无此帐户请检查输入！"));
                t.accountId = a.id;
                t.accountName = a.name;
            }
            // The window asks for the account first, then the warehouse.
            if (t.accountId == 0)
                throw Refusal(QStringLiteral("请先设置收款帐户!"));
            if (t.warehouseId == 0)
                throw Refusal(QStringLiteral("请先设置出货的仓库!"));
            t.isReturn = step.value(QStringLiteral("退货")).toBool();
            t.memo = step.value(QStringLiteral("备注")).toString();

            const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
            for (const QJsonValue &v : lines) {
                const QJsonObject o = v.toObject();
                const QJsonValue product = o.value(QStringLiteral("货品"));
                const QString text = product.isDouble()
                                         ? QString::number(product.toDouble(), 'g', 15)
                                         : product.toString();
                if (text.trimmed().isEmpty())
                    throw Refusal(QStringLiteral("请输入货品"));
                must(rules.addProduct(t, text));
                const int row = int(t.lines.size()) - 1;
                if (o.contains(QStringLiteral("数量")))
                    must(rules.setQuantity(t, row, o.value(QStringLiteral("数量")).toDouble()));
            }
            // A ticket discount sets every line's factor (as the window's F7 does); a line's own
            // discount and give-away come after it.
            if (step.contains(QStringLiteral("整单折扣")))
                must(rules.discountAll(t, step.value(QStringLiteral("整单折扣")).toDouble()));
            for (int row = 0; row < lines.size(); ++row) {
                const QJsonObject o = lines.at(row).toObject();
                if (o.contains(QStringLiteral("折扣")))
                    must(rules.discountLine(t, row, o.value(QStringLiteral("折扣")).toDouble()));
                if (o.value(QStringLiteral("赠送")).toBool())
                    must(rules.giveAway(t, row));
            }
            if (step.contains(QStringLiteral("抹零金额")))
                must(rules.setRoundOff(t, step.value(QStringLiteral("抹零金额")).toDouble(),
                                       dm.retailSettings().roundOffLimit));
            paid = step.contains(QStringLiteral("实收金额"))
                       ? step.value(QStringLiteral("实收金额")).toDouble()
                       : t.due;
        },
        QStringLiteral("读取批处理步骤出错！"));
    if (!read)
        return read;
    const Result r = service.pay(t, paid);
    if (!r)
        return r;
    *value = t.billNo;
    return Result::success(
        QStringLiteral("收款成功！应收:%1 实收:%2 找零:%3")
            .arg(rules.money(t.due), rules.money(paid), rules.money(paid - t.due)));
}

} // namespace

void registerPosBatchOps()
{
    // The till's fields; a value of another type (a quantity as text, a flag as "true") is
    // refused before anything is rung up.
    BatchFields fields;
    fields.header = {optional(QStringLiteral("仓库")),
                     optional(QStringLiteral("帐户")),
                     optional(QStringLiteral("整单折扣"), BatchType::Number),
                     optional(QStringLiteral("抹零金额"), BatchType::Number),
                     optional(QStringLiteral("实收金额"), BatchType::Number),
                     optional(QStringLiteral("退货"), BatchType::Bool),
                     optional(QStringLiteral("备注")),
                     required(QStringLiteral("lines"), BatchType::Lines)};
    fields.lines = {required(QStringLiteral("货品"), BatchType::Reference),
                    optional(QStringLiteral("数量"), BatchType::Number),
                    optional(QStringLiteral("折扣"), BatchType::Number),
                    optional(QStringLiteral("赠送"), BatchType::Bool)};
    registerBatchOp(QStringLiteral("pos-sale"),
                    QStringLiteral("前台零售收款：仓库, 帐户, 整单折扣, 抹零金额, 实收金额, 退货, "
                                   "lines [{货品, 数量, 折扣, 赠送}]；值为小票号"),
                    QStringLiteral("前台零售"), fields, posSale);
}

} // namespace varelo
