/*
 * Applies the posting rules of one audit or unaudit to stock summary rows held in memory, and
 * writes the results in batches. A rule reads its (warehouse, product) row through readSummary,
 * which locks it on the server and caches it in m_held. It then changes the figures and saves them
 * with saveSummary or createSummary, which record the key in m_changed or m_created. flush turns
 * those lists, plus the queued ledger rows and line figures, into RowBatch writes and then clears
 * them. For an unaudit, loadMovements fills m_posted first so that each reversal takes back the
 * exact amount its audit posted.
 */
#include "stockledger.h"

#include "data/rowbatch.h"
#include "data/sql.h"
#include "data/tdm.h"

#include <QSqlError>

#include <algorithm>

namespace varelo {

namespace {

// kOpeningLedgerType must match the '期初库存' literal in ledgerRows' lookup query; otherwise existing
// opening ledger rows go undetected and duplicates are queued.
const QString kSummary = QStringLiteral("库存汇总表");
const QString kOpeningLedgerType = QStringLiteral("期初库存");

// The columns of a ledger row as the rules write it; a new pair's zero opening row leaves the
// references null.
const QList<BatchColumn> kLedgerColumns = {{QStringLiteral("年度"), BatchType::Int},
                                           {QStringLiteral("期间"), BatchType::Int},
                                           {QStringLiteral("主表ID"), BatchType::Int},
                                           {QStringLiteral("子表ID"), BatchType::Int},
                                           {QStringLiteral("IOFlag"), BatchType::Int},
                                           {QStringLiteral("业务类型"), BatchType::Text},
                                           {QStringLiteral("单号"), BatchType::Text},
                                           {QStringLiteral("日期"), BatchType::Date},
                                           {QStringLiteral("部门ID"), BatchType::Int},
                                           {QStringLiteral("仓库ID"), BatchType::Int},
                                           {QStringLiteral("操作员ID"), BatchType::Int},
                                           {QStringLiteral("往来单位ID"), BatchType::Int},
                                           {QStringLiteral("货品ID"), BatchType::Int},
                                           {QStringLiteral("入库数量"), BatchType::Double},
                                           {QStringLiteral("入库单价"), BatchType::Double},
                                           {QStringLiteral("入库金额"), BatchType::Double},
                                           {QStringLiteral("出库数量"), BatchType::Double},
                                           {QStringLiteral("出库单价"), BatchType::Double},
                                           {QStringLiteral("出库金额"), BatchType::Double},
                                           {QStringLiteral("业务员ID"), BatchType::Int},
                                           {QStringLiteral("销售单价"), BatchType::Double},
                                           {QStringLiteral("销售金额"), BatchType::Double},
                                           {QStringLiteral("退货单价"), BatchType::Double},
                                           {QStringLiteral("退货金额"), BatchType::Double},
                                           {QStringLiteral("销售折扣"), BatchType::Double}};
// Indexes into kLedgerColumns read back by returnCost.
constexpr int kLedgerType = 5, kLedgerBillNo = 6, kLedgerWarehouse = 9, kLedgerProduct = 12,
              kLedgerInQty = 13, kLedgerInAmount = 15, kLedgerOutQty = 16, kLedgerOutAmount = 18;

// The figures of a summary row after its key (年度, 期间, 仓库ID, 货品ID).
QList<BatchColumn> summaryColumns(bool withOpening)
{
    // The four key columns come first, and flush adds values in exactly this column order.
    QList<BatchColumn> c = {{QStringLiteral("年度"), BatchType::Int},
                            {QStringLiteral("期间"), BatchType::Int},
                            {QStringLiteral("仓库ID"), BatchType::Int},
                            {QStringLiteral("货品ID"), BatchType::Int}};
    // Only inserted rows carry opening figures (written as 0.0); updates leave the stored opening
    // untouched.
    if (withOpening)
        c += {{QStringLiteral("期初数量"), BatchType::Double},
              {QStringLiteral("期初金额"), BatchType::Double}};
    // These six figures line up with the six StockSummary fields that flush passes after the key.
    for (const char *name :
         {"入库数量", "入库金额", "出库数量", "出库金额", "结存数量", "结存金额"})
        c.append({QString::fromUtf8(name), BatchType::Double});
    return c;
}

} // namespace

// m_selectSummary is built once, with the dialect's locking suffix, so every readSummary miss
// locks the row it reads.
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

// Used for quantities as well as amounts, so both sides of the books round the same way.
double StockLedger::round(double v)
{
    return m_dm.roundAmount(v);
}

// insert replaces the whole entry, including the changed and created flags; it is called only for
// rows read from the server.
void StockLedger::hold(int warehouseId, int productId, bool found, const StockSummary &s)
{
    m_held.insert(StockKey{warehouseId, productId}, Held{found, s});
}

namespace {

// Reads six consecutive columns from `first`: lockSummaries passes 1 because its column 0 is 货品ID,
// and readSummary passes 0.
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

// keys must be grouped by warehouse: each run of equal warehouseId becomes one statement. For
// example, (1,5),(1,7),(2,3) runs twice, with products [5,7] and then [3]. Interleaved warehouses
// would query the same warehouse more than once.
void StockLedger::selectPerWarehouse(const QList<StockKey> &keys, const QString &statement,
                                     const QVariantList &before,
                                     const std::function<void(int, QSqlQuery &)> &row)
{
    const Dialect &d = m_conn.dialect();
    qsizetype i = 0;
    while (i < keys.size()) {
        const int w = keys.at(i).warehouseId;
        QList<qint64> products;
        while (i < keys.size() && keys.at(i).warehouseId == w)
            products.append(keys.at(i++).productId);
        const QString text =
            statement.arg(idListCondition(d, QStringLiteral("货品ID"), products.size()));
        // Bound in order: the caller's values, then the warehouse, then the product list that
        // fills the %1 condition.
        QSqlQuery &q = sql::exec(m_conn, text, before + QVariantList{w, idList(d, products)});
        while (q.next())
            row(w, q);
        q.finish();
    }
}

// keys is taken by value, so the sorting and deduplication below leave the caller's list alone.
void StockLedger::lockSummaries(QList<StockKey> keys)
{
    // The lock and the flush statements cost the server more to plan than to run, and their
    // plans do not depend on the values: planned once per connection, not at every audit.
    if (m_conn.serverVersion() >= 120000) {
        m_conn.beforeStatement();
        QSqlQuery q(m_conn.db());
        const QString set = QStringLiteral("set local plan_cache_mode = force_generic_plan");
        if (!q.exec(set))
            throw SqlError(set, m_conn.statementError(q.lastError()));
    }
    // The defaulted comparison orders by warehouseId, then productId; std::unique needs this sort
    // so duplicates sit next to each other.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const StockKey &k : keys)
        hold(k.warehouseId, k.productId, false, StockSummary()); // until the row is found below
    // One statement per warehouse, each locking in product order, so the locks of the whole
    // bill are taken in (warehouse, product) order.
    selectPerWarehouse(keys,
                       QStringLiteral("select 货品ID,入库数量,入库金额,出库数量,出库金额,结存数量,"
                                      "结存金额 from 库存汇总表 where 年度=? and 期间=? and "
                                      "仓库ID=? and %1 order by 货品ID") +
                           m_conn.dialect().forUpdate(),
                       {m_year, m_period}, [&](int w, QSqlQuery &q) {
                           // Only rows the server returned become found; absent pairs keep the
                           // not-found entry placed above, so readSummary will not query them
                           // again.
                           hold(w, q.value(0).toInt(), true, summaryFrom(q, 1));
                       });
}

// A cached entry answers without a round trip, including a cached "not found". Once a rule creates
// the row, saveSummary sets found, so later reads see the new figures.
bool StockLedger::readSummary(int warehouseId, int productId, StockSummary *s)
{
    const auto it = m_held.constFind(StockKey{warehouseId, productId});
    if (it != m_held.constEnd()) {
        *s = it->summary;
        return it->found;
    }
    // Parameters follow the where clause: 仓库ID, 货品ID, 年度, 期间.
    QSqlQuery &q = sql::exec(m_conn, m_selectSummary, {warehouseId, productId, m_year, m_period});
    const bool found = q.next();
    *s = found ? summaryFrom(q, 0) : StockSummary();
    q.finish();
    hold(warehouseId, productId, found, *s);
    return found;
}

// Example: a balance of 4 units worth 10.00 gives round(2.5). A zero quantity gives 0 even when an
// amount remains.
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
    // The held quantity comes from the summary row when there is one, otherwise from TDM's current
    // stock; the amount from getStock is not used.
    if (readSummary(warehouseId, productId, &s)) {
        held = s.balanceQty;
    } else {
        double amount = 0;
        m_dm.getStock(warehouseId, productId, &held, &amount);
    }
    // averageCost reads the same cached row again, so this costs no extra query.
    if (held != 0)
        return averageCost(warehouseId, productId);
    // The latest movement may still wait for the flush.
    for (auto it = m_ledgerRows.crbegin(); it != m_ledgerRows.crend(); ++it) {
        const QVariantList &v = it->values;
        if (it->opening || it->key != StockKey{warehouseId, productId} ||
            v.at(kLedgerBillNo).toString().isNull())
            continue;
        const double inQty = v.at(kLedgerInQty).toDouble(), outQty = v.at(kLedgerOutQty).toDouble();
        if (inQty == 0 && outQty == 0)
            continue;
        return inQty != 0 ? round(v.at(kLedgerInAmount).toDouble() / inQty)
                          : round(v.at(kLedgerOutAmount).toDouble() / outQty);
    }
    // The query has no 年度 or 期间 filter, so the latest stored movement by ID may come from any
    // period; if no row matches, the cost stays 0.
    QSqlQuery &q = sql::exec(
        m_conn,
        QStringLiteral("select 入库数量,入库金额,出库数量,出库金额 from 库存明细表 where 仓库ID=? "
                       "and 货品ID=? and 单号 is not null and (入库数量<>0 or 出库数量<>0) "
                       "order by ID desc limit 1"),
        {warehouseId, productId});
    double cost = 0;
    if (q.next()) {
        const double inQty = q.value(0).toDouble();
        // Receipt figures are preferred. When inQty is 0, the where clause guarantees outQty is
        // nonzero, so the division has a nonzero divisor.
        const double qty = inQty != 0 ? inQty : q.value(2).toDouble();
        const double amount = inQty != 0 ? q.value(1).toDouble() : q.value(3).toDouble();
        cost = round(amount / qty);
    }
    q.finish();
    return cost;
}

// operator[] creates the entry if it is missing. The changed flag makes each key enter m_changed
// only once per flush, at its first change.
void StockLedger::saveSummary(int warehouseId, int productId, const StockSummary &s)
{
    Held &h = m_held[StockKey{warehouseId, productId}];
    h.found = true;
    h.summary = s;
    if (!h.changed) {
        h.changed = true;
        m_changed.append(StockKey{warehouseId, productId});
    }
}

// Rules call this only after readSummary reports no row, and saveSummary then sets found, so a
// pair enters m_created at most once between flushes.
void StockLedger::createSummary(int warehouseId, int productId, const StockSummary &s)
{
    saveSummary(warehouseId, productId, s);
    m_held[StockKey{warehouseId, productId}].created = true;
    m_created.append(StockKey{warehouseId, productId});
    // The pair's zero opening ledger row comes before its first movement.
    m_ledgerRows.append(LedgerRow{StockKey{warehouseId, productId}, true, {}});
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
    // A new row starts from zero, so receipts and balance both equal this line.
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
    // Without a summary row, an issue can only be posted as negative stock.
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
    // The quantity is settled first because the amount depends on it. Example: a balance of 3
    // units worth 10.00, issuing 3 at a = 9.99, posts 10.00 and leaves the amount at 0.
    s.balanceQty = round(s.balanceQty - q);
    // Emptying the stock issues exactly the value that remains, whatever the line's amount
    // (quantity × a rounded average cost, or a price typed by the clerk) came to.
    a = s.balanceQty == 0 ? s.balanceAmount : round(a);
    s.outQty = round(s.outQty + q);
    s.outAmount = round(s.outAmount + a);
    s.balanceAmount = round(s.balanceAmount - a);
    // s is a local copy: a refusal throws before saveSummary, so the held row keeps its previous
    // figures.
    refuseNegative(s, "审核将导致负库存数量，不能进行审核!", "审核将导致负库存金额，不能进行审核!");
    saveSummary(warehouseId, productId, s);
    return a;
}

// Rows are read in ID order, the order the audit wrote them. A row is inbound when either receipt
// figure is nonzero; otherwise its issue figures are kept.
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

// Takes the first unused movement of the pair with the same rounded quantity and direction, and
// marks it used. Two identical lines therefore match successive rows, not the same row twice.
// Example: an audit that issued 3 for 10.00 against a line amount of 9.99 returns 10.00 here. With
// no match, the rounded line amount is used.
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
        // The line filter applies only when both setLine and the stored row name a line.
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
    // A reversal needs the row its audit posted to; it never creates one.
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
    // Unlike reverseStockIn, no negative check follows here.
    a = postedAmount(warehouseId, productId, false, q, a);
    s.outQty = round(s.outQty - q);
    s.outAmount = round(s.outAmount - a);
    s.balanceQty = round(s.balanceQty + q);
    s.balanceAmount = round(s.balanceAmount + a);
    saveSummary(warehouseId, productId, s);
    return a;
}

// Values follow kLedgerColumns order. The key is stored separately so that returnCost and
// ledgerRows can filter without reading the values.
void StockLedger::writeMovementRow(const MovementRow &r)
{
    m_ledgerRows.append(
        LedgerRow{StockKey{r.warehouseId, r.productId},
                  false,
                  {m_year,         m_period,       r.headerId,    r.lineId,
                   r.ioFlag,       r.businessType, r.billNo,      m_conn.dialect().date(r.date),
                   r.departmentId, r.warehouseId,  r.operatorId,  r.counterpartyId,
                   r.productId,    r.inQty,        r.inPrice,     r.inAmount,
                   r.outQty,       r.outPrice,     r.outAmount,   r.salesmanId,
                   r.salesPrice,   r.salesAmount,  r.returnPrice, r.returnAmount,
                   r.discount}});
}

// Figures are grouped by table and exact column list. order keeps each line's first-set position,
// so a replacement updates the values without moving the line.
void StockLedger::setLineFigures(const QString &lineTable, qint64 lineId,
                                 const QStringList &columns, const QVariantList &values)
{
    auto it = std::find_if(m_lineFigures.begin(), m_lineFigures.end(), [&](const LineFigures &f) {
        return f.table == lineTable && f.columns == columns;
    });
    if (it == m_lineFigures.end())
        it = m_lineFigures.insert(m_lineFigures.end(), LineFigures{lineTable, columns, {}, {}});
    if (!it->values.contains(lineId))
        it->order.append(lineId);
    it->values.insert(lineId, values);
}

// A sorted copy groups warehouses for selectPerWarehouse; the statement's first column must be
// 货品ID.
QSet<StockKey> StockLedger::pairsWithRows(const QList<StockKey> &keys, const QString &statement,
                                          const QVariantList &before)
{
    QList<StockKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QSet<StockKey> found;
    selectPerWarehouse(sorted, statement, before, [&](int w, QSqlQuery &q) {
        found.insert(StockKey{w, q.value(0).toInt()});
    });
    return found;
}

void StockLedger::flush()
{
    // An unaudit that posts nothing writes nothing.
    if (m_changed.isEmpty() && m_ledgerRows.isEmpty() && m_lineFigures.isEmpty())
        return;
    RowBatch created(kSummary, summaryColumns(true));
    RowBatch changed(kSummary, summaryColumns(false));
    RowBatch current(QStringLiteral("当前库存表"), {{QStringLiteral("仓库ID"), BatchType::Int},
                                                    {QStringLiteral("货品ID"), BatchType::Int},
                                                    {QStringLiteral("数量"), BatchType::Double},
                                                    {QStringLiteral("金额"), BatchType::Double}});
    for (const StockKey &k : std::as_const(m_created)) {
        const StockSummary &s = m_held.value(k).summary;
        created.add({m_year, m_period, k.warehouseId, k.productId, 0.0, 0.0, s.inQty, s.inAmount,
                     s.outQty, s.outAmount, s.balanceQty, s.balanceAmount});
    }
    // Created keys are in m_changed too, because createSummary goes through saveSummary. They skip
    // the update (their insert already carries the figures) but still get their current-stock
    // upsert.
    for (const StockKey &k : std::as_const(m_changed)) {
        const Held &h = m_held.value(k);
        const StockSummary &s = h.summary;
        if (!h.created)
            changed.add({m_year, m_period, k.warehouseId, k.productId, s.inQty, s.inAmount,
                         s.outQty, s.outAmount, s.balanceQty, s.balanceAmount});
        current.add({k.warehouseId, k.productId, s.balanceQty, s.balanceAmount});
    }
    try {
        const RowBatch openings = openingRows();
        const RowBatch ledger = ledgerRows();
        const QList<RowBatch> lines = lineFigures();
        // The current row normally exists with the summary row; if it went missing, it is put
        // back rather than leave the running balance without the posting.
        QList<RowBatch::Write> writes = {{&created, RowBatch::Kind::Insert},
                                         {&changed, RowBatch::Kind::Update, 4},
                                         {&current, RowBatch::Kind::Upsert, 2},
                                         {&openings, RowBatch::Kind::Insert},
                                         {&ledger, RowBatch::Kind::Insert}};
        // Kinds store one set of figures per line table; another set goes on its own.
        if (!lines.isEmpty())
            writes.append({&lines.first(), RowBatch::Kind::Update, 1});
        RowBatch::writeAll(m_conn, writes);
        // Batches after the first are written one by one, after the combined write has succeeded.
        for (qsizetype i = 1; i < lines.size(); ++i)
            lines.at(i).update(m_conn, 1);
    } catch (const UniqueRace &) {
        // UniqueRace derives from SqlError; this catch comes first so an already-classified error
        // passes through unwrapped.
        throw;
    } catch (const SqlError &e) {
        // Another workstation created a summary or opening row of the same pair since we
        // looked.
        if (m_conn.dialect().isUniqueViolation(e.error()))
            throw UniqueRace(e.context(), e.error());
        throw;
    }
    // Flags and queues are cleared only after every write succeeded; after a throw they stay as
    // they were. m_posted is not touched.
    for (const StockKey &k : std::as_const(m_changed)) {
        Held &h = m_held[k];
        h.changed = h.created = false;
    }
    m_changed.clear();
    m_created.clear();
    m_ledgerRows.clear();
    m_lineFigures.clear();
}

RowBatch StockLedger::openingRows()
{
    RowBatch openings(QStringLiteral("期初库存表"), {{QStringLiteral("仓库ID"), BatchType::Int},
                                                     {QStringLiteral("货品ID"), BatchType::Int},
                                                     {QStringLiteral("数量"), BatchType::Double},
                                                     {QStringLiteral("成本价"), BatchType::Double},
                                                     {QStringLiteral("金额"), BatchType::Double},
                                                     {QStringLiteral("排序"), BatchType::Int}});
    if (m_created.isEmpty())
        return openings;
    // A pair may have its opening row already: 期初库存表 keeps one row per pair for good.
    const QSet<StockKey> have = pairsWithRows(
        m_created, QStringLiteral("select 货品ID from 期初库存表 where 仓库ID=? and %1"), {});
    for (const StockKey &k : std::as_const(m_created)) {
        if (have.contains(k))
            continue;
        // The starting 排序 is read once per ledger and then incremented, so later flushes keep
        // counting from it.
        if (m_nextOpeningSort == 0)
            m_nextOpeningSort = m_dm.nextSortOrder(QStringLiteral("期初库存表"));
        openings.add({k.warehouseId, k.productId, 0.0, 0.0, 0.0, m_nextOpeningSort++});
    }
    return openings;
}

RowBatch StockLedger::ledgerRows()
{
    RowBatch rows(QStringLiteral("库存明细表"), kLedgerColumns);
    // A period whose close was cancelled may have left a pair's opening ledger row.
    QSet<StockKey> have;
    if (!m_created.isEmpty())
        have = pairsWithRows(m_created,
                             QStringLiteral("select 货品ID from 库存明细表 where 年度=? and 期间=? "
                                            "and 业务类型='期初库存' and 单号 is null and "
                                            "仓库ID=? and %1"),
                             {m_year, m_period});
    // Queue order is kept: a pair's opening row comes before its first movement, as createSummary
    // queued it.
    for (const LedgerRow &r : std::as_const(m_ledgerRows)) {
        if (!r.opening) {
            rows.add(r.values);
            continue;
        }
        if (have.contains(r.key))
            continue;
        // Zero amounts, no references.
        QVariantList v;
        // Double columns get 0.0 and all others null. Key, type and period are then set by index.
        for (const BatchColumn &c : kLedgerColumns)
            v << (c.type == BatchType::Double ? QVariant(0.0) : QVariant());
        v[0] = m_year;
        v[1] = m_period;
        v[kLedgerType] = kOpeningLedgerType;
        v[kLedgerWarehouse] = r.key.warehouseId;
        v[kLedgerProduct] = r.key.productId;
        rows.add(v);
    }
    return rows;
}

// Each LineFigures becomes one batch: an ID column followed by its columns, all typed Double, with
// rows in first-set order.
QList<RowBatch> StockLedger::lineFigures() const
{
    QList<RowBatch> batches;
    for (const LineFigures &f : m_lineFigures) {
        QList<BatchColumn> columns{{QStringLiteral("ID"), BatchType::Int}};
        for (const QString &c : f.columns)
            columns.append({c, BatchType::Double});
        RowBatch batch(f.table, columns);
        for (const qint64 id : f.order)
            batch.add(QVariantList{id} + f.values.value(id));
        batches.append(batch);
    }
    return batches;
}

// Runs at once rather than through the flush: stored rows of the bill are deleted, while movement
// rows still queued in m_ledgerRows are not affected.
void StockLedger::deleteMovementRows(const QString &billNo)
{
    sql::execute(m_conn, QStringLiteral("delete from 库存明细表 where 单号=?"), {billNo});
}

} // namespace varelo
