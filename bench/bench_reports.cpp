// Report figures: the first screen of each report kind (what the grid shows after "查询") and
// the streamed export of a whole year, each against the bare statements through the driver.
#include "bench_reports.h"
#include "benchsupport.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "reports/reportexport.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "startup/catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::bench;

namespace {

// The bare statements of a first screen: the first page of a detail, the whole result of the
// others.
void bareFirstScreen(Connection &c, const ReportDescriptor &d, const ReportQuery &q)
{
    // Detail reports are paged by the model, so only the first page is read. The statement is
    // copied, which leaves q untouched for the runs that follow. It gets a limit of
    // ReportModel::kPageRows at offset 0, bound as one more trailing value. Every other kind is
    // read in full, since that whole result is what its first screen shows.
    if (d.kind == ReportKind::Detail) {
        Statement page = q.statement;
        page.sql += QStringLiteral(" limit ? offset 0");
        page.values << ReportModel::kPageRows;
        readAll(c, page);
    } else {
        readAll(c, q.statement);
    }
}

// One timed case: the label printed in the output, the report title later looked up with
// findReport, and the dates and filter texts the query is built from.
struct Figure
{
    QString name;
    QString report;
    ReportInput input;
};

} // namespace

// Row i of the stock ledger gets period 1 + (i / perPeriod) % 12. With quick, rows is 50,000 and
// perPeriod is 4166, so rows 0 to 4165 fall in period 1. Since 12 * 4166 is 49,992, rows 49,992 to
// 49,999 wrap back to period 1. With 1,000,000 rows, perPeriod is 83,333 and the last four rows
// wrap the same way.
LedgerSize fillBenchLedger(TDM &dm, bool quick)
{
    Connection &c = dm.conn();
    const int products = 2000, warehouses = 5, rows = quick ? 50000 : 1000000;
    const int perPeriod = rows / 12;
    // Every product below is inserted with 类别ID 1, the single category created here in the fresh
    // set.
    exec(dm, QStringLiteral("insert into 货品类别表(类别名称,排序) values('基准',1)"));
    // The recursive series runs from 1 to products. Each product code is 'B' plus the last six
    // characters of '000000'||i. For i = 17, that string is '00000017' (length 8), so substr
    // starts at 3 and gives 'B000017'.
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where "
                        "i<?) insert into 货品表(货品编号,货品名称,类别ID,单位,停用,排序) "
                        "select 'B'||substr('000000'||i, length('000000'||i)-5, 6), '货品'||i, 1, '个', 0, i "
                        "from n"),
         {products});
    // These warehouse names, 仓库1 to 仓库5, are the texts the filtered figures select by, for example
    // 仓库2.
    for (int i = 1; i <= warehouses; ++i)
        exec(dm, QStringLiteral("insert into 仓库表(仓库名称,排序) values(?,?)"),
             {QStringLiteral("仓库%1").arg(i), i});
    // Four each of departments, counterparties (flagged as both supplier and customer) and staff.
    // The ledger's 1 + i % 4 and 1 + (i / k) % 4 IDs range over exactly these.
    for (int i = 1; i <= 4; ++i) {
        exec(dm, QStringLiteral("insert into 部门表(部门名称,排序) values(?,?)"),
             {QStringLiteral("部门%1").arg(i), i});
        exec(dm,
             QStringLiteral("insert into 往来单位表(单位代码,单位名称,供应商,客户,排序) "
                            "values(?,?,1,1,?)"),
             {QStringLiteral("C%1").arg(i), QStringLiteral("单位%1").arg(i), i});
        exec(dm, QStringLiteral("insert into 员工表(员工姓名,排序) values(?,?)"),
             {QStringLiteral("员工%1").arg(i), i});
    }
    // Twelve periods of 2026, 28 days each used; every movement kind 0 to 10.
    const QString day =
        c.dialect().isSqlite()
            ? QStringLiteral("date('2026-01-01', '+' || ((i / ?) % 12) || ' months', '+' || "
                             "(i % 28) || ' days')")
            : QStringLiteral("(date '2026-01-01' + ((i / ?) % 12) * interval '1 month' + "
                             "(i % 28) * interval '1 day')::date");
    // Placeholders bind in order: rows - 1 for the series end, perPeriod for the period, perPeriod
    // again inside the date, warehouses for 仓库ID, and then warehouses and products for 货品ID = 1 +
    // (i / 5) % products. The date's month offset matches the period, and day 1 + i % 28 exists in
    // every month. Even rows are receipts (quantity 1, amount 2) and odd rows are issues with a
    // sale of 3. Every three rows share a 单号. Example, quick, i = 7: period 1, 2026-01-08,
    // department 4, warehouse 3, counterparty 2, salesman 2, product 2, an issue.
    exec(dm,
         QStringLiteral(
             "with recursive n(i) as (select 0 union all select i+1 from n where "
             "i<?) insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,部门ID,"
             "仓库ID,操作员ID,往来单位ID,业务员ID,货品ID,入库数量,入库单价,入库金额,"
             "出库数量,出库单价,出库金额,销售单价,销售金额,结存数量,结存单价,结存金额) "
             "select 2026, 1 + (i / ?) % 12, i % 11, '基准', 'B'||(i/3), ") +
             day +
             QStringLiteral(", 1 + i % 4, 1 + i % ?, 1, 1 + (i / 7) % 4, 1 + (i / 5) % 4, "
                            "1 + (i / ?) % ?, 1 - i % 2, 2, 2 * (1 - i % 2), i % 2, 2, "
                            "2 * (i % 2), 3, 3 * (i % 2), 10, 2, 20 from n"),
         {rows - 1, perPeriod, perPeriod, warehouses, warehouses, products});
    // A money ledger of a tenth of the size over the same year: 4 accounts, departments
    // and counterparties (some rows without them).
    for (int i = 1; i <= 4; ++i)
        exec(dm, QStringLiteral("insert into 帐户表(帐户代码,帐户名称,排序) values(?,?,?)"),
             {QStringLiteral("A%1").arg(i), QStringLiteral("帐户%1").arg(i), i});
    // The money ledger has rows / 10 rows, with a period width of perPeriod / 10. That width is
    // bound twice: first inside the date, then for the period. 部门ID and 往来单位ID are i % 5, so every
    // fifth row carries 0 in both. Even rows are income of 10 and odd rows are expense of 10.
    exec(
        dm,
        QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where "
                       "i<?) insert into 帐户收支明细表(单号,日期,年度,期间,部门ID,帐户ID,"
                       "往来单位ID,操作员ID,收支类型,收支,收入金额,支出金额) select 'M'||i, ") +
            day +
            QStringLiteral(", 2026, 1 + (i / ?) % 12, i % 5, 1 + i % 4, i % 5, 1, '基准', "
                           "case when i % 2 = 0 then '收入' else '支出' end, 10 * (1 - i % 2), "
                           "10 * (i % 2) from n"),
        {rows / 10 - 1, perPeriod / 10, perPeriod / 10});
    // A cross join, giving one current stock row per warehouse and product: 5 × 2000 = 10,000
    // rows, each with quantity 10 and amount 25.
    exec(dm, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) "
                            "select w.ID, p.ID, 10, 25 from 仓库表 w, 货品表 p"));
    // Period 3 here matches the in.period of 3 that the figures' inputs carry.
    exec(dm, QStringLiteral("update 企业信息表 set 当前年度=2026, 当前期间=3"));
    // Planner statistics are refreshed after the bulk inserts, so the timed statements and the
    // printed plans are chosen against the filled tables.
    QSqlQuery(c.db()).exec(QStringLiteral("analyze"));
    return {rows, products, warehouses};
}

// The order matters: open the master, register and create the account set, connect to it, then
// fill it. A failure to open or connect prints the error and ends the process with status 2.
BenchLedger::BenchLedger(const ServerInfo &server, const QString &prefix, bool quick)
{
    QString error;
    m_master = Catalogue::openMaster(server, &error);
    if (!m_master) {
        out() << "cannot open master: " << error << Qt::endl;
        ::exit(2);
    }
    // The process id is appended so that runs at the same time get distinct sets, for example
    // bench_rf_4211.
    m_db = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
    AccountSetRow row;
    // The same generated name serves as the database name, the set number and the display name.
    row.dbName = row.no = row.name = m_db;
    {
        Catalogue cat(*m_master);
        must(cat.create(row), QStringLiteral("create account set"));
    }
    m_dm = TDM::connect(server, m_db, &error);
    if (!m_dm) {
        out() << error << Qt::endl;
        ::exit(2);
    }
    m_dm->setUser({1, QStringLiteral("管理员"), 1});
    size = fillBenchLedger(*m_dm, quick);
}

// The account set's connection is released first, then the catalogue entry is removed, and then
// the database is dropped. PostgreSQL refuses to drop a database that still has open connections.
BenchLedger::~BenchLedger()
{
    m_dm.reset();
    Catalogue cat(*m_master);
    cat.remove(m_db);
    cat.dropDatabase(m_db);
}

void benchReportFamily(const ServerInfo &server, bool quick, bool exportOnly)
{
    // The backend label that starts every printed line.
    const QString be =
        server.backend == Backend::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    {
        // The ledger lives only in this block, so its set is dropped once every figure has been
        // printed.
        BenchLedger ledger(server, QStringLiteral("bench_rf"), quick);
        TDM &dm = ledger.dm();
        Connection &c = dm.conn();
        const auto [rows, products, warehouses] = ledger.size;

        // The last date is the last day of toMonth. For input(3, 3), 2026-03-01 plus one month is
        // 04-01, minus one day gives 03-31. For input(1, 12), the same steps give 12-31. The texts
        // map filter control names to their chosen values.
        auto input = [](int fromMonth, int toMonth, QHash<QString, QString> texts = {}) {
            ReportInput in;
            in.from = QDate(2026, fromMonth, 1);
            in.to = QDate(2026, toMonth, 1).addMonths(1).addDays(-1);
            in.year = 2026;
            in.period = 3;
            in.texts = texts;
            return in;
        };
        QList<Figure> figures = {
            {QStringLiteral("month detail, department"), QStringLiteral("部门明细表"), input(3, 3)},
            {QStringLiteral("year detail, department"), QStringLiteral("部门明细表"), input(1, 12)},
            {QStringLiteral("month detail, customer sales"), QStringLiteral("客户销售明细表"),
             input(3, 3)},
            {QStringLiteral("year detail, customer sales"), QStringLiteral("客户销售明细表"),
             input(1, 12)},
            {QStringLiteral("month summary, department"), QStringLiteral("部门汇总表"),
             input(3, 3)},
            {QStringLiteral("month summary, product sales"), QStringLiteral("商品销售汇总表"),
             input(3, 3)},
            {QStringLiteral("month summary, department, one warehouse"),
             QStringLiteral("部门汇总表"),
             input(3, 3, {{QStringLiteral("cbbCK"), QStringLiteral("仓库2")}})},
            {QStringLiteral("period stock summary"), QStringLiteral("库存汇总表"), input(3, 3)},
            {QStringLiteral("stock distribution"), QStringLiteral("库存分布状况表"), input(3, 3)},
            {QStringLiteral("ledger detail of one product"), QStringLiteral("库存明细表"),
             input(3, 3,
                   {{QStringLiteral("cbbDepart"), QStringLiteral("货品17")},
                    {QStringLiteral("cbbCK"), QStringLiteral("仓库2")}})},
        };
        // Every summary grouped from a ledger over the whole year.
        for (const ReportDescriptor &d : allReports()) {
            // Each report whose descriptor has a non-empty grouped list also gets a whole-year
            // figure. It is labelled by its title, which findReport then resolves.
            if (!d.grouped.isEmpty())
                figures.append({QStringLiteral("year summary ") + d.title, d.title, input(1, 12)});
        }
        out() << be
              << QStringLiteral(" report family over a ledger of %1 rows, %2 products, %3 "
                                "warehouses, 12 periods")
                     .arg(rows)
                     .arg(products)
                     .arg(warehouses)
              << Qt::endl;
        const int decimals = dm.decimals();
        // With exportOnly, the loop below has nothing to run, and only the year export, jump and
        // scroll block executes.
        if (exportOnly)
            figures.clear();
        for (const Figure &f : figures) {
            const ReportDescriptor *d = findReport(f.report);
            ReportQuery q;
            must(buildReportQuery(c, *d, f.input, &q), f.report);
            // The peak is reset before the warm-up, so the printed peak covers the warm-up and all
            // three runs.
            resetPeak();
            bareFirstScreen(c, *d, q); // warm the caches of both sides
            QList<double> base, core;
            int shown = 0;
            // Each of the three runs times the bare statements first. It then opens a new model
            // and reads every cell of at most 40 rows. The medians of the two series are compared.
            for (int r = 0; r < 3; ++r) {
                QElapsedTimer t;
                t.start();
                bareFirstScreen(c, *d, q);
                base << t.nsecsElapsed() / 1e6;
                t.restart();
                // A new model each run, so no rows held by an earlier model count toward a later
                // run.
                ReportModel m;
                must(m.open(c, *d, q, decimals), f.report);
                // The first screen: the rows a grid of 40 lines asks for.
                for (int row = 0; row < qMin(40, m.rowCount()); ++row) {
                    for (int col = 0; col < m.columnCount(); ++col)
                        m.data(m.index(row, col));
                }
                core << t.nsecsElapsed() / 1e6;
                shown = m.rowCount();
            }
            // The ratio is printed as 0 when the baseline median is 0, which avoids a division by
            // zero.
            const double cm = median(core), bm = median(base);
            out() << be << ' '
                  << QStringLiteral("first screen %1 (%2 rows): core %3ms baseline %4ms ratio=%5 "
                                    "peak=%6MiB")
                         .arg(f.name)
                         .arg(shown)
                         .arg(cm, 0, 'f', 1)
                         .arg(bm, 0, 'f', 1)
                         .arg(bm > 0 ? cm / bm : 0, 0, 'f', 2)
                         .arg(peakMiB(), 0, 'f', 1)
                  << Qt::endl;
            // The plan printed is the one for the core statement, not for the baseline page.
            out() << "  plan: " << queryPlan(c, q.statement, 8) << Qt::endl;
            if (!d->grouped.isEmpty()) {
                // The same rows grouped through the view by names (how summaries were run
                // before): once, it takes seconds over a year.
                ReportQuery v;
                // The view form is built from the same input and timed once, with no warm-up. Its
                // time is compared against the core median cm.
                must(buildReportQuery(c, *d, f.input, &v, SummaryForm::ThroughView), f.report);
                QElapsedTimer t;
                t.start();
                const qint64 n = readAll(c, v.statement);
                const double vm = t.nsecsElapsed() / 1e6;
                out() << be << ' '
                      << QStringLiteral("  through the view (%1 rows): %2ms, %3 times the core")
                             .arg(n)
                             .arg(vm, 0, 'f', 1)
                             .arg(cm > 0 ? vm / cm : 0, 0, 'f', 1)
                      << Qt::endl;
            }
        }

        // A whole year's detail written out, against reading the same rows bare.
        {
            const ReportDescriptor *d = findReport(QStringLiteral("部门明细表"));
            ReportQuery q;
            must(buildReportQuery(c, *d, input(1, 12), &q), QStringLiteral("export"));
            // The temporary directory and the files written into it are deleted when this block
            // ends.
            QTemporaryDir tmp;
            resetPeak();
            QElapsedTimer t;
            t.start();
            // The bare read comes first, so the export that follows runs over caches this read has
            // already warmed.
            const qint64 n = readAll(c, q.statement);
            const double bm = t.nsecsElapsed() / 1e6;
            t.restart();
            must(exportReport(c, *d, q, decimals, ExportFormat::Csv, tmp.filePath("year.csv")),
                 QStringLiteral("export"));
            const double cm = t.nsecsElapsed() / 1e6;
            out() << be << ' '
                  << QStringLiteral("export year detail to csv (%1 rows): core %2ms baseline %3ms "
                                    "ratio=%4 peak=%5MiB")
                         .arg(n)
                         .arg(cm, 0, 'f', 1)
                         .arg(bm, 0, 'f', 1)
                         .arg(bm > 0 ? cm / bm : 0, 0, 'f', 2)
                         .arg(peakMiB(), 0, 'f', 1)
                  << Qt::endl;
            // The same rows to .xlsx (constant memory), against the csv.
            {
                // The peak is reset again, so the xlsx figure reports its own peak rather than the
                // csv's.
                resetPeak();
                t.restart();
                must(exportReport(c, *d, q, decimals, ExportFormat::Xlsx, tmp.filePath("year.xlsx")),
                     QStringLiteral("export xlsx"));
                const double xm = t.nsecsElapsed() / 1e6;
                out() << be << ' '
                      << QStringLiteral("export year detail to xlsx (%1 rows): core %2ms, %3 times "
                                        "the csv, peak=%4MiB")
                             .arg(n)
                             .arg(xm, 0, 'f', 1)
                             .arg(cm > 0 ? xm / cm : 0, 0, 'f', 2)
                             .arg(peakMiB(), 0, 'f', 1)
                      << Qt::endl;
            }
            // Ctrl+End in the grid: the first page, the count, the last screen.
            {
                // One timed span covers opening the model, counting, and reading the last 40 rows.
                // The loop bound uses m.rowCount() as it stands after countNow.
                t.restart();
                ReportModel m;
                must(m.open(c, *d, q, decimals), QStringLiteral("jump"));
                must(m.countNow(), QStringLiteral("count"));
                // qMax keeps the start at row 0 when the year has fewer than 40 rows.
                for (int row = qMax(0, m.rowCount() - 40); row < m.rowCount(); ++row) {
                    for (int col = 0; col < m.columnCount(); ++col)
                        m.data(m.index(row, col));
                }
                const double jm = t.nsecsElapsed() / 1e6;
                t.restart();
                // Back up one screen and a page: only the page before the last is read.
                for (int row = m.rowCount() - 1; row >= qMax(0, m.rowCount() - 540); --row)
                    m.data(m.index(row, 1));
                // The second time covers only the backward reads. rowsHeld shows how many rows the
                // model keeps after the jump.
                out() << be << ' '
                      << QStringLiteral("year detail jump to the end, %1 rows: %2ms (a page "
                                        "back up: %3ms), %4 rows held")
                             .arg(m.rowCount())
                             .arg(jm, 0, 'f', 1)
                             .arg(t.nsecsElapsed() / 1e6, 0, 'f', 1)
                             .arg(m.rowsHeld())
                      << Qt::endl;
            }
            // Scrolling the whole year in the grid keeps only a few pages.
            ReportModel m;
            // A third model is used for the scroll, so the rows held after the jump do not carry
            // over.
            must(m.open(c, *d, q, decimals), QStringLiteral("scroll"));
            t.restart();
            // Fetching until canFetchMore is false grows rowCount to the whole year. One cell is
            // then read every kPageRows * 50 rows, to step through it.
            while (m.canFetchMore())
                m.fetchMore();
            for (int row = 0; row < m.rowCount(); row += ReportModel::kPageRows * 50)
                m.data(m.index(row, 1));
            out() << be << ' '
                  << QStringLiteral("year detail scrolled to its end, %1 rows: %2ms, %3 rows held, "
                                    "peak=%4MiB")
                         .arg(m.rowCount())
                         .arg(t.nsecsElapsed() / 1e6, 0, 'f', 1)
                         .arg(m.rowsHeld())
                         .arg(peakMiB(), 0, 'f', 1)
                  << Qt::endl;
        }
    }
}
