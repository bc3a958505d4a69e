#pragma once

#include "bill.h"
#include "data/result.h"
#include "data/tdm.h"

#include <QDate>
#include <QString>

namespace varelo {

// Outcome of the input check of a bill: the message of the first missing input and what to
// focus (a header column name, "单号", or "lines" for the line grid).
struct BillCheck
{
    QString message;
    QString field;
    bool ok() const { return message.isEmpty(); }
};

// Saving, loading, auditing and unauditing bills of every kind. Each action is one transaction;
// failures come back as a Result with the user's message.
class BillService
{
public:
    explicit BillService(TDM &dm);

    // The first missing input of the bill, in the order the window checks its fields.
    static BillCheck check(const Bill &bill);
    // Lines whose price the clerk could not choose: each amount must be the rounded quantity ×
    // price, or have that price as its rounded unit price (an issue that emptied the stock); a
    // stocktake line counted as booked keeps the book amount.
    BillCheck checkLineAmounts(const Bill &bill);
    // Whether a bill date may be saved: not before the start of the current period (any date
    // while the opening is not completed and no period exists yet). Refused with
    // "单据日期不在本期间内，请重新输入日期!", or with the failure of reading the period.
    Result checkDate(const QDate &date);
    QString newBillNo(BillKindId kind, const QDate &date);
    // The bill total: the rounded sum of the lines' amounts.
    double recalcTotal(const QList<BillLine> &lines);
    // Quantity and price rounded, amount = the rounded product.
    void recalcLine(BillLine &line);

    // The unit price the line editor proposes for a chosen product.
    double defaultPrice(PriceSource source, int warehouseId, int productId);
    // Whether the line editor lets the user change the proposed price (average cost only with
    // 允许修改出库价).
    bool priceEditable(PriceSource source);
    // Code, name, type and unit of a product by its ID (found = false when there is none).
    ProductInfo product(int productId);

    // Writes the header and replaces all lines in one transaction. New bills (BillMode::New)
    // get a freshly drawn number for their date, whatever `bill.billNo` held, and the current
    // period; a number taken meanwhile by another workstation is drawn again. Changed bills
    // keep number, period and creating operator and must still be unaudited. On success `bill`
    // holds the number, ID, total and period stored.
    Result save(Bill &bill, BillMode mode);

    // Reads the header view and the line view.
    Result load(BillKindId kind, const QString &billNo, Bill *bill);

    // The checks of the audit button before an audit (audited = false) or an unaudit: opening
    // completed, stocktake state, and for an unaudit the bill's period. `year`/`period` are the
    // bill's.
    Result auditGuards(BillKindId kind, bool audited, int year, int period);

    // Audit and unaudit in one transaction each, with the guards checked again inside it. A
    // refusal of a posting rule comes back as its own message; other failures as "审核失败！"
    // or "反审核失败！". Success is logged ("审核单据", "反审核单据") under the kind's title.
    Result audit(BillKindId kind, const QString &billNo);
    Result unaudit(BillKindId kind, const QString &billNo);

private:
    void checkGuards(const BillKind &kind, const PostingState &state);
    Result post(BillKindId kindId, const QString &billNo, bool audit);

    TDM &m_dm;
};

} // namespace varelo
