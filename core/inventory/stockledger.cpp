#include "stockledger.h"

#include "data/sql.h"
#include "data/tdm.h"

#include <QSqlError>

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
    m_held = Held{warehouseId, productId, found, s};
}

bool StockLedger::readSummary(int warehouseId, int productId, StockSummary *s)
{
    if (m_held && m_held->warehouseId == warehouseId && m_held->productId == productId) {
        *s = m_held->summary;
        return m_held->found;
    }
    QSqlQuery &q = sql::exec(m_conn, m_selectSummary, {warehouseId, productId, m_year, m_period});
    const bool found = q.next();
    *s = StockSummary();
    if (found) {
        // Columns a rule never wrote read as 0.
        s->inQty = q.value(0).toDouble();
        s->inAmount = q.value(1).toDouble();
        s->outQty = q.value(2).toDouble();
        s->outAmount = q.value(3).toDouble();
        s->balanceQty = q.value(4).toDouble();
        s->balanceAmount = q.value(5).toDouble();
    }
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
    if (m_nextOpeningSort == 0)
        m_nextOpeningSort = m_dm.nextSortOrder(QStringLiteral("期初库存表"));
    sql::execute(m_conn, kInsertOpening, {warehouseId, productId, m_nextOpeningSort++});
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

void StockLedger::postStockOut(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s)) {
        if (!m_allowNegative)
            throw Refusal(QStringLiteral("系统不允许产生负库存，审核失败！"));
        s.outQty = round(q);
        s.outAmount = round(a);
        s.balanceQty = round(-q);
        s.balanceAmount = round(-a);
        createSummary(warehouseId, productId, s);
        return;
    }
    s.outQty = round(s.outQty + q);
    s.outAmount = round(s.outAmount + a);
    s.balanceQty = round(s.balanceQty - q);
    s.balanceAmount = round(s.balanceAmount - a);
    // An emptied quantity leaves no value, also when the amount (quantity × the rounded
    // average cost) came out a cent above what was left: issuing all stock is never refused.
    if (s.balanceQty == 0)
        s.balanceAmount = 0;
    refuseNegative(s, "审核将导致负库存数量，不能进行审核!", "审核将导致负库存金额，不能进行审核!");
    saveSummary(warehouseId, productId, s);
}

void StockLedger::reverseStockIn(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s))
        throw Refusal(QStringLiteral("库存汇总数据不存在，不能进行反审核!"));
    s.inQty = round(s.inQty - q);
    s.inAmount = round(s.inAmount - a);
    s.balanceQty = round(s.balanceQty - q);
    s.balanceAmount = round(s.balanceAmount - a);
    if (s.balanceQty == 0)
        s.balanceAmount = 0;
    refuseNegative(s, "反审核将导致负库存数量，不能进行反审核!",
                   "反审核将导致负库存金额，不能进行反审核!");
    saveSummary(warehouseId, productId, s);
}

void StockLedger::reverseStockOut(int warehouseId, int productId, double q, double a)
{
    StockSummary s;
    if (!readSummary(warehouseId, productId, &s))
        throw Refusal(QStringLiteral("库存汇总数据不存在，不能进行反审核!"));
    s.outQty = round(s.outQty - q);
    s.outAmount = round(s.outAmount - a);
    s.balanceQty = round(s.balanceQty + q);
    s.balanceAmount = round(s.balanceAmount + a);
    saveSummary(warehouseId, productId, s);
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
