#include "data/sql.h"
#include "inventoryfixture.h"
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::test;

// A detail of a few thousand rows read in small pages: the end, a row far down and the way
// back up are read directly and agree row for row with one plain read of the whole result.
class TstReportJump : public QObject
{
    Q_OBJECT

    static constexpr int kRows = 3000;
    static constexpr int kPage = 50;

    static std::unique_ptr<TDM> ledger(const ServerInfo &server)
    {
        int w = 0, dept = 0, customer = 0;
        QList<int> products;
        std::unique_ptr<TDM> dm = openedAccountSet(server, [&](TDM &dm) {
            w = addWarehouse(dm, QStringLiteral("一号库"));
            for (int i = 1; i <= 3; ++i)
                products << addProduct(dm, QStringLiteral("P%1").arg(i),
                                       QStringLiteral("货品%1").arg(i));
            dept = addDepartment(dm, QStringLiteral("销售部"));
            customer = addCompany(dm, QStringLiteral("华南客户"));
        });
        if (!dm)
            return dm;
        // Products interleaved, so that the order by product then ID differs from the IDs'.
        QList<Statement> rows;
        for (int i = 0; i < kRows; ++i)
            rows << Statement{
                QStringLiteral("insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,仓库ID,"
                               "部门ID,往来单位ID,货品ID,入库数量,入库金额,出库数量,销售金额) "
                               "values(2009,5,?,'销售',?,?,?,?,?,?,?,?,?,?)"),
                {i % 2 ? 7 : 8, QStringLiteral("J%1").arg(i),
                 dm->conn().dialect().date(QDate(2009, 5, 1 + i % 28)), w, dept, customer,
                 products.at((i * 7) % 3), i % 5, i * 0.25, i % 3, i * 1.5}};
        if (!runStatements(dm->conn(), rows, QStringLiteral("ledger")))
            dm.reset();
        return dm;
    }

    static ReportInput may()
    {
        ReportInput in;
        in.from = QDate(2009, 5, 1);
        in.to = QDate(2009, 5, 31);
        in.year = 2009;
        in.period = 5;
        return in;
    }

    static QList<QVariantList> plainRead(Connection &c, const ReportQuery &q)
    {
        QList<QVariantList> all;
        QSqlQuery s = sql::select(c, q.statement.sql, q.statement.values);
        while (s.next()) {
            QVariantList row;
            for (int i = 0; i < s.record().count(); ++i)
                row << s.value(i);
            all << row;
        }
        return all;
    }

    static QVariantList modelRow(const ReportModel &m, int row)
    {
        QVariantList r;
        for (int c = 0; c < m.columnCount(); ++c)
            r << m.value(row, c);
        return r;
    }

private slots:
    void jumps_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const char *report : {"部门明细表", "客户销售明细表"}) {
            QTest::addRow("sqlite %s", report)
                << QStringLiteral("sqlite") << QString::fromUtf8(report);
            QTest::addRow("postgresql %s", report)
                << QStringLiteral("postgresql") << QString::fromUtf8(report);
        }
    }
    void jumps()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        std::unique_ptr<TDM> dm = ledger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(report);
        QVERIFY(d);
        ReportQuery q;
        QVERIFY(buildReportQuery(dm->conn(), *d, may(), &q));
        const QList<QVariantList> all = plainRead(dm->conn(), q);
        QCOMPARE(all.size(), kRows);

        ReportModel m;
        m.setPageRows(kPage);
        QVERIFY(m.open(dm->conn(), *d, q, dm->decimals()));
        QCOMPARE(m.rowCount(), kPage);
        QVERIFY(!m.isCounted());
        QSignalSpy counted(&m, &ReportModel::rowsCounted);
        QVERIFY(m.countNow());
        QCOMPARE(counted.size(), 1);
        QCOMPARE(m.rowCount(), kRows);
        QVERIFY(m.isCounted());
        QVERIFY(!m.canFetchMore());

        // The end: its page only.
        QCOMPARE(modelRow(m, kRows - 1), all.last());
        QCOMPARE(m.pagesRead(), 2);
        // Up from the end: each page once, from the page held after it.
        for (int row = kRows - 1; row >= kRows - 4 * kPage; --row)
            QCOMPARE(modelRow(m, row), all.at(row));
        QCOMPARE(m.pagesRead(), 5);
        // Rows far from any page held, in either half; then back up from one.
        for (int row : {1234, 2222, 1299, 1200, 17, 0}) {
            QCOMPARE(modelRow(m, row), all.at(row));
            QCOMPARE(modelRow(m, row - row % kPage), all.at(row - row % kPage));
        }
        for (int row = 1299; row >= 1100; --row)
            QCOMPARE(modelRow(m, row), all.at(row));
        const int reads = m.pagesRead();
        // What is held is not read again.
        for (int row = 1100; row < 1300; ++row)
            QCOMPARE(modelRow(m, row), all.at(row));
        QCOMPARE(m.pagesRead(), reads);
        QVERIFY(m.rowsHeld() <= kPage * ReportModel::kPagesKept);
        // Every row, top to bottom, with a bounded memory.
        for (int row = 0; row < kRows; ++row) {
            QCOMPARE(modelRow(m, row), all.at(row));
            QVERIFY(m.rowsHeld() <= kPage * ReportModel::kPagesKept);
        }
    }

    // In the window the count runs on a connection of its own; the grid has every row when it
    // comes, and a result of one page is counted at once.
    void countInBackground_data() { addBackendColumn(); }
    void countInBackground()
    {
        VARELO_TEST_SERVER(server);
        std::unique_ptr<TDM> dm = ledger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(QStringLiteral("部门明细表"));
        ReportQuery q;
        QVERIFY(buildReportQuery(dm->conn(), *d, may(), &q));
        ReportModel m;
        m.setPageRows(kPage);
        m.setCountInBackground(true);
        QSignalSpy counted(&m, &ReportModel::rowsCounted);
        QVERIFY(m.open(dm->conn(), *d, q, dm->decimals()));
        QTRY_COMPARE_WITH_TIMEOUT(counted.size(), 1, 20000);
        QCOMPARE(counted.first().first().toInt(), kRows);
        QCOMPARE(m.rowCount(), kRows);
        QCOMPARE(m.value(kRows - 1, QStringLiteral("单号")),
                 plainRead(dm->conn(), q).last().at(m.columnOf(QStringLiteral("单号"))));

        ReportInput one = may();
        one.to = QDate(2009, 5, 1); // the 107 rows of the 1st: fewer than a page
        QVERIFY(buildReportQuery(dm->conn(), *d, one, &q));
        m.setPageRows(200);
        QVERIFY(m.open(dm->conn(), *d, q, dm->decimals()));
        QVERIFY(m.isCounted());
        QCOMPARE(m.rowCount(), (kRows + 27) / 28);
    }
};

QTEST_GUILESS_MAIN(TstReportJump)
#include "tst_reportjump.moc"
