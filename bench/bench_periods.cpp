// varelo-bench: month-end, its cancellation, year-end and initialisation at scale, each against
// the bare statements it boils down to, on two equal account sets.
#include "benchsupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "integrity/integrityservice.h"
#include "periods/periodservice.h"
#include "periods/yearend.h"
#include "startup/catalogue.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace varelo {

namespace {

using namespace varelo::bench;

// The period figures print no memory peak.
void report(const QString &backend, const QString &name, double coreMs, double baseMs)
{
    // Passing false leaves the memory column out, so each period line carries only the two times
    // and their backend.
    printTime(backend, name, coreMs, baseMs, false);
}

double ms(const QElapsedTimer &t)
{
    // nsecsElapsed counts nanoseconds, so dividing by 1e6 gives fractional milliseconds: 2,500,000
    // ns becomes 2.5 ms.
    return t.nsecsElapsed() / 1e6;
}

// `warehouses` × `products` of stock in period 2026-1 with the opening completed: master rows,
// opening and current stock, the period's summary rows and opening ledger rows, all set-based.
void fill(TDM &dm, int warehouses, int products)
{
    // Every product inserted below takes 类别ID 1, so this single category row is written before
    // them.
    exec(dm, QStringLiteral("insert into 货品类别表(类别名称,排序) values('基准',1)"));
    // The recursive CTE counts from 1 up to the bound parameter, so products=1000 yields codes B1
    // to B1000 with 排序 equal to the counter.
    exec(
        dm,
        QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                       "insert into 货品表(货品编号,货品名称,类别ID,单位,采购价,批发价,零售价,停用,"
                       "排序) select 'B'||i, '货品'||i, 1, '个', 2, 3, 4, 0, i from n"),
        {products});
    // The same counter builds the warehouses: 10 gives 仓库1 to 仓库10, numbered in order.
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                        "insert into 仓库表(仓库名称,排序) select '仓库'||i, i from n"),
         {warehouses});
    // The cross join gives one current-stock row per warehouse-product pair, each 10 units worth
    // 25, so 10 × 1000 makes 10,000 rows; every later insert in fill is derived from this table.
    exec(dm,
         QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) select w.ID,p.ID,10,25 "
                        "from 仓库表 w, 货品表 p"));
    // Opening equals closing and all movements are zero, as a completed opening leaves period 1;
    // month-end carries the 结存 columns forward from these rows.
    exec(dm,
         QStringLiteral("insert into 库存汇总表(年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,"
                        "入库金额,出库数量,出库金额,结存数量,结存金额) select 2026,1,仓库ID,货品ID,"
                        "数量,金额,0,0,0,0,数量,金额 from 当前库存表"));
    // One 期初库存 ledger row per pair mirrors its summary row.
    exec(dm, QStringLiteral(
                 "insert into 库存明细表(年度,期间,货品ID,仓库ID,业务类型,结存数量,结存金额) "
                 "select 2026,1,货品ID,仓库ID,'期初库存',数量,金额 from 当前库存表"));
    // The opening stock the completed opening came from: month-end and year-end prove it first.
    exec(dm, QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,排序) "
                            "select 仓库ID,货品ID,数量,2.5,金额,ID from 当前库存表"));
    // Sets the opening flag and the current period to 2026-1, the state the period services start
    // from.
    exec(dm, QStringLiteral("update 企业信息表 set 期初=1,当前年度=2026,当前期间=1"));
    // The date goes through the dialect so each backend receives it in its own form.
    exec(dm, QStringLiteral("insert into 帐套信息表(年度,期间,起始日期) values(2026,1,?)"),
         {dm.conn().dialect().date(QDate(2026, 1, 1))});
}

// `rows` stock-in movement rows in period (2026, period), spread over the stocked pairs.
void addLedgerRows(TDM &dm, int period, int rows)
{
    // Each current-stock row whose ID is at most the bound count gives one stock-in of 1 unit at
    // 2.5; summary and current stock stay as they are, so only the ledger grows.
    exec(dm,
         QStringLiteral("insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,货品ID,"
                        "入库数量,入库单价,入库金额) select 2026,?,1,'采购入库','YK'||c.ID,?,"
                        "c.仓库ID,c.货品ID,1,2.5,2.5 from 当前库存表 c where c.ID<=?"),
         {period, dm.conn().dialect().date(QDate(2026, 2, 3)), rows});
}

void benchMonthEnd(const ServerInfo &server, const QString &be, bool quick)
{
    const int warehouses = 10;
    // Quick runs month-end over 10 × 1000 pairs, full runs over 10 × 10,000.
    const int products = quick ? 1000 : 10000;
    // Two sets filled identically, so baseline and core start from the same data and neither run
    // sees the other's writes.
    ScratchSet base(server, QStringLiteral("bp_mbase"));
    ScratchSet core(server, QStringLiteral("bp_mcore"));
    fill(base.dm(), warehouses, products);
    fill(core.dm(), warehouses, products);

    // The baseline is only the two inserts that carry period 1's closing into period 2's summary
    // rows and opening ledger rows, timed on the base set.
    const double baseMs = statementsMs(
        base.dm().conn(),
        {QStringLiteral("insert into 库存汇总表(年度,期间,货品ID,仓库ID,期初数量,期初金额,"
                        "入库数量,入库金额,出库数量,出库金额,结存数量,结存金额) select "
                        "2026,2,货品ID,仓库ID,结存数量,结存金额,0,0,0,0,结存数量,结存金额 "
                        "from 库存汇总表 where 年度=2026 and 期间=1"),
         QStringLiteral("insert into 库存明细表(年度,期间,业务类型,货品ID,仓库ID,结存数量,"
                        "结存金额) select 2026,2,'期初库存',货品ID,仓库ID,结存数量,"
                        "结存金额 from 库存汇总表 where 年度=2026 and 期间=1")});
    QElapsedTimer t;
    t.start();
    // Only the service call is inside the timer; it runs on the core set after the baseline has
    // finished.
    must(PeriodService(core.dm()).monthEnd(2026, 2, QDate(2026, 2, 1)), "month-end");
    const double coreMs = ms(t);
    report(be, QStringLiteral("month-end %1 summary rows").arg(warehouses * products), coreMs,
           baseMs);

    // Cancellation of a period holding `rows` movement rows, against the bare deletes of the
    // period's rows and the rebuild of the current stock.
    const int rows = quick ? 10000 : 100000;
    // Both sets get the same movement rows in period 2, so the cancellation on core has these to
    // remove.
    addLedgerRows(base.dm(), 2, rows);
    addLedgerRows(core.dm(), 2, rows);
    // Baseline for the cancellation: delete period 2 from summary, ledger and money rows, then
    // rebuild current stock from period 1's closing.
    const double baseCancel = statementsMs(
        base.dm().conn(),
        {QStringLiteral("delete from 库存汇总表 where 年度=2026 and 期间=2"),
         QStringLiteral("delete from 库存明细表 where 年度=2026 and 期间=2"),
         QStringLiteral("delete from 帐户收支明细表 where 年度=2026 and 期间=2"),
         QStringLiteral("delete from 当前库存表"),
         QStringLiteral("insert into 当前库存表 (仓库ID,货品ID,数量,金额) select 仓库ID,货品ID,"
                        "结存数量,结存金额 from 库存汇总表 where 年度=2026 and 期间=1")});
    t.restart();
    // cancelMonthEnd takes no period, so it acts on the state the monthEnd call above left in the
    // core set.
    must(PeriodService(core.dm()).cancelMonthEnd(), "cancel month-end");
    const double coreCancel = ms(t);
    report(be, QStringLiteral("cancel month-end %1 ledger rows").arg(rows), coreCancel, baseCancel);
}

void benchYearEnd(const ServerInfo &server, const QString &be, bool quick)
{
    // Two warehouses are filled, so the stock rows are twice the products: 5000 products give
    // 10,000 rows.
    const int products = quick ? 5000 : 50000;
    ScratchSet old(server, QStringLiteral("bp_yold"));
    fill(old.dm(), 2, products);
    // The baseline copies the same tables and columns the service reports it copies.
    const QList<YearEndService::CopiedTable> tables = YearEndService::copiedTables(old.dm().conn());
    QFile f(sharePath(QStringLiteral("db/db.sql")));
    // Without the creation script neither side can run, so the bench ends with status 2.
    if (!f.open(QIODevice::ReadOnly))
        ::exit(2);
    const QString script = QString::fromUtf8(f.readAll());
    Catalogue cat(old.master());

    // Baseline: a new database with the script, the same tables copied and the current stock
    // entered as opening stock, without any check.
    const QString baseDb = old.name() + QStringLiteral("b");
    // Registering the name lets the scratch set drop this database together with itself.
    old.alsoDrop(baseDb);
    QElapsedTimer t;
    // The timer starts before the database is created, so the baseline covers creation, script and
    // copy.
    t.start();
    must(cat.createDatabase(baseDb), "create baseline database");
    {
        auto target = Connection::open(server, baseDb);
        // On SQLite the old file is attached and each table copied with one insert-select; other
        // backends stream rows through the client.
        const bool embedded = server.backend == Backend::Sqlite;
        if (embedded)
            sql::execute(*target, QStringLiteral("attach database ? as old"),
                         {sqliteFilePath(server, old.name())});
        // Script and copies share one transaction, committed at tx.commit inside the timed span.
        Transaction tx(*target);
        execCreationScript(*target, script);
        for (const auto &tbl : tables) {
            const QString cols = tbl.columns.join(QLatin1Char(','));
            if (embedded) {
                sql::execute(*target, QStringLiteral("insert into %1 (%2) select %2 from old.%1")
                                          .arg(tbl.table, cols));
                continue;
            }
            QSqlQuery q = sql::select(old.dm().conn(),
                                      QStringLiteral("select %2 from %1").arg(tbl.table, cols));
            // The batch keeps each insert near 400 bound values: 8 columns give 50 rows per
            // statement, and a table wider than 400 columns falls back to one row.
            const int n = int(tbl.columns.size());
            const int batch = qMax(1, 400 / n);
            // One placeholder group per row, so n=3 gives "(?,?,?)".
            QString row = QStringLiteral("(?") + QStringLiteral(",?").repeated(n - 1) + ')';
            QVariantList values;
            int inBatch = 0;
            // flush sends one multi-row insert of inBatch groups with the collected values and
            // resets both; the inBatch check skips the statement when nothing is pending.
            auto flush = [&] {
                if (!inBatch)
                    return;
                QStringList marks;
                for (int i = 0; i < inBatch; ++i)
                    marks << row;
                sql::execute(*target,
                             QStringLiteral("insert into %1 (%2) values %3")
                                 .arg(tbl.table, cols, marks.join(',')),
                             values);
                values.clear();
                inBatch = 0;
            };
            while (q.next()) {
                for (int i = 0; i < n; ++i)
                    values << q.value(i);
                if (++inBatch == batch)
                    flush();
            }
            // Sends the rows left over after the last full batch.
            flush();
        }
        if (embedded) {
            // Cost price is amount over quantity rounded to two places, 0 when quantity is 0: 25 /
            // 10 gives 2.5.
            sql::execute(*target,
                         QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,"
                                        "排序) select 仓库ID,货品ID,数量,case when 数量<>0 then "
                                        "round(金额/数量,2) else 0 end,金额,ID from "
                                        "old.当前库存表"));
        } else {
            QSqlQuery q =
                sql::select(old.dm().conn(),
                            QStringLiteral("select 仓库ID,货品ID,数量,金额,ID from 当前库存表"));
            QVariantList values;
            int inBatch = 0;
            auto flush = [&] {
                if (!inBatch)
                    return;
                QStringList marks;
                for (int i = 0; i < inBatch; ++i)
                    marks << QStringLiteral("(?,?,?,?,?,?)");
                sql::execute(*target,
                             QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,"
                                            "金额,排序) values ") +
                                 marks.join(','),
                             values);
                values.clear();
                inBatch = 0;
            };
            while (q.next()) {
                // The client side derives the same cost price, without rounding.
                const double qty = q.value(2).toDouble();
                values << q.value(0) << q.value(1) << qty
                       << (qty != 0 ? q.value(3).toDouble() / qty : 0.0) << q.value(3)
                       << q.value(4);
                // 66 rows of 6 values make 396 parameters, under the 400 kept for the table
                // copies.
                if (++inBatch == 66)
                    flush();
            }
            flush();
        }
        tx.commit();
    }
    const double baseMs = ms(t);

    const QString coreDb = old.name() + QStringLiteral("c");
    old.alsoDrop(coreDb);
    YearEndReport rep;
    t.restart();
    // Where the time goes: the proof comes before the first step, the rest between steps.
    QStringList steps;
    QElapsedTimer step;
    step.start();
    QString caption = QStringLiteral("核对");
    // Each call records the time of the step named by caption and starts the one announced; the
    // first entry, labelled 核对, is the proof that runs before any announcement.
    auto progress = [&](int, int, const QString &next) {
        steps << QStringLiteral("%1 %2ms").arg(caption).arg(step.elapsed());
        caption = next;
        step.restart();
    };
    // The same name is passed for all three targets; rep is filled but not printed here.
    must(YearEndService(old.dm(), old.master()).run({coreDb, coreDb, coreDb}, &rep, progress),
         "year-end");
    const double coreMs = ms(t);
    // the proof of the closing period alone, step by step (not counted)
    QStringList proofSteps;
    {
        // The proof is run again outside the timer, for whatever period the old set reports now,
        // so its steps can be shown without adding to coreMs.
        int year = 0, period = 0;
        old.dm().getCurrentPeriod(&year, &period);
        QElapsedTimer proofStep;
        QString proofCaption;
        // The callback skips the first call, when no step has run yet, then records the previous
        // caption's time and strips "......" from the new caption.
        IntegrityService(old.dm()).run({year, period}, {}, [&](int, int, const QString &next) {
            if (!proofCaption.isEmpty())
                proofSteps << QStringLiteral("%1 %2ms").arg(proofCaption).arg(proofStep.elapsed());
            proofCaption = next;
            proofCaption.remove(QStringLiteral("......"));
            proofStep.start();
        });
        // The last step announced has no later callback, so its time is added once run returns.
        proofSteps << QStringLiteral("%1 %2ms").arg(proofCaption).arg(proofStep.elapsed());
    }
    report(be, QStringLiteral("year-end %1 products %2 stock rows").arg(products).arg(2 * products),
           coreMs, baseMs);
    out() << be << " year-end steps (each until the next is announced): "
          << steps.join(QStringLiteral(", ")) << Qt::endl;
    out() << be
          << " year-end proof of the closing period: " << proofSteps.join(QStringLiteral(", "))
          << Qt::endl;
}

void benchInitialise(const ServerInfo &server, const QString &be, bool quick)
{
    const int rows = quick ? 100000 : 1000000;
    ScratchSet base(server, QStringLiteral("bp_ibase"));
    ScratchSet core(server, QStringLiteral("bp_icore"));
    // Both sets get identical data: quick runs use 5,000 products in 10 warehouses, giving 50,000
    // opening rows plus 50,000 movement rows, which is the 100,000 in the label.
    for (ScratchSet *s : {&base, &core}) {
        // Half opening rows, half movement rows.
        fill(s->dm(), 10, rows / 20);
        addLedgerRows(s->dm(), 1, rows / 2);
    }
    // The baseline empties the tables initialise touches, keeps 往来单位表's row with ID 0, and resets
    // 企业信息表's period fields instead of deleting its row.
    const double baseMs = statementsMs(
        base.dm().conn(),
        {QStringLiteral("delete from 当前应收应付表"), QStringLiteral("delete from 当前帐户表"),
         QStringLiteral("delete from 帐户收支明细表"), QStringLiteral("delete from 当前库存表"),
         QStringLiteral("delete from 库存汇总表"), QStringLiteral("delete from 库存明细表"),
         QStringLiteral("delete from 期初库存表"), QStringLiteral("delete from 货品表"),
         QStringLiteral("delete from 货品类别表"), QStringLiteral("delete from 员工表"),
         QStringLiteral("delete from 部门表"), QStringLiteral("delete from 仓库表"),
         QStringLiteral("delete from 往来单位表 where ID<>0"), QStringLiteral("delete from 帐户表"),
         QStringLiteral("update 企业信息表 set 当前期间=0,当前年度=0,期初=0"),
         QStringLiteral("delete from 帐套信息表")});
    QElapsedTimer t;
    t.start();
    // initialise runs on the core set, which holds the same data the baseline just cleared.
    must(PeriodService(core.dm()).initialise(), "initialise");
    const double coreMs = ms(t);
    report(be, QStringLiteral("initialise %1 ledger rows").arg(rows), coreMs, baseMs);
}

} // namespace

// The period figures; called once per backend by the bench's main.
void benchPeriods(const ServerInfo &server, bool quick)
{
    // The name prefixes every line the three period benches print.
    const QString be = backendName(server);
    benchMonthEnd(server, be, quick);
    benchYearEnd(server, be, quick);
    benchInitialise(server, be, quick);
}

} // namespace varelo
