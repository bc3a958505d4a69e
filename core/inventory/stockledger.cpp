#include "stockledger.h"

#include "data/sql.h"
#include "data/tdm.h"

#include <QSqlError>

#include <algorithm>

namespace varelo {

namespace {

const QString kUpdateSummary = QStringLiteral(
    "update 库存汇总表 set 入库数量=?,入库金额=?,出库数量=?,出库金额=?,结存数量=?,结存金额=? "
    "where 仓库ID=? and 货品ID=? and 年度=? and 期间=?");
const QString kInsertSummary = QStringLiteral(
    "insert into 库存汇总表 (年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,出库数量,"
    "出库金额,结存数量,结存金额) values (?,?,?,?,0,0,?,?,?,?,?,?)");
const QString kUpdateCurrent =
    QStringLiteral("update 当前库存表 set 数量=?,金额=? where 仓库ID=? and 货品ID=?");
const QString kInsertCurrent =
    QStringLiteral("insert into 当前库存表 (仓库ID,货品ID,数量,金额) values (?,?,?,?)");
const QString kInsertOpening = QStringLiteral(
    "insert into 期初库存表 (仓库ID,货品ID,数量,成本价,金额,排序) values (?,?,0,0,0,?)");
const QString kHasOpening = QStringLiteral("select 1 from 期初库存表 where 仓库ID=? and 货品ID=?");
const QString kHasOpeningLedger =
    QStringLiteral("select 1 from 库存明细表 where 年度=? and 期间=? and 货品ID=? and 仓库ID=? and "
                   "业务类型='期初库存' and 单号 is null");
const QString kInsertOpeningLedger = QStringLiteral(
    "insert into 库存明细表 (年度,期间,货品ID,仓库ID,业务类型,结存数量,结存单价,结存金额) "
    "values (?,?,?,?,'期初库存',0,0,0)");
const QString kInsertMovement = QStringLiteral(
    "insert into 库存明细表 (年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,日期,部门ID,仓库ID,"
    "操作员ID,往来单位ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额,业务员ID,"
    "销售单价,销售金额,退货单价,退货金额,销售折扣) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

} // namespace

StockLedger::StockLedger(TDM &dm, int year, int period, bool allowNegative)
    : m_dm(dm)
    , m_conn(dm.conn())
    , m_year(year)
    , m_period(period)
    , m_allowNegative(allowNegative)
    , m_selectSummary(QStringLiteral("select 入库数量,入库金额,出库数量,出库金额,结存数量,结存金额 "
                                     "from 库存汇总表 where 仓库ID=? and 货品ID=? and 年度=? and "
                                     "期间=?") +
                      dm.conn().dialect().forUpdate())
{
    m_dm.decimals(); // read once, before the first line
}

double StockLedger::round(double v)
{
    return m_dm.roundAmount(v);
}

void StockLedger::hold(int warehouseId, int productId, bool found, const StockSummary &s)
{
    m_held.insert(StockKey{warehouseId, productId}, Held{found, s});
}

namespace {

StockSummary summaryFrom(const QSqlQuery &q, int first)
{
    // Columns a rule never wrote read as 0.
    StockSummary s;
    s.inQty = q.value(first).toDouble();
    s.inAmount = q.value(first + 1).toDouble();
    s.outQty = q.value(first + 2).toDouble();
    s.outAmount = q.value(first + 3).toDouble();
    s.balanceQty = q.value(first + 4).toDouble();
    s.balanceAmount = q.value(first + 5).toDouble();
    return s;
}

} // namespace

void StockLedger::lockSummaries(QList<StockKey> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // One warehouse at a time and products in bounded chunks, each statement locking in
    // (warehouse, product) order, so the locks of the whole bill are taken in that order.
    constexpr qsizetype kChunk = 500;
    qsizetype i = 0;
    while (i < keys.size()) {
        const int w = keys.at(i).warehouseId;
        QList<int> products;
        while (i < keys.size() && keys.at(i).warehouseId == w && products.size() < kChunk)
            products.append(keys.at(i++).productId);
        QString marks = QStringLiteral("?");
        for (qsizetype k = 1; k < products.size(); ++k)
            marks += QStringLiteral(",?");
        QVariantList values{m_year, m_period, w};
        for (int p : products) {
            values.append(p);
            hold(w, p, false, StockSummary()); // until the row is found below
        }
        QSqlQuery &q =
            sql::exec(m_conn,
                      QStringLiteral(
                          "select 货品ID,入库数量,入库金额,出库数量,出库金额,结存数量,结存金额 "
                          "from 库存汇总表 where 年度=? and 期间=? and 仓库ID=? and 货品ID in (%1) "
                          "order by 货品ID")
                              .arg(marks) +
                          m_conn.dialect().forUpdate(),
                      values);
        while (q.next())
            hold(w, q.value(0).toInt(), true, summaryFrom(q, 1));
        q.finish();
    }
}

bool StockLedger::readSummary(int warehouseId, int productId, StockSummary *s)
{
    const auto it = m_held.constFind(StockKey{warehouseId, productId});
    if (it != m_held.constEnd()) {
        *s = it->summary;
        return it->found;
    }
    QSqlQuery &q = sql::exec(m_conn, m_selectSummary, {warehouseId, productId, m_year, m_period});
    const bool found = q.next();
    *s = found ? summaryFrom(q, 0) : StockSummary();
    q.finish();
    hold(warehouseId, productId, found, *s);
    return found;
}

double StockLedger::averageCost(int warehouseId, int productId)
{
    StockSummary s;
    // The summary's balance is the current stock; without a row, ask the current stock itself.
    if (!readSummary(warehouseId, productId, &s))
        return m_dm.averageCost(productId, warehouseId);
    return s.balanceQty == 0 ? 0 : round(s.balanceAmount / s.balanceQty);
}

double StockLedger::returnCost(int warehouseId, int productId)
{
    StockSummary s;
    double held = 0;
    if (readSummary(warehouseId, productId, &s)) {
        held = s.balanceQty;
    } else {
        double amount = 0;
        m_dm.getStock(warehouseId, productId, &held, &amount);
    }
    if (held != 0)
        return averageCost(warehouseId, productId);
    QSqlQuery &q = sql::exec(
        m_conn,
        QStringLiteral("select 入库数量,入库金额,出库数量,出库金额 from 库存明细表 where 仓库ID=? "
                       "and 货品ID=? and 单号 is not null and (入库数量<>0 or 出库数量<>0) "
                       "order by ID desc limit 1"),
        {warehouseId, productId});
    double cost = 0;
    if (q.next()) {
        const double inQty = q.value(0).toDouble();
        const double qty = inQty != 0 ? inQty : q.value(2).toDouble();
        const double amount = inQty != 0 ? q.value(1).toDouble() : q.value(3).toDouble();
        cost = round(amount / qty);
    }
    q.finish();
    return cost;
}

void StockLedger::saveSummary(int warehouseId, int productId, const StockSummary &s)
{
    sql::execute(m_conn, kUpdateSummary,
                 {s.inQty, s.inAmount, s.outQty, s.outAmount, s.balanceQty, s.balanceAmount,
                  warehouseId, productId, m_year, m_period});
    hold(warehouseId, productId, true, s);
    setCurrentStock(warehouseId, productId, s.balanceQty, s.balanceAmount);
}

void StockLedger::setCurrentStock(int warehouseId, int productId, double qty, double amount)
{
    // The current row normally exists with the summary row; if it went missing, put it back
    // rather than leave the running balance without the posting.
    if (sql::execute(m_conn, kUpdateCurrent, {qty, amount, warehouseId, productId}) == 0)
        sql::execute(m_conn, kInsertCurrent, {warehouseId, productId, qty, amount});
}

void StockLedger::createSummary(int warehouseId, int productId, const StockSummary &s)
{
    try {
        sql::execute(m_conn, kInsertSummary,
                     {m_year, m_period, warehouseId, productId, s.inQty, s.inAmount, s.outQty,
                      s.outAmount, s.balanceQty, s.balanceAmount});
    } catch (const SqlError &e) {
        // Another workstation created the same row since we looked.
        if (m_conn.dialect().isUniqueViolation(e.error()))
            throw UniqueRace(e.context(), e.error());
        throw;
    }
    hold(warehouseId, productId, true, s);
    // A pair may have its opening rows already: 期初库存表 keeps one row per pair for good, and
    // a period whose close was cancelled may have left its opening ledger row.
    if (!sql::exists(m_conn, kHasOpening, {warehouseId, productId})) {
        if (m_nextOpeningSort == 0)
            m_nextOpeningSort = m_dm.nextSortOrder(QStringLiteral("期初库存表"));
        sql::execute(m_conn, kInsertOpening, {warehouseId, productId, m_nextOpeningSort++});
    }
    if (!sql::exists(m_conn, kHasOpeningLedger, {m_year, m_period, productId, warehouseId}))
        sql::execute(m_conn, kInsertOpeningLedger, {m_year, m_period, productId, warehouseId});
    setCurrentStock(warehouseId, productId, s.balanceQty, s.balanceAmount);
}

void StockLedger::refuseNegative(const StockSummary &s, const char *qtyMessage,
                                 const char *amountMessage)
{
    if (s.balanceQty < 0 && !m_allowNegative)
        throw Refusal(QString::fromUtf8(qtyMessage));
    // A negative amount is accepted only together with a negative quantity.
    if (s.balanceAmount < 0 && (!m_allowNegative || s.balanceQty >= 0))
        throw Refusal(QString::fromUtf8(amountMessage));
}

void StockLedger::postStockIn(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s)) {
        s.inQty = s.balanceQty = round(q);
        s.inAmount = s.balanceAmount = round(a);
        createSummary(warehouseId, productId, s);
        return;
    }
    s.inQty = round(s.inQty + q);
    s.inAmount = round(s.inAmount + a);
    s.balanceQty = round(s.balanceQty + q);
    s.balanceAmount = round(s.balanceAmount + a);
    saveSummary(warehouseId, productId, s);
}

double StockLedger::postStockOut(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s)) {
        if (!m_allowNegative)
            throw Refusal(QStringLiteral("系统不允许产生负库存，审核失败！"));
        // Nothing held: an issue of nothing carries nothing.
        a = round(q) == 0 ? 0 : round(a);
        s.outQty = round(q);
        s.outAmount = a;
        s.balanceQty = round(-q);
        s.balanceAmount = round(-a);
        createSummary(warehouseId, productId, s);
        return a;
    }
    s.balanceQty = round(s.balanceQty - q);
    // Emptying the stock issues exactly the value that remains, whatever the line's amount
    // (quantity × a rounded average cost, or a price typed by the clerk) came to.
    a = s.balanceQty == 0 ? s.balanceAmount : round(a);
    s.outQty = round(s.outQty + q);
    s.outAmount = round(s.outAmount + a);
    s.balanceAmount = round(s.balanceAmount - a);
    refuseNegative(s, "审核将导致负库存数量，不能进行审核!", "审核将导致负库存金额，不能进行审核!");
    saveSummary(warehouseId, productId, s);
    return a;
}

void StockLedger::loadMovements(const QString &billNo)
{
    m_posted.clear();
    QSqlQuery &q =
        sql::exec(m_conn,
                  QStringLiteral("select 子表ID,仓库ID,货品ID,入库数量,入库金额,出库数量,"
                                 "出库金额 from 库存明细表 where 单号=? order by ID"),
                  {billNo});
    while (q.next()) {
        Posted p;
        p.lineId = q.value(0);
        p.key = StockKey{q.value(1).toInt(), q.value(2).toInt()};
        const double inQty = q.value(3).toDouble(), inAmount = q.value(4).toDouble();
        p.inbound = inQty != 0 || inAmount != 0;
        p.qty = p.inbound ? inQty : q.value(5).toDouble();
        p.amount = p.inbound ? inAmount : q.value(6).toDouble();
        m_posted.append(p);
    }
    q.finish();
}

double StockLedger::postedAmount(int warehouseId, int productId, bool inbound, double q, double a)
{
    const StockKey key{warehouseId, productId};
    const double rq = round(q);
    for (Posted &p : m_posted) {
        if (p.used || p.key != key || round(p.qty) != rq)
            continue;
        // A movement of nothing fills neither side: it matches either way.
        if (p.inbound != inbound && (p.qty != 0 || p.amount != 0))
            continue;
        if (!m_lineId.isNull() && !p.lineId.isNull() &&
            p.lineId.toLongLong() != m_lineId.toLongLong())
            continue;
        p.used = true;
        return p.amount;
    }
    return round(a);
}

double StockLedger::reverseStockIn(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s))
        throw Refusal(QStringLiteral("库存汇总数据不存在，不能进行反审核!"));
    a = postedAmount(warehouseId, productId, true, q, a);
    s.inQty = round(s.inQty - q);
    s.inAmount = round(s.inAmount - a);
    s.balanceQty = round(s.balanceQty - q);
    s.balanceAmount = round(s.balanceAmount - a);
    // Checked on the balance as it comes out: zeroing the amount of an emptied quantity would
    // hide a negative amount, and drop a positive one from the books.
    refuseNegative(s, "反审核将导致负库存数量，不能进行反审核!",
                   "反审核将导致负库存金额，不能进行反审核!");
    saveSummary(warehouseId, productId, s);
    return a;
}

double StockLedger::reverseStockOut(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s))
        throw Refusal(QStringLiteral("库存汇总数据不存在，不能进行反审核!"));
    a = postedAmount(warehouseId, productId, false, q, a);
    s.outQty = round(s.outQty - q);
    s.outAmount = round(s.outAmount - a);
    s.balanceQty = round(s.balanceQty + q);
    s.balanceAmount = round(s.balanceAmount + a);
    saveSummary(warehouseId, productId, s);
    return a;
}

void StockLedger::writeMovementRow(const MovementRow &r)
{
    sql::execute(m_conn, kInsertMovement,
                 {m_year,         m_period,       r.headerId,    r.lineId,
                  r.ioFlag,       r.businessType, r.billNo,      m_conn.dialect().date(r.date),
                  r.departmentId, r.warehouseId,  r.operatorId,  r.counterpartyId,
                  r.productId,    r.inQty,        r.inPrice,     r.inAmount,
                  r.outQty,       r.outPrice,     r.outAmount,   r.salesmanId,
                  r.salesPrice,   r.salesAmount,  r.returnPrice, r.returnAmount,
                  r.discount});
}

void StockLedger::deleteMovementRows(const QString &billNo)
{
    sql::execute(m_conn, QStringLiteral("delete from 库存明细表 where 单号=?"), {billNo});
}

} // namespace varelo
