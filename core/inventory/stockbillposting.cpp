/*
 * Picks the audit posting rules of the transfer, assembly and stocktake kinds and provides two
 * helpers those rules share. One is the amount a stock-out takes from a warehouse; the other is
 * the unaudit, which replays the bill's 库存明细表 rows backwards through the StockLedger of the
 * posting context.
 */
#include "stockbillposting.h"

#include "billposting.h"
#include "data/sql.h"
#include "data/tdm.h"

namespace varelo {

PostingRules *transferPostingRules();
PostingRules *assemblyPostingRules();
PostingRules *stocktakePostingRules();

PostingRules *stockBillPostingRulesFor(BillKindId kind)
{
    switch (kind) {
    case BillKindId::Transfer:
        return transferPostingRules();
    case BillKindId::Assembly:
        return assemblyPostingRules();
    case BillKindId::Stocktake:
        return stocktakePostingRules();
    default:
        return nullptr;
    }
}

double carriedOutAmount(StockLedger &ledger, int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!ledger.readSummary(warehouseId, productId, &s))
        return a;
    // With a balance of 5 units worth 12.5, issuing q = 5 at a = 12 leaves a rounded 0, so 12.5 is
    // taken; q = 4 keeps a. With no summary row, a is used.
    return ledger.dm().roundAmount(s.balanceQty - q) == 0 ? s.balanceAmount : a;
}

void reverseBillMovements(PostingContext &ctx)
{
    // The 'reversed' flag in ctx.scratch makes every later call in the same context return at
    // once.
    const QString done = QStringLiteral("reversed");
    if (ctx.scratch.contains(done))
        return;
    ctx.scratch.insert(done, true);

    struct Row
    {
        int warehouseId, productId;
        bool inbound;
        double qty, amount;
    };
    QList<Row> rows;
    QSqlQuery q = sql::select(ctx.dm.conn(),
                              QStringLiteral("select 仓库ID,货品ID,业务类型,入库数量,入库金额,"
                                             "出库数量,出库金额 from 库存明细表 where 单号=? and "
                                             "IOFlag=? order by ID"),
                              {ctx.header.billNo, ctx.kind.ioFlag});
    while (q.next()) {
        // A row counts as received when its 业务类型 ends with 入库; it then takes the 入库 columns,
        // otherwise the 出库 ones.
        const bool in = q.value(2).toString().endsWith(QStringLiteral("入库"));
        rows.append({q.value(0).toInt(), q.value(1).toInt(), in, q.value(in ? 3 : 5).toDouble(),
                     q.value(in ? 4 : 6).toDouble()});
    }
    // All rows are read and the query finished before any reversal runs its own statements on the
    // same connection.
    q.finish();
    for (const Row &r : rows) {
        if (r.inbound)
            ctx.ledger.reverseStockIn(r.warehouseId, r.productId, r.qty, r.amount);
        else
            ctx.ledger.reverseStockOut(r.warehouseId, r.productId, r.qty, r.amount);
    }
}

} // namespace varelo
