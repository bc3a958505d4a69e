/*
 * Checks, for every report with a grouped form, that the summary built as a grouped query on IDs
 * gives the same field names, row count and cell values as the same report read through the view
 * by names, on both backends. The data function crosses each backend with each grouped report, so
 * the test runs once per pair. open builds the query for one SummaryForm and returns an opened
 * model together with its SQL text. same compares two cells with a numeric tolerance.
 */
#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "reportledger.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>
#include <cmath>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::test;

// Every summary that groups a ledger runs grouped on IDs with the names joined afterwards; it
// must give exactly the rows of the plain grouping through the view by names.
class TestReportSummaries : public QObject
{
    Q_OBJECT

    static ReportModel *open(TDM &dm, const ReportDescriptor &d, const ReportInput &in,
                             SummaryForm form, QString *sqlText)
    {
        // open returns a model even when building or opening fails. A failure is only logged, so
        // the caller's field and row comparisons are what report it. The caller takes ownership of
        // the returned model.
        ReportQuery q;
        Result r = buildReportQuery(dm.conn(), d, in, &q, form);
        auto *m = new ReportModel;
        // The model is opened only when the query was built.
        if (r)
            r = m->open(dm.conn(), d, q, dm.decimals());
        if (!r)
            qWarning() << d.title << r.message << r.detail;
        *sqlText = q.statement.sql;
        return m;
    }

    static bool same(const QVariant &a, const QVariant &b)
    {
        // Two nulls match, and a null never matches a non-null.
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        bool na = false, nb = false;
        const double x = a.toDouble(&na), y = b.toDouble(&nb);
        // Numbers match within a relative tolerance of 1e-9, scaled by the larger magnitude and
        // floored at 1. For 1000000 against 1000000.0005 the limit is 0.001, so they match. Near
        // zero the limit is an absolute 1e-9.
        if (na && nb)
            return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
        // Values that do not convert to a number on both sides are compared as text.
        return a.toString() == b.toString();
    }

private slots:
    void groupedEqualsView_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const ReportDescriptor &d : allReports()) {
                // Only reports with a grouped form get a row, named by backend and title, such as
                // sqlite/<title>.
                if (!d.grouped.isEmpty())
                    QTest::addRow("%s/%s", backend, qPrintable(d.title))
                        << QString(backend) << d.title;
            }
        }
    }
    // For each condition band: the whole four months (read by scanning the ledger), one month
    // (through the date index), the dimension's text, the warehouse, and a literal %.
    void groupedEqualsView()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QString, report);
        std::unique_ptr<TDM> dm = reportLedger(server);
        QVERIFY(dm);
        const ReportDescriptor *d = findReport(report);
        QVERIFY(d);
        struct Band
        {
            const char *name;
            int fromMonth, toMonth;
            QHash<QString, QString> texts;
        };
        QList<Band> bands = {{"four months", 5, 8, {}},
                             {"one month", 6, 6, {}},
                             {"dimension text", 5, 8, {{"cbbDepart", "甲"}}},
                             {"a literal %", 5, 8, {{"cbbDepart", "%"}}}};
        // The two warehouse bands are added only for reports that have the cbbCK field.
        if (d->hasField("cbbCK")) {
            bands.append({"warehouse", 5, 8, {{"cbbCK", "二号"}}});
            bands.append({"warehouse and dimension, one month",
                          7,
                          7,
                          {{"cbbCK", "一号"}, {"cbbDepart", "甲"}}});
        }
        int nonEmpty = 0;
        for (const Band &b : bands) {
            ReportInput in;
            in.from = QDate(2009, b.fromMonth, 1);
            // The end date is the last day of toMonth. For month 8, 1 August plus one month less
            // one day gives 31 August 2009.
            in.to = QDate(2009, b.toMonth, 1).addMonths(1).addDays(-1);
            in.year = 2009;
            // period takes the band's first month.
            in.period = b.fromMonth;
            in.texts = b.texts;
            QString groupedSql, viewSql;
            std::unique_ptr<ReportModel> grouped(
                open(*dm, *d, in, SummaryForm::Grouped, &groupedSql));
            std::unique_ptr<ReportModel> view(
                open(*dm, *d, in, SummaryForm::ThroughView, &viewSql));
            const QByteArray where = QByteArray(b.name) + " of " + report.toUtf8();
            // The grouped SQL must not mention a view and the view form's SQL must, so the two
            // forms really run different statements.
            QVERIFY2(!groupedSql.contains("view"), groupedSql.toUtf8());
            QVERIFY2(viewSql.contains("view"), viewSql.toUtf8());
            QCOMPARE(grouped->fieldNames(), view->fieldNames());
            QVERIFY2(grouped->rowCount() == view->rowCount(),
                     where + ": " + QByteArray::number(grouped->rowCount()) + " rows against " +
                         QByteArray::number(view->rowCount()));
            // Cells are compared by position, so both forms must return their rows in the same
            // order.
            for (int r = 0; r < view->rowCount(); ++r) {
                for (int c = 0; c < view->columnCount(); ++c) {
                    const QVariant g = grouped->value(r, c), v = view->value(r, c);
                    QVERIFY2(same(g, v), where + ", row " + QByteArray::number(r) + ", " +
                                             view->fieldNames().at(c).toUtf8() + ": " +
                                             g.toString().toUtf8() + " against " +
                                             v.toString().toUtf8());
                }
            }
            // The literal-% band must come back empty and is never counted toward nonEmpty. Every
            // other band with rows counts once.
            if (QByteArray(b.name) == "a literal %")
                QCOMPARE(view->rowCount(), 0);
            else if (view->rowCount() > 0)
                ++nonEmpty;
        }
        // Not a comparison of empty results.
        QVERIFY(nonEmpty >= 3);
    }
};

QTEST_GUILESS_MAIN(TestReportSummaries)
#include "tst_reportsummaries.moc"
