/*
 * Checks that batch steps obey the same rules as the program's windows and that a refused step
 * writes nothing. Tests start from an account set built by the kSetup batch, which holds ten
 * screws at 2.00 and fixed outbound prices. Tests compare the fingerprint of the tables a step
 * could touch before and after a run. Refusal rows share one cached account set per backend, which
 * holds only because each refusal must leave that fingerprint unchanged. The other tests run whole
 * batches and check stored prices, operator passwords and rights, the system log, JSON output with
 * rollback, and the text listing of operations.
 */
#include "batchfixture.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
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

// A warehouse with 10 screws at 2.00 after the opening of May 2009, outbound prices fixed.
const QByteArray kSetup = R"({"steps": [
    {"op": "warehouse", "仓库名称": "主仓库"},
    {"op": "product-type", "类别名称": "五金"},
    {"op": "product", "货品编号": "P001", "货品名称": "螺丝", "类别": "五金", "采购价": 3,
     "批发价": 5},
    {"op": "counterparty", "单位代码": "C01", "单位名称": "华东五金", "供应商": true},
    {"op": "opening-stock", "仓库": "主仓库", "货品": "P001", "数量": 10, "成本价": 2},
    {"op": "complete-opening", "年度": 2009, "期间": 5, "起始日期": "2009-05-01"},
    {"op": "parameters", "允许修改出库价": false, "允许负库存": false}
]})";

// Everything a refused step could have touched.
QStringList fingerprint(TDM &dm)
{
    // Each entry is a table name with its row count, then come the decimals setting, the total
    // account balance, the 期初 flag and the number of granted rights; equal lists before and after
    // a run mean none of these changed.
    QStringList f;
    for (const char *t :
         {"入库单", "入库单子表", "出库单", "出库单子表", "采购收货单", "调拨单", "库存明细表",
          "当前库存表", "仓库表", "货品表", "期初库存表", "权限表", "角色表", "用户表", "帐户表"}) {
        f << QString::fromUtf8(t) + QLatin1Char('=') +
                 value(dm, QStringLiteral("select count(*) from ") + QString::fromUtf8(t))
                     .toString();
    }
    f << value(dm, "select 小数点位数 from 参数表").toString()
      << value(dm, "select coalesce(sum(金额),0) from 当前帐户表").toString()
      << value(dm, "select 期初 from 企业信息表").toString()
      << value(dm, "select count(*) from 权限表 where 有权限=1").toString();
    return f;
}

} // namespace

// Batch files obey the rules of the windows: typed fields, no unknown keys, the line editor's
// prices and amounts, the operator's password and rights, and nothing written by a refusal.
class TestBatchRules : public QObject
{
    Q_OBJECT

    QHash<QString, std::shared_ptr<TDM>> m_sets;

    // Creates a fresh account set and runs kSetup on it, returning null when either fails and
    // logging the setup's message, so callers need only QVERIFY the pointer; dbName is passed on
    // to freshTDM.
    std::unique_ptr<TDM> prepared(const ServerInfo &server, QString *dbName = nullptr)
    {
        auto dm = test::freshTDM(server, dbName);
        if (!dm)
            return nullptr;
        const Result r = runBatchText(*dm, kSetup);
        if (!r)
            qWarning() << r.message << r.detail;
        // std::move is needed because inside the conditional operator dm is an lvalue and a
        // unique_ptr cannot be copied.
        return r ? std::move(dm) : nullptr;
    }

private slots:
    // Drops the account sets that refusals keeps between its rows.
    void cleanupTestCase() { m_sets.clear(); }
    void refusals_data();
    void refusals();
    void prices_data() { test::addBackendColumn(); }
    void prices();
    void passwordAndRights_data() { test::addBackendColumn(); }
    void passwordAndRights();
    void jsonAndAllOrNothing_data() { test::addBackendColumn(); }
    void jsonAndAllOrNothing();
    void listing();
};

void TestBatchRules::refusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QString>("message");
    // Each row is one step and the exact message it must fail with. Numbers given as strings, null
    // or true are refused rather than converted; an amount must equal quantity × price, e.g. 3 ×
    // 3.33 = 9.99, so 10 fails; with 允许修改出库价 false an outbound price must be the proposed 2; a
    // date must be a real day, so 2009-02-30 fails; a right must match a module name exactly,
    // trailing blank included.
    const struct
    {
        const char *name;
        const char *step;
        const char *message;
    } rows[] = {
        {"quantity as text",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "数量": "10", "单价": 1}]})",
         "第1步 (save-bill)：第1行：数量的值\"10\"无效，应为数字"},
        {"quantity abc",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "数量": "abc", "单价": 1}]})",
         "第1步 (save-bill)：第1行：数量的值\"abc\"无效，应为数字"},
        {"quantity null",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "数量": null, "单价": 1}]})",
         "第1步 (save-bill)：第1行：数量的值null无效，应为数字"},
        {"quantity true",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "数量": true, "单价": 1}]})",
         "第1步 (save-bill)：第1行：数量的值true无效，应为数字"},
        {"quantity missing",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "单价": 1}]})",
         "第1步 (save-bill)：第1行：缺少必填字段：数量"},
        {"misspelt line key",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "lines": [{"货品": "P001", "数目": 3, "数量": 3}]})",
         "第1步 (save-bill)：第1行：未知的字段：数目"},
        {"misspelt header key",
         R"({"op": "save-bill", "kind": "采购收货单", "仓库": "主仓库", "往来单位": "华东五金",
             "业务员名": "张三", "lines": [{"货品": "P001", "数量": 3}]})",
         "第1步 (save-bill)：未知的字段：业务员名"},
        {"negative quantity",
         R"({"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
             "date": "2009-05-04", "lines": [{"货品": "P001", "数量": -5}]})",
         "第1步 (save-bill)：第1行：数量不能为负数！"},
        {"amount that disagrees",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 3, "单价": 3.33, "金额": 10}]})",
         "第1步 (save-bill)：第1行：金额10与数量×单价不符，应为9.99"},
        {"outbound price while fixed",
         R"({"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
             "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 1, "单价": 9}]})",
         "第1步 (save-bill)：第1行：不允许修改出库价，单价应为2（系统参数“允许修改出库价”）"},
        {"kind not supported",
         R"({"op": "save-bill", "kind": "POS单", "仓库": "主仓库",
             "lines": [{"货品": "P001", "数量": 1}]})",
         "第1步 (save-bill)：不支持的单据类型：POS单"},
        {"audit of a kind not supported", R"({"op": "audit-bill", "kind": "POS单", "bill": "x"})",
         "第1步 (audit-bill)：未知的单据类型：POS单"},
        // a transfer that could never be audited is refused when saved
        {"transfer within one warehouse",
         R"({"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "主仓库",
             "lines": [{"货品": "P001", "数量": 1}]})",
         "第1步 (save-bill)：调出仓与调入仓不能相同！"},
        {"bill date not a date",
         R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
             "date": "2009-02-30", "lines": [{"货品": "P001", "数量": 1}]})",
         "第1步 (save-bill)：date的值\"2009-02-30\"无效，应为日期 YYYY-MM-DD"},
        {"list caption as right",
         R"({"op": "rights", "角色": "系统管理员", "模块": ["入库单查询"]})",
         "第1步 (rights)：没有这个模块：“入库单查询”"},
        {"trailing blank in right", R"({"op": "rights", "角色ID": 2, "模块": ["入库单 "]})",
         "第1步 (rights)：没有这个模块：“入库单 ”"},
        {"account balance text", R"({"op": "account-balance", "帐户": "现金帐户", "金额": "abc"})",
         "第1步 (account-balance)：金额的值\"abc\"无效，应为数字"},
        {"cost price text",
         R"({"op": "opening-stock", "仓库": "主仓库", "货品": "P001", "数量": 1, "成本价": "abc"})",
         "第1步 (opening-stock)：成本价的值\"abc\"无效，应为数字"},
        {"decimals text", R"({"op": "parameters", "小数点位数": "abc"})",
         "第1步 (parameters)：小数点位数的值\"abc\"无效，应为整数"},
        {"decimals negative", R"({"op": "parameters", "小数点位数": -1})",
         "第1步 (parameters)：小数点位数应在0到8之间"},
        {"decimals too many", R"({"op": "parameters", "小数点位数": 99})",
         "第1步 (parameters)：小数点位数应在0到8之间"},
        {"start date not a date",
         R"({"op": "complete-opening", "年度": 2026, "期间": 2, "起始日期": "2026-02-30"})",
         "第1步 (complete-opening)：起始日期的值\"2026-02-30\"无效，应为日期 YYYY-MM-DD"},
        {"unknown dictionary key", R"({"op": "warehouse", "仓库名称": "总库", "仓库": "x"})",
         "第1步 (warehouse)：未知的字段：仓库"},
        // the till's fields are typed like every other step's
        {"pos quantity as text", R"({"op": "pos-sale", "lines": [{"货品": "P001", "数量": "3"}]})",
         "第1步 (pos-sale)：第1行：数量的值\"3\"无效，应为数字"},
        {"pos misspelt quantity", R"({"op": "pos-sale", "lines": [{"货品": "P001", "数目": 3}]})",
         "第1步 (pos-sale)：第1行：未知的字段：数目"},
        {"pos return as text",
         R"({"op": "pos-sale", "退货": "true", "lines": [{"货品": "P001", "折扣": 0.5}]})",
         "第1步 (pos-sale)：退货的值\"true\"无效，应为true/false"},
        {"pos discount as text",
         R"({"op": "pos-sale", "lines": [{"货品": "P001", "折扣": "0.5"}]})",
         "第1步 (pos-sale)：第1行：折扣的值\"0.5\"无效，应为数字"},
        {"pos without lines", R"({"op": "pos-sale", "实收金额": 10})",
         "第1步 (pos-sale)：缺少必填字段：lines"},
    };
    // Every row runs on both backends, named with the backend first.
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        for (const auto &r : rows)
            QTest::addRow("%s %s", qPrintable(backend), r.name)
                << backend << QByteArray(r.step) << QString::fromUtf8(r.message);
    }
}

void TestBatchRules::refusals()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QByteArray, step);
    QFETCH(QString, message);
    // One prepared set per backend: a refusal changes nothing, which each row checks.
    QHash<QString, std::shared_ptr<TDM>> &sets = m_sets;
    // The first row on a backend builds and caches the set; later rows reuse it, including the
    // role added below.
    if (!sets.contains(backend)) {
        auto dm = prepared(server);
        QVERIFY(dm);
        // a role without rights rows for the trailing-blank row
        QVERIFY(runBatchText(
            *dm, R"({"steps": [{"op": "role", "角色代码": "002", "角色名称": "仓管"}]})"));
        // The cache holds shared_ptr values because QHash needs copyable values and a unique_ptr
        // is not.
        sets.insert(backend, std::shared_ptr<TDM>(dm.release()));
    }
    TDM &dm = *sets.value(backend);
    // A refusal that wrote part of its work would fail the comparison below even with the right
    // message.
    const QStringList before = fingerprint(dm);
    const Result r = runBatchText(dm, R"({"steps": [)" + step + "]}");
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
    QCOMPARE(fingerprint(dm), before);
}

void TestBatchRules::prices()
{
    VARELO_TEST_SERVER(server);
    auto dm = prepared(server);
    QVERIFY(dm);
    // Without a price a stock-out line takes the average cost, as the line editor proposes it.
    QString out;
    // Four steps: an issue of 4 without a price, its audit, a purchase receipt without a price,
    // and a receipt whose amount 9.99 is stated explicitly.
    Result r = runBatchText(*dm, R"({"steps": [
        {"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
         "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 4}], "as": "o"},
        {"op": "audit-bill", "kind": "出库单", "bill": "@o"},
        {"op": "save-bill", "kind": "采购收货单", "仓库": "主仓库", "往来单位": "华东五金",
         "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 2}]},
        {"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
         "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 3, "单价": 3.33, "金额": 9.99}]}
    ]})",
                            &out);
    QVERIFY2(r.ok, qPrintable(r.message + r.detail + out));
    // The issue of 4 from 10 at 2.00 takes the average cost 2, so its amount is 4 × 2 = 8.
    QCOMPARE(value(*dm, "select 单价 from 出库单子表").toDouble(), 2.0);
    QCOMPARE(value(*dm, "select 金额 from 出库单子表").toDouble(), 8.0);
    // the ledger keeps the average: 6 left at 2.00
    QCOMPARE(value(*dm, "select 金额 from 当前库存表").toDouble(), 12.0);
    // a purchase proposes the purchase price
    QCOMPARE(value(*dm, "select 单价 from 采购收货单子表").toDouble(), 3.0);
    // The stated amount 9.99 equals 3 × 3.33 and is kept as given.
    QCOMPARE(value(*dm, "select 金额 from 入库单子表").toDouble(), 9.99);

    // With 允许修改出库价 the typed price is the clerk's.
    r = runBatchText(*dm, R"({"steps": [
        {"op": "parameters", "允许修改出库价": true},
        {"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
         "date": "2009-05-05", "lines": [{"货品": "P001", "数量": 1, "单价": 1.5}]}
    ]})");
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    // The typed 1.5 is stored instead of the average cost.
    QCOMPARE(value(*dm, "select count(*) from 出库单子表 where 单价=1.5").toInt(), 1);
}

void TestBatchRules::passwordAndRights()
{
    VARELO_TEST_SERVER(server);
    QString dbName;
    auto dm = prepared(server, &dbName);
    QVERIFY(dm);
    // Sets up two operators: 仓管员 with password pw and only the 入库单 right, and 访客 with an empty
    // password, whose role has its one rights row stored as refused.
    QVERIFY(runBatchText(*dm, R"({"steps": [
        {"op": "role", "角色代码": "002", "角色名称": "仓管"},
        {"op": "rights", "角色": "仓管", "模块": ["入库单"]},
        {"op": "operator", "用户名": "仓管员", "密码": "pw", "角色": "仓管"},
        {"op": "role", "角色代码": "003", "角色名称": "无权"},
        {"op": "rights", "角色": "无权", "模块": ["仓库"], "有权限": false},
        {"op": "operator", "用户名": "访客", "密码": "", "角色": "无权"}
    ]})"));
    // Both steps run as 仓管员, whose role holds the 入库单 right they need.
    const QByteArray stockIn = R"({"operator": "仓管员", "steps": [
        {"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
         "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 1, "单价": 2}], "as": "b"},
        {"op": "audit-bill", "kind": "入库单", "bill": "@b"}
    ]})";
    const QStringList before = fingerprint(*dm);

    // no password, a wrong one: nothing runs
    Result r = runBatchText(*dm, stockIn);
    QVERIFY(!r.ok);
    // Without a password the message only has to start with the refusal text; a wrong password
    // must give exactly that text.
    QVERIFY2(r.message.startsWith("密码不正确！"), qPrintable(r.message));
    BatchOptions wrong;
    wrong.password = "px";
    r = runBatchText(*dm, stockIn, nullptr, wrong);
    QCOMPARE(r.message, QStringLiteral("密码不正确！"));
    QCOMPARE(fingerprint(*dm), before);

    BatchOptions pw;
    pw.password = "pw";
    r = runBatchText(*dm, stockIn, nullptr, pw);
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    // The audit records the batch operator as 审核人.
    QCOMPARE(value(*dm, "select 审核人 from 入库单").toString(), QStringLiteral("仓管员"));

    // what the role lacks is refused as the main window refuses it
    const struct
    {
        const char *op;
        const char *message;
    } refused[] = {
        {R"({"op": "warehouse", "仓库名称": "二库"})", "第1步 (warehouse)：无此项目操作权限！"},
        {R"({"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
             "lines": [{"货品": "P001", "数量": 1}]})",
         "第1步 (save-bill)：无此项目操作权限！"},
        {R"({"op": "parameters", "允许负库存": true})", "第1步 (parameters)：无此项目操作权限！"},
        {R"({"op": "rights", "角色": "仓管", "模块": ["出库单"]})",
         "第1步 (rights)：无此项目操作权限！"},
        {R"({"op": "operator", "用户名": "x", "密码": "y", "角色": "系统管理员"})",
         "第1步 (operator)：无此项目操作权限！"},
    };
    // Taken after the successful stock-in, so every refused step in the loop must leave it
    // unchanged.
    const QStringList after = fingerprint(*dm);
    // Each step is run once as each operator, and both runs must get the same no-rights message.
    for (const auto &c : refused) {
        r = runBatchText(*dm, R"({"operator": "仓管员", "steps": [)" + QByteArray(c.op) + "]}",
                         nullptr, pw);
        QCOMPARE(r.message, QString::fromUtf8(c.message));
        // an operator with an empty password needs none, and a role with every right refused
        // gets nothing either
        r = runBatchText(*dm, R"({"operator": "访客", "steps": [)" + QByteArray(c.op) + "]}");
        QCOMPARE(r.message, QString::fromUtf8(c.message));
    }
    QCOMPARE(fingerprint(*dm), after);

    // A step registered without a declaration names no right: administrators only.
    registerBatchOp(QStringLiteral("test-undeclared"), QStringLiteral("test"),
                    [](TDM &, const QJsonObject &, QString *) { return Result::success(); });
    r = runBatchText(*dm, R"({"operator": "访客", "steps": [{"op": "test-undeclared"}]})");
    QCOMPARE(r.message, QStringLiteral("第1步 (test-undeclared)：无此项目操作权限！"));
    // A batch without an operator runs the undeclared step, and its key "x" is not refused because
    // no field list was declared for it.
    QVERIFY(runBatchText(*dm, R"({"steps": [{"op": "test-undeclared", "x": 1}]})"));

    // The batch logs as its operator (its work and its end), never with an empty name.
    r = runBatchText(*dm, stockIn, nullptr, pw);
    QVERIFY(r.ok);
    // The data module is released before the log is read through a new connection to the same
    // database.
    dm.reset();
    auto again = TDM::connect(server, dbName);
    QVERIFY(again);
    QCOMPARE(value(*again, "select count(*) from 系统日志 where coalesce(用户,'')=''").toInt(), 0);
    QVERIFY(value(*again, "select count(*) from 系统日志 where 用户='仓管员' and 操作='审核单据'")
                .toInt() >= 1);
    // Exactly one exit entry under 仓管员 in the 系统 module is expected.
    QCOMPARE(value(*again, "select count(*) from 系统日志 where 用户='仓管员' and 模块='系统' and "
                           "操作='退出'")
                 .toInt(),
             1);
}

void TestBatchRules::jsonAndAllOrNothing()
{
    VARELO_TEST_SERVER(server);
    auto dm = prepared(server);
    QVERIFY(dm);
    // Three valid steps followed by a warehouse without 仓库名称, so the batch fails at step 4.
    const QByteArray batch = R"({"steps": [
        {"op": "warehouse", "仓库名称": "二库", "as": "w"},
        {"op": "save-bill", "kind": "入库单", "仓库": "二库", "业务类型": "采购入库",
         "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 1, "单价": 2}], "as": "b"},
        {"op": "audit-bill", "kind": "入库单", "bill": "@b"},
        {"op": "warehouse", "负责人": "缺名称"}
    ]})";
    const QStringList before = fingerprint(*dm);
    BatchOptions o;
    // With json each step writes one JSON object as a line of out; with allOrNothing the earlier
    // steps are undone when a later one fails.
    o.json = true;
    o.allOrNothing = true;
    QString out;
    Result r = runBatchText(*dm, batch, &out, o);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("第4步 (warehouse)：请输入仓库名称"));
    QCOMPARE(fingerprint(*dm), before);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Three success lines and the failure line, four in all.
    QCOMPARE(lines.size(), 4);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    QCOMPARE(first.value("ok").toBool(), true);
    QCOMPARE(first.value("as").toString(), QStringLiteral("w"));
    // value carries the new record's ID as a string, so the warehouse's ID parses to a positive
    // number.
    QVERIFY(first.value("value").toString().toInt() > 0);
    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    // The second step's value is the bill number, expected to begin with a fixed prefix and the
    // bill date 20090504.
    QVERIFY(second.value("value").toString().startsWith("YK20090504"));
    const QJsonObject last = QJsonDocument::fromJson(lines[3].toUtf8()).object();
    QCOMPARE(last.value("ok").toBool(), false);
    QCOMPARE(last.value("step").toInt(), 4);
    // rolledBack reports that steps 1 to 3 were undone.
    QCOMPARE(last.value("rolledBack").toBool(), true);
    QCOMPARE(last.value("message").toString(), QStringLiteral("第4步 (warehouse)：请输入仓库名称"));

    // The same data can still be written afterwards, and without the option each step stands.
    o.allOrNothing = false;
    r = runBatchText(*dm, batch, &out, o);
    QVERIFY(!r.ok);
    // 二库 exists once: the rolled-back run left no row with that name, and in this run the first
    // three steps stand though step 4 still fails.
    QCOMPARE(value(*dm, "select count(*) from 仓库表 where 仓库名称='二库'").toInt(), 1);
    // Only this run's stock-in counts, since kSetup saves no 入库单.
    QCOMPARE(value(*dm, "select count(*) from 入库单 where 审核=1").toInt(), 1);
}

void TestBatchRules::listing()
{
    // batchOps lists every registered operation as text; the checks look for fragments of the
    // bill-kind help and expect the unsupported POS单 to be absent.
    const QStringList ops = batchOps();
    const QString all = ops.join('\n');
    // each kind with its required and optional header and line fields
    QVERIFY2(all.contains("kind 出库单:"), qPrintable(all));
    QVERIFY(all.contains(
        "明细：必填 货品|货品ID(名称或ID),数量(数字)；可选 单价(数字),金额(数字),备注(文字)"));
    QVERIFY(all.contains("表头：必填 帐户|帐户ID(名称或ID),金额(数字)"));
    QVERIFY(all.contains("kind 调拨单"));
    QVERIFY(!all.contains("kind POS单"));
}

QTEST_GUILESS_MAIN(TestBatchRules)
#include "tst_batchrules.moc"
