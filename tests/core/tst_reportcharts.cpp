/*
 * Checks that report charts and the overview agree with the report grids they summarise.
 * chartLedger builds a ledger with stock summaries for periods 5 to 8 of 2009 and current stock
 * for every product and warehouse. grid opens any report over that ledger as a ReportModel, and
 * each test sums grid rows itself and compares the sums with barChart, periodChart, chartDrill or
 * loadOverview through near, a relative tolerance. The bar, month and drill tests run each case on
 * sqlite and postgresql. cliChart runs the command-line program as a separate process and checks
 * the files it writes and the messages it refuses with.
 */
#include "clisupport.h"
#include "reportledger.h"
#include "reports/overview.h"
#include "reports/reportchart.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::test;

// A chart is the grid's rows added up: every bar, the "其他" bar and every month's point must
// give back the grid's own sums, whatever the report, figure and engine.
class TestReportCharts : public QObject
{
    Q_OBJECT

    // The ledger with period summaries and current stock for every product in both warehouses.
    static std::unique_ptr<TDM> chartLedger(const ServerInfo &server, QString *dbName = nullptr)
    {
        // A failed base ledger is passed straight back as null.
        std::unique_ptr<TDM> dm = reportLedger(server, dbName);
        if (!dm)
            return dm;
        QList<QVariant> products, warehouses;
        for (const QVariantMap &r : sql::rows(dm->conn(), "select ID from 货品表 order by ID"))
            products << cell(r, "ID");
        for (const QVariantMap &r : sql::rows(dm->conn(), "select ID from 仓库表 order by ID"))
            warehouses << cell(r, "ID");
        // All inserts are collected and run together by runStatements.
        QList<Statement> rows;
        // i numbers the product–warehouse pairs from 1, so each pair gets different figures.
        int i = 0;
        for (const QVariant &p : products) {
            for (const QVariant &w : warehouses) {
                ++i;
                // Periods 5 to 8 cover May to August, the range of band(). Closing stock is
                // opening plus in minus out: i + period − 1 units and i·2.5 + period·3.1 − 2.2 in
                // money. For i = 1 and period 5 that is 1 + 5 − 1 = 5.
                for (int period = 5; period <= 8; ++period)
                    rows << Statement{"insert into 库存汇总表(年度,期间,仓库ID,货品ID,期初数量,"
                                      "期初金额,入库数量,入库金额,出库数量,出库金额,结存数量,"
                                      "结存金额) values(2009,?,?,?,?,?,?,?,?,?,?,?)",
                                      {period, w, p, i, i * 2.5, period, period * 3.1, 1, 2.2,
                                       i + period - 1, i * 2.5 + period * 3.1 - 2.2}};
                // The quantity (i·7) mod 11 leaves some pairs with no stock, e.g. i = 11 gives 0;
                // the amount is i·1.5.
                rows << Statement{"insert into 当前库存表(仓库ID,货品ID,数量,金额) values(?,?,?,?)",
                                  {w, p, (i * 7) % 11, i * 1.5}};
            }
        }
        // On failure the set is dropped, so the caller's QVERIFY(dm) fails.
        if (!runStatements(dm->conn(), rows, "x"))
            dm.reset();
        return dm;
    }

    // May 1 to August 31 of 2009, with year 2009 and period 6 for the reports that take a period
    // instead of dates.
    static ReportInput band()
    {
        ReportInput in;
        in.from = QDate(2009, 5, 1);
        in.to = QDate(2009, 8, 31);
        in.year = 2009;
        in.period = 6;
        return in;
    }

    static std::unique_ptr<ReportModel> grid(TDM &dm, const ReportDescriptor &d,
                                             const ReportInput &in)
    {
        // Distribution reports need distributionWarehouses called before their query is built.
        if (d.kind == ReportKind::Distribution)
            distributionWarehouses(dm);
        ReportQuery q;
        Result r = buildReportQuery(dm.conn(), d, in, &q);
        auto m = std::make_unique<ReportModel>();
        // Errors are only logged; the caller gets an empty model and fails on its own row checks.
        if (r)
            r = m->open(dm.conn(), d, q, dm.decimals());
        if (!r)
            qWarning() << d.title << r.message << r.detail;
        return m;
    }

    static bool near(double a, double b)
    {
        // The tolerance is 1e-6 of the larger magnitude, but never less than 1e-6. For example,
        // 3000 against 3000.002 passes, since the limit is 0.003.
        return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
    }

    static QString label(const QVariant &v)
    {
        // Null or empty values become （无）, dates become yyyy-MM-dd, and anything else its text.
        // Grid sums are filed under these keys and then looked up by the chart's category names,
        // so the keys must match those names.
        return v.isNull() || v.toString().isEmpty() ? QStringLiteral("（无）")
               : v.metaType().id() == QMetaType::QDate
                   ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                   : v.toString();
    }

    static QString runBinary(const ServerInfo &server, const QStringList &args, int *rc,
                             QString *err)
    {
        QString out;
        // err is cleared so a previous call's message cannot linger. rc receives the exit code,
        // and the function returns the program's standard output.
        err->clear();
        *rc = runCliBinary(server, args, &out, err);
        return out;
    }

private slots:
    void barsAddUpToGrid_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const char *backend : {"sqlite", "postgresql"}) {
            // Only reports for which hasChart holds get a row, once per backend.
            for (const ReportDescriptor &d : allReports()) {
                if (hasChart(d))
                    QTest::addRow("%s/%s", backend, qPrintable(d.title))
                        << QString(backend) << d.title;
            }
        }
    }
    // Every figure of every chart, with the top cut at 1 and 2 (so that "其他" gathers the rest)
    // and at the usual 20: each bar is the sum of the grid rows of its value, "其他" the sum of the
    // rest, and all bars the grid's total; bars come largest first.
    void barsAddUpToGrid()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        std::unique_ptr<TDM> dm = chartLedger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(report);
        QVERIFY(d);
        const std::unique_ptr<ReportModel> rows = grid(*dm, *d, band());
        QVERIFY2(rows->rowCount() >= 2, qPrintable(report));
        const QString dimension = chartDimension(*d);
        const QStringList names = rows->fieldNames();
        // A distribution chart has one unnamed figure, and its series are every column after 类别.
        // Other reports draw each of their chart figures as a single series.
        const QStringList figures =
            d->kind == ReportKind::Distribution ? QStringList{QString()} : chartFigures(names);
        QVERIFY(!figures.isEmpty());
        for (const QString &figure : figures) {
            // The grid's sums per value of the dimension, per series.
            QList<int> columns;
            if (d->kind == ReportKind::Distribution) {
                for (int c = names.indexOf("类别") + 1; c < names.size(); ++c)
                    columns << c;
            } else {
                columns << rows->columnOf(figure);
            }
            QHash<QString, QList<double>> perLabel;
            QList<double> total(columns.size(), 0.0);
            for (int r = 0; r < rows->rowCount(); ++r) {
                // perLabel keeps, for each value of the dimension, one running sum per series
                // column.
                QList<double> &sums = perLabel[label(rows->value(r, dimension))];
                sums.resize(columns.size());
                for (int s = 0; s < columns.size(); ++s) {
                    sums[s] += rows->value(r, columns.at(s)).toDouble();
                    total[s] += rows->value(r, columns.at(s)).toDouble();
                }
            }
            // Tops of 1 and 2 force a 其他 bar whenever more values exist.
            for (int top : {1, 2, kChartTopBars}) {
                const QByteArray where =
                    report.toUtf8() + " / " + figure.toUtf8() + " / top " + QByteArray::number(top);
                ChartData c;
                const Result r = barChart(*d, *rows, figure, &c, top);
                QVERIFY2(r, where + ": " + r.message.toUtf8());
                QCOMPARE(c.series.size(), columns.size());
                // For example, five values with a top of 2 give two bars plus 其他, three categories
                // in all.
                const bool other = perLabel.size() > top;
                QCOMPARE(c.hasOther, other);
                QCOMPARE(c.categories.size(), std::min<qsizetype>(perLabel.size(), top) + other);
                double rest = 0;
                QList<double> shown(columns.size(), 0.0);
                // previous starts at the largest double so the first bar always passes the
                // ordering check.
                double previous = std::numeric_limits<double>::max();
                for (int i = 0; i < c.categories.size(); ++i) {
                    // When 其他 is present it is always the last category.
                    const bool isOther = other && i == c.categories.size() - 1;
                    double barTotal = 0;
                    for (int s = 0; s < columns.size(); ++s) {
                        const double v = c.series.at(s).values.at(i);
                        barTotal += v;
                        shown[s] += v;
                        if (!isOther)
                            QVERIFY2(near(v, perLabel.value(c.categories.at(i)).value(s)),
                                     where + ": " + c.categories.at(i).toUtf8());
                    }
                    if (isOther) {
                        QCOMPARE(c.categories.at(i), otherCategory());
                        rest = barTotal;
                    } else {
                        // Ordering is by a bar's total across all its series.
                        QVERIFY2(barTotal <= previous + 1e-9, where + ": not largest first");
                        previous = barTotal;
                    }
                }
                // Each series' bars together must match the grid's total, so nothing is lost or
                // counted twice.
                for (int s = 0; s < columns.size(); ++s)
                    QVERIFY2(near(shown.at(s), total.at(s)), where + ": bars against the total");
                if (other)
                    QVERIFY(rest != 0 || perLabel.size() > top);
            }
        }
        ChartData bad;
        if (d->kind != ReportKind::Distribution)
            QVERIFY(!barChart(*d, *rows, QStringLiteral("单价"), &bad));
    }

    void monthsAddUpToGrid_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const char *backend : {"sqlite", "postgresql"}) {
            // These reports all have a chart over time.
            for (const char *title : {"客户销售汇总表", "部门汇总表", "帐户收支汇总表",
                                      "收银员销售日汇总表", "库存汇总表"})
                QTest::addRow("%s/%s", backend, title) << QString(backend) << QString(title);
        }
    }
    // Each point is the grid of its month (its period for the year/period summary), and the
    // months of a date range add up to the grid of the whole range.
    void monthsAddUpToGrid()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        std::unique_ptr<TDM> dm = chartLedger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(report);
        QVERIFY(d && hasPeriodChart(*d));
        ReportInput in = band();
        // Starting on May 10 checks that the first point covers only the part of May inside the
        // range.
        in.from = QDate(2009, 5, 10); // a part of the first month only
        ChartData c;
        Result r = periodChart(dm->conn(), *d, in, {}, dm->decimals(), &c);
        QVERIFY2(r, r.message.toUtf8());
        const bool byPeriod = d->range == TimeRange::YearPeriod;
        // Date-range reports give one point per month, May to August: 4. Year/period reports give
        // 12 points labelled 1期 onwards.
        QCOMPARE(c.categories.size(), byPeriod ? 12 : 4);
        QCOMPARE(c.categories.first(), byPeriod ? QString("1期") : QString("2009-05"));
        // In both cases the first point's range starts at the input's from date.
        QCOMPARE(c.periods.first().from, byPeriod ? in.from : QDate(2009, 5, 10));
        double sum = 0;
        int nonZero = 0;
        for (int i = 0; i < c.categories.size(); ++i) {
            // Each point's own period input is reopened as a grid, and the point must equal that
            // grid's sum.
            const std::unique_ptr<ReportModel> rows = grid(*dm, *d, c.periods.at(i));
            double month = 0;
            for (int row = 0; row < rows->rowCount(); ++row)
                month += rows->value(row, c.figure).toDouble();
            QVERIFY2(near(c.series.first().values.at(i), month),
                     qPrintable(report + " " + c.categories.at(i)));
            sum += month;
            // At least three months must be non-zero, so all-zero points cannot pass trivially.
            nonZero += month != 0;
        }
        QVERIFY(nonZero >= 3);
        // Named, the figure of a summary without conditions is summed per day in one pass:
        // the same points.
        ChartData named;
        // Naming the figure must give the same categories, values and period bounds as the default
        // call.
        r = periodChart(dm->conn(), *d, in, c.figure, dm->decimals(), &named);
        QVERIFY2(r, r.message.toUtf8());
        QCOMPARE(named.categories, c.categories);
        QCOMPARE(named.figure, c.figure);
        for (int i = 0; i < c.categories.size(); ++i) {
            QVERIFY2(near(named.series.first().values.at(i), c.series.first().values.at(i)),
                     qPrintable(report + " " + c.categories.at(i)));
            QCOMPARE(named.periods.at(i).from, c.periods.at(i).from);
            QCOMPARE(named.periods.at(i).to, c.periods.at(i).to);
        }
        // Only for date ranges must the months add up to the grid of the whole range.
        if (!byPeriod) {
            const std::unique_ptr<ReportModel> rows = grid(*dm, *d, in);
            double whole = 0;
            for (int row = 0; row < rows->rowCount(); ++row)
                whole += rows->value(row, c.figure).toDouble();
            QVERIFY(near(sum, whole));
        }
    }

    void barDrillsIntoItsRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("detailFigure");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/customer", backend)
                << QString(backend) << QString("客户销售汇总表") << QString("销售金额");
            QTest::addRow("%s/department", backend)
                << QString(backend) << QString("部门汇总表") << QString("出库金额");
            QTest::addRow("%s/cashier", backend)
                << QString(backend) << QString("收银员销售日汇总表") << QString("销售金额");
            QTest::addRow("%s/account", backend)
                << QString(backend) << QString("帐户收支汇总表") << QString("收款金额");
        }
    }
    // A bar opens the detail of exactly its rows: the detail's figure adds up to the bar. The
    // values the bar's rows do not share (the products of a customer) are left open; "其他"
    // opens nothing.
    void barDrillsIntoItsRows()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        QFETCH(QString, detailFigure);
        std::unique_ptr<TDM> dm = chartLedger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(report);
        const std::unique_ptr<ReportModel> rows = grid(*dm, *d, band());
        // An empty figure takes the chart's default; 部门汇总表 is drawn by 出库金额.
        const QString figure = report == "部门汇总表" ? QString("出库金额") : QString();
        ChartData all, c;
        QVERIFY(barChart(*d, *rows, figure, &all));
        // top is one less than the unrestricted chart's category count, which forces a 其他 bar: six
        // categories give a top of 5.
        const int top = int(all.categories.size()) - 1;
        QVERIFY(top >= 1);
        QVERIFY(barChart(*d, *rows, figure, &c, top));
        QVERIFY(c.hasOther);
        // Drilling into 其他, the last category, yields nothing.
        QVERIFY(!chartDrill(*d, band(), c, int(c.categories.size()) - 1));
        for (int bar = 0; bar < top; ++bar) {
            const auto drill = chartDrill(*d, band(), c, bar);
            QVERIFY(drill && drill->target);
            QCOMPARE(drill->target->title, d->drillTarget);
            // The drill keeps the chart's date range.
            QCOMPARE(drill->input.from, band().from);
            QCOMPARE(drill->input.to, band().to);
            // No product condition is set, because a bar's rows span several products.
            QVERIFY(!drill->input.texts.contains("cbbProduct"));
            const std::unique_ptr<ReportModel> detail = grid(*dm, *drill->target, drill->input);
            double sum = 0;
            for (int r = 0; r < detail->rowCount(); ++r)
                sum += detail->value(r, detailFigure).toDouble();
            // The detail's figure summed over its rows must equal the bar it came from.
            QVERIFY2(near(sum, c.series.first().values.at(bar)),
                     qPrintable(c.categories.at(bar) + ": " + QString::number(sum)));
        }
    }

    // Every figure of the overview is its report's grid summed over the item's own conditions,
    // so that opening the report shows the same figure.
    void overviewEqualsItsReports_data() { addBackendColumn(); }
    void overviewEqualsItsReports()
    {
        VARELO_TEST_SERVER(server);
        std::unique_ptr<TDM> dm = chartLedger(server);
        QVERIFY(dm);
        // Limits that put some products below their minimum and some above their maximum.
        QVERIFY(runStatements(dm->conn(),
                              {Statement{"update 货品表 set 库存下限=6 where 货品编号='P1'", {}},
                               Statement{"update 货品表 set 库存上限=2 where 货品编号<>'P1'", {}},
                               Statement{"insert into 当前应收应付表(单位ID,应收款,应付款) "
                                         "select ID,ID*10.5,ID % 2 * 3.25 from 往来单位表",
                                         {}},
                               Statement{"insert into 当前帐户表(帐户ID,金额) select ID,ID*100.5 "
                                         "from 帐户表",
                                         {}}},
                              "x"));
        Overview o;
        // A date in mid-month, so the month-to-date and previous-month windows differ from whole
        // months.
        const QDate today(2009, 6, 20);
        const Result r = loadOverview(dm->conn(), today, dm->decimals(), &o);
        QVERIFY2(r, r.message.toUtf8() + r.detail.toUtf8());
        auto sum = [&](const OverviewItem &item, const QString &column) {
            const std::unique_ptr<ReportModel> rows =
                grid(*dm, *findReport(item.report), item.input);
            double total = 0;
            for (int i = 0; i < rows->rowCount(); ++i)
                total += rows->value(i, column).toDouble();
            return total;
        };
        // The month's sales run from the first of the month to today.
        QCOMPARE(o.salesMonth.input.from, QDate(2009, 6, 1));
        QCOMPARE(o.salesMonth.input.to, today);
        QCOMPARE(o.salesToday.input.from, today);
        QVERIFY(o.salesMonth.value != 0 && o.salesMonth.previous != 0);
        QVERIFY(near(o.salesToday.value, sum(o.salesToday, "销售金额")));
        QVERIFY(near(o.profitToday.value, sum(o.profitToday, "销售毛利")));
        QVERIFY(near(o.salesMonth.value, sum(o.salesMonth, "销售金额")));
        QVERIFY(near(o.profitMonth.value, sum(o.profitMonth, "销售毛利")));
        // The previous figure covers the same days of the month before: May 1 to 20.
        OverviewItem before = o.salesMonth;
        before.input.from = QDate(2009, 5, 1);
        before.input.to = QDate(2009, 5, 20);
        QVERIFY(near(o.salesMonth.previous, sum(before, "销售金额")));

        // At most kOverviewTop products, each matching its own grid and listed largest first.
        QVERIFY(!o.topProducts.isEmpty() && o.topProducts.size() <= kOverviewTop);
        for (int i = 0; i < o.topProducts.size(); ++i) {
            QVERIFY(near(o.topProducts.at(i).value, sum(o.topProducts.at(i), "销售金额")));
            if (i > 0)
                QVERIFY(o.topProducts.at(i).value <= o.topProducts.at(i - 1).value);
        }
        // Twelve months ending with today's month, with sales and purchases as the two series.
        QCOMPARE(o.months.categories.size(), 12);
        QCOMPARE(o.months.categories.last(), QString("2009-06"));
        QCOMPARE(o.months.series.size(), 2);
        for (int m = 0; m < 12; ++m) {
            // Points the item at 商品销售汇总表 over the chart's own period, then reuses it for
            // purchases.
            OverviewItem month{{}, 0, 0, true, "商品销售汇总表", o.months.periods.at(m)};
            QVERIFY(near(o.months.series.at(0).values.at(m), sum(month, "销售金额")));
            month.report = "商品采购汇总表";
            QVERIFY(near(o.months.series.at(1).values.at(m), sum(month, "采购金额")));
        }
        // Products, not product-warehouse rows.
        QCOMPARE(o.belowMinimum.value, 1.0);
        // Every product but P1 has a maximum of 2, so at least two exceed it.
        QVERIFY(o.aboveMaximum.value >= 2);
        QVERIFY(!o.receivables.isEmpty() && !o.payables.isEmpty());
        for (const OverviewItem &item : o.receivables + o.payables) {
            QCOMPARE(item.report, QString("应收应付款"));
            // Each item opens 应收应付款 filtered to its own unit through cbbDepart.
            QCOMPARE(item.input.texts.value("cbbDepart"), item.caption);
            // Every listed item is positive, so the zero payables of even IDs are not listed.
            QVERIFY(item.value > 0);
        }
        QVERIFY(o.receivables.first().value >= o.receivables.last().value);
        QVERIFY(o.accounts.size() >= 2);
        for (const OverviewItem &item : o.accounts)
            QVERIFY(near(item.value, sum(item, "金额")));
    }

    // varelo-cli chart through the real program: PNG and PDF files, a line by period, and the
    // refusals (a report without a chart, an unknown figure, no output file).
    void cliChart_data() { addBackendColumn(); }
    void cliChart()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        std::unique_ptr<TDM> dm = chartLedger(server, &db);
        QVERIFY(dm);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList band{"--from", "2009-05-01", "--to", "2009-08-31"};
        struct Case
        {
            QStringList args;
            QByteArray magic;
        };
        const QString png = dir.filePath("客户.png"), pdf = dir.filePath("库存.pdf"),
                      line = dir.filePath("line.png");
        // Each case pairs the arguments with the leading bytes expected in the written file.
        const QList<Case> cases = {
            {QStringList{"chart", db, "客户销售汇总表"} + band +
                 QStringList{"--figure", "销售毛利", "--png", png},
             "\x89PNG"},
            {{"chart", db, "库存分布状况表", "--pdf", pdf}, "%PDF"},
            {QStringList{"chart", db, "部门销售汇总表", "--by", "period", "--png", line} + band,
             "\x89PNG"},
        };
        for (const Case &c : cases) {
            int rc = 0;
            QString err;
            const QString out = runBinary(server, c.args, &rc, &err);
            QVERIFY2(rc == 0, qPrintable(c.args.join(' ') + ": " + err));
            // The program prints the path of the file it wrote.
            const QString path = out.trimmed();
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            // More than 5000 bytes, so an empty or stub file fails.
            QVERIFY(f.size() > 5000);
            // The leading bytes must be the PNG or PDF file signature.
            QVERIFY(f.read(c.magic.size()) == c.magic);
        }
        const QString no = dir.filePath("no.png");
        // Each refusal pairs its arguments with text expected in the error output.
        const QList<std::pair<QStringList, QString>> refused = {
            {{"chart", db, "库存明细表", "--png", no}, "没有图表"},
            {{"chart", db, "客户销售汇总表", "--figure", "单价", "--png", no}, "的图表数值只有："},
            {{"chart", db, "客户销售汇总表"}, "usage: varelo-cli chart"},
            {{"chart", db, "物资短缺表", "--by", "period", "--png", no}, "没有图表"},
            {{"chart", db, "当前库存表", "--png", no}, "没有图表"},
            {{"chart", db, "客户销售汇总表", "--by", "week", "--png", no}, "--by 只能是 period"},
        };
        for (const auto &[args, message] : refused) {
            int rc = 0;
            QString err;
            runBinary(server, args, &rc, &err);
            // A refusal exits with code 1 and explains itself in the error output.
            QVERIFY2(rc == 1 && err.contains(message), qPrintable(args.join(' ') + ": " + err));
            // No refusal may leave an output file behind.
            QVERIFY(!QFile::exists(no));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportCharts)
#include "tst_reportcharts.moc"
