/*
 * Tests the list framework on both backends and on pure inputs. buildCondition turns filter rows
 * into an " and ..." SQL fragment with bound values. That fragment is appended to the list query
 * and opened in a ListModel, which maps field names to columns, captions, kinds and visibility.
 * Separate checks cover sort swaps, reference checks before delete, forward search, statement
 * lists that roll back together, and dictionary saves. Warehouses are added through the same
 * dictionary save that the program uses, so their 排序 values run 1, 2, 3 in order of creation.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "export/exporter.h"
#include "framework/condition.h"
#include "framework/dictionary.h"
#include "framework/listmodel.h"
#include "framework/listservice.h"
#include "masterdata/dictionaries.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;

namespace {

using Row = ConditionRow;
using Conn = ConditionRow::Connective;

// Filter fields for the pure condition tests. The kind decides how a value is bound and which
// comparisons are allowed, for example 是 and 否 become 1 and 0 for the Boolean 停用.
const QList<FilterField> kFields = {
    {QStringLiteral("仓库名称"), FieldKind::Text}, {QStringLiteral("负责人"), FieldKind::Text},
    {QStringLiteral("排序"), FieldKind::Number},   {QStringLiteral("停用"), FieldKind::Boolean},
    {QStringLiteral("日期"), FieldKind::Date},
};

// Saves through the CK dictionary and reads the new row's ID back as the table's largest ID. A
// non-negative sort overwrites the 排序 the save assigned, inside its own transaction.
qint64 addWarehouse(TDM &dm, const QString &name, const QString &manager = {}, int sort = -1)
{
    const DictionaryDescriptor &d = *dictionary(QStringLiteral("CK"));
    Result r = saveDictionaryRecord(
        dm, d, 1, 0, {{QStringLiteral("仓库名称"), name}, {QStringLiteral("负责人"), manager}});
    if (!r.ok)
        qWarning() << r.detail;
    const qint64 id =
        sql::scalar(dm.conn(), QStringLiteral("select max(ID) from 仓库表")).toLongLong();
    if (sort >= 0)
        runTransaction(
            dm.conn(),
            [&] {
                sql::execute(dm.conn(), "update 仓库表 set 排序=? where ID=?", {sort, id});
            },
            {});
    return id;
}

QStringList names(const ListModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, QStringLiteral("仓库名称")).toString();
    return out;
}

// The base text ends in "where 1=1", so a built condition, which always starts with " and", can be
// appended directly; rows come back ordered by 排序.
ListQuery warehouseQuery(const Statement &where = {})
{
    return ListQuery{{QStringLiteral("select * from 仓库表 where 1=1"), {}},
                     where,
                     QStringLiteral(" order by 排序 ")};
}

} // namespace

// The core of the list framework on both backends: the list model, conditions, reordering,
// reference checks, search, statement lists and dictionary saving.
class TestListFramework : public QObject
{
    Q_OBJECT
private slots:
    void conditionText_data();
    void conditionText();
    void conditionRefusals_data();
    void conditionRefusals();

    void listModel_data() { test::addBackendColumn(); }
    void listModel();
    void largeList_data() { test::addBackendColumn(); }
    void largeList();
    void filterRunsOnDatabase_data() { test::addBackendColumn(); }
    void filterRunsOnDatabase();
    void swapSortOrder_data() { test::addBackendColumn(); }
    void swapSortOrder();
    void deleteChecksReferences_data() { test::addBackendColumn(); }
    void deleteChecksReferences();
    void searchWalksForward_data() { test::addBackendColumn(); }
    void searchWalksForward();
    void statementsRollBackTogether_data() { test::addBackendColumn(); }
    void statementsRollBackTogether();
    void dictionarySave_data() { test::addBackendColumn(); }
    void dictionarySave();
    void readableColumns_data() { test::addBackendColumn(); }
    void readableColumns();
};

void TestListFramework::conditionText_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");

    // An empty value for a Number field is bound as 0, not as null or an empty string.
    QTest::newRow("empty number compares with 0")
        << QList<Row>{{Conn::None, "排序", "大于", QString()}} << " and 排序 > ?"
        << QVariantList{0};
    QTest::newRow("number") << QList<Row>{{Conn::None, "排序", "小于或等于", QStringLiteral("12")}}
                            << " and 排序 <= ?" << QVariantList{12};
    // Rows are joined in order without brackets, so the usual SQL precedence applies: and binds
    // before or.
    QTest::newRow("or rows are not bracketed")
        << QList<Row>{{Conn::None, "仓库名称", "包含", QStringLiteral("一")},
                      {Conn::Or, "负责人", "等于", QStringLiteral("张")}}
        << " and 仓库名称 like ? or  负责人 = ?"
        << QVariantList{QStringLiteral("%一%"), QStringLiteral("张")};
    QTest::newRow("and") << QList<Row>{{Conn::None, "仓库名称", "不包含", QStringLiteral("库")},
                                       {Conn::And, "负责人", "不等于", QString()}}
                         << " and 仓库名称 not like ? and 负责人 <> ?"
                         << QVariantList{QStringLiteral("%库%"), QString()};
    QTest::newRow("boolean 否 gives 0")
        << QList<Row>{{Conn::None, "停用", "等于", QStringLiteral("否")}} << " and 停用 = ?"
        << QVariantList{0};
    QTest::newRow("boolean 是 gives 1")
        << QList<Row>{{Conn::None, "停用", "不等于", QStringLiteral("是")}} << " and 停用 <> ?"
        << QVariantList{1};
    // Dates are bound as ISO text, such as 2024-03-01.
    QTest::newRow("date") << QList<Row>{{Conn::None, "日期", "大于或等于", QDate(2024, 3, 1)}}
                          << " and 日期 >= ?" << QVariantList{QStringLiteral("2024-03-01")};
    // The quoted text is bound as a single value and never spliced into the SQL.
    QTest::newRow("quote stays a value")
        << QList<Row>{{Conn::None, "仓库名称", "等于", QStringLiteral("a' or '1'='1")}}
        << " and 仓库名称 = ?" << QVariantList{QStringLiteral("a' or '1'='1")};
}

void TestListFramework::conditionText()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    const ConditionOutcome out = buildCondition(kFields, rows, Dialect(Backend::Sqlite));
    QVERIFY2(out.ok, qPrintable(out.message));
    QCOMPARE(out.condition.sql, sql);
    QCOMPARE(out.condition.values.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(out.condition.values.at(i).toString(), values.at(i).toString());
}

void TestListFramework::conditionRefusals_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("focus");
    // Focus tells the dialog which cell of the refused row to select.
    const int field = int(ConditionOutcome::Focus::Field);
    const int cmp = int(ConditionOutcome::Focus::Comparison);
    QTest::newRow("no field") << QList<Row>{{Conn::None, QString(), "等于", "x"}}
                              << "筛选项目不能为空！" << 0 << field;
    QTest::newRow("no comparison in second row")
        << QList<Row>{{Conn::None, "仓库名称", "等于", "x"}, {Conn::And, "负责人", QString(), "y"}}
        << "比较符不能为空!" << 1 << cmp;
    // A field name that is not one of the list's columns never reaches the statement.
    QTest::newRow("foreign field")
        << QList<Row>{{Conn::None, "1=1; drop table 仓库表; --", "等于", "x"}}
        << "筛选项目不能为空！" << 0 << field;
    // 包含 is not a comparison offered for a Boolean field, so the comparison cell is blamed.
    QTest::newRow("comparison not for the kind")
        << QList<Row>{{Conn::None, "停用", "包含", "是"}} << "比较符不能为空!" << 0 << cmp;
}

void TestListFramework::conditionRefusals()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, message);
    QFETCH(int, row);
    QFETCH(int, focus);
    const ConditionOutcome out = buildCondition(kFields, rows, Dialect(Backend::Postgres));
    QVERIFY(!out.ok);
    QCOMPARE(out.message, message);
    QCOMPARE(out.row, row);
    QCOMPARE(int(out.focus), focus);
}

void TestListFramework::listModel()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    addWarehouse(*dm, "一号库", "张三");
    addWarehouse(*dm, "二号库", "李四");
    ListModel m;
    QVERIFY(m.open(dm->conn(), warehouseQuery().statement()).ok);
    QCOMPARE(m.rowCount(), 2);
    // ID is found by name on both engines and shown as the row number under "序号".
    QCOMPARE(m.fieldName(0), QStringLiteral("ID"));
    QCOMPARE(m.caption(0), QStringLiteral("序号"));
    QCOMPARE(m.caption(m.columnOf("仓库名称")), QStringLiteral("仓库名称"));
    QCOMPARE(m.data(m.index(1, 0)).toString(), QStringLiteral("2"));
    QCOMPARE(names(m), (QStringList{"一号库", "二号库"}));
    const qint64 id = m.idAt(1);
    QCOMPARE(m.rowOfId(id), 1);
    // An ID that is not in the list gives -1.
    QCOMPARE(m.rowOfId(99999), -1);
    QCOMPARE(m.fieldKind(m.columnOf("排序")), FieldKind::Number);
    QCOMPARE(m.fieldKind(m.columnOf("仓库名称")), FieldKind::Text);

    // Offered fields: visible, not ID (排序 is hidden until shown).
    m.setFieldVisible(m.columnOf("电话"), false);
    QStringList offered;
    for (const FilterField &f : m.offeredFields())
        offered << f.name;
    QCOMPARE(offered, (QStringList{"仓库名称", "负责人", "地址"}));

    // Captions survive a requery; the export shows what the grid shows.
    m.setCaption(m.columnOf("负责人"), "主管");
    // A caption set on the model must survive a requery. The export then uses the grid's captions
    // and row numbers.
    QVERIFY(m.requery(dm->conn()).ok);
    QCOMPARE(m.caption(m.columnOf("负责人")), QStringLiteral("主管"));
    const ExportTable t = m.toExportTable("仓库");
    QCOMPARE(t.captions, (QStringList{"序号", "仓库名称", "主管", "地址"}));
    QCOMPARE(t.rows.at(1).at(0).toInt(), 2);
    QCOMPARE(t.rows.at(1).at(1).toString(), QStringLiteral("二号库"));

    // A failing statement leaves the list empty and says why.
    const Result bad = m.open(dm->conn(), {"select * from 没有这个表 where 1=1", {}});
    QVERIFY(!bad.ok);
    QVERIFY(!bad.message.isEmpty());
    QCOMPARE(m.rowCount(), 0);
}

// A list far longer than the storage blocks it is kept in: every row and column lands where
// it belongs, also across block edges and after a requery to fewer rows.
void TestListFramework::largeList()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const QString sql = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
        "select i as ID, 'R'||i as 名称, i*2 as 二倍 from n order by i");
    ListModel m;
    QVERIFY(m.open(dm->conn(), {sql, {40000}}).ok);
    QCOMPARE(m.rowCount(), 40000);
    // The probed rows include the first, the last and both neighbours of several positions, so an
    // off-by-one at any of them shows up. Each row's ID is its index plus 1, and 二倍 is twice that.
    for (int row : {0, 1, 10921, 10922, 10923, 21845, 32767, 32768, 39999}) {
        QCOMPARE(m.idAt(row), qint64(row + 1));
        QCOMPARE(m.value(row, QStringLiteral("名称")).toString(), QStringLiteral("R%1").arg(row + 1));
        QCOMPARE(m.value(row, QStringLiteral("二倍")).toInt(), 2 * (row + 1));
    }
    QCOMPARE(m.rowOfId(30001), 30000);
    // Reading past the last row gives a null QVariant.
    QCOMPARE(m.value(40000, 0), QVariant());
    // Reopening with 3 rows must drop everything from the larger result.
    QVERIFY(m.open(dm->conn(), {sql, {3}}).ok);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.value(2, QStringLiteral("名称")).toString(), QStringLiteral("R3"));
    QCOMPARE(m.value(3, 0), QVariant());
}

void TestListFramework::filterRunsOnDatabase()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    addWarehouse(*dm, "一号库", "张");
    addWarehouse(*dm, "二号库", "李");
    addWarehouse(*dm, "O'Neil;库", "王");
    addWarehouse(*dm, "三号库", "张");
    ListModel m;
    QVERIFY(m.open(dm->conn(), warehouseQuery().statement()).ok);
    m.setFieldVisible(m.columnOf("排序"), true); // hidden until the user shows it
    // Conditions are built from the model's offered fields, so 排序 had to be made visible first. A
    // refused condition or a failed open shows up as a one-word result.
    auto run = [&](const QList<Row> &rows) {
        const ConditionOutcome out = buildCondition(m.offeredFields(), rows, dm->conn().dialect());
        if (!out.ok)
            return QStringList{"refused"};
        ListModel filtered;
        if (!filtered.open(dm->conn(), warehouseQuery(out.condition).statement()).ok)
            return QStringList{"failed"};
        return names(filtered);
    };
    // 一号库 matches on 一 and on 张, and 三号库 matches on 张 alone.
    QCOMPARE(run({{Conn::None, "仓库名称", "包含", "一"}, {Conn::Or, "负责人", "等于", "张"}}),
             (QStringList{"一号库", "三号库"}));
    // Unbracketed: (名称 包含 号 and 负责人=李) or 负责人=王.
    QCOMPARE(run({{Conn::None, "仓库名称", "包含", "号"},
                  {Conn::And, "负责人", "等于", "李"},
                  {Conn::Or, "负责人", "等于", "王"}}),
             (QStringList{"二号库", "O'Neil;库"}));
    // Quotes and ";" are values: they match themselves and change nothing.
    QCOMPARE(run({{Conn::None, "仓库名称", "等于", "O'Neil;库"}}), (QStringList{"O'Neil;库"}));
    // The injected text matches no name and deletes nothing, which the count of 4 below confirms.
    QCOMPARE(run({{Conn::None, "仓库名称", "包含", "'; delete from 仓库表; --"}}), QStringList{});
    // "o'n" finds O'Neil, so 包含 ignores ASCII case on both engines.
    QCOMPARE(run({{Conn::None, "仓库名称", "包含", "o'n"}}), (QStringList{"O'Neil;库"}));
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 仓库表").toInt(), 4);
    // An empty number compares with 0, and every 排序 here is above 0. The check below keeps the
    // third and fourth warehouses, whose 排序 values are 3 and 4.
    QCOMPARE(run({{Conn::None, "排序", "大于", QString()}}).size(), 4);
    QCOMPARE(run({{Conn::None, "排序", "大于或等于", "3"}}), (QStringList{"O'Neil;库", "三号库"}));
}

void TestListFramework::swapSortOrder()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // Sorts start at 1, 2 and 2, so the second swap is between equal values.
    const qint64 a = addWarehouse(*dm, "甲", {}, 1);
    const qint64 b = addWarehouse(*dm, "乙", {}, 2);
    const qint64 c = addWarehouse(*dm, "丙", {}, 2);
    auto sortOf = [&](qint64 id) {
        return sql::scalar(dm->conn(), "select 排序 from 仓库表 where ID=?", {id}).toInt();
    };
    QVERIFY(varelo::swapSortOrder(*dm, "仓库表", a, b).ok);
    QCOMPARE(sortOf(a), 2);
    QCOMPARE(sortOf(b), 1);
    // Equal values swap without a visible change.
    QVERIFY(varelo::swapSortOrder(*dm, "仓库表", a, c).ok);
    QCOMPARE(sortOf(a), 2);
    QCOMPARE(sortOf(c), 2);
    // The table name must be one of the account set's.
    QVERIFY(!varelo::swapSortOrder(*dm, "仓库表 set 排序=0; --", a, b).ok);
    QCOMPARE(sortOf(b), 1);
}

void TestListFramework::deleteChecksReferences()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const qint64 used = addWarehouse(*dm, "有期初");
    const qint64 free = addWarehouse(*dm, "无期初");
    // Only the 期初库存表 row counts as a reference. The 库存明细表 row for free is not among the
    // dictionary's reference checks, so free can still be deleted.
    QVERIFY(runTransaction(
                dm->conn(),
                [&] {
                    sql::execute(
                        dm->conn(),
                        "insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额) values(?,1,1,1,1)",
                        {used});
                    // Bills and the ledger do not hold a warehouse back.
                    sql::execute(dm->conn(),
                                 "insert into 库存明细表(单号,仓库ID,货品ID) values('X1',?,1)",
                                 {free});
                },
                "x")
                .ok);
    const QList<ReferenceCheck> refs = dictionary("CK")->references;
    QVERIFY(!isUnreferenced(*dm, refs, used));
    QVERIFY(isUnreferenced(*dm, refs, free));
    const Result refused = deleteListRecord(*dm, "仓库表", used, refs);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, QStringLiteral("记录已被引用,不能被删除!"));
    QVERIFY(deleteListRecord(*dm, "仓库表", free, refs).ok);
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 仓库表").toInt(), 1);
    // An unknown table name is refused even without reference checks.
    QVERIFY(!deleteListRecord(*dm, "没有这个表", free).ok);
}

void TestListFramework::searchWalksForward()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const qint64 a = addWarehouse(*dm, "东一库"); // 排序 1
    addWarehouse(*dm, "西库");                    // 2
    const qint64 c = addWarehouse(*dm, "东二库"); // 3
    const qint64 d = addWarehouse(*dm, "Dong库"); // 4
    const QStringList cols{"仓库名称", "负责人"};
    // The start value is compared with 排序, and the search returns the first match with a larger
    // 排序. Start 0 finds 东一库 (1), start 1 skips 西库 and finds 东二库 (3), and start 3 finds nothing,
    // because only Dong库 (4) lies beyond.
    QCOMPARE(searchNext(*dm, "仓库表", "仓库名称", "东", 0, cols), std::optional<qint64>(a));
    QCOMPARE(searchNext(*dm, "仓库表", "仓库名称", "东", 1, cols), std::optional<qint64>(c));
    QCOMPARE(searchNext(*dm, "仓库表", "仓库名称", "东", 3, cols), std::nullopt); // no wrap-around
    // ASCII case is ignored on both engines.
    QCOMPARE(searchNext(*dm, "仓库表", "仓库名称", "DONG", 0, cols), std::optional<qint64>(d));
    // Values with quotes are just text; foreign columns and tables are refused.
    QCOMPARE(searchNext(*dm, "仓库表", "仓库名称", "'", 0, cols), std::nullopt);
    // The column must be one of cols, so a column text carrying an extra condition gives no
    // result.
    QCOMPARE(searchNext(*dm, "仓库表", "ID=1 or 仓库名称", "东", 0, cols), std::nullopt);
    QCOMPARE(searchNext(*dm, "没有这个表", "仓库名称", "东", 0, cols), std::nullopt);
    // A table without 排序 cannot be searched.
    QCOMPARE(searchNext(*dm, "系统日志", "模块", "", 0, {"模块"}), std::nullopt);
}

void TestListFramework::statementsRollBackTogether()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const QList<Statement> failing = {
        {"insert into 仓库表(仓库名称,排序) values(?,?)", {"先写的", 1}},
        {"insert into 没有这个表(x) values(?)", {1}},
    };
    // The first insert succeeds, but the second fails, so both are rolled back, the table stays
    // empty, and the given message is returned.
    const Result r = runStatements(dm->conn(), failing, "保存出现错误!");
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("保存出现错误!"));
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 仓库表").toInt(), 0);

    // An empty statement ends the list, as a trailing ";" did.
    const QList<Statement> withEnd = {
        {"insert into 仓库表(仓库名称,排序) values(?,?)", {"一", 1}},
        {},
        {"insert into 没有这个表(x) values(?)", {1}},
    };
    // The empty statement stops the list, so the failing insert after it never runs and the first
    // insert is kept.
    QVERIFY(runStatements(dm->conn(), withEnd, "x").ok);
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 仓库表").toInt(), 1);
}

void TestListFramework::dictionarySave()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = *dictionary("CK");
    // A value of only spaces counts as missing, and the missing field's own required message is
    // returned.
    QVERIFY(missingRequired(d, {{"仓库名称", "  "}}));
    QCOMPARE(missingRequired(d, {{"仓库名称", "  "}})->requiredMessage,
             QStringLiteral("请输入仓库名称"));
    QVERIFY(!missingRequired(d, {{"仓库名称", "库"}}));

    const QVariantMap first{
        {"仓库名称", "总库"}, {"负责人", "张'三"}, {"地址", "路;1号"}, {"电话", ""}};
    // Quotes and semicolons in values are stored as typed, as the 负责人 check below shows.
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0, first).ok);
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0, {{"仓库名称", "分库"}}).ok);
    const auto rows =
        sql::rows(dm->conn(), "select ID,仓库名称,负责人,地址,排序 from 仓库表 order by ID");
    QCOMPARE(rows.size(), 2);
    // A new row of an empty table gets 排序 1, the next 2.
    QCOMPARE(sql::scalar(dm->conn(), "select 排序 from 仓库表 where 仓库名称='总库'").toInt(), 1);
    QCOMPARE(sql::scalar(dm->conn(), "select 排序 from 仓库表 where 仓库名称='分库'").toInt(), 2);
    QCOMPARE(sql::scalar(dm->conn(), "select 负责人 from 仓库表 where 仓库名称='总库'").toString(),
             QStringLiteral("张'三"));

    const qint64 id =
        sql::scalar(dm->conn(), "select ID from 仓库表 where 仓库名称='总库'").toLongLong();
    // The call with 2 and an existing ID edits that row in place: the name changes, while 排序 stays
    // 1 and the other row keeps 2.
    QVERIFY(
        saveDictionaryRecord(
            *dm, d, 2, id, {{"仓库名称", "总库改"}, {"负责人", "李"}, {"地址", ""}, {"电话", "1"}})
            .ok);
    QCOMPARE(sql::scalar(dm->conn(), "select 仓库名称 from 仓库表 where ID=?", {id}).toString(),
             QStringLiteral("总库改"));
    QCOMPARE(sql::scalar(dm->conn(), "select 排序 from 仓库表 where ID=?", {id}).toInt(), 1);
    QCOMPARE(sql::scalar(dm->conn(), "select 仓库名称 from 仓库表 where 排序=2").toString(),
             QStringLiteral("分库"));
}

// A list reads like a program on both engines: ID and 排序 columns hidden until shown, flags
// as 是/否, no reference as empty, amounts with the set's decimal places, kinds alike.
void TestListFramework::readableColumns()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const auto exec = [&](const QString &s, const QVariantList &v = {}) {
        QVERIFY(runTransaction(
                    dm->conn(), [&] { sql::execute(dm->conn(), s, v); }, "x")
                    .ok);
    };
    // 类别ID -1 in the first row and 0 in the second show how a missing reference is told apart from
    // the value 0.
    exec("insert into 货品表(货品编号,货品名称,类别ID,采购价,零售价,停用,排序) "
         "values('A1','螺丝',-1,2.5,3,1,1)");
    exec("insert into 货品表(货品编号,货品名称,类别ID,采购价,零售价,停用,排序) "
         "values('A2','螺母',0,0,12.126,0,2)");
    ListModel m;
    // Two decimals control display only: 12.126 shows as 12.13, while value() still returns
    // 12.126.
    m.setDecimals(2);
    QVERIFY(m.open(dm->conn(), {"select ID,货品编号,类别ID,采购价,零售价,停用,排序 from 货品表 "
                                "where 1=1 order by 排序",
                                {}})
                .ok);
    // ID stays visible, while 类别ID and 排序 start hidden.
    QVERIFY(m.isFieldVisible(0));
    QVERIFY(m.isFieldVisible(m.columnOf("货品编号")));
    QVERIFY(!m.isFieldVisible(m.columnOf("类别ID")));
    QVERIFY(!m.isFieldVisible(m.columnOf("排序")));
    const auto text = [&](int row, const char *col) {
        return m.data(m.index(row, m.columnOf(col))).toString();
    };
    // -1 shows as empty text, while 0 shows as "0".
    QCOMPARE(text(0, "类别ID"), QString());
    QCOMPARE(text(1, "类别ID"), QString("0"));
    QCOMPARE(text(0, "采购价"), QString("2.50"));
    QCOMPARE(text(1, "采购价"), QString("0.00"));
    QCOMPARE(text(0, "零售价"), QString("3.00"));
    QCOMPARE(text(1, "零售价"), QString("12.13"));
    // The flag 停用 shows 1 as 是 and 0 as 否.
    QCOMPARE(text(0, "停用"), QString("是"));
    QCOMPARE(text(1, "停用"), QString("否"));
    QCOMPARE(m.fieldKind(m.columnOf("采购价")), FieldKind::Number);
    QCOMPARE(m.fieldKind(m.columnOf("停用")), FieldKind::Boolean);
    // Numbers are aligned right and centred vertically.
    QCOMPARE(m.data(m.index(0, m.columnOf("零售价")), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // The stored value stays as it is for the program.
    QCOMPARE(m.value(1, "零售价").toDouble(), 12.126);
}

QTEST_GUILESS_MAIN(TestListFramework)
#include "tst_listframework.moc"
