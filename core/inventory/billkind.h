#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace varelo {

// Every kind of bill the system keeps. The order is fixed: the ledger's IOFlag values and the
// drill-downs of the reports map onto it through BillKind::ioFlag.
enum class BillKindId {
    StockIn,
    StockOut,
    Transfer,
    Assembly,
    Stocktake,
    PurchaseReceipt,
    PurchaseReturn,
    SalesDelivery,
    SalesReturn,
    Payment,
    Receipt,
    Pos,
};

// How a goods bill moves stock at audit.
enum class StockDirection {
    None,      // no goods lines (payment, receipt)
    In,        // every line through the stock-in rule
    Out,       // every line through the stock-out rule
    Transfer,  // each line out of the sending and into the receiving warehouse
    Assembly,  // header product and parts move in opposite directions by the bill's type
    Stocktake, // in or out by the difference between counted and booked figures
    PosByType, // retail: out for a sale, in for a return (单据类型)
};

// Which default unit price the line editor proposes for a chosen product.
enum class PriceSource {
    AverageCost = 0, // average cost in the warehouse, read-only unless 允许修改出库价
    AverageCostEditable = 1,
    WholesalePrice = 2, // 批发价
    PurchasePrice = 3,  // 采购价
};

// Which warehouse the line editor is given for the default price.
enum class PriceWarehouse { None, BillWarehouse, SendingWarehouse };

// The description of one bill kind: its tables, number prefix, ledger code and posting
// direction. One table of these drives saving, loading, auditing and unauditing of every kind.
struct BillKind
{
    BillKindId id;
    QString title;         // window title and log module; equals the header table name
    QString headerTable;   // 入库单
    QString lineTable;     // 入库单子表; empty for bills without lines
    QString prefix;        // bill number prefix, "YK"
    int ioFlag = -1;       // IOFlag of its ledger rows (-1: none); POS: the sale's flag
    int ioFlagReturn = -1; // POS return (10)
    StockDirection direction = StockDirection::None;
    // A fixed 业务类型, written to the header at save and, for the kinds whose lines all go one
    // way, to the ledger; empty = the bill's own type text (header 业务类型).
    QString businessType;
    PriceSource priceSource = PriceSource::AverageCostEditable;
    PriceWarehouse priceWarehouse = PriceWarehouse::BillWarehouse;
    bool stocktakeFlag = false; // the line editor fills book quantity and amount
    QString windowClass;
    QString helpTopic;
    bool hasAudit = true; // 审核, 审核人, 审核日期 exist (all but POS单)
    bool hasTotal = true; // header 总金额 exists
    // Header columns beyond 单号, 日期, 操作员ID, 备注, 年度, 期间, 总金额, written at save.
    QStringList headerColumns;
    // Header columns that hold -1 when nothing was chosen (department, counterparty, salesman).
    QStringList optionalRefColumns;
    // Line columns beyond 单号, 货品ID, 数量, 单价, 金额, 备注, 排序, written at save.
    QStringList extraLineColumns;

    QString headerView() const { return QStringLiteral("view") + headerTable; }
    QString lineView() const { return QStringLiteral("view") + lineTable; }
    bool hasLines() const { return !lineTable.isEmpty(); }
    bool hasHeaderColumn(const QString &c) const { return headerColumns.contains(c); }
};

// The descriptor of a kind.
const BillKind &billKind(BillKindId id);
// All kinds, in BillKindId order.
const QList<BillKind> &billKinds();
// The kind whose header table is `table`; null for an unknown name (a name that comes from data
// is checked against this table before it reaches a statement).
const BillKind *billKindByTable(const QString &table);
// The kind whose ledger rows carry `ioFlag` (0 to 10); null for none.
const BillKind *billKindByIOFlag(int ioFlag);

} // namespace varelo
