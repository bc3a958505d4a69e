// varelo-bench: the payment of a 50-line retail ticket against the same writes through raw
// prepared statements in one transaction.
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/openingstock.h"
#include "pos/posservice.h"
#include "startup/catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace varelo;

namespace {

bool ok(QTextStream &out, const Result &r, const char *what)
{
    // On failure prints message and detail; returning r.ok lets callers chain steps with &&.
    if (!r)
        out << "FAILED " << what << ": " << r.message << ' ' << r.detail << Qt::endl;
    return r.ok;
}

// The writes of one payment: per line the ledger row, the locked summary row read and written
// back, the current stock; then the account balance, the money row and the number.
double baselinePayment(TDM &dm, const PosTicket &t, int n, int year, int period, int warehouse)
{
    Connection &c = dm.conn();
    QElapsedTimer timer;
    // The timer spans the whole transaction, including its commit.
    timer.start();
    Transaction tx(c);
    // n gives each baseline ticket its own number.
    const QString no = QStringLiteral("BASE%1").arg(n);
    sql::execute(c, QStringLiteral("insert into POS单号表 (单号,日期) values (?,?)"),
                 {no, c.dialect().date(t.date)});
    for (const PosLine &l : t.lines) {
        // The dialect's forUpdate clause is appended so the summary row read here is locked until
        // commit.
        QSqlQuery &q =
            sql::exec(c,
                      QStringLiteral("select 出库数量,出库金额,结存数量,结存金额 from 库存汇总表 "
                                     "where 仓库ID=? and 货品ID=? and 年度=? and 期间=?") +
                          c.dialect().forUpdate(),
                      {warehouse, l.productId, year, period});
        double outQty = 0, outAmount = 0, qty = 0, amount = 0;
        // A pair without a summary row starts from zeros.
        if (q.next()) {
            outQty = q.value(0).toDouble();
            outAmount = q.value(1).toDouble();
            qty = q.value(2).toDouble();
            amount = q.value(3).toDouble();
        }
        // finish releases the select before the update runs on the same connection.
        q.finish();
        // Out columns add the line's quantity and cost, closing columns subtract them: closing
        // 100,000 with a line of 2 becomes 99,998.
        sql::execute(
            c,
            QStringLiteral("update 库存汇总表 set 出库数量=?,出库金额=?,结存数量=?,结存金额=? "
                           "where 仓库ID=? and 货品ID=? and 年度=? and 期间=?"),
            {outQty + l.quantity, outAmount + l.costAmount, qty - l.quantity, amount - l.costAmount,
             warehouse, l.productId, year, period});
        // Current stock takes the new closing figures computed from the summary row, not its own
        // previous values.
        sql::execute(
            c, QStringLiteral("update 当前库存表 set 数量=?,金额=? where 仓库ID=? and 货品ID=?"),
            {qty - l.quantity, amount - l.costAmount, warehouse, l.productId});
        sql::execute(
            c,
            QStringLiteral("insert into 库存明细表 (年度,期间,IOFlag,业务类型,单号,日期,仓库ID,"
                           "操作员ID,往来单位ID,货品ID,出库数量,出库单价,出库金额,销售单价,"
                           "销售金额,销售折扣) values (?,?,9,'前台销售',?,?,?,1,0,?,?,?,?,?,?,?)"),
            {year, period, no, c.dialect().date(t.date), warehouse, l.productId, l.quantity,
             l.costPrice, l.costAmount, l.actualPrice, l.amount, l.discount});
    }
    // The ticket's due amount is added to account 2, the account the baseline side uses.
    sql::execute(c, QStringLiteral("update 当前帐户表 set 金额=金额+? where 帐户ID=?"), {t.due, 2});
    sql::execute(
        c,
        QStringLiteral("insert into 帐户收支明细表 (单号,日期,帐户ID,往来单位ID,收支类型,收支,"
                       "收入金额,收入抹零,操作员ID,年度,期间) "
                       "values (?,?,?,0,'前台售货','收入',?,0,1,?,?)"),
        {no, c.dialect().date(t.date), 2, t.due, year, period});
    tx.commit();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

// Called from main with --only pos (or no --only).
void benchPos(const ServerInfo &server, bool quick, QTextStream &out)
{
    const QString be =
        server.backend == Backend::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    QString error;
    std::unique_ptr<Connection> master = Catalogue::openMaster(server, &error);
    if (!master) {
        out << "cannot open master: " << error << Qt::endl;
        return;
    }
    AccountSetRow row;
    // The process ID makes the account-set name distinct per run.
    row.dbName = QStringLiteral("bench_pos_%1").arg(QCoreApplication::applicationPid());
    row.no = row.name = row.dbName;
    if (!ok(out, Catalogue(*master).create(row), "create account set"))
        return;
    {
        std::unique_ptr<TDM> dm = TDM::connect(server, row.dbName, &error);
        if (!dm) {
            out << error << Qt::endl;
            return;
        }
        dm->setUser({1, QStringLiteral("管理员"), 1});
        const int lines = 50, products = 200;
        // run executes one statement in its own transaction and reports any failure under
        // "prepare".
        auto run = [&](const QString &s, const QVariantList &v = {}) {
            return ok(out,
                      runTransaction(
                          dm->conn(), [&] { sql::execute(dm->conn(), s, v); }, "bench"),
                      "prepare");
        };
        // Two warehouses and two accounts: 参数表 points retail at warehouse 1 and account 1 for the
        // service, while the baseline writes warehouse 2 and account 2, so the sides never change
        // the same rows.
        bool ready =
            run(QStringLiteral("insert into 仓库表(仓库名称,排序) values('门市',1)")) &&
            run(QStringLiteral("insert into 仓库表(仓库名称,排序) values('基准',2)")) &&
            run(QStringLiteral(
                "insert into 帐户表(帐户代码,帐户名称,排序) values('1','现金',1)")) &&
            run(QStringLiteral(
                "insert into 帐户表(帐户代码,帐户名称,排序) values('2','基准',2)")) &&
            run(QStringLiteral(
                    "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                    "insert into 货品表(货品编号,货品名称,单位,零售价,停用,排序) "
                    "select 'R'||substr('000000'||i, length('000000'||i)-5, 6), '货品'||i, '个', 4, 0, i from n"),
                {products}) &&
            run(QStringLiteral("update 参数表 set 零售仓库ID=1,零售帐户ID=1")) &&
            run(QStringLiteral("insert into 当前帐户表(帐户ID,金额) values(2,0)"));
        OpeningStockService opening(*dm);
        // Each product gets 100,000 units at cost 2 in both warehouses; ready ends the loops at
        // the first failure.
        for (int p = 1; ready && p <= products; ++p) {
            for (int w : {1, 2}) {
                OpeningStockRow r;
                r.warehouseId = w;
                r.productId = p;
                r.quantity = 100000;
                r.cost = 2;
                r.amount = 200000;
                ready = ok(out, opening.save(r), "opening stock");
            }
        }
        // Opening completion sets up period 2026-1 from the saved opening stock, read back just
        // below.
        ready =
            ready && ok(out, opening.complete(2026, 1, QDate(2026, 1, 1)), "opening completion");
        int year = 0, period = 0;
        dm->getCurrentPeriod(&year, &period);
        PosService service(*dm);
        PosTicketRules rules(*dm);
        const int blocks = quick ? 2 : 6, perBlock = quick ? 3 : 10;
        double coreMs = 0, baseMs = 0;
        int n = 0;
        // b runs from 0 to blocks inclusive and block 0 is not counted, so quick runs do 3 blocks
        // of 3 and count 6 tickets.
        for (int b = 0; ready && b <= blocks; ++b) {
            double blockCore = 0, blockBase = 0;
            for (int i = 0; ready && i < perBlock; ++i) {
                PosTicket t = service.newTicket();
                for (int l = 0; l < lines; ++l) {
                    ready =
                        ready &&
                        ok(out,
                           rules.addProduct(t, QStringLiteral("R%1").arg((n * 7 + l) % products + 1,
                                                                         6, 10, QLatin1Char('0'))),
                           "add product");
                }
                rules.setQuantity(t, 0, 2);
                rules.discountLine(t, 1, 0.9);
                // The baseline works from this copy, taken before the payment.
                const PosTicket copy = t;
                auto core = [&] {
                    QElapsedTimer timer;
                    timer.start();
                    ready = ready && ok(out, service.pay(t, t.due), "pay");
                    blockCore += timer.nsecsElapsed() / 1e6;
                };
                auto base = [&] { blockBase += baselinePayment(*dm, copy, n, year, period, 2); };
                // The order alternates by ticket so neither side always runs first.
                if (i % 2 == 0) {
                    base();
                    core();
                } else {
                    core();
                    base();
                }
                ++n;
            }
            if (b > 0) { // the first block warms caches and is not counted
                coreMs += blockCore;
                baseMs += blockBase;
            }
        }
        if (ready) {
            // Averages divide by the counted tickets only, leaving out the warm-up block.
            const double tickets = blocks * perBlock;
            out << be
                << QStringLiteral(" pos payment %1 lines: core %2ms baseline %3ms ratio=%4")
                       .arg(lines)
                       .arg(coreMs / tickets, 0, 'f', 2)
                       .arg(baseMs / tickets, 0, 'f', 2)
                       .arg(baseMs > 0 ? coreMs / baseMs : 0, 0, 'f', 2)
                << Qt::endl;
        }
    }
    // dm went out of scope above, so the set is removed and its database dropped after it.
    Catalogue cat(*master);
    cat.remove(row.dbName);
    cat.dropDatabase(row.dbName);
}
