/*
 * Builds the fixed table of bill-kind descriptors once and answers lookups into it by kind ID,
 * header table name or ledger IOFlag. makeKinds appends one BillKind per kind in BillKindId order.
 * billKind depends on that order, because it indexes the list with the enum's integer value. Each
 * descriptor starts as BillKind{id}, so any field a kind does not set keeps the struct's default,
 * such as ioFlag -1, an empty line table or hasAudit true. The references and pointers returned
 * point into one static list and stay valid for the rest of the program.
 */
#include "billkind.h"

namespace varelo {

namespace {

// The add calls must follow BillKindId order, since billKind finds a kind by its position. A kind
// inserted anywhere but at its enum position would make every later lookup return the wrong
// descriptor.
QList<BillKind> makeKinds()
{
    const QString opHelp = QStringLiteral("库房管理\\单据操作.html");
    const QStringList stockHeader = {QStringLiteral("部门ID"), QStringLiteral("仓库ID"),
                                     QStringLiteral("往来单位ID"), QStringLiteral("业务类型")};
    // These lists name the header references that hold -1 when nothing was chosen. Trade kinds
    // make the salesman optional but not the counterparty.
    const QStringList stockOptional = {QStringLiteral("部门ID"), QStringLiteral("往来单位ID")};
    const QStringList tradeHeader = {QStringLiteral("部门ID"), QStringLiteral("仓库ID"),
                                     QStringLiteral("往来单位ID"), QStringLiteral("业务员ID"),
                                     QStringLiteral("业务类型")};
    const QStringList tradeOptional = {QStringLiteral("部门ID"), QStringLiteral("业务员ID")};

    QList<BillKind> k;
    auto add = [&k](BillKind kind) { k.append(std::move(kind)); };

    BillKind b{BillKindId::StockIn};
    b.title = b.headerTable = QStringLiteral("入库单");
    b.lineTable = QStringLiteral("入库单子表");
    b.prefix = QStringLiteral("YK");
    b.ioFlag = 1;
    b.direction = StockDirection::In;
    b.priceSource = PriceSource::AverageCostEditable;
    b.windowClass = QStringLiteral("TfrmBillinvoke");
    b.helpTopic = opHelp;
    b.headerColumns = stockHeader;
    b.optionalRefColumns = stockOptional;
    add(b);

    // Reassigning from BillKind{id} clears every field set for the previous kind, so
    // priceWarehouse, businessType or hasTotal never carry over from one kind to the next.
    b = BillKind{BillKindId::StockOut};
    b.title = b.headerTable = QStringLiteral("出库单");
    b.lineTable = QStringLiteral("出库单子表");
    b.prefix = QStringLiteral("CK");
    b.ioFlag = 0;
    b.direction = StockDirection::Out;
    b.priceSource = PriceSource::AverageCost;
    b.windowClass = QStringLiteral("TfrmBillOutVoke");
    b.helpTopic = opHelp;
    b.headerColumns = stockHeader;
    b.optionalRefColumns = stockOptional;
    add(b);

    b = BillKind{BillKindId::Transfer};
    b.title = b.headerTable = QStringLiteral("调拨单");
    b.lineTable = QStringLiteral("调拨单子表");
    b.prefix = QStringLiteral("DB");
    b.ioFlag = 2;
    b.direction = StockDirection::Transfer;
    b.priceSource = PriceSource::AverageCost;
    b.priceWarehouse = PriceWarehouse::SendingWarehouse;
    // Written to the header; the ledger rows say "调拨入库" and "调拨出库".
    b.businessType = QStringLiteral("仓库调拨");
    b.windowClass = QStringLiteral("TfrmBillChangeStore");
    b.helpTopic = opHelp;
    // Transfer has no single 仓库ID column; the two warehouse columns replace it, and the default
    // price comes from the sending warehouse.
    b.headerColumns = {QStringLiteral("部门ID"), QStringLiteral("调出仓库ID"),
                       QStringLiteral("调入仓库ID"), QStringLiteral("往来单位ID"),
                       QStringLiteral("业务类型")};
    b.optionalRefColumns = stockOptional;
    add(b);

    b = BillKind{BillKindId::Assembly};
    b.title = b.headerTable = QStringLiteral("组装拆卸单");
    b.lineTable = QStringLiteral("组装拆卸单子表");
    b.prefix = QStringLiteral("ZX");
    b.ioFlag = 3;
    b.direction = StockDirection::Assembly;
    b.priceSource = PriceSource::AverageCost;
    b.windowClass = QStringLiteral("TfrmBillZZCXD");
    b.helpTopic = QStringLiteral("库房管理\\组装拆卸.html");
    // The assembled product's ID, quantity, price and amount sit in the header, and the kind has
    // no 总金额 column.
    b.hasTotal = false;
    b.headerColumns = stockHeader + QStringList{QStringLiteral("货品ID"), QStringLiteral("数量"),
                                                QStringLiteral("单价"), QStringLiteral("金额")};
    b.optionalRefColumns = stockOptional;
    add(b);

    b = BillKind{BillKindId::Stocktake};
    b.title = b.headerTable = QStringLiteral("盘点单");
    b.lineTable = QStringLiteral("盘点单子表");
    b.prefix = QStringLiteral("PD");
    b.ioFlag = 4;
    b.direction = StockDirection::Stocktake;
    b.priceSource = PriceSource::AverageCost;
    b.stocktakeFlag = true;
    // Written to the header; the ledger rows say "盘盈入库" or "盘亏出库".
    b.businessType = QStringLiteral("库存盘点");
    b.windowClass = QStringLiteral("TfrmBillPDD");
    b.helpTopic = QStringLiteral("库房管理\\盘点单.html");
    b.headerColumns = stockHeader;
    b.optionalRefColumns = stockOptional;
    b.extraLineColumns = {QStringLiteral("帐面数量"), QStringLiteral("帐面金额")};
    add(b);

    // One row per trade kind; the loop below derives the remaining names from it.
    struct Trade
    {
        BillKindId id;
        const char *table, *prefix, *cls;
        int flag;
        StockDirection dir;
        PriceSource price;
        PriceWarehouse wh;
    };
    const Trade trades[] = {
        {BillKindId::PurchaseReceipt, "采购收货单", "CS", "TfrmBillCGSHD", 5, StockDirection::In,
         PriceSource::PurchasePrice, PriceWarehouse::None},
        {BillKindId::PurchaseReturn, "采购退货单", "CT", "TfrmBillCGTHD", 6, StockDirection::Out,
         PriceSource::PurchasePrice, PriceWarehouse::None},
        {BillKindId::SalesDelivery, "销售出货单", "XC", "TfrmBillXSCHD", 7, StockDirection::Out,
         PriceSource::WholesalePrice, PriceWarehouse::BillWarehouse},
        {BillKindId::SalesReturn, "销售退货单", "XT", "TfrmBillXSTHD", 8, StockDirection::In,
         PriceSource::WholesalePrice, PriceWarehouse::BillWarehouse},
    };
    for (const Trade &t : trades) {
        b = BillKind{t.id};
        b.title = b.headerTable = QString::fromUtf8(t.table);
        // The line table is the header name plus "子表", so 采购收货单 gives 采购收货单子表. The business type
        // is the first four characters, so 销售退货单 gives 销售退货.
        b.lineTable = b.headerTable + QStringLiteral("子表");
        b.prefix = QLatin1String(t.prefix);
        b.ioFlag = t.flag;
        b.direction = t.dir;
        b.businessType = b.headerTable.left(4);
        b.priceSource = t.price;
        b.priceWarehouse = t.wh;
        b.windowClass = QLatin1String(t.cls);
        b.helpTopic = opHelp;
        b.headerColumns = tradeHeader;
        b.optionalRefColumns = tradeOptional;
        add(b);
    }

    // Payment and receipt set no lineTable, so hasLines() is false and they have no goods lines.
    // Their ioFlag stays -1, direction stays None and helpTopic stays empty.
    for (auto [id, table, prefix, cls] :
         {std::tuple{BillKindId::Payment, "付款单", "FK", "TfrmBillFKD"},
          std::tuple{BillKindId::Receipt, "收款单", "SK", "TfrmBillSKD"}}) {
        b = BillKind{id};
        b.title = b.headerTable = QString::fromUtf8(table);
        b.prefix = QLatin1String(prefix);
        b.windowClass = QLatin1String(cls);
        b.priceWarehouse = PriceWarehouse::None;
        b.hasTotal = false;
        b.headerColumns = {QStringLiteral("部门ID"), QStringLiteral("帐户ID"),
                           QStringLiteral("往来单位ID"), QStringLiteral("金额"),
                           QStringLiteral("收支类型")};
        b.optionalRefColumns = {QStringLiteral("部门ID"), QStringLiteral("往来单位ID")};
        add(b);
    }

    b = BillKind{BillKindId::Pos};
    b.title = b.headerTable = QStringLiteral("POS单");
    b.lineTable = QStringLiteral("POS单子表");
    b.prefix = QStringLiteral("POS");
    b.ioFlag = 9;
    // POS carries two ledger codes: 9 for a sale and 10 for a return. billKindByIOFlag maps both
    // back to this kind.
    b.ioFlagReturn = 10;
    b.direction = StockDirection::PosByType;
    b.priceSource = PriceSource::AverageCost;
    b.windowClass = QStringLiteral("TfrmBillPOS");
    // POS bills have no 审核, 审核人 or 审核日期 columns, and they list no optional reference columns.
    b.hasAudit = false;
    b.headerColumns = {QStringLiteral("帐户ID"),     QStringLiteral("仓库ID"),
                       QStringLiteral("往来单位ID"), QStringLiteral("抹零金额"),
                       QStringLiteral("应收金额"),   QStringLiteral("折扣金额"),
                       QStringLiteral("单据类型")};
    b.extraLineColumns = {QStringLiteral("折扣"), QStringLiteral("实价"), QStringLiteral("成本价"),
                          QStringLiteral("成本金额")};
    add(b);

    return k;
}

} // namespace

const QList<BillKind> &billKinds()
{
    // This is a function-local static, so it is built on the first call, initialised thread-safely
    // under the language's rules and never rebuilt.
    static const QList<BillKind> kinds = makeKinds();
    return kinds;
}

const BillKind &billKind(BillKindId id)
{
    // The enum value is the list index; for example, Stocktake (4) is the fifth descriptor.
    return billKinds().at(static_cast<int>(id));
}

const BillKind *billKindByTable(const QString &table)
{
    for (const BillKind &k : billKinds()) {
        // The match is exact and case-sensitive. The first hit wins, and no two kinds share a
        // header table name.
        if (k.headerTable == table)
            return &k;
    }
    return nullptr;
}

const BillKind *billKindByIOFlag(int ioFlag)
{
    for (const BillKind &k : billKinds()) {
        // The return code is compared only for a non-negative argument, so the -1 that non-POS
        // kinds hold in ioFlagReturn never matches. An argument of 10 finds POS through
        // ioFlagReturn.
        if (k.ioFlag == ioFlag || (ioFlag >= 0 && k.ioFlagReturn == ioFlag))
            return &k;
    }
    return nullptr;
}

} // namespace varelo
