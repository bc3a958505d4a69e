/*
 * Holds the rules of the three stock bill kinds that apply around a save: the input check, the
 * assembly's value balance, and completing figures before the write. It also has two small
 * helpers, one on the assembly's type and one on the stocktake's counted value. Header values are
 * read from bill.fields by column name; refOf turns an absent reference into 0, which every check
 * treats as not chosen.
 */
#include "stockbills.h"

#include "data/tdm.h"

namespace varelo {

namespace {

// A missing or null column counts as 0, so an unchosen reference fails the ≤ 0 checks below.
int refOf(const Bill &bill, const char *column)
{
    const QVariant v = bill.fields.value(QString::fromUtf8(column));
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

} // namespace

bool isStockBillKind(BillKindId kind)
{
    return kind == BillKindId::Transfer || kind == BillKindId::Assembly ||
           kind == BillKindId::Stocktake;
}

AssemblyDirections assemblyDirections(const QString &type)
{
    if (type == QStringLiteral("组装"))
        return {true, false};
    if (type == QStringLiteral("拆卸"))
        return {false, true};
    return {false, false};
}

double stocktakeCountedAmount(double countedQty, double countedAmount)
{
    // For example, counted 0 with amount 3.5 posts 0, while counted 2 keeps 3.5.
    return countedQty == 0 ? 0 : countedAmount;
}

BillCheck checkStockBill(const Bill &bill)
{
    const QString no = QStringLiteral("单号");
    switch (bill.kind) {
    case BillKindId::Transfer: {
        const int out = refOf(bill, "调出仓库ID"), in = refOf(bill, "调入仓库ID");
        // This is compared before the missing-input checks, so two unchosen warehouses (both 0)
        // get this message rather than 请输入调出仓库！.
        if (out == in)
            return {QStringLiteral("调出仓与调入仓不能相同！"), QStringLiteral("调入仓库ID")};
        if (bill.billNo.trimmed().isEmpty())
            return {QStringLiteral("请输入单号!"), no};
        if (out <= 0)
            return {QStringLiteral("请输入调出仓库！"), QStringLiteral("调出仓库ID")};
        if (in <= 0)
            return {QStringLiteral("请输入调入仓库！"), QStringLiteral("调入仓库ID")};
        if (bill.lines.isEmpty())
            return {QStringLiteral("请输入货品"), QStringLiteral("lines")};
        return {};
    }
    case BillKindId::Assembly:
        if (bill.billNo.trimmed().isEmpty())
            return {QStringLiteral("请输入单号!"), no};
        if (bill.warehouseId() <= 0)
            return {QStringLiteral("请输入仓库！"), QStringLiteral("仓库ID")};
        if (bill.businessType().trimmed().isEmpty())
            return {QStringLiteral("请输入入库类型!"), QStringLiteral("业务类型")};
        if (refOf(bill, "货品ID") <= 0)
            return {QStringLiteral("请输入组装拆卸的货品!"), QStringLiteral("货品ID")};
        if (bill.lines.isEmpty())
            return {QStringLiteral("请输入被组装或拆卸的货品"), QStringLiteral("lines")};
        return {};
    case BillKindId::Stocktake:
        if (bill.billNo.trimmed().isEmpty())
            return {QStringLiteral("请输入单号!"), no};
        if (bill.warehouseId() <= 0)
            return {QStringLiteral("请输入仓库！"), QStringLiteral("仓库ID")};
        if (bill.lines.isEmpty())
            return {QStringLiteral("请输入货品"), QStringLiteral("lines")};
        return {};
    // Other kinds pass this check.
    default:
        return {};
    }
}

BillCheck checkStockBillAmounts(TDM &dm, const Bill &bill)
{
    if (bill.kind != BillKindId::Assembly)
        return {};
    // Line amounts are summed as they stand and compared with the header's 金额; a missing 金额 reads
    // as 0, so parts adding up to 0 would pass.
    double parts = 0;
    for (const BillLine &l : bill.lines)
        parts += l.amount;
    const double product = bill.fields.value(QStringLiteral("金额")).toDouble();
    // Both sides as they are stored: the float sum of the parts carries noise below a cent.
    if (dm.roundAmount(parts) != dm.roundAmount(product))
        return {QStringLiteral("组装拆卸的货品金额与明细货品金额不等！"), QStringLiteral("金额")};
    return {};
}

void prepareStockBill(TDM &dm, Bill &bill)
{
    if (bill.kind == BillKindId::Assembly) {
        const double qty = dm.roundAmount(bill.fields.value(QStringLiteral("数量")).toDouble());
        const double price = dm.roundAmount(bill.fields.value(QStringLiteral("单价")).toDouble());
        bill.fields.insert(QStringLiteral("数量"), qty);
        bill.fields.insert(QStringLiteral("单价"), price);
        // The product's amount comes from the rounded quantity and price. For example, with two
        // places, quantity 2 and price 3.333 give price 3.33 and amount 6.66.
        bill.fields.insert(QStringLiteral("金额"), dm.roundAmount(qty * price));
    } else if (bill.kind == BillKindId::Stocktake) {
        const QString bookQty = QStringLiteral("帐面数量"), bookAmount = QStringLiteral("帐面金额");
        const int warehouse = bill.warehouseId();
        for (BillLine &l : bill.lines) {
            // Lines that already carry both book figures keep them. A line missing either one has
            // both replaced by the warehouse's current quantity and amount from getStock.
            if (!l.extra.contains(bookQty) || !l.extra.contains(bookAmount)) {
                double q = 0, a = 0;
                dm.getStock(warehouse, l.productId, &q, &a);
                l.extra.insert(bookQty, q);
                l.extra.insert(bookAmount, a);
            }
            // Every line's book figures are rounded, whether they were fetched or already present.
            l.extra.insert(bookQty, dm.roundAmount(l.extra.value(bookQty).toDouble()));
            l.extra.insert(bookAmount, dm.roundAmount(l.extra.value(bookAmount).toDouble()));
        }
    }
}

} // namespace varelo
