/*
 * Checks the layout store on both backends: the text form of column widths, saved grid widths,
 * column captions and visibility, and form positions. Saves are keyed by a grid or form name, and
 * saving again under the same name edits the existing row rather than adding one.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/layoutstore.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::layout;

// The stored layouts: column widths, column captions and visibility, form positions.
class TestLayoutStore : public QObject
{
    Q_OBJECT
private slots:
    void widthText_data();
    void widthText();

    void gridWidths_data() { test::addBackendColumn(); }
    void gridWidths();
    void columnDisplay_data() { test::addBackendColumn(); }
    void columnDisplay();
    void formPosition_data() { test::addBackendColumn(); }
    void formPosition();
};

void TestLayoutStore::widthText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("three") << "30|120|85|" << QList<int>{30, 120, 85};
    QTest::newRow("empty") << "" << QList<int>{};
    // Parsing stops at the final bar, so "30|120|85" yields only 30 and 120.
    QTest::newRow("text after the last bar is ignored") << "30|120|85" << QList<int>{30, 120};
}

void TestLayoutStore::widthText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, widths);
    QCOMPARE(parseWidths(text), widths);
    // Formatted text always ends with a bar, so only empty text or text that already ends with one
    // comes back unchanged.
    if (text.isEmpty() || text.endsWith(QLatin1Char('|')))
        QCOMPARE(formatWidths(widths), text);
}

void TestLayoutStore::gridWidths()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // A grid that was never saved gives no value at all, rather than an empty list.
    QVERIFY(!loadGridWidths(dm->conn(), "测试网格").has_value());
    QVERIFY(saveGridWidths(dm->conn(), "测试网格", {30, 120, 85}).ok);
    QVERIFY(saveGridWidths(dm->conn(), "部门表", {40}).ok);
    auto saved = loadGridWidths(dm->conn(), "测试网格");
    QVERIFY(saved);
    QCOMPARE(saved->columnCount, 3);
    QCOMPARE(saved->widths, (QList<int>{30, 120, 85}));
    // Saving again edits the one row of the grid.
    QVERIFY(saveGridWidths(dm->conn(), "测试网格", {31, 121, 86, 50}).ok);
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 表格宽度 where 名称='测试网格'").toInt(),
             1);
    // The stored text keeps the trailing bar, and the column count follows the widths saved last:
    // 3, then 4.
    QCOMPARE(sql::scalar(dm->conn(), "select 列宽 from 表格宽度 where 名称='测试网格'").toString(),
             QStringLiteral("31|121|86|50|"));
    QCOMPARE(loadGridWidths(dm->conn(), "测试网格")->columnCount, 4);
    // The second grid's row is untouched by saves to the first.
    QCOMPARE(loadGridWidths(dm->conn(), "部门表")->widths, QList<int>{40});
}

void TestLayoutStore::columnDisplay()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    QVERIFY(loadColumnDisplay(dm->conn(), "测试网格").isEmpty());
    QVERIFY(addColumnDisplay(dm->conn(), "测试网格",
                             {{0, "ID", "序号", true},
                              {0, "仓库名称", "仓库名称", true},
                              {0, "排序", "排序", false}})
                .ok);
    QList<ColumnDisplay> rows = loadColumnDisplay(dm->conn(), "测试网格");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).field, QStringLiteral("ID"));
    QCOMPARE(rows.at(0).caption, QStringLiteral("序号"));
    QVERIFY(!rows.at(2).shown);

    // The ID field can be neither renamed nor hidden.
    Result r = changeColumnDisplay(dm->conn(), rows.at(0), "编号", false);
    QCOMPARE(r.message, QStringLiteral("系统字段不允许修改！"));
    // The same row passed with its field written as lower-case id is refused as well.
    r = changeColumnDisplay(dm->conn(), {rows.at(0).id, "id", "序号", true}, "编号", true);
    QVERIFY(!r.ok);
    // A caption of only spaces counts as empty and is refused.
    r = changeColumnDisplay(dm->conn(), rows.at(1), "  ", true);
    QCOMPARE(r.message, QStringLiteral("显示名称不能为空！"));
    QVERIFY(changeColumnDisplay(dm->conn(), rows.at(1), "名称", false).ok);

    // After the refusals the ID row still has its caption and is still shown; the one allowed
    // change renamed and hid row 1.
    rows = loadColumnDisplay(dm->conn(), "测试网格");
    QCOMPARE(rows.at(0).caption, QStringLiteral("序号"));
    QVERIFY(rows.at(0).shown);
    QCOMPARE(rows.at(1).caption, QStringLiteral("名称"));
    QVERIFY(!rows.at(1).shown);
}

void TestLayoutStore::formPosition()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    QVERIFY(!loadFormPosition(dm->conn(), "frmListCK").has_value());
    QVERIFY(saveFormPosition(dm->conn(), "frmListCK", QRect(10, 20, 635, 400)).ok);
    QVERIFY(saveFormPosition(dm->conn(), "frmListCK", QRect(11, 21, 700, 450)).ok);
    // The second save replaces the first, leaving a single FormInfo row.
    QCOMPARE(loadFormPosition(dm->conn(), "frmListCK"), std::optional(QRect(11, 21, 700, 450)));
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from FormInfo").toInt(), 1);
    // Another form with no saved position gives no value.
    QVERIFY(!loadFormPosition(dm->conn(), "frmListDepart").has_value());
}

QTEST_GUILESS_MAIN(TestLayoutStore)
#include "tst_layoutstore.moc"
