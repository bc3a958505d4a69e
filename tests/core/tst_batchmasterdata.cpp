/*
 * Runs batch text against a fresh account set and reads the saved rows back with SQL, to check
 * that each step stores what its dialog would. smallDataSet feeds one batch of sixteen master-data
 * steps. Later steps in that batch find earlier records by their names. The test then checks
 * references, prices, flags, balances, rights and parameters. refusals runs one faulty step per
 * row and expects the batch to fail with that step's exact message.
 */
#include "batchfixture.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// Shorthand for a single-value query on the data module's connection, with the optional values
// bound to the ? marks in order.
QVariant value(TDM &dm, const QString &text, const QVariantList &values = {})
{
    return sql::scalar(dm.conn(), text, values);
}

} // namespace

// Master data built by a batch file through the dialogs' own saves.
class TestBatchMasterData : public QObject
{
    Q_OBJECT
private slots:
    void smallDataSet_data() { test::addBackendColumn(); }
    void smallDataSet();
    void refusals_data();
    void refusals();
};

void TestBatchMasterData::smallDataSet()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // Steps run in order, and the department, employee, product, account, balance, rights and
    // operator steps refer to records made by earlier steps by name (部门, 类别, 币种, 帐户, 往来单位, 角色), so
    // moving one of them before what it names would leave the reference unresolved.
    const QByteArray json = R"({
      "operator": "管理员",
      "steps": [
        {"op": "warehouse", "仓库名称": "总库", "负责人": "张三", "as": "wh"},
        {"op": "department", "部门代码": "D01", "部门名称": "销售部"},
        {"op": "employee", "员工代码": "E01", "员工姓名": "李四", "部门": "销售部", "as": "emp"},
        {"op": "counterparty", "单位代码": "S01", "单位名称": "甲供应商", "供应商": true, "as": "sup"},
        {"op": "product-type", "类别名称": "五金配件"},
        {"op": "product-type", "类别名称": "五金"},
        {"op": "product", "货品编号": "P01", "货品名称": "螺丝", "类别": "五金", "单位": "个",
         "采购价": 1.5, "零售价": "3", "as": "p1"},
        {"op": "currency", "货币代码": "USD", "货币名称": "美元", "货币汇率": 7.1},
        {"op": "account", "帐户名称": "工行", "帐户类型": "银行", "开户银行": "工商银行",
         "银行帐号": "6222", "币种": "美元", "as": "bank"},
        {"op": "account-balance", "帐户": "工行", "金额": 1000.456},
        {"op": "counterparty-balance", "往来单位": "甲供应商", "应付款": 300},
        {"op": "role", "角色代码": "002", "角色名称": "仓管"},
        {"op": "rights", "角色": "仓管", "模块": ["入库单", "出库单"]},
        {"op": "operator", "用户名": "仓管员", "密码": "pw", "角色": "仓管", "as": "clerk"},
        {"op": "parameters", "小数点位数": 3, "零售仓库": "总库"},
        {"op": "company-info", "公司名称": "测试公司", "电话": "123"}
      ]})";
    QString out;
    const Result r = runBatchText(*dm, json, &out);
    QVERIFY2(r.ok, qPrintable(r.message + " " + r.detail + "\n" + out));
    // The report line for step 7 ends in the new product's ID, which is compared with the database
    // just below.
    QVERIFY2(out.contains("第7步 (product)：完成 → "), qPrintable(out));

    const qint64 p1 = value(*dm, "select ID from 货品表 where 货品编号='P01'").toLongLong();
    QVERIFY(out.contains(QStringLiteral("第7步 (product)：完成 → %1").arg(p1)));
    // References by exact name, not the first containing one.
    QCOMPARE(value(*dm, "select 类别 from view货品表 where ID=?", {p1}).toString(),
             QStringLiteral("五金"));
    QCOMPARE(value(*dm, "select 采购价 from 货品表 where ID=?", {p1}).toDouble(), 1.5);
    // 零售价 is given as the string "3" and stored as 3.0, while 批发价, never given, stays 0.
    QCOMPARE(value(*dm, "select 零售价 from 货品表 where ID=?", {p1}).toDouble(), 3.0);
    QCOMPARE(value(*dm, "select 批发价 from 货品表 where ID=?", {p1}).toDouble(), 0.0);
    QCOMPARE(value(*dm, "select 所属部门 from view员工表 where 员工姓名='李四'").toString(),
             QStringLiteral("销售部"));
    // 供应商 true sets only the supplier flag; 客户, not given, stays 0.
    QCOMPARE(value(*dm, "select 供应商 from 往来单位表 where 单位名称='甲供应商'").toInt(), 1);
    QCOMPARE(value(*dm, "select 客户 from 往来单位表 where 单位名称='甲供应商'").toInt(), 0);
    QCOMPARE(value(*dm, "select 币种 from view帐户表 where 帐户名称='工行'").toString(),
             QStringLiteral("美元"));
    // 1000.456 comes back as 1000.46: the balance is saved with two places, before step 15 raises
    // 小数点位数 to 3.
    QCOMPARE(value(*dm, "select 金额 from view当前帐户表 where 帐户='工行'").toDouble(), 1000.46);
    QCOMPARE(
        value(*dm, "select 应付款 from view当前应收应付表 where 往来单位='甲供应商'").toDouble(),
        300.0);
    const int role = value(*dm, "select ID from 角色表 where 角色名称='仓管'").toInt();
    // Only the listed modules are granted: 入库单 is, 付款单 is not.
    QVERIFY(dm->hasRight(role, "入库单"));
    QVERIFY(!dm->hasRight(role, "付款单"));
    QCOMPARE(value(*dm, "select 角色 from view用户表 where 用户名='仓管员'").toString(),
             QStringLiteral("仓管"));
    QCOMPARE(value(*dm, "select 零售仓库 from view参数表").toString(), QStringLiteral("总库"));
    // The parameters and company-info steps show through the data module's own accessors, not only
    // through the tables.
    QCOMPARE(dm->decimals(), 3);
    QCOMPARE(dm->companyName(), QStringLiteral("测试公司"));
    // The published list of batch operations includes product-type.
    QVERIFY(!batchOps().filter("product-type").isEmpty());
}

void TestBatchMasterData::refusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QString>("message");
    const struct
    {
        const char *name;
        const char *step;
        const char *message;
    } rows[] = {
        {"missing name", R"({"op": "warehouse", "负责人": "张三"})",
         "第1步 (warehouse)：请输入仓库名称"},
        {"unknown column", R"({"op": "warehouse", "仓库名称": "总库", "仓库": "x"})",
         "第1步 (warehouse)：未知的字段：仓库"},
        {"unknown department", R"({"op": "employee", "员工姓名": "甲", "部门": "没有"})",
         "第1步 (employee)：无此部门请检查输入！（没有）"},
        {"unknown currency",
         R"({"op": "account", "帐户名称": "a", "帐户类型": "现金", "币种": "日元"})",
         "第1步 (account)：无此货币类型,请重新输入!（日元）"},
        {"negative balance", R"({"op": "account-balance", "帐户": "现金帐户", "金额": -1})",
         "第1步 (account-balance)：期初余额不能为负数！"},
        {"reserved counterparty", R"({"op": "counterparty-balance", "单位ID": 77, "应收款": 1})",
         "第1步 (counterparty-balance)：无此往来单位请检查输入！"},
        {"administrator rights", R"({"op": "rights", "角色ID": 1, "模块": ["入库单"]})",
         "第1步 (rights)：系统管理员角色，拥有所有权限！"},
    };
    // Every row is added once per backend, named with the backend first, e.g. "sqlite missing
    // name".
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        for (const auto &r : rows)
            QTest::addRow("%s %s", qPrintable(backend), r.name)
                << backend << QByteArray(r.step) << QString::fromUtf8(r.message);
    }
}

void TestBatchMasterData::refusals()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QByteArray, step);
    QFETCH(QString, message);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // Each row runs alone in a one-step batch without an operator key, on its own fresh account
    // set, so every expected message names step 1.
    const Result r = runBatchText(*dm, R"({"steps": [)" + step + "]}");
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
}

QTEST_GUILESS_MAIN(TestBatchMasterData)
#include "tst_batchmasterdata.moc"
