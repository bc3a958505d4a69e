/*
 * Defines the batch steps that enter opening stock, mark it complete and cancel that mark, each
 * going through OpeningStockService. The opening-stock step resolves its warehouse and product by
 * ID or by name and checks that quantity and cost are not negative. It then saves the row and
 * returns the row's ID as the step value. The completion step checks the period and supplies a
 * default start date. The cancel step keeps the documents unless told not to.
 */
#include "batch.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/openingstock.h"

#include <QJsonObject>

// Opening steps:
//   {"op": "opening-stock", "仓库": "主仓库", "货品": "P001", "数量": 10, "成本价": 2.5}
//   {"op": "complete-opening", "年度": 2009, "期间": 5, "起始日期": "2009-05-01"}
//   {"op": "cancel-opening", "保留单据": true}
namespace varelo {

namespace {

// Lookups run inside runGuarded, so a thrown Refusal comes back as a failed Result instead of
// escaping. An ID key such as 仓库ID wins over the name key when both are given, and the ID is not
// checked here. *value receives row.id only when the save succeeds.
Result openingStock(TDM &dm, const QJsonObject &step, QString *value)
{
    OpeningStockRow row;
    const Result read = runGuarded(
        [&] {
            // by name (or code), or by ID under the column name
            if (step.contains(QStringLiteral("仓库ID"))) {
                row.warehouseId = step.value(QStringLiteral("仓库ID")).toInt();
            } else {
                const QString wh = step.value(QStringLiteral("仓库")).toVariant().toString();
                const LookupResult w = dm.findWarehouse(wh);
                if (!w.found)
                    throw Refusal(QStringLiteral("无此仓库请检查输入！ (") + wh + QLatin1Char(')'));
                row.warehouseId = w.id;
            }
            if (step.contains(QStringLiteral("货品ID"))) {
                row.productId = step.value(QStringLiteral("货品ID")).toInt();
            } else {
                const QString code = step.value(QStringLiteral("货品")).toVariant().toString();
                const ProductInfo p = dm.findProduct(code);
                if (!p.found)
                    throw Refusal(QStringLiteral("无此商品编号！ (") + code + QLatin1Char(')'));
                row.productId = p.id;
            }
        },
        QStringLiteral("读取批处理步骤出错！"));
    if (!read)
        return read;
    // These are read outside the guard: a missing or non-numeric 数量 or 成本价 becomes 0, which passes
    // the sign checks below.
    row.quantity = step.value(QStringLiteral("数量")).toDouble();
    row.cost = step.value(QStringLiteral("成本价")).toDouble();
    // the opening-stock dialog takes no negative figures
    if (row.quantity < 0)
        return Result::failure(QStringLiteral("数量不能为负数！"));
    if (row.cost < 0)
        return Result::failure(QStringLiteral("成本价不能为负数！"));
    // For example, 数量 10 at 成本价 2.5 gives an amount of 25.
    row.amount = row.quantity * row.cost;
    const Result r = OpeningStockService(dm).save(row);
    if (r)
        *value = QString::number(row.id);
    return r;
}

Result completeOpening(TDM &dm, const QJsonObject &step, QString *)
{
    // A missing 年度 or 期间 reads as 0, so a missing period fails the 1-to-12 check, while the year
    // is passed on unchecked.
    const int year = step.value(QStringLiteral("年度")).toInt();
    const int month = step.value(QStringLiteral("期间")).toInt();
    if (month < 1 || month > 12)
        return Result::failure(QStringLiteral("期间应在1到12之间"));
    // a given date is checked by the runner; none means the first day of the period
    QDate start = QDate::fromString(step.value(QStringLiteral("起始日期")).toString(), Qt::ISODate);
    // Without 起始日期 the start is the first day of the period: 年度 2009 and 期间 5 give 2009-05-01.
    if (!step.contains(QStringLiteral("起始日期")))
        start = QDate(year, month, 1);
    const Result r = OpeningStockService(dm).complete(year, month, start);
    // A service failure with no message gets a generic one, but its detail is kept.
    if (!r && r.message.isEmpty())
        return Result::failure(QStringLiteral("期初完成失败！"), r.detail);
    return r ? Result::success(QStringLiteral("期初完成！")) : r;
}

Result cancelOpening(TDM &dm, const QJsonObject &step, QString *)
{
    // toBool(true) makes an absent 保留单据 keep the documents.
    const bool keep = step.value(QStringLiteral("保留单据")).toBool(true);
    const Result r = OpeningStockService(dm).cancel(keep);
    return r ? Result::success(QStringLiteral("已取消期初完成！")) : r;
}

} // namespace

// Each registration gives the op name, help text, the right checked before running, the declared
// fields and the handler. opening-stock declares warehouse and product as required references,
// plus numeric quantity and cost.
void registerInventoryBatchOps()
{
    registerBatchOp(QStringLiteral("opening-stock"),
                    QStringLiteral("期初库存：仓库,货品,数量,成本价；值为期初库存行ID"),
                    QStringLiteral("期初库存"),
                    {reference(QStringLiteral("仓库"), true) +
                         reference(QStringLiteral("货品"), true) +
                         QList<BatchField>{required(QStringLiteral("数量"), BatchType::Number),
                                           required(QStringLiteral("成本价"), BatchType::Number)},
                     {}},
                    openingStock);
    registerBatchOp(QStringLiteral("complete-opening"),
                    QStringLiteral("期初完成：年度,期间,起始日期"),
                    QStringLiteral("期初库存设置完成"),
                    {{required(QStringLiteral("年度"), BatchType::Integer),
                      required(QStringLiteral("期间"), BatchType::Integer),
                      optional(QStringLiteral("起始日期"), BatchType::Date)},
                     {}},
                    completeOpening);
    registerBatchOp(QStringLiteral("cancel-opening"),
                    QStringLiteral("取消期初完成：保留单据(默认true)"),
                    QStringLiteral("取消期初库存设置完成"),
                    {{optional(QStringLiteral("保留单据"), BatchType::Bool)}, {}}, cancelOpening);
}

} // namespace varelo
