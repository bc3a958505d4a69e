/*
 * Runs the front-till retail tickets: newTicket fills a ticket with defaults and a fresh number,
 * suspend saves it as a held ticket in POS单 and POS单子表, resume reads a held ticket back, and pay
 * posts it. Paying posts the stock movements, the account balance and an income or expense row,
 * all in one retrying transaction. Ticket numbers are registered in POS单号表 so that two tills
 * cannot post the same number. The caller's PosTicket is changed in place, and pay and suspend put
 * it back to its state on entry when they fail. A resumed ticket carries resumed=true, so a later
 * pay or suspend first deletes its held rows and refuses if another till already removed them.
 */
#include "posservice.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billposting.h"
#include "inventory/stockledger.h"
#include "money/paymentposting.h"
#include "util/clock.h"

#include <algorithm>

namespace varelo {

namespace {

// The bill table and prefix handed to TDM's numbering, shared by newTicketNo and reserveNumber so
// both draw from the same series.
const QString kTable = QStringLiteral("POS单");
const QString kPrefix = QStringLiteral("POS");

// Inserts into the register of ticket numbers; a number another till registered first is a
// race worth retrying from the start of the transaction.
void registerNumber(Connection &conn, const QString &no, const QDate &date)
{
    // Only a unique-key violation becomes UniqueRace, which the retrying transaction takes to mean
    // start over; any other SqlError is rethrown unchanged.
    try {
        sql::execute(conn, QStringLiteral("insert into POS单号表 (单号,日期) values (?,?)"),
                     {no, conn.dialect().date(date)});
    } catch (const SqlError &e) {
        if (conn.dialect().isUniqueViolation(e.error()))
            throw UniqueRace(e.context(), e.error());
        throw;
    }
}

// Both guards throw Refusal, which the surrounding transaction turns into a failed Result. They
// are checked inside the transaction, on the same PostingState the posting then uses.
void checkGuards(const PostingState &s)
{
    if (!s.openingDone)
        throw Refusal(QStringLiteral("期初设置尚未完成！不能进行前台零售！"));
    if (s.stocktaking)
        throw Refusal(QStringLiteral("盘点进行状态中！不能进行前台零售！"));
}

} // namespace

PosService::PosService(TDM &dm)
    : m_dm(dm)
{
}

QString PosService::newTicketNo(const QDate &date)
{
    return m_dm.newBillNo(kTable, kPrefix, date);
}

// The cashier is the logged-in user. Warehouse and account come from the retail settings only when
// those hold a nonzero ID; otherwise they keep PosTicket's defaults, and check() later refuses a
// zero ID.
PosTicket PosService::newTicket()
{
    PosTicket t;
    t.date = today();
    t.billNo = newTicketNo(t.date);
    t.cashierId = m_dm.user().id;
    t.cashierName = m_dm.user().name;
    const RetailSettings s = m_dm.retailSettings();
    if (s.warehouseId != 0) {
        t.warehouseId = s.warehouseId;
        t.warehouseName = s.warehouseName;
    }
    if (s.accountId != 0) {
        t.accountId = s.accountId;
        t.accountName = s.accountName;
    }
    return t;
}

// An empty number, or one already in the register (for example, taken by another till since
// newTicket), is replaced through insertWithNewBillNo, whose callback registers each candidate.
// Otherwise the number is registered as it is. If another till registers it between the exists
// check and the insert, registerNumber throws UniqueRace.
void PosService::reserveNumber(PosTicket &t)
{
    Connection &conn = m_dm.conn();
    const bool taken =
        t.billNo.isEmpty() ||
        sql::exists(conn, QStringLiteral("select 1 from POS单号表 where 单号=?"), {t.billNo});
    if (!taken) {
        registerNumber(conn, t.billNo, t.date);
        return;
    }
    t.billNo = m_dm.insertWithNewBillNo(kTable, kPrefix, t.date, [&](const QString &no) {
        sql::execute(conn, QStringLiteral("insert into POS单号表 (单号,日期) values (?,?)"),
                     {no, conn.dialect().date(t.date)});
    });
}

// Input is checked before any transaction: recalc, then check(), then checkPayment. The first
// refusal's message is returned and nothing is written.
Result PosService::pay(PosTicket &t, double paid)
{
    PosTicketRules rules(m_dm);
    const Result input = runGuarded(
        [&] {
            rules.recalc(t);
            if (const Result r = check(t); !r)
                throw Refusal(r.message);
            if (const Result r = rules.checkPayment(t, paid); !r)
                throw Refusal(r.message);
        },
        QStringLiteral("收款失败！"));
    if (!input)
        return input;

    // Each attempt restarts from this copy, because a failed attempt may already have changed line
    // costs or the bill number.
    const PosTicket before = t;
    const Result r = runRetryingTransaction(
        m_dm.conn(),
        [&] {
            t = before; // a retried attempt starts again from the ticket as given
            Connection &conn = m_dm.conn();
            const PostingState state = m_dm.postingState();
            checkGuards(state);

            if (t.resumed) {
                // The suspended rows go with the payment; a ticket another till has paid or
                // changed meanwhile is not posted twice.
                sql::execute(conn, QStringLiteral("delete from POS单子表 where 单号=?"),
                             {t.billNo});
                // The affected-row count shows whether this till still owned the held ticket. 0
                // means another till paid or replaced it, so posting stops.
                if (sql::execute(conn, QStringLiteral("delete from POS单 where 单号=?"),
                                 {t.billNo}) != 1)
                    throw Refusal(QStringLiteral("该挂单已被其他收银台处理！"));
            } else {
                reserveNumber(t);
            }

            // Rows locked in one order (product) so that two tills queue instead of deadlocking.
            QList<int> order(t.lines.size());
            for (int i = 0; i < order.size(); ++i)
                order[i] = i;
            // Indices are sorted stably by product ID, so equal products keep entry order. For
            // example, lines for products 7, 3 and 7 are posted in the order 1, 0, 2.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return t.lines[a].productId < t.lines[b].productId;
            });

            StockLedger ledger(m_dm, state.year, state.period, state.allowNegative);
            QList<StockKey> keys;
            for (const PosLine &l : t.lines)
                keys.append({t.warehouseId, l.productId});
            // Every warehouse/product summary is locked before any movement is posted.
            ledger.lockSummaries(keys);
            const int ioFlag = t.isReturn ? 10 : 9;
            const QString type =
                t.isReturn ? QStringLiteral("前台退货") : QStringLiteral("前台销售");
            for (int i : order) {
                PosLine &l = t.lines[i];
                if (t.isReturn) {
                    ledger.postStockIn(t.warehouseId, l.productId, l.quantity, l.costAmount);
                } else {
                    // Emptying the stock carries exactly the value that remains.
                    const double carried =
                        ledger.postStockOut(t.warehouseId, l.productId, l.quantity, l.costAmount);
                    // When the ledger carries a cost other than the line's, the line takes the
                    // carried amount and a unit cost derived from it. For example, 10 carried for
                    // quantity 3 gives roundAmount(3.333…). A zero quantity gives a zero unit
                    // cost, which avoids dividing by zero.
                    if (carried != l.costAmount) {
                        l.costAmount = carried;
                        l.costPrice = l.quantity == 0 ? 0 : m_dm.roundAmount(carried / l.quantity);
                    }
                }
                MovementRow m;
                m.ioFlag = ioFlag;
                m.businessType = type;
                m.billNo = t.billNo;
                m.date = t.date;
                m.warehouseId = t.warehouseId;
                m.operatorId = t.cashierId;
                m.counterpartyId = 0;
                m.productId = l.productId;
                m.discount = l.discount;
                // A return records stock in at cost and the refund as the return price and amount.
                // A sale records stock out at cost and the selling price and amount.
                if (t.isReturn) {
                    m.inQty = l.quantity;
                    m.inPrice = l.costPrice;
                    m.inAmount = l.costAmount;
                    m.returnPrice = l.actualPrice;
                    m.returnAmount = l.amount;
                } else {
                    m.outQty = l.quantity;
                    m.outPrice = l.costPrice;
                    m.outAmount = l.costAmount;
                    m.salesPrice = l.actualPrice;
                    m.salesAmount = l.amount;
                }
                ledger.writeMovementRow(m);
            }
            ledger.flush();

            // The account balance rises by the amount due on a sale and falls by it on a return.
            changeAccountBalance(m_dm, t.accountId, t.isReturn ? -t.due : t.due);
            // The due and round-off amounts go into the income columns for a sale and the expense
            // columns for a return. The counterparty is always 0 for till tickets.
            const QString amountColumns = t.isReturn ? QStringLiteral("支出金额,支出抹零")
                                                     : QStringLiteral("收入金额,收入抹零");
            sql::execute(conn,
                         QStringLiteral("insert into 帐户收支明细表 (单号,日期,帐户ID,往来单位ID,"
                                        "收支类型,收支,%1,操作员ID,年度,期间) "
                                        "values (?,?,?,0,?,?,?,?,?,?,?)")
                             .arg(amountColumns),
                         {t.billNo, conn.dialect().date(t.date), t.accountId,
                          t.isReturn ? QStringLiteral("前台退货") : QStringLiteral("前台售货"),
                          t.isReturn ? QStringLiteral("支出") : QStringLiteral("收入"), t.due,
                          t.roundOff, t.cashierId, state.year, state.period});
        },
        QStringLiteral("收款失败！"));
    // On failure the caller gets the ticket back exactly as passed in, including any number or
    // costs an attempt had changed.
    if (!r)
        t = before;
    return r;
}

// Fields are checked in a fixed order, and only the first missing one is reported.
Result PosService::check(const PosTicket &t)
{
    if (t.billNo.isEmpty())
        return Result::failure(QStringLiteral("请输入单号!"));
    if (t.warehouseId == 0)
        return Result::failure(QStringLiteral("请输入仓库！"));
    if (t.accountId == 0)
        return Result::failure(QStringLiteral("请输入帐户！"));
    if (t.lines.isEmpty())
        return Result::failure(QStringLiteral("请输入货品"));
    return Result::success();
}

// The header stores 单据类型 1 for a return and 0 for a sale. Lines get consecutive sort numbers
// starting at nextSortOrder, so resume reads them back in entry order. Must run inside the
// caller's transaction, after the number is reserved or the old rows deleted.
void PosService::insertSuspended(const PosTicket &t, int year, int period)
{
    Connection &conn = m_dm.conn();
    sql::execute(conn,
                 QStringLiteral("insert into POS单 (单号,日期,帐户ID,仓库ID,往来单位ID,操作员ID,"
                                "年度,期间,总金额,抹零金额,应收金额,折扣金额,单据类型,备注) "
                                "values (?,?,?,?,0,?,?,?,?,?,?,?,?,?)"),
                 {t.billNo, conn.dialect().date(t.date), t.accountId, t.warehouseId, t.cashierId,
                  year, period, t.total, t.roundOff, t.due, t.discountAmount, t.isReturn ? 1 : 0,
                  t.memo});
    int sort = m_dm.nextSortOrder(QStringLiteral("POS单子表"));
    for (const PosLine &l : t.lines)
        sql::execute(conn,
                     QStringLiteral("insert into POS单子表 (单号,货品ID,数量,单价,折扣,实价,金额,"
                                    "成本价,成本金额,排序) values (?,?,?,?,?,?,?,?,?,?)"),
                     {t.billNo, l.productId, l.quantity, l.price, l.discount, l.actualPrice,
                      l.amount, l.costPrice, l.costAmount, sort++});
}

Result PosService::suspend(PosTicket &t)
{
    if (const Result r = check(t); !r)
        return r;
    const PosTicket before = t;
    // Like pay, each attempt restarts from the ticket as given. The period is read inside the
    // transaction, so the held ticket records the period current at save time.
    const Result r = runRetryingTransaction(
        m_dm.conn(),
        [&] {
            t = before;
            PosTicketRules(m_dm).recalc(t);
            int year = 0, period = 0;
            m_dm.getCurrentPeriod(&year, &period);
            if (t.resumed) {
                Connection &conn = m_dm.conn();
                sql::execute(conn, QStringLiteral("delete from POS单子表 where 单号=?"),
                             {t.billNo});
                if (sql::execute(conn, QStringLiteral("delete from POS单 where 单号=?"),
                                 {t.billNo}) != 1)
                    throw Refusal(QStringLiteral("该挂单已被其他收银台处理！"));
            } else {
                reserveNumber(t);
            }
            insertSuspended(t, year, period);
        },
        QStringLiteral("保存出现错误!"));
    // After a successful save the ticket counts as held, so a following pay or suspend replaces
    // these rows instead of reserving a new number.
    if (!r)
        t = before;
    else
        t.resumed = true;
    return r;
}

Result PosService::resume(const QString &billNo, PosTicket *out)
{
    // *out is written only when everything has been read. A missing header gets the same message
    // as a ticket another till has taken.
    return runGuarded(
        [&] {
            Connection &conn = m_dm.conn();
            PosTicket t;
            QSqlQuery h =
                sql::select(conn, QStringLiteral("select * from viewPOS单 where 单号=?"), {billNo});
            if (!h.next())
                throw Refusal(QStringLiteral("该挂单已被其他收银台处理！"));
            auto f = [&h](const char *name) { return sql::field(h, QString::fromUtf8(name)); };
            t.billNo = f("单号").toString();
            t.date = f("日期").toDate();
            t.cashierId = f("操作员ID").toInt();
            t.cashierName = f("收银员").toString();
            t.warehouseId = f("仓库ID").toInt();
            t.warehouseName = f("仓库").toString();
            t.accountId = f("帐户ID").toInt();
            t.accountName = f("帐户").toString();
            t.total = f("总金额").toDouble();
            t.roundOff = f("抹零金额").toDouble();
            t.due = f("应收金额").toDouble();
            t.discountAmount = f("折扣金额").toDouble();
            t.isReturn = f("单据类型").toInt() == 1;
            t.memo = f("备注").toString();
            // The header query is finished before the line query runs on the same connection.
            h.finish();
            QSqlQuery q = sql::select(
                conn, QStringLiteral("select * from viewPOS单子表 where 单号=? order by 排序,ID"),
                {billNo});
            while (q.next()) {
                auto v = [&q](const char *name) { return sql::field(q, QString::fromUtf8(name)); };
                PosLine l;
                l.productId = v("货品ID").toInt();
                l.code = v("货品编号").toString();
                l.name = v("货品名称").toString();
                l.unit = v("单位").toString();
                l.quantity = v("数量").toDouble();
                l.price = v("单价").toDouble();
                l.discount = v("折扣").toDouble();
                l.actualPrice = v("实价").toDouble();
                l.amount = v("金额").toDouble();
                l.costPrice = v("成本价").toDouble();
                l.costAmount = v("成本金额").toDouble();
                t.lines.append(l);
            }
            // Marked as resumed, so pay or suspend will delete these held rows before writing.
            t.resumed = true;
            *out = t;
        },
        QStringLiteral("读取挂单出错！"));
}

Result PosService::suspendedTickets(QList<QVariantMap> *rows)
{
    // 单据类型 is shown as text: 0 reads as sales and any other value as return. Rows are ordered by
    // bill number.
    return runGuarded(
        [&] {
            *rows = sql::rows(m_dm.conn(),
                              QStringLiteral("select 单号,日期,收银员,应收金额,折扣金额,"
                                             "(case 单据类型 when 0 then '销货' else '退货' end) "
                                             "as 单据类型 from viewPOS单 order by 单号"));
        },
        QStringLiteral("读取挂单出错！"));
}

} // namespace varelo
