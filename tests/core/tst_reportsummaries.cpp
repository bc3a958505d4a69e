#include "reports/reportmodel.h"
#include "reports/reportquery.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>
#include <cmath>

using namespace varelo;
using namespace varelo::reports;
using namespace varelo::test;

// Every summary that groups a ledger runs grouped on IDs with the names joined afterwards; it
// must give exactly the rows of the plain grouping through the view by names. The ledger here
// has names shared by two IDs (departments, counterparties, a product code and name), rows
// without a dimension or with an ID that names nothing, a product without a type, null
// amounts, two warehouses and four periods.
class TestReportSummaries : public QObject
{
    Q_OBJECT

    static std::unique_ptr<TDM> ledger(const ServerInfo &server)
    {
        std::unique_ptr<TDM> dm = freshTDM(server);
        if (!dm)
            return dm;
        TDM &d = *dm;
        const int w1 = addWarehouse(d, "一号库");
        const int w2 = addWarehouse(d, "二号库");
        const int t1 = insertRow(d, "insert into 货品类别表(类别名称,排序) values('五金甲',1)", {});
        const int t2 = insertRow(d, "insert into 货品类别表(类别名称,排序) values('服装',2)", {});
        auto product = [&](const char *code, const char *name, const QVariant &type) {
            return insertRow(d,
                             "insert into 货品表(货品编号,货品名称,类别ID,单位,排序) "
                             "values(?,?,?,'个',0)",
                             {QString(code), QString(name), type});
        };
        const QList<QVariant> products = {
            product("P1", "螺丝甲", t1),         product("P2", "螺母", t1),
            product("P3", "垫片", t2),           product("P3", "垫片", t2), // same code and name
            product("P5", "无类别", QVariant()), 999};                      // names nothing
        const QList<QVariant> depts = {addDepartment(d, "销售甲部"), addDepartment(d, "采购部"),
                                       addDepartment(d, "销售甲部"), QVariant(), -1};
        auto company = [&](const char *code, const char *name) {
            return insertRow(d, "insert into 往来单位表(单位代码,单位名称,排序) values(?,?,0)",
                             {QString(code), QString(name)});
        };
        const QList<QVariant> companies = {company("C1", "甲公司"), company("C2", "乙公司"),
                                           company("C3", "甲公司"), QVariant(), -1};
        const QList<QVariant> salesmen = {addEmployee(d, "张甲"), addEmployee(d, "李四"),
                                          QVariant(), 99};
        const QList<QVariant> users = {
            1, insertRow(d, "insert into 用户表(用户名,角色ID,排序) values('收银甲',1,9)", {}),
            QVariant()};
        const QList<QVariant> accounts = {addAccount(d, "甲银行"), addAccount(d, "现金"),
                                          QVariant(), 77};
        const QList<QVariant> types = {QStringLiteral("采购收货"), QStringLiteral("销售出货"),
                                       QStringLiteral("其他入库甲"), QStringLiteral("销售退货"),
                                       QVariant()};
        const Dialect &dialect = d.conn().dialect();
        QList<Statement> rows;
        for (int i = 0; i < 330; ++i) {
            // Every third day from May to August 2009, every movement kind.
            const QDate day = QDate(2009, 5, 1).addDays((i * 3) % 120);
            const double in = (i % 4) * 1.5, out = (i % 3) * 0.7;
            rows << Statement{
                "insert into 库存明细表(年度,期间,IOFlag,业务类型,单号,日期,部门ID,仓库ID,操作员ID,"
                "往来单位ID,业务员ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额,"
                "销售金额,退货金额) values(?,?,?,?,?,?,?,?,?,?,?,?,?,2.1,?,?,3.3,?,?,?)",
                {day.year(), day.month(), i % 11, types.at(i % 5), QString("L%1").arg(i),
                 dialect.date(day), depts.at(i % 5), i % 13 == 0 ? 98 : (i % 2 ? w2 : w1),
                 users.at(i % 3), companies.at(i % 5 == 0 ? 3 : (i / 5) % 5), salesmen.at(i % 4),
                 products.at(i % 6), in, std::round(in * 2.1 * 100) / 100, out,
                 std::round(out * 3.3 * 100) / 100, i % 10 == 0 ? QVariant() : QVariant(out * 4.1),
                 i % 7 == 0 ? QVariant() : QVariant(in * 0.3)}};
        }
        for (int i = 0; i < 60; ++i) {
            const QDate day = QDate(2009, 5, 1).addDays((i * 7) % 120);
            rows << Statement{"insert into 帐户收支明细表(单号,日期,年度,期间,部门ID,帐户ID,"
                              "往来单位ID,操作员ID,收支类型,收支,收入金额,支出金额) "
                              "values(?,?,?,?,?,?,?,1,'收货款',?,?,?)",
                              {QString("M%1").arg(i), dialect.date(day), day.year(), day.month(),
                               depts.at(i % 5), accounts.at(i % 4), companies.at((i / 2) % 5),
                               i % 2 ? QStringLiteral("支出") : QStringLiteral("收入"),
                               i % 2 ? 0.0 : 10.1 * (i % 6), i % 2 ? 5.3 * (i % 4) : 0.0}};
        }
        if (!runStatements(d.conn(), rows, "x"))
            dm.reset();
        return dm;
    }

    static ReportModel *open(TDM &dm, const ReportDescriptor &d, const ReportInput &in,
                             SummaryForm form, QString *sqlText)
    {
        ReportQuery q;
        Result r = buildReportQuery(dm.conn(), d, in, &q, form);
        auto *m = new ReportModel;
        if (r)
            r = m->open(dm.conn(), d, q, dm.decimals());
        if (!r)
            qWarning() << d.title << r.message << r.detail;
        *sqlText = q.statement.sql;
        return m;
    }

    static bool same(const QVariant &a, const QVariant &b)
    {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        bool na = false, nb = false;
        const double x = a.toDouble(&na), y = b.toDouble(&nb);
        if (na && nb)
            return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
        return a.toString() == b.toString();
    }

private slots:
    void groupedEqualsView_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const ReportDescriptor &d : allReports()) {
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
        std::unique_ptr<TDM> dm = ledger(server);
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
            in.to = QDate(2009, b.toMonth, 1).addMonths(1).addDays(-1);
            in.year = 2009;
            in.period = b.fromMonth;
            in.texts = b.texts;
            QString groupedSql, viewSql;
            std::unique_ptr<ReportModel> grouped(
                open(*dm, *d, in, SummaryForm::Grouped, &groupedSql));
            std::unique_ptr<ReportModel> view(
                open(*dm, *d, in, SummaryForm::ThroughView, &viewSql));
            const QByteArray where = QByteArray(b.name) + " of " + report.toUtf8();
            QVERIFY2(!groupedSql.contains("view"), groupedSql.toUtf8());
            QVERIFY2(viewSql.contains("view"), viewSql.toUtf8());
            QCOMPARE(grouped->fieldNames(), view->fieldNames());
            QVERIFY2(grouped->rowCount() == view->rowCount(),
                     where + ": " + QByteArray::number(grouped->rowCount()) + " rows against " +
                         QByteArray::number(view->rowCount()));
            for (int r = 0; r < view->rowCount(); ++r) {
                for (int c = 0; c < view->columnCount(); ++c) {
                    const QVariant g = grouped->value(r, c), v = view->value(r, c);
                    QVERIFY2(same(g, v), where + ", row " + QByteArray::number(r) + ", " +
                                             view->fieldNames().at(c).toUtf8() + ": " +
                                             g.toString().toUtf8() + " against " +
                                             v.toString().toUtf8());
                }
            }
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
