/*
 * Tests saving, checking, deleting and looking up master-data records through the
 * descriptor-driven routines that the dialogs and the batch share. desc picks a descriptor by key,
 * giving the table, fields and reference list; add passes values to saveDictionaryRecord and
 * returns the new ID or -1, and column reads one stored value back so each test can compare what
 * was written. Most tests run once per backend on a fresh TDM. The required-fields test checks the
 * descriptor rules alone, then repeats the save on SQLite only.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/dictionary.h"
#include "masterdata/dictionaries.h"
#include "masterdata/references.h"
#include "money/accounts.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;

namespace {

// Account has its own descriptor outside the dictionaries() list; any other key must be in that
// list, as the assert requires.
const DictionaryDescriptor &desc(const QString &key)
{
    if (key == QLatin1String("Account"))
        return accountDescriptor();
    const DictionaryDescriptor *d = dictionary(key);
    Q_ASSERT(d);
    return *d;
}

// Adds a record through the dialogs' save; its ID, or -1 (with the message in *message).
qint64 add(TDM &dm, const QString &key, const QVariantMap &values, QString *message = nullptr)
{
    // The save fills id. Mode 1 with ID 0 saves a new record; the tests pass 2 with an existing ID
    // where a record is changed.
    qint64 id = 0;
    const Result r = saveDictionaryRecord(dm, desc(key), 1, 0, values, &id);
    if (message)
        *message = r.message;
    return r.ok ? id : -1;
}

// Table and column names are pasted into the statement text, so they come from the tests
// themselves; only the ID is bound.
QVariant column(TDM &dm, const QString &table, const QString &col, qint64 id)
{
    return sql::scalar(dm.conn(), QStringLiteral("select %1 from %2 where ID=?").arg(col, table),
                       {id});
}

// Runs one statement in its own transaction. A QVERIFY failure here returns only from this helper,
// so the failure is recorded but the calling test goes on.
void exec(TDM &dm, const QString &text, const QVariantList &values = {})
{
    QVERIFY(runTransaction(
                dm.conn(), [&] { sql::execute(dm.conn(), text, values); }, "x")
                .ok);
}

} // namespace

// The master-data dictionaries, product types, products and counterparties as the dialogs and the
// batch save them.
class TestMasterData : public QObject
{
    Q_OBJECT
private slots:
    void everyDictionaryIsComplete();
    void sortOrderOfNewRows_data();
    void sortOrderOfNewRows();
    void requiredFieldsInTheirOrder_data();
    void requiredFieldsInTheirOrder();
    void numbersNormalised_data();
    void numbersNormalised();
    void referenceChecks_data();
    void referenceChecks();
    void reservedCounterparty_data() { test::addBackendColumn(); }
    void reservedCounterparty();
    void directionsAndFlags_data() { test::addBackendColumn(); }
    void directionsAndFlags();
    void lookups_data() { test::addBackendColumn(); }
    void lookups();
    void productCodesAreUnique_data() { test::addBackendColumn(); }
    void productCodesAreUnique();
};

void TestMasterData::everyDictionaryIsComplete()
{
    // The ten code tables, product types, products and counterparties; each names its batch step
    // and every key field its table, name column and refusal.
    QCOMPARE(dictionaries().size(), 13);
    // Batch step names must be non-empty and distinct, since ops collects each one before the next
    // dictionary is checked.
    QStringList ops;
    for (const DictionaryDescriptor &d : dictionaries()) {
        QVERIFY2(!d.batchOp.isEmpty(), qPrintable(d.key));
        QVERIFY2(!ops.contains(d.batchOp), qPrintable(d.batchOp));
        ops << d.batchOp;
        for (const DictionaryField &f : d.fields) {
            if (f.type == DictionaryField::Type::Key) {
                QVERIFY(!f.refTable.isEmpty() && !f.nameColumn.isEmpty() &&
                        !f.missMessage.isEmpty());
                // The table a key field refers to must also have a name column known to
                // referenceNameColumn, besides the nameColumn named on the field.
                QVERIFY(!referenceNameColumn(f.refTable).isEmpty());
            }
        }
    }
}

void TestMasterData::sortOrderOfNewRows_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("first"); // 排序 of the first new row
    const struct
    {
        const char *key;
        QVariantMap values;
        int first;
    } rows[] = {
        {"CK", {{"仓库名称", "总库"}}, 1},
        {"Depart", {{"部门名称", "销售部"}}, 1},
        {"Project", {{"项目名称", "一期"}}, 1},
        {"Memo", {{"摘要内容", "货款"}}, 1},
        {"PayType", {{"结算方式名称", "现金"}}, 1},
        {"Employee", {{"员工姓名", "张三"}}, 1},
        {"Useful", {{"支票用途", "货款"}}, 1},
        {"ProductType", {{"类别名称", "五金"}}, 1},
        // seeded tables continue after their seed rows
        {"MoneyType", {{"货币名称", "美元"}}, 2},
        {"IOType", {{"出入库类型", "盘盈"}}, 7},
        {"SZType", {{"收支类型", "利息"}}, 8},
        {"Company", {{"单位名称", "甲公司"}}, 2},
    };
    // Each row becomes two data rows, one per backend, named by backend and key.
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        for (const auto &r : rows) {
            QTest::addRow("%s %s", qPrintable(backend), r.key)
                << backend << QString::fromUtf8(r.key) << r.values << r.first;
        }
    }
}

void TestMasterData::sortOrderOfNewRows()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, key);
    QFETCH(QVariantMap, values);
    QFETCH(int, first);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = desc(key);
    QString message;
    // The same values are saved twice; the second save must not be refused as a duplicate and must
    // get a higher ID.
    const qint64 a = add(*dm, key, values, &message);
    QVERIFY2(a > 0, qPrintable(message));
    const qint64 b = add(*dm, key, values);
    QVERIFY(b > a);
    // The two new rows take first and first + 1, so each new row's 排序 is one past the previous
    // one's.
    QCOMPARE(column(*dm, d.table, "排序", a).toInt(), first);
    QCOMPARE(column(*dm, d.table, "排序", b).toInt(), first + 1);
    // A change keeps the sort position.
    QVERIFY(saveDictionaryRecord(*dm, d, 2, a, values).ok);
    QCOMPARE(column(*dm, d.table, "排序", a).toInt(), first);
}

void TestMasterData::requiredFieldsInTheirOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message"); // empty: saved
    // A name made only of spaces counts as missing, so values are trimmed before the check.
    QTest::newRow("warehouse without name")
        << "CK" << QVariantMap{{"仓库名称", "  "}} << "请输入仓库名称";
    QTest::newRow("department") << "Depart" << QVariantMap{{"部门代码", "01"}} << "请输入部门名称";
    QTest::newRow("project") << "Project" << QVariantMap{} << "请输入项目名称";
    QTest::newRow("memo") << "Memo" << QVariantMap{} << "请输入摘要内容";
    QTest::newRow("settlement") << "PayType" << QVariantMap{} << "请输入结算方式名称";
    QTest::newRow("employee") << "Employee" << QVariantMap{} << "请输入员工姓名";
    QTest::newRow("currency") << "MoneyType" << QVariantMap{} << "请输入货币名称";
    QTest::newRow("cheque use") << "Useful" << QVariantMap{} << "请输入支票用途";
    QTest::newRow("in/out type") << "IOType" << QVariantMap{} << "请输入类型名称";
    QTest::newRow("income type") << "SZType" << QVariantMap{} << "请输入类型名称";
    QTest::newRow("product type") << "ProductType" << QVariantMap{} << "请输入类别名称";
    QTest::newRow("counterparty") << "Company" << QVariantMap{} << "请输入单位名称";
    // products: name, then code, then type
    QTest::newRow("product: all missing") << "Product" << QVariantMap{} << "请输入货品名称";
    QTest::newRow("product: code missing")
        << "Product" << QVariantMap{{"货品名称", "螺丝"}} << "请输入货品编号";
    // 类别ID 0 counts as missing, the same as a type not given at all.
    QTest::newRow("product: type missing")
        << "Product" << QVariantMap{{"货品名称", "螺丝"}, {"货品编号", "A1"}, {"类别ID", 0}}
        << "请输入货品类别";
    // accounts: name, currency, then the bank fields of a bank account
    QTest::newRow("account: name") << "Account" << QVariantMap{{"币种ID", 1}} << "请输入帐户名称";
    QTest::newRow("account: currency")
        << "Account" << QVariantMap{{"帐户名称", "工行"}, {"帐户类型", "银行"}} << "请选择币种!";
    QTest::newRow("account: bank name")
        << "Account" << QVariantMap{{"帐户名称", "工行"}, {"帐户类型", "银行"}, {"币种ID", 1}}
        << "开户银行不能为空!";
    QTest::newRow("account: bank number") << "Account"
                                          << QVariantMap{{"帐户名称", "工行"},
                                                         {"帐户类型", "银行"},
                                                         {"币种ID", 1},
                                                         {"开户银行", "工行"}}
                                          << "银行帐号不能为空!";
    // With no 帐户类型 given, the account is checked as a bank, so the bank name is asked for.
    QTest::newRow("account: default type is bank")
        << "Account" << QVariantMap{{"帐户名称", "工行"}, {"币种ID", 1}} << "开户银行不能为空!";
    QTest::newRow("account: cash needs no bank")
        << "Account" << QVariantMap{{"帐户名称", "备用金"}, {"帐户类型", "现金"}, {"币种ID", 1}}
        << "";
    // The type may be given by its caption 现金帐户 as well as by its stored value 现金.
    QTest::newRow("account: type by caption")
        << "Account" << QVariantMap{{"帐户名称", "备用金"}, {"帐户类型", "现金帐户"}, {"币种ID", 1}}
        << "";
    // A type that is neither a value nor a caption is refused, with the text quoted in the
    // message.
    QTest::newRow("account: unknown type")
        << "Account" << QVariantMap{{"帐户名称", "x"}, {"帐户类型", "信用卡"}, {"币种ID", 1}}
        << "“信用卡”不是有效的选项！";
}

void TestMasterData::requiredFieldsInTheirOrder()
{
    QFETCH(QString, key);
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    // checkRecord gives the first problem without touching a database; an expected empty message
    // means none is found.
    const auto problem = checkRecord(desc(key), values);
    QCOMPARE(problem ? problem->message : QString(), message);

    // The data rows carry no backend column, so the save is tried on SQLite only; it must give the
    // same message and add a row only when nothing is wrong.
    ServerInfo server;
    QVERIFY(test::serverFor("sqlite", &server));
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const QString table = desc(key).table;
    const int before =
        sql::scalar(dm->conn(), QStringLiteral("select count(*) from %1").arg(table)).toInt();
    QString got;
    const qint64 id = add(*dm, key, values, &got);
    // A refused save makes add return -1, so id > 0 must agree with an empty expected message.
    QCOMPARE(id > 0, message.isEmpty());
    QCOMPARE(message.isEmpty() ? QString() : got, message);
    QCOMPARE(sql::scalar(dm->conn(), QStringLiteral("select count(*) from %1").arg(table)).toInt(),
             before + (message.isEmpty() ? 1 : 0));
}

void TestMasterData::numbersNormalised_data()
{
    test::addBackendColumn();
}

void TestMasterData::numbersNormalised()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const qint64 type = add(*dm, "ProductType", {{"类别名称", "五金"}});
    // Empty prices and limits (blank after trimming) store 0.
    const qint64 p = add(*dm, "Product",
                         {{"货品编号", "A1"},
                          {"货品名称", "螺丝"},
                          {"类别ID", type},
                          {"零售价", ""},
                          {"批发价", ""},
                          {"采购价", ""},
                          {"库存上限", "  "},
                          {"库存下限", ""}});
    QVERIFY(p > 0);
    // Each blank number is checked for both not NULL and the value 0.
    for (const char *c : {"零售价", "批发价", "采购价", "库存上限", "库存下限"}) {
        const QVariant v = column(*dm, "货品表", c, p);
        QVERIFY2(!v.isNull() && v.toDouble() == 0.0, c);
    }
    // 停用 was not given, and it stores 0.
    QCOMPARE(column(*dm, "货品表", "停用", p).toInt(), 0);
    // Typed numbers are kept; a number that does not convert stops the save.
    const qint64 q = add(*dm, "Product",
                         {{"货品编号", "A2"},
                          {"货品名称", "螺母"},
                          {"类别ID", type},
                          {"零售价", "12.5"},
                          {"库存上限", "100"},
                          {"停用", 1}});
    QCOMPARE(column(*dm, "货品表", "零售价", q).toDouble(), 12.5);
    QCOMPARE(column(*dm, "货品表", "库存上限", q).toDouble(), 100.0);
    QCOMPARE(column(*dm, "货品表", "停用", q).toInt(), 1);
    QString message;
    // A lone "." does not convert, so the save fails with -1, and the message quotes the text as
    // typed.
    QCOMPARE(add(*dm, "Product",
                 {{"货品编号", "A3"}, {"货品名称", "垫片"}, {"类别ID", type}, {"采购价", "."}},
                 &message),
             -1);
    QCOMPARE(message, QStringLiteral("“.”不是有效的数字！"));

    // An empty currency rate stores 0.
    const qint64 usd = add(*dm, "MoneyType", {{"货币名称", "美元"}, {"货币汇率", ""}});
    QCOMPARE(column(*dm, "币种表", "货币汇率", usd).toDouble(), 0.0);
    QVERIFY(!column(*dm, "币种表", "货币汇率", usd).isNull());
    const qint64 eur = add(*dm, "MoneyType", {{"货币名称", "欧元"}, {"货币汇率", "7.85"}});
    QCOMPARE(column(*dm, "币种表", "货币汇率", eur).toDouble(), 7.85);

    // An employee saved without a department has 部门ID 0.
    const qint64 e = add(*dm, "Employee", {{"员工姓名", "张三"}});
    QCOMPARE(column(*dm, "员工表", "部门ID", e).toInt(), 0);
}

void TestMasterData::referenceChecks_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reference"); // statement with ? for the record's ID; empty: none
    QTest::addColumn<bool>("deletable");
    const struct
    {
        // Each row names a statement that makes the new record referenced from another table and
        // says whether a delete must still succeed; an empty statement leaves the record
        // unreferenced.
        const char *name, *key, *reference;
        bool deletable;
    } rows[] = {
        {"warehouse with opening stock", "CK", "insert into 期初库存表(仓库ID,货品ID) values(?,1)",
         false},
        {"warehouse used only in bills", "CK",
         "insert into 库存明细表(单号,仓库ID,货品ID) values('R1',?,1)", true},
        {"department of an employee", "Depart",
         "insert into 员工表(员工姓名,部门ID) values('甲',?)", false},
        {"department in the ledger", "Depart", "insert into 库存明细表(单号,部门ID) values('R1',?)",
         false},
        {"department unused", "Depart", "", true},
        {"project in the journal", "Project", "insert into 日记帐(项目ID) values(?)", false},
        {"project in the statement", "Project", "insert into 对帐单(项目ID) values(?)", false},
        {"settlement method in the journal", "PayType", "insert into 日记帐(结算方式ID) values(?)",
         false},
        {"currency of an account", "MoneyType", "insert into 帐户表(帐户名称,币种ID) values('x',?)",
         false},
        {"employee", "Employee", "", true},
        {"in/out type", "IOType", "", true},
        {"product type of a product", "ProductType",
         "insert into 货品表(货品名称,类别ID) values('x',?)", false},
        {"product with opening stock", "Product",
         "insert into 期初库存表(仓库ID,货品ID) values(1,?)", false},
        {"product used only in bills", "Product",
         "insert into 库存明细表(单号,货品ID) values('R1',?)", true},
        {"counterparty in the ledger", "Company",
         "insert into 库存明细表(单号,往来单位ID) values('R1',?)", false},
        {"counterparty only in money bills", "Company",
         "insert into 付款单(单号,往来单位ID) values('F1',?)", true},
        {"account with movements", "Account",
         "insert into 帐户收支明细表(单号,帐户ID) values('F1',?)", false},
        {"account with a balance", "Account", "insert into 当前帐户表(帐户ID,金额) values(?,5)",
         false},
        {"account with a zero balance row", "Account",
         "insert into 当前帐户表(帐户ID,金额) values(?,0)", true},
    };
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        for (const auto &r : rows) {
            QTest::addRow("%s %s", qPrintable(backend), r.name)
                << backend << QString::fromUtf8(r.key) << QString::fromUtf8(r.reference)
                << r.deletable;
        }
    }
}

void TestMasterData::referenceChecks()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, key);
    QFETCH(QString, reference);
    QFETCH(bool, deletable);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = desc(key);
    QVariantMap values;
    // Every required field gets a value so that the save passes its checks: key fields get ID 1,
    // others the text 名.
    for (const DictionaryField &f : d.fields) {
        if (!f.requiredMessage.isEmpty())
            values.insert(f.column,
                          f.type == DictionaryField::Type::Key ? QVariant(1) : QVariant("名"));
    }
    // As cash, an account saves without bank fields.
    values.insert("帐户类型", "现金");
    const qint64 id = add(*dm, key, values);
    QVERIFY(id > 0);
    // exec binds the new record's ID to the statement's single ?.
    if (!reference.isEmpty())
        exec(*dm, reference, {id});
    // isUnreferenced and the delete must agree. A refused delete gives the fixed message and
    // leaves the row in place; an allowed one removes it.
    QCOMPARE(isUnreferenced(*dm, d.references, id), deletable);
    const Result r = deleteDictionaryRecord(*dm, d, id);
    QCOMPARE(r.ok, deletable);
    if (!deletable)
        QCOMPARE(r.message, QStringLiteral("记录已被引用,不能被删除!"));
    QCOMPARE(
        sql::exists(dm->conn(), QStringLiteral("select 1 from %1 where ID=?").arg(d.table), {id}),
        !deletable);
}

void TestMasterData::reservedCounterparty()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = desc("Company");
    // ID 0 is the counterparty already in the fresh data set. A change (mode 2) and a delete of it
    // are each refused with their own message.
    const Result changed = saveDictionaryRecord(*dm, d, 2, 0, {{"单位名称", "改名"}});
    QVERIFY(!changed.ok);
    QCOMPARE(changed.message, QStringLiteral("系统保留帐户,不能被修改!"));
    const Result deleted = deleteDictionaryRecord(*dm, d, 0);
    QVERIFY(!deleted.ok);
    QCOMPARE(deleted.message, QStringLiteral("系统保留帐户,不能被删除!"));
    // Reading ID 0 back shows that the refused change left its name as it was.
    QCOMPARE(column(*dm, "往来单位表", "单位名称", 0).toString(), QStringLiteral("零售客户"));

    // A counterparty with all three flags unchecked can be saved; the flags are stored as 0/1.
    const qint64 none = add(*dm, "Company", {{"单位名称", "无角色"}});
    QVERIFY(none > 0);
    // The flags arrive as true, "1" and 0 and must be stored as 1, 1, 0; flags left out, as in the
    // first record, store 0.
    const qint64 both = add(
        *dm, "Company", {{"单位名称", "供销"}, {"供应商", true}, {"客户", "1"}, {"外协厂商", 0}});
    for (const auto &[id, flags] :
         {std::pair{none, QList<int>{0, 0, 0}}, std::pair{both, QList<int>{1, 1, 0}}}) {
        QCOMPARE(column(*dm, "往来单位表", "供应商", id).toInt(), flags[0]);
        QCOMPARE(column(*dm, "往来单位表", "客户", id).toInt(), flags[1]);
        QCOMPARE(column(*dm, "往来单位表", "外协厂商", id).toInt(), flags[2]);
    }
}

void TestMasterData::directionsAndFlags()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // The direction of a type defaults to the first choice.
    const qint64 in = add(*dm, "IOType", {{"出入库类型", "盘盈"}});
    const qint64 out = add(*dm, "IOType", {{"出入库类型", "盘亏"}, {"出入库", "出库"}});
    QCOMPARE(column(*dm, "出入库类型表", "出入库", in).toString(), QStringLiteral("入库"));
    QCOMPARE(column(*dm, "出入库类型表", "出入库", out).toString(), QStringLiteral("出库"));
    // The new outgoing type must appear in what ioTypes(2) returns.
    QVERIFY(dm->ioTypes(2).contains("盘亏"));
    const qint64 exp = add(*dm, "SZType", {{"收支类型", "利息"}, {"收支", "支出"}});
    QCOMPARE(column(*dm, "收支类型表", "收支", exp).toString(), QStringLiteral("支出"));
    // Accounts store 现金/银行 while the dialog shows 现金帐户/银行帐户.
    const qint64 cash = add(
        *dm, "Account",
        {{"帐户名称", "备用金"}, {"帐户类型", "现金帐户"}, {"币种ID", 1}, {"开户银行", "留着"}});
    QCOMPARE(column(*dm, "帐户表", "帐户类型", cash).toString(), QStringLiteral("现金"));
    // The bank name given for a cash account is stored as given, not cleared.
    QCOMPARE(column(*dm, "帐户表", "开户银行", cash).toString(), QStringLiteral("留着"));
}

void TestMasterData::lookups()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const qint64 parts = add(*dm, "ProductType", {{"类别名称", "五金配件"}});
    const qint64 metal = add(*dm, "ProductType", {{"类别名称", "五金"}});
    // The dialogs take the first type containing the text; the batch prefers the exact name.
    LookupResult r = findReference(*dm, "货品类别表", "五金");
    QCOMPARE(r.id, int(parts));
    QCOMPARE(r.name, QStringLiteral("五金配件"));
    r = findReference(*dm, "货品类别表", "五金", true);
    QCOMPARE(r.id, int(metal));
    r = findReference(*dm, "货品类别表", "配件", true);
    QCOMPARE(r.id, int(parts));
    // A text that no type contains, and a table that findReference does not know, both give found
    // false.
    QVERIFY(!findReference(*dm, "货品类别表", "木材", true).found);
    QVERIFY(!findReference(*dm, "没有的表", "五金").found);
    // Departments by code or name.
    const qint64 sales = add(*dm, "Depart", {{"部门代码", "D01"}, {"部门名称", "销售部"}});
    QCOMPARE(findReference(*dm, "部门表", "D01", true).id, int(sales));
    // Departments match by exact code, and by part of the name when exact-first is off.
    QCOMPARE(findReference(*dm, "部门表", "销售", false).id, int(sales));
    // Currencies only by exact code, name or symbol.
    QCOMPARE(findReference(*dm, "币种表", "RMB").id, 1);
    // Even without exact-first, part of a currency name finds nothing.
    QVERIFY(!findReference(*dm, "币种表", "人民").found);
}

void TestMasterData::productCodesAreUnique()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const qint64 type = add(*dm, "ProductType", {{"类别名称", "五金"}});
    const qint64 screw =
        add(*dm, "Product",
            {{"货品编号", "A1"}, {"货品名称", "螺丝"}, {"类别ID", type}, {"条形码", "690001"}});
    QVERIFY(screw > 0);
    // Reads the product row total, so refused saves can be shown to have written no rows.
    const auto count = [&] {
        return sql::scalar(dm->conn(), "select count(*) from 货品表").toInt();
    };
    QString message;
    // The same code (in another case too, as look-ups match it) is refused on a new product...
    QCOMPARE(add(*dm, "Product", {{"货品编号", "a1 "}, {"货品名称", "螺母"}, {"类别ID", type}},
                 &message),
             -1);
    // The message shows the code as a1, so trailing spaces are trimmed before the duplicate check.
    QCOMPARE(message, QStringLiteral("货品编号“a1”已被其他货品使用，请输入另一个编号！"));
    // ... and so is a barcode already used; an empty barcode is never a duplicate.
    QCOMPARE(add(*dm, "Product",
                 {{"货品编号", "A2"}, {"货品名称", "螺母"}, {"类别ID", type}, {"条形码", "690001"}},
                 &message),
             -1);
    QCOMPARE(message, QStringLiteral("条形码“690001”已被其他货品使用，请检查输入！"));
    // Both refusals left only the first product.
    QCOMPARE(count(), 1);
    // A2 here and A3 below both save with no barcode, so they share an empty one without refusal.
    const qint64 nut =
        add(*dm, "Product", {{"货品编号", "A2"}, {"货品名称", "螺母"}, {"类别ID", type}});
    QVERIFY(nut > 0);
    QVERIFY(add(*dm, "Product", {{"货品编号", "A3"}, {"货品名称", "垫片"}, {"类别ID", type}}) > 0);
    // A product keeps its own code on a change, but cannot take another's.
    const QVariantMap keep{
        {"货品编号", "A1"}, {"货品名称", "螺丝钉"}, {"类别ID", type}, {"条形码", "690001"}};
    // Saving screw again with its own code and barcode passes, so the duplicate check leaves out
    // the record being changed.
    QVERIFY(saveDictionaryRecord(*dm, desc("Product"), 2, screw, keep).ok);
    const Result r = saveDictionaryRecord(
        *dm, desc("Product"), 2, nut, {{"货品编号", "A1"}, {"货品名称", "螺母"}, {"类别ID", type}});
    // Giving nut the code A1 is refused and its code stays A2; a count of 3 shows that the change
    // attempts added no row.
    QVERIFY(!r.ok);
    QCOMPARE(column(*dm, "货品表", "货品编号", nut).toString(), QStringLiteral("A2"));
    QCOMPARE(count(), 3);
}

QTEST_GUILESS_MAIN(TestMasterData)
#include "tst_masterdata.moc"
