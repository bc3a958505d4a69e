/*
 * Tests the report windows through their widgets, mostly on the embedded SQLite backend, with some
 * cases run on PostgreSQL when the test command started it. Before each case, init builds fresh
 * books through openBooks: one warehouse, two products, two companies, an audited purchase and an
 * audited sale. cleanup deletes every top-level widget whose object name starts with "frmList" and
 * then drops the data module, so no report window outlives its books. A case opens a report
 * through its registered action and finds the window with window(). app().dm must point at m_dm
 * while windows run and is cleared before m_dm is destroyed.
 */
#include "../core/standbyfixture.h"
#include "../core/tradefixture.h"
#include "admin/actionregistry.h"
#include "admin/parameters.h"
#include "data/sql.h"
#include "framework/appcontext.h"
#include "inventory/tfrmbasebill.h"
#include "money/installmoney.h"
#include "reports/installreports.h"
#include "reports/tfrmreport.h"
#include "testsupport.h"
#include "trade/installtrade.h"
#include "uitestsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The report window driven through its widgets on the embedded backend: opened from the menu
// action empty, "查询", a summary drilled into its detail (one detail window, reused), a detail
// row into its bill in view mode.
class TestReportWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Bill numbers returned by saveTradeBill; m_sale also serves as the template row that the
    // large-ledger cases copy through "单号=?".
    QString m_purchase, m_sale;

    // Null when no report has this title; otherwise whatever findReportWindow finds for that
    // descriptor, which every caller checks with QVERIFY.
    static TfrmReport *window(const QString &title)
    {
        const reports::ReportDescriptor *d = reports::findReport(title);
        return d ? findReportWindow(*d) : nullptr;
    }

private slots:
    // Installed once for the whole run, before any case triggers a registered report, trade or
    // money action.
    void initTestCase()
    {
        installTradeWindows();
        installMoneyWindows();
        installReportWindows();
    }

    // Every case starts on SQLite; the cases that need PostgreSQL call openBooks again with their
    // own backend.
    void init() { openBooks(QStringLiteral("sqlite")); }

    // A set with a purchase and a sale, audited, made the windows' current set.
    void openBooks(const QString &backend)
    {
        // The global pointer is cleared before the old module is destroyed, so that no window
        // reaches a deleted module while the books are swapped.
        app().dm = nullptr;
        m_dm.reset();
        ServerInfo server;
        // QVERIFY returns from openBooks on failure, so a case that calls it goes on with the
        // books it already had.
        QVERIFY(test::serverFor(backend, &server));
        // These are filled by reference inside the setup lambda and used for the bills after it
        // returns.
        int w = 0, p1 = 0, p2 = 0, a = 0, b = 0;
        m_dm = test::openedAccountSet(server, [&](TDM &dm) {
            w = test::addWarehouse(dm, "主仓库");
            p1 = test::addProduct(dm, "P1", "螺丝");
            p2 = test::addProduct(dm, "P2", "螺母");
            a = test::addCompany(dm, "华东五金");
            b = test::addCompany(dm, "西城商店");
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        BillService svc(*m_dm);
        // Each triple is product, quantity and price. The sale of 4 P1 at 3 gives the 12.0 sales
        // amount in the summary, and the 10 − 4 = 6 P1 left at the purchase price 2 give the
        // ledger's balance of 6 and 12.
        m_purchase = test::saveTradeBill(*m_dm, BillKindId::PurchaseReceipt, w, a,
                                         {{p1, 10, 2}, {p2, 5, 1}});
        QVERIFY(svc.audit(BillKindId::PurchaseReceipt, m_purchase));
        m_sale = test::saveTradeBill(*m_dm, BillKindId::SalesDelivery, w, b, {{p1, 4, 3}});
        QVERIFY(svc.audit(BillKindId::SalesDelivery, m_sale));
    }

    void cleanup()
    {
        // QPointer turns null if deleting one window also destroys another in the list, and
        // deleting a null pointer does nothing.
        QList<QPointer<QWidget>> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Report windows carry names such as "frmListKHXSMXB", so this catches every window a
            // case left open.
            if (w->objectName().startsWith("frmList"))
                open << w;
        }
        for (const QPointer<QWidget> &w : open)
            delete w.data();
        // Same order as in openBooks: the global pointer goes first, then the module.
        app().dm = nullptr;
        m_dm.reset();
    }

    // Every report in allReports has to open empty, titled from its descriptor and with a print
    // button, without raising any message.
    void everyReportActionOpensItsWindow()
    {
        test::MessageLog log;
        for (const reports::ReportDescriptor &d : reports::allReports()) {
            QVERIFY2(runRegisteredAction(d.action), qPrintable(d.action));
            TfrmReport *w = findReportWindow(d);
            QVERIFY2(w, qPrintable(d.title));
            QCOMPARE(w->windowTitle(), d.title);
            QCOMPARE(w->reportModel()->rowCount(), 0);
            QVERIFY(w->findChild<QPushButton *>("btnPrint"));
            // Each window is deleted before the next action runs, so findReportWindow never sees a
            // window left over from an earlier report.
            delete w;
        }
        QVERIFY(log.texts.isEmpty());
    }

    void summaryToDetailToBill()
    {
        test::MessageLog log;
        QVERIFY(runRegisteredAction("actKHXSHZB"));
        TfrmReport *sum = window("客户销售汇总表");
        QVERIFY(sum);
        QCOMPARE(sum->reportModel()->rowCount(), 0); // empty until "查询"
        // The date range defaults to the opening day through today, which covers both bills saved
        // in openBooks.
        QCOMPARE(sum->pdate1->date(), test::openingDay());
        QCOMPARE(sum->pdate2->date(), QDate::currentDate());
        // Only one customer bought anything, so the summary has one row: 西城商店, with 4 × 3 = 12.
        sum->SpeedButton1->click();
        QCOMPARE(sum->reportModel()->rowCount(), 1);
        QCOMPARE(sum->reportModel()->value(0, "客户").toString(), QString("西城商店"));
        QCOMPARE(sum->reportModel()->value(0, "销售金额").toDouble(), 12.0);

        // The grab is saved into a temporary directory so that painting is exercised even when
        // VARELO_SHOTS is unset.
        QTemporaryDir tmp;
        sum->resize(900, 400);
        sum->grab().save(tmp.filePath("summary.png"));
        if (qEnvironmentVariableIsSet("VARELO_SHOTS"))
            sum->grab().save(qEnvironmentVariable("VARELO_SHOTS") + "/summary.png");

        // A cell in row 0 is made current before Button1, so the drill-down takes that row's
        // customer as its filter.
        sum->grid()->setCurrentIndex(sum->reportModel()->index(0, 1));
        sum->findChild<QPushButton *>("Button1")->click();
        TfrmReport *detail = window("客户销售明细表");
        QVERIFY(detail);
        QCOMPARE(detail->reportModel()->rowCount(), 1);
        // The detail window opens with the filters from the summary row already filled in, and the
        // type filter left empty.
        QCOMPARE(detail->combo("cbbDepart")->currentText(), QString("西城商店"));
        QCOMPARE(detail->combo("cbbProduct")->currentText(), QString("螺丝"));
        QCOMPARE(detail->combo("cbbType")->currentText(), QString());
        // Sales rows are told apart by IOFlag (odd: a sale), in the colour of the incoming rows.
        QCOMPARE(detail->reportModel()->data(detail->reportModel()->index(0, 2), Qt::ForegroundRole)
                     .value<QColor>(),
                 QColor(reportInColour()));
        if (qEnvironmentVariableIsSet("VARELO_SHOTS")) {
            detail->resize(1000, 400);
            detail->grab().save(qEnvironmentVariable("VARELO_SHOTS") + "/detail.png");
        }

        // A second drill-down reuses the open detail window.
        sum->findChild<QPushButton *>("Button1")->click();
        // Counts the top-level detail windows by object name after the second drill-down; exactly
        // one must exist.
        int details = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            details += w->objectName() == "frmListKHXSMXB" ? 1 : 0;
        QCOMPARE(details, 1);

        // The row's bill in view mode.
        QString opened;
        // The callback is registered before the click; rejecting the bill lets the click return so
        // the checks can continue.
        test::whenShown<TfrmBaseBill>([&](TfrmBaseBill *b) {
            opened = b->windowTitle() + "|" + QString::number(int(b->editMode()));
            b->reject();
        });
        detail->grid()->setCurrentIndex(detail->reportModel()->index(0, 1));
        detail->findChild<QPushButton *>("Button1")->click();
        // The window title is joined with the integer value of editMode; 3 is the value this test
        // expects for view mode.
        QCOMPARE(opened, QString("销售出货单|3"));
        QVERIFY(log.texts.isEmpty());
    }

    void ledgerNeedsProductAndWarehouse()
    {
        test::MessageLog log;
        QVERIFY(runRegisteredAction("actKCMX"));
        TfrmReport *w = window("库存明细表");
        QVERIFY(w);
        QCOMPARE(w->edtYear->value(), 2009);
        QCOMPARE(w->edtMonth->value(), 5);
        // Querying with no product entered shows exactly one message and runs nothing.
        w->SpeedButton1->click();
        QCOMPARE(log.texts, QStringList("请输入要查询的货品！"));
        // The product goes into the combo named cbbDepart, and the warehouse into cbbCK.
        w->combo("cbbDepart")->setEditText("螺丝");
        w->combo("cbbCK")->setEditText("主仓库");
        log.clear();
        w->SpeedButton1->click();
        QVERIFY(log.texts.isEmpty());
        // Row 2 is the sale: the balance after receiving 10 and selling 4 is 6, valued at the
        // purchase price 2, giving 12.
        QCOMPARE(w->reportModel()->rowCount(), 3); // opening row, receipt, sale
        QCOMPARE(w->reportModel()->value(2, "结存数量").toDouble(), 6.0);
        QCOMPARE(w->reportModel()->value(2, "结存金额").toDouble(), 12.0);
        QTemporaryDir tmp;
        // The returned path has the ".htm" extension added, and the file contains the product name
        // as UTF-8 text.
        const QString path = w->exportReportTo(tmp.filePath("ledger"), ExportFormat::Htm, false);
        QVERIFY(path.endsWith(".htm"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(f.readAll()).contains("螺丝"));
    }

    // Ctrl+End in a detail of thousands of rows: the grid goes to the last row once the rows
    // are counted (in the background), reading the last page directly, not every page before.
    void ctrlEndReadsTheLastPage()
    {
        // The 3000 copies plus the original sale give 3001 detail rows, so the last row index
        // equals extra.
        const int extra = 3000;
        QList<Statement> rows;
        const int customer = sql::scalar(m_dm->conn(), "select ID from 往来单位表 where 单位名称=?",
                                         {QString("西城商店")})
                                 .toInt();
        // Each copy of the sale row gets bill number X00000 through X02999, IOFlag 7, a quantity
        // of 1 + i % 4 (1 to 4) and an amount of i × 0.5.
        for (int i = 0; i < extra; ++i)
            rows << Statement{"insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,"
                              "往来单位ID,货品ID,出库数量,销售金额) select 年度,期间,7,'销售出货',"
                              "?,日期,仓库ID,往来单位ID,货品ID,?,? from 库存明细表 where 单号=?",
                              {QString("X%1").arg(i, 5, 10, QChar('0')), 1 + i % 4, i * 0.5,
                               m_sale}};
        QVERIFY(runStatements(m_dm->conn(), rows, "ledger"));
        QVERIFY(runRegisteredAction("actKHXSMXB"));
        TfrmReport *w = window("客户销售明细表");
        QVERIFY(w);
        w->resize(1000, 500);
        reports::ReportModel *m = w->reportModel();
        // 3001 rows at 100 per page make 30 full pages plus a page holding one row.
        m->setPageRows(100); // 31 pages
        w->SpeedButton1->click();
        // Only the first page is loaded after the query; the total is still being counted.
        QCOMPARE(m->rowCount(), 100);
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
        // The wait is up to 20 s because the grid only reaches the last row after the background
        // count finishes.
        QTRY_COMPARE_WITH_TIMEOUT(w->grid()->currentIndex().row(), extra, 20000);
        QCOMPARE(m->rowCount(), extra + 1);
        QCOMPARE(w->findChild<QLabel *>("lblRows")->text(), QString("共 3001 行"));
        // The first page, those the grid fetched before the count came, the last ones.
        QVERIFY2(m->pagesRead() <= 6, qPrintable(QString::number(m->pagesRead())));
        reports::ReportQuery q;
        // The same query is rebuilt from the window's descriptor and input and read directly, to
        // serve as the reference for the shown rows.
        QVERIFY(reports::buildReportQuery(m_dm->conn(), w->descriptor(), w->input(), &q));
        QList<QVariantList> all;
        QSqlQuery s = sql::select(m_dm->conn(), q.statement.sql, q.statement.values);
        while (s.next()) {
            QVariantList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << s.value(c);
            all << row;
        }
        QCOMPARE(all.size(), extra + 1);
        // Compares the last 40 rows, 3000 down to 2961, column by column against the direct read.
        for (int row = extra; row > extra - 40; --row) {
            QVariantList shown;
            for (int c = 0; c < m->columnCount(); ++c)
                shown << m->value(row, c);
            QCOMPARE(shown, all.at(row));
        }
        QCOMPARE(m->index(extra, 1).data().toString(), all.last().at(1).toString());
        // Home and the end again: the end is held, nothing read twice.
        QTest::keyClick(w->grid(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w->grid()->currentIndex().row(), 0);
        // After Ctrl+Home, a second Ctrl+End must be served from pages already held, leaving the
        // count unchanged.
        const int reads = m->pagesRead();
        QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->grid()->currentIndex().row(), extra);
        QCOMPARE(m->pagesRead(), reads);
        if (qEnvironmentVariableIsSet("VARELO_SHOTS"))
            w->grab().save(qEnvironmentVariable("VARELO_SHOTS") + "/detailend.png");
    }

    // A report that runs long offers 取消 while the window stays painted: the query stops (on
    // the server, or in the embedded engine), the window says so, keeps no rows, and the next
    // 查询 shows the report. The server's query waits for a table another workstation locked;
    // the embedded one reads a ledger of a million rows.
    void longQueryCanBeCancelled_data() { test::addBackendColumn(); }
    void longQueryCanBeCancelled()
    {
        QFETCH(QString, backend);
        ServerInfo server;
        // Run once per backend row from the data function; the PostgreSQL row is skipped when no
        // server is running.
        if (!test::serverFor(backend, &server))
            QSKIP("PostgreSQL not started by the test command");
        openBooks(backend);
        std::unique_ptr<Connection> other;
        // A second connection holds an access-exclusive lock inside an open transaction, so the
        // report's query on that table blocks until it is cancelled.
        if (server.backend == Backend::Postgres) {
            QString error;
            other = Connection::open(server, m_dm->conn().databaseName(), &error);
            QVERIFY2(other, qPrintable(error));
            QSqlQuery q(other->db());
            QVERIFY(q.exec("BEGIN"));
            QVERIFY(q.exec("lock table 库存明细表 in access exclusive mode"));
        } else {
            // The recursive CTE copies the sale row 1,000,000 times, making the embedded query run
            // long enough to cancel.
            QVERIFY(runStatements(
                m_dm->conn(),
                {{"with recursive n(i) as (select 1 union all select i+1 from n where i<1000000) "
                  "insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,往来单位ID,"
                  "货品ID,出库数量,销售金额) select 年度,期间,7,'销售出货','X'||n.i,日期,仓库ID,"
                  "往来单位ID,货品ID,1,n.i from 库存明细表, n where 单号=?",
                  {m_sale}}},
                "ledger"));
        }
        QVERIFY(runRegisteredAction("actKHXSHZB"));
        TfrmReport *w = window("客户销售汇总表");
        QVERIFY(w);
        // The window has to be active before the click, so that the progress dialog appears over a
        // shown window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QString label;
        // The progress dialog's callback checks the label, then presses its only push button, 取消.
        test::whenShown<QProgressDialog>([&](QProgressDialog *d) {
            label = d->labelText();
            if (qEnvironmentVariableIsSet("VARELO_SHOTS"))
                d->grab().save(qEnvironmentVariable("VARELO_SHOTS") + "/querycancel.png");
            auto *cancel = d->findChild<QPushButton *>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QString("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(label, QString("正在查询……"));
        QCOMPARE(w->findChild<QLabel *>("lblRows")->text(), QString("查询已取消"));
        QCOMPARE(w->reportModel()->rowCount(), 0);
        // The rollback ends the other transaction and releases the lock.
        if (other)
            QSqlQuery(other->db()).exec("ROLLBACK");

        // The second query is only checked on PostgreSQL, where the lock is now gone; the embedded
        // ledger still holds the million copied rows.
        if (server.backend == Backend::Postgres) {
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
            QVERIFY(w->reportModel()->rowCount() > 0);
            QCOMPARE(w->findChild<QLabel *>("lblRows")->text(),
                     QString("共 %1 行").arg(w->reportModel()->rowCount()));
        }
    }

    // With a reporting server named the window reads its rows there and its status line says
    // so: a sale the paused standby has not replayed is missing until the lag bound is 0, when
    // the rows come from the main server.
    void readsFromReportingServer()
    {
        ServerInfo server;
        if (!test::serverFor(QStringLiteral("postgresql"), &server))
            QSKIP("PostgreSQL not started by the test command");
        // A port of 0 means the test command started no standby.
        if (test::standbyPort() == 0)
            QSKIP("no reporting standby started by the test command");
        openBooks(QStringLiteral("postgresql"));
        // Stores the standby as the reporting server and the allowed lag in seconds; it returns
        // whether the parameters were saved.
        auto setBound = [&](int seconds) {
            Parameters p = loadParameters(*m_dm);
            p.reportServer = test::standbyName();
            p.reportMaxLagSeconds = seconds;
            return saveParameters(*m_dm, p).ok;
        };
        QVERIFY(setBound(3600));
        QString error;
        auto admin = test::openStandbyAdmin(server, &error);
        QVERIFY2(admin, qPrintable(error));
        // The standby must first replay the bills from openBooks, so that only the sale added
        // after the pause is missing.
        QVERIFY(test::waitForReplay(m_dm->conn(), *admin));
        sql::scalar(*admin, "select pg_wal_replay_pause()");
        // Replay is resumed when the case leaves, even when a check fails before the end.
        const auto resume =
            qScopeGuard([&] { QSqlQuery(admin->db()).exec("select pg_wal_replay_resume()"); });
        // A sale of 1 P2 at 3 to 华东五金, saved and audited on the main server while the standby is
        // paused.
        const QString sale = test::saveTradeBill(
            *m_dm, BillKindId::SalesDelivery,
            sql::scalar(m_dm->conn(), "select ID from 仓库表").toInt(),
            sql::scalar(m_dm->conn(), "select ID from 往来单位表 where 单位名称='华东五金'")
                .toInt(),
            {{sql::scalar(m_dm->conn(), "select ID from 货品表 where 货品编号='P2'").toInt(), 1,
              3}});
        QVERIFY(BillService(*m_dm).audit(BillKindId::SalesDelivery, sale));

        QVERIFY(runRegisteredAction("actKHXSHZB"));
        TfrmReport *w = window("客户销售汇总表");
        QVERIFY(w);
        auto *source = w->findChild<QLabel *>("lblSource");
        QVERIFY(source);
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        // Read from the paused standby, the summary shows only 西城商店.
        QCOMPARE(w->reportModel()->rowCount(), 1);
        QVERIFY2(source->text().startsWith("报表服务器，延迟 "), qPrintable(source->text()));
        if (qEnvironmentVariableIsSet("VARELO_SHOTS")) {
            QCoreApplication::sendPostedEvents(); // the labels' new widths laid out
            w->grab().save(qEnvironmentVariable("VARELO_SHOTS") + "/reportsource.png");
        }

        // With a bound of 0 the standby's lag is too large, so the rows come from the main server
        // and both customers appear.
        QVERIFY(setBound(0));
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(w->reportModel()->rowCount(), 2);
        QCOMPARE(source->text(), QString("主服务器"));
        QVERIFY(source->toolTip().contains("超过 0 秒"));
    }

    void distributionHasAColumnPerWarehouse()
    {
        QVERIFY(runRegisteredAction("actListKCFB"));
        TfrmReport *w = window("库存分布状况表");
        QVERIFY(w);
        w->SpeedButton1->click();
        // Columns 0 to 4 are fixed and column 5 is 主仓库; the added warehouse becomes a seventh
        // column on the next query.
        QCOMPARE(w->reportModel()->columnCount(), 6);
        QCOMPARE(w->reportModel()->headerData(5, Qt::Horizontal).toString(), QString("主仓库"));
        test::addWarehouse(*m_dm, "副仓库");
        w->SpeedButton1->click();
        QCOMPARE(w->reportModel()->columnCount(), 7);
    }
};

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
