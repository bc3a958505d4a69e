/*
 * Drives the report charts the way a clerk does. init builds an SQLite account set with two
 * warehouses, 25 products and three customers. It then audits one purchase receipt per warehouse
 * and one sales delivery per customer. Each test opens a window through a registered action and
 * finds it by title. The tests check the chart data against the grid totals, check that rendered
 * pictures are drawn with CJK glyphs, and read the chart from the print hook's HTML. One test also
 * waits for the overview to load in the background. cleanup deletes the "frm" windows and clears
 * the print hook and app().dm before the TDM is released.
 */
#include "../core/tradefixture.h"
#include "admin/actionregistry.h"
#include "chartdraw.h"
#include "framework/appcontext.h"
#include "framework/frameworkhooks.h"
#include "printdocument.h"
#include "reports/installreports.h"
#include "reports/overviewpanel.h"
#include "reports/reportchartpanel.h"
#include "reports/tfrmreport.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QAbstractBarSeries>
#include <QComboBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;
using namespace varelo::reports;

// Charts as a clerk sees them: the 图表 tab of a report window after "查询", a bar clicked into
// its detail, the pictures written offscreen with Chinese text, the chart in a print, and the
// overview read in the background.
class TestChartWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Names of the 25 products in the order they were added; refilled by each init.
    QStringList m_products;

    // Returns nullptr when no report has this title or no window for it is open.
    static TfrmReport *window(const QString &title)
    {
        const ReportDescriptor *d = findReport(title);
        return d ? findReportWindow(*d) : nullptr;
    }

    // Writes a picture where the developer can look at it (VARELO_SHOTS), and into `dir`.
    static QString keep(const QImage &image, const QTemporaryDir &dir, const QString &name)
    {
        // VARELO_SHOTS names a directory. The copy in dir goes away when the QTemporaryDir is
        // destroyed, so only the VARELO_SHOTS copy outlasts the test.
        if (qEnvironmentVariableIsSet("VARELO_SHOTS"))
            image.save(qEnvironmentVariable("VARELO_SHOTS") + "/" + name);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }

    // Not blank: at least a hundredth of the picture drawn, in several colours.
    static void checkDrawn(const QImage &image, const QByteArray &what)
    {
        QVERIFY2(!image.isNull(), what);
        // Scaling to a fixed 300x175 makes the thresholds below independent of the source size.
        const QImage small = image.scaled(300, 175).convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        int drawn = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                const QRgb c = small.pixel(x, y);
                // Masking keeps the high nibble of each channel, so antialiased shades of one
                // colour count once. White counts as one of the four required colours.
                colours.insert(c & 0xf0f0f0);
                drawn += c != qRgb(255, 255, 255);
            }
        }
        // 300 × 175 = 52500 pixels, so more than 525 must be non-white.
        QVERIFY2(drawn > small.width() * small.height() / 100, what + " is nearly blank");
        QVERIFY2(colours.size() >= 4, what + " has too few colours");
    }

    // Every character of the chart's text has a glyph in the chart's font (no tofu boxes).
    static void checkGlyphs(const ChartData &data)
    {
        QVERIFY(!charts::cjkFamily().isEmpty());
        const QFont f = charts::chartFont(9);
        // QFontInfo reports the family actually matched, so a missing CJK font fails here instead
        // of falling back silently.
        QCOMPARE(QFontInfo(f).family(), charts::cjkFamily());
        const QFontMetrics fm(f);
        const QString text = data.title + data.figure + data.categories.join(QString());
        for (const uint ch : text.toUcs4()) {
            // Only code points from the CJK radicals upward are checked; digits and Latin
            // punctuation are skipped.
            if (ch > 0x2e80)
                QVERIFY2(fm.inFontUcs4(ch), qPrintable(QString::fromUcs4(&ch, 1)));
        }
    }

private slots:
    // Runs once, before the first init, so every test finds the report actions registered.
    void initTestCase() { installReportWindows(); }

    // 25 products bought and sold to three customers in May 2009: more than 20 bars.
    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        int w = 0, w2 = 0;
        QList<int> products, customers;
        m_products.clear();
        m_dm = test::openedAccountSet(server, [&](TDM &dm) {
            w = test::addWarehouse(dm, "主仓库");
            w2 = test::addWarehouse(dm, "分仓库");
            for (int i = 1; i <= 25; ++i) {
                m_products << QStringLiteral("货品%1号").arg(i);
                products << test::addProduct(dm, QStringLiteral("P%1").arg(i, 2, 10, QChar('0')),
                                             m_products.last());
            }
            for (const char *c : {"华东五金", "西城商店", "南方贸易"})
                customers << test::addCompany(dm, c);
            // The update has no where clause, so all 25 products fall into this one category.
            const int type =
                test::insertRow(dm, "insert into 货品类别表(类别名称,排序) values('五金',1)", {});
            sql::execute(dm.conn(), "update 货品表 set 类别ID=?", {type});
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        BillService svc(*m_dm);
        QList<test::LineSpec> bought;
        // Each product gets one purchase line with 100.0 + i and 2, and the same lines go into
        // both warehouses, so the distribution report has two warehouses to stack.
        for (int i = 0; i < products.size(); ++i)
            bought << test::LineSpec{products.at(i), 100.0 + i, 2};
        for (int wh : {w, w2}) {
            const QString no =
                test::saveTradeBill(*m_dm, BillKindId::PurchaseReceipt, wh, customers.at(0), bought);
            QVERIFY(svc.audit(BillKindId::PurchaseReceipt, no));
        }
        for (int c = 0; c < customers.size(); ++c) {
            QList<test::LineSpec> sold;
            // Customer c takes every (1 + c)th product starting at index c. Customer 0 takes all
            // 25, customer 1 takes indices 1, 3 … 23 (12 products) and customer 2 takes 2, 5 … 23
            // (8 products). All sales come from w, dated five to seven days after the opening day.
            for (int i = c; i < products.size(); i += 1 + c)
                sold << test::LineSpec{products.at(i), 1.0 + i, 3.0 + c};
            const QString no = test::saveTradeBill(*m_dm, BillKindId::SalesDelivery, w,
                                                   customers.at(c), sold, 0, 0, nullptr,
                                                   test::openingDay().addDays(5 + c));
            QVERIFY(svc.audit(BillKindId::SalesDelivery, no));
        }
    }

    void cleanup()
    {
        // The list is copied before deleting anything. QPointer turns to null when deleting one
        // window has already destroyed another, so the later delete of a null pointer does
        // nothing.
        QList<QPointer<QWidget>> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName().startsWith("frm"))
                open << w;
        }
        for (const QPointer<QWidget> &w : open)
            delete w.data();
        // The hook captures a local of printCarriesTheChart by reference, so it must not outlive
        // that test.
        frameworkHooks().print = nullptr;
        app().dm = nullptr;
        m_dm.reset();
    }

    // "查询", the 图表 tab clicked: 20 bars and "其他" adding up to the grid; the figure and the
    // kind chosen; the largest bar clicked opens the detail of its product.
    void chartTabFollowsTheGridAndDrills()
    {
        test::MessageLog log;
        QVERIFY(runRegisteredAction("actSPXSHZB"));
        TfrmReport *w = window("商品销售汇总表");
        QVERIFY(w && w->chartPanel() && w->tabs());
        w->resize(1366, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->SpeedButton1->click();
        ReportModel *grid = w->reportModel();
        QCOMPARE(grid->rowCount(), 25);
        QTabBar *bar = w->tabs()->tabBar();
        // Tab 1 is the chart tab; clicking its centre switches to it the way a user would.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        ReportChartPanel *panel = w->chartPanel();
        QVERIFY(panel->isVisible());
        const ChartData &c = panel->data();
        QCOMPARE(c.figure, QString("销售金额"));
        // The 25 products fold into 20 bars plus otherCategory(), and the folded rest is why the
        // chart total still equals the grid sum.
        QCOMPARE(c.categories.size(), 21);
        QCOMPARE(c.categories.last(), otherCategory());
        double gridTotal = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            gridTotal += grid->value(r, "销售金额").toDouble();
        QCOMPARE(c.total(), gridTotal);
        QTemporaryDir dir;
        keep(w->grab().toImage(), dir, "report-chart-tab.png");

        // The largest bar, clicked where it is drawn.
        QChart *chart = panel->view()->chart();
        auto *series = qobject_cast<QAbstractBarSeries *>(chart->series().first());
        QVERIFY(series);
        // The first value of the first series is taken as the largest bar.
        const double largest = c.series.first().values.first();
        // The click point is halfway along that bar on the value axis, at the last category index.
        // The test expects the first category to be drawn there.
        const QPointF inChart =
            chart->mapToPosition(QPointF(largest / 2, c.categories.size() - 1), series);
        // Chart coordinates go through the scene to the view, so the click lands in viewport
        // pixels.
        const QPoint at = panel->view()->mapFromScene(chart->mapToScene(inChart));
        QTest::mouseClick(panel->view()->viewport(), Qt::LeftButton, {}, at);
        TfrmReport *detail = window("商品销售明细表");
        QVERIFY(detail);
        QCOMPARE(detail->combo("cbbProduct")->currentText(), c.categories.first());
        double detailTotal = 0;
        for (int r = 0; r < detail->reportModel()->rowCount(); ++r)
            detailTotal += detail->reportModel()->value(r, "销售金额").toDouble();
        // The detail opened for the clicked product must add up to exactly that bar's value.
        QCOMPARE(detailTotal, largest);

        // Another figure, then the line by month; both follow the next "查询".
        panel->figureBox()->setCurrentText("销售数量");
        QCOMPARE(panel->data().figure, QString("销售数量"));
        // Index 1 of the kind box is the by-month kind, as the next check asserts.
        panel->kindBox()->setCurrentIndex(1);
        QCOMPARE(panel->data().kind, ChartKind::Periods);
        QVERIFY(panel->data().categories.contains("2009-05"));
        double quantity = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            quantity += grid->value(r, "销售数量").toDouble();
        QCOMPARE(panel->data().total(), quantity);
        // A second query must keep the chosen figure and kind rather than reset them.
        w->SpeedButton1->click();
        QCOMPARE(panel->data().kind, ChartKind::Periods);
        QCOMPARE(panel->data().figure, QString("销售数量"));
        QVERIFY(log.texts.isEmpty());
    }

    void picturesDrawChineseText_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("byMonth");
        QTest::newRow("bars") << QString("客户销售汇总表") << false;
        QTest::newRow("top 20 and the rest") << QString("商品销售汇总表") << false;
        QTest::newRow("stacked by warehouse") << QString("库存分布状况表") << false;
        QTest::newRow("line by month") << QString("客户销售汇总表") << true;
    }
    // Each kind of chart drawn offscreen to PNG and PDF: drawn, in the CJK font, and the PDF's
    // text is the chart's Chinese text.
    void picturesDrawChineseText()
    {
        QFETCH(QString, report);
        QFETCH(bool, byMonth);
        const ReportDescriptor *d = findReport(report);
        ReportInput in = defaultInput(*m_dm);
        // A whole year around the May 2009 bills.
        in.from = QDate(2009, 1, 1);
        in.to = QDate(2009, 12, 31);
        ChartData c;
        if (byMonth) {
            QVERIFY(periodChart(m_dm->conn(), *d, in, {}, m_dm->decimals(), &c));
        } else {
            if (d->kind == ReportKind::Distribution)
                distributionWarehouses(*m_dm);
            ReportQuery q;
            QVERIFY(buildReportQuery(m_dm->conn(), *d, in, &q));
            ReportModel rows;
            QVERIFY(rows.open(m_dm->conn(), *d, q, m_dm->decimals()));
            QVERIFY(barChart(*d, rows, {}, &c));
        }
        QVERIFY(!c.isEmpty());
        checkGlyphs(c);
        QTemporaryDir dir;
        const QImage image = charts::renderChart(c, m_dm->decimals());
        // The offscreen render always has the fixed chart size, whatever the data.
        QCOMPARE(image.size(), charts::kChartSize);
        checkDrawn(image, report.toUtf8());
        keep(image, dir, QStringLiteral("chart-%1.png").arg(QTest::currentDataTag()));

        const QString pdf = dir.filePath("chart.pdf");
        QVERIFY(charts::writeChart(c, m_dm->decimals(), pdf, true));
        QProcess p;
        // pdftotext must be on the PATH, and "-" sends the text to standard output. If it cannot
        // start, waitForFinished returns false and the test fails.
        p.start("pdftotext", {pdf, "-"});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(report), qPrintable(text.left(300)));
        // Only the first four characters of the first category must appear in the extracted text.
        QVERIFY2(text.contains(c.categories.first().left(4)), qPrintable(text.left(300)));
    }

    // Printing the report hands its chart to the styles as {{{图表}}}, a picture the print
    // layer reads from the document itself.
    void printCarriesTheChart()
    {
        PrintRequest seen;
        // The lambda captures seen by reference; cleanup clears the hook before seen is gone.
        frameworkHooks().print = [&](const PrintRequest &r) { seen = r; };
        QVERIFY(runRegisteredAction("actKHXSHZB"));
        TfrmReport *w = window("客户销售汇总表");
        QVERIFY(w);
        w->SpeedButton1->click();
        w->printList();
        const QString html = seen.extras.value("图表").toString();
        QVERIFY(html.startsWith("<img src=\"data:image/png;base64,"));
        print::SafeTextDocument doc;
        doc.setHtml(html);
        // The text between the first and second double quotes is the data URL in src.
        const QString src = html.section('"', 1, 1);
        const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(src)).value<QImage>();
        QCOMPARE(image.size(), QSize(1000, 560));
        checkDrawn(image, "printed chart");
        // Anything but a picture in the document itself stays a blank pixel.
        const QImage outside =
            doc.resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).value<QImage>();
        // A file URL outside the document yields a 1x1 image instead of the file's contents.
        QCOMPARE(outside.size(), QSize(1, 1));
    }

    // The overview from its menu item: read in the background, its month's sales opening the
    // sales summary with the month's dates.
    void overviewLoadsInTheBackground()
    {
        test::MessageLog log;
        QVERIFY(runRegisteredAction("actJYGK"));
        QWidget *w = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (t->objectName() == "frmOverview")
                w = t;
        }
        QVERIFY(w);
        auto *panel = w->findChild<OverviewPanel *>();
        QVERIFY(panel);
        // QTRY polls while processing events, giving the background read up to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isLoaded(), 60000);
        const Overview &o = panel->overview();
        QCOMPARE(o.today, QDate::currentDate());
        QCOMPARE(o.months.categories.size(), 12);
        QVERIFY(panel->figureButton("btnSalesMonth")->text().startsWith("本月销售"));
        QCOMPARE(panel->list("lstAccounts")->topLevelItemCount(), int(o.accounts.size()));
        w->resize(1200, 640);
        QTemporaryDir dir;
        keep(w->grab().toImage(), dir, "overview.png");
        panel->figureButton("btnSalesMonth")->click();
        TfrmReport *sales = window("商品销售汇总表");
        QVERIFY(sales);
        // The summary opens from the overview month's start date up to today.
        QCOMPARE(sales->pdate1->date(), o.salesMonth.input.from);
        QCOMPARE(sales->pdate2->date(), QDate::currentDate());
        // Refreshing reads again.
        panel->findChild<QPushButton *>("btnRefresh")->click();
        // The click starts a new read at once, so isLoading is already true before the wait.
        QVERIFY(panel->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), 60000);
        QVERIFY(log.texts.isEmpty());
    }
};

QTEST_MAIN(TestChartWindows)
#include "tst_chartwindows.moc"
