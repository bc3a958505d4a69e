// varelo-bench: audits of 1,000-line transfer and stocktake bills against the same writes made
// straight through prepared statements, in the same process and the same account set.
#include "benchsupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/billservice.h"
#include "inventory/openingstock.h"
#include "startup/catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <functional>

using namespace varelo;
using namespace varelo::bench;

namespace {

// Each bill has one line per product, so this is also the line count in the rates: lines per
// second = kProducts × counted blocks ÷ seconds.
const int kProducts = 1000;
// Warehouses 1 (sending) and 2 (receiving) for the core, 3 and 4 for the baseline.
const int kCoreFrom = 1, kCoreTo = 2, kBaseFrom = 3, kBaseTo = 4;

// Posts one side of a line the way the posting rules do: lock and read the summary row, write it
// back with the movement, set the current stock, insert the ledger row.
void baselineSide(Connection &c, int year, int period, int w, int product, bool inbound, double qty,
                  double amount, int ioFlag, const QString &type)
{
    // The dialect's row-lock suffix locks the summary row for the rest of the transaction. The
    // lookup key is warehouse, product, year and period.
    QSqlQuery &q = sql::exec(c,
                             QStringLiteral("select 入库数量,入库金额,出库数量,出库金额,结存数量,"
                                            "结存金额 from 库存汇总表 where 仓库ID=? and 货品ID=? "
                                            "and 年度=? and 期间=?") +
                                 c.dialect().forUpdate(),
                             {w, product, year, period});
    // Holds the six selected columns in order: in quantity, in amount, out quantity, out amount,
    // balance quantity, balance amount. They stay zero when no summary row matches.
    double v[6] = {};
    if (q.next()) {
        for (int i = 0; i < 6; ++i)
            v[i] = q.value(i).toDouble();
    }
    // Ends the active result on this statement before the same connection runs the updates below.
    q.finish();
    const double sign = inbound ? 1 : -1;
    // An inbound side adds to columns 0 and 1, an outbound side to 2 and 3, and the balance moves
    // by the sign. For example, one unit out at 2.5 from 1,000,000 / 2,500,000 leaves a balance of
    // 999,999 / 2,499,997.5.
    v[inbound ? 0 : 2] += qty;
    v[inbound ? 1 : 3] += amount;
    v[4] += sign * qty;
    v[5] += sign * amount;
    sql::execute(c,
                 QStringLiteral("update 库存汇总表 set 入库数量=?,入库金额=?,出库数量=?,出库金额=?,"
                                "结存数量=?,结存金额=? where 仓库ID=? and 货品ID=? and 年度=? and "
                                "期间=?"),
                 {v[0], v[1], v[2], v[3], v[4], v[5], w, product, year, period});
    // Current stock is overwritten with the new balance, not incremented, so it must follow the
    // summary update above.
    sql::execute(c,
                 QStringLiteral("update 当前库存表 set 数量=?,金额=? where 仓库ID=? and 货品ID=?"),
                 {v[4], v[5], w, product});
    // Every ledger row carries bill number 'BASE', a fixed date and unit price 2.5. Only the
    // in-columns or only the out-columns are filled, and the other side is zero.
    sql::execute(c,
                 QStringLiteral("insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,"
                                "货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额) "
                                "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {year, period, ioFlag, type, QStringLiteral("BASE"),
                  c.dialect().date(QDate(2026, 1, 15)), w, product, inbound ? qty : 0,
                  inbound ? 2.5 : 0, inbound ? amount : 0, inbound ? 0 : qty, inbound ? 0 : 2.5,
                  inbound ? 0 : amount});
}

// One bill line reduced to what the baseline posting needs.
struct Line
{
    int product;
    double qty, amount;
};

// Times one transaction, commit included, in which each line posts twice: inbound to warehouse 4
// first, then outbound from warehouse 3. Returns milliseconds.
double baselineTransfer(TDM &dm, const QList<Line> &lines, int year, int period)
{
    Connection &c = dm.conn();
    QElapsedTimer t;
    t.start();
    Transaction tx(c);
    // Writes the audit flag back unchanged on bill 'BASE', so the baseline transaction also
    // carries one header update statement.
    sql::execute(c, QStringLiteral("update 调拨单 set 审核=审核 where 单号='BASE'"));
    for (const Line &l : lines) {
        baselineSide(c, year, period, kBaseTo, l.product, true, l.qty, l.amount, 2,
                     QStringLiteral("调拨入库"));
        baselineSide(c, year, period, kBaseFrom, l.product, false, l.qty, l.amount, 2,
                     QStringLiteral("调拨出库"));
    }
    tx.commit();
    return t.nsecsElapsed() / 1e6;
}

// A stocktake loss needs only one side per line: outbound from warehouse 3, with IOFlag 4.
double baselineStocktake(TDM &dm, const QList<Line> &lines, int year, int period)
{
    Connection &c = dm.conn();
    QElapsedTimer t;
    t.start();
    Transaction tx(c);
    sql::execute(c, QStringLiteral("update 盘点单 set 审核=审核 where 单号='BASE'"));
    for (const Line &l : lines)
        baselineSide(c, year, period, kBaseFrom, l.product, false, l.qty, l.amount, 4,
                     QStringLiteral("盘亏出库"));
    tx.commit();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

// Builds a scratch set with four warehouses and 1,000 products, completes the opening, then times
// audits of a transfer bill and a stocktake bill against the matching baseline postings.
void benchStockBills(const ServerInfo &server, bool quick)
{
    const QString be = backendName(server);
    {
        // The inner block bounds the ScratchSet, whose destructor drops the account set when the
        // figures are done.
        ScratchSet set(server, QStringLiteral("bench_stk"));
        TDM &dm = *set;
        for (int i = 1; i <= 4; ++i)
            exec(dm, QStringLiteral("insert into 仓库表(仓库名称,排序) values(?,?)"),
                 {QStringLiteral("仓库%1").arg(i), i});
        // Codes are 'B' plus the last six digits of a zero-padded i. For i=42, '000000'||42 is
        // '00000042', length 8, so substr starts at 3 and gives 'B000042'.
        exec(dm,
             QStringLiteral(
                 "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                 "insert into 货品表(货品编号,货品名称,单位,停用,排序) "
                 "select 'B'||substr('000000'||i, length('000000'||i)-5, 6), '货品'||i, '个', 0, i from n"),
             {kProducts});
        // Plenty of stock where goods leave, empty rows where they arrive: every figure works on
        // existing summary rows.
        for (int w = 1; w <= 4; ++w) {
            // Sending warehouses get 1,000,000 units worth 2,500,000 (2.5 each). That is far more
            // than the at most four one-unit bills per figure take out.
            const bool stocked = w == kCoreFrom || w == kBaseFrom;
            exec(dm,
                 QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,排序) "
                                "select ?,ID,?,2.5,?,ID from 货品表"),
                 {w, stocked ? 1000000 : 0, stocked ? 2500000 : 0});
        }
        // must ends the process with status 2 on failure, so nothing below runs on a set with no
        // completed opening.
        must(OpeningStockService(dm).complete(2026, 1, QDate(2026, 1, 1)), "opening completion");
        int year = 0, period = 0;
        dm.getCurrentPeriod(&year, &period);
        BillService bills(dm);
        // Transfer lines name productBase + 0 … productBase + 999, the IDs produced by the single
        // product insert above.
        const int productBase =
            sql::scalar(dm.conn(), QStringLiteral("select min(ID) from 货品表")).toInt();

        auto figure = [&](const QString &name, BillKindId kind, const std::function<Bill()> &make,
                          const std::function<double(const QList<Line> &)> &baseline) {
            // Quick runs count one block, otherwise three. With the uncounted warm-up block 0,
            // each figure saves and audits 2 or 4 bills.
            const int blocks = quick ? 1 : 3;
            double coreMs = 0, baseMs = 0;
            // Block 0 warms the statement caches and pages and is not counted; the two sides
            // take turns to go first.
            for (int r = 0; r <= blocks; ++r) {
                // A fresh bill is saved every round, so each audit works on an unaudited bill.
                // Saving falls outside both timers.
                Bill b = make();
                must(bills.save(b, BillMode::New), "save");
                QList<Line> lines;
                for (const BillLine &l : b.lines)
                    lines << Line{l.productId, 1, 2.5};
                double core = 0, base = 0;
                auto runCore = [&] {
                    QElapsedTimer t;
                    t.start();
                    must(bills.audit(kind, b.billNo), "audit");
                    core = t.nsecsElapsed() / 1e6;
                };
                auto runBase = [&] { base = baseline(lines); };
                // Even rounds run the baseline first, odd rounds the audit first.
                alternate(r, runBase, runCore);
                if (r > 0) {
                    coreMs += core;
                    baseMs += base;
                }
            }
            // For example, 1,000 lines × 3 blocks = 3,000 lines; 1,500 ms of audits gives 2,000
            // lines/s.
            const double n = double(kProducts) * blocks;
            printRate(be, name, n / (coreMs / 1000.0), n / (baseMs / 1000.0), false);
        };

        figure(
            QStringLiteral("audit transfer 1000 lines"), BillKindId::Transfer,
            [&] {
                Bill b;
                b.kind = BillKindId::Transfer;
                b.date = QDate(2026, 1, 15);
                b.fields.insert(QStringLiteral("调出仓库ID"), kCoreFrom);
                b.fields.insert(QStringLiteral("调入仓库ID"), kCoreTo);
                b.setDepartmentId(-1);
                b.setCounterpartyId(-1);
                for (int i = 0; i < kProducts; ++i) {
                    BillLine l;
                    l.productId = productBase + i;
                    l.quantity = 1;
                    l.price = 2.5;
                    l.amount = 2.5;
                    b.lines << l;
                }
                return b;
            },
            [&](const QList<Line> &l) { return baselineTransfer(dm, l, year, period); });

        exec(dm, QStringLiteral("update 企业信息表 set 盘点=1"));
        figure(
            QStringLiteral("audit stocktake 1000 lines"), BillKindId::Stocktake,
            [&] {
                // Every line counted one unit short of the book.
                Bill b;
                b.kind = BillKindId::Stocktake;
                b.date = QDate(2026, 1, 15);
                b.setWarehouseId(kCoreFrom);
                b.setDepartmentId(-1);
                b.setCounterpartyId(-1);
                // Each round reloads warehouse 1's book stock, so lines reflect earlier audits. A
                // book of 1,000,000 units worth 2,500,000 gives a counted line of 999,999 worth
                // 2,499,997.5, with the book figures kept in extra.
                for (const StockLine &s : dm.loadWarehouseStock(kCoreFrom)) {
                    BillLine l;
                    l.productId = s.productId;
                    l.quantity = s.bookQuantity - 1;
                    l.price = 2.5;
                    l.amount = s.bookAmount - 2.5;
                    l.extra.insert(QStringLiteral("帐面数量"), s.bookQuantity);
                    l.extra.insert(QStringLiteral("帐面金额"), s.bookAmount);
                    b.lines << l;
                }
                return b;
            },
            [&](const QList<Line> &l) { return baselineStocktake(dm, l, year, period); });
        exec(dm, QStringLiteral("update 企业信息表 set 盘点=0"));
    }
}
