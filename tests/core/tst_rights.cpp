/*
 * Exercises roles, their rights, operators, parameters and company information, each test on a
 * fresh data module for one backend row. Rights come from a text file of module;category lines:
 * readRightsFile parses it, createRoleRights turns its entries into ungranted rows of one role,
 * and setRights, setRightsByModule and hasRight change and read those rows. Role and operator
 * records go through saveDictionaryRecord and deleteDictionaryRecord with their descriptors, where
 * mode 1 with ID 0 adds a record and mode 2 with an ID changes one. The role and the operator with
 * ID 1 are built in and are refused the edits tried here.
 */
#include "admin/parameters.h"
#include "admin/rights.h"
#include "admin/roles.h"
#include "admin/usersession.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;

namespace {

// Adds a role with the given name through the role descriptor and returns its new ID, or -1 when
// the save is refused. Callers cast the result to int without checking it, so a refused save shows
// up only in the assertions that follow.
qint64 addRole(TDM &dm, const QString &name)
{
    qint64 id = 0;
    const Result r = saveDictionaryRecord(dm, roleDescriptor(), 1, 0,
                                          {{"角色代码", "R"}, {"角色名称", name}}, &id);
    return r.ok ? id : -1;
}

// Runs a one-value query and reads it as an int, used for row counts; the empty default suits
// queries without placeholders.
int count(TDM &dm, const QString &text, const QVariantList &values = {})
{
    return sql::scalar(dm.conn(), text, values).toInt();
}

// Writes the bytes to right.txt in the temporary directory and returns its path. Every call uses
// the same name, so a second call replaces the first file; rightsCreatedOnce reads each version
// before writing the next.
QString writeFile(QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("right.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

} // namespace

// Roles and their rights, operators, parameters and company information.
class TestRights : public QObject
{
    Q_OBJECT
private slots:
    void rightsFileFormat();
    void shippedRightsFile();
    void rightsCreatedOnce_data() { test::addBackendColumn(); }
    void rightsCreatedOnce();
    void grantAndRefuse_data() { test::addBackendColumn(); }
    void grantAndRefuse();
    void builtInRole_data() { test::addBackendColumn(); }
    void builtInRole();
    void roleDeletedWithItsRights_data() { test::addBackendColumn(); }
    void roleDeletedWithItsRights();
    void operatorPasswords_data() { test::addBackendColumn(); }
    void operatorPasswords();
    void operatorDeletion_data() { test::addBackendColumn(); }
    void operatorDeletion();
    void decimalsLockedAfterOpening_data() { test::addBackendColumn(); }
    void decimalsLockedAfterOpening();
    void companyInformation_data() { test::addBackendColumn(); }
    void companyInformation();
};

// Traced: the BOM is dropped before 入库单; the blank line is skipped; 出库单;库房;管理 splits only at its
// first semicolon and loses its \r; the second 入库单 line repeats a module and is dropped, so the
// first category stays; 无类别 has no separator and gets an empty category. That leaves 3 entries,
// and a file that does not exist yields an empty list.
void TestRights::rightsFileFormat()
{
    QTemporaryDir dir;
    // Split at the first ";"; blank lines and repeated modules are skipped; UTF-8 with a BOM.
    const QString path =
        writeFile(dir, "\xEF\xBB\xBF入库单;库房管理\n\n出库单;库房;管理\r\n入库单;别处\n"
                       "无类别\n");
    const QList<RightsFileEntry> e = readRightsFile(path);
    QCOMPARE(e.size(), 3);
    QCOMPARE(e[0].module, QStringLiteral("入库单"));
    QCOMPARE(e[0].category, QStringLiteral("库房管理"));
    QCOMPARE(e[1].module, QStringLiteral("出库单"));
    QCOMPARE(e[1].category, QStringLiteral("库房;管理"));
    QCOMPARE(e[2].module, QStringLiteral("无类别"));
    QCOMPARE(e[2].category, QString());
    QVERIFY(readRightsFile(dir.filePath("none.txt")).isEmpty());
}

// Every entry of the shipped rights file must have a category; a failure names the module that
// lacks one.
void TestRights::shippedRightsFile()
{
    const QList<RightsFileEntry> e = readRightsFile(defaultRightsFile());
    QStringList modules;
    for (const RightsFileEntry &r : e) {
        QVERIFY2(!r.category.isEmpty(), qPrintable(r.module));
        modules << r.module;
    }
    // The fixed right names and the names the query lists and the stocktake share.
    for (const char *m :
         {"期初库存设置完成", "取消期初库存设置完成", "盘点单", "入库单", "角色权限", "用户设置",
          "货品资料", "帐户", "应收应付款", "收银员销售日明细表"})
        QVERIFY2(modules.contains(QString::fromUtf8(m)), m);
    // Actions without a right and query list captions are not rights of their own.
    for (const char *m : {"支票用途", "收支类型", "屏幕锁定", "入库单查询", "启动盘点"})
        QVERIFY2(!modules.contains(QString::fromUtf8(m)), m);
}

void TestRights::rightsCreatedOnce()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    QTemporaryDir dir;
    const QString file = writeFile(dir, "帐户余额;财务报表\n入库单;库房管理\n出库单;库房管理\n");
    const int role = int(addRole(*dm, "仓管"));
    // Categories come from rights rows, so none exist until some role has rights created.
    QVERIFY(rightCategories(*dm).isEmpty());

    // Starting at -1 proves that createRoleRights writes the count it reports.
    int created = -1;
    QVERIFY(createRoleRights(*dm, role, readRightsFile(file), &created).ok);
    QCOMPARE(created, 3);
    const QList<RightRow> rows = roleRights(*dm, role);
    QCOMPARE(rows.size(), 3);
    for (const RightRow &r : rows)
        QVERIFY(!r.granted);
    QCOMPARE(rows[0].module, QStringLiteral("帐户余额"));
    QCOMPARE(rows[1].module, QStringLiteral("入库单"));
    // Categories come in the order of their first line in the file, not sorted: 财务报表 is first
    // because the first line carries it.
    QCOMPARE(rightCategories(*dm), QStringList({"财务报表", "库房管理"})); // file order
    QCOMPARE(roleRights(*dm, role, "库房管理").size(), 2);
    QVERIFY(!dm->hasRight(role, "入库单"));

    // Opening again adds nothing, not even a module added to the file later.
    const QString later =
        writeFile(dir, "入库单;库房管理\n出库单;库房管理\n帐户余额;财务报表\n调拨单;库房管理\n");
    // The role already has rows, so nothing is created even though this file adds 调拨单; the role
    // keeps 3 rows.
    QVERIFY(createRoleRights(*dm, role, readRightsFile(later), &created).ok);
    QCOMPARE(created, 0);
    QCOMPARE(count(*dm, "select count(*) from 权限表 where 角色ID=?", {role}), 3);
    // Another role gets its own rows.
    const int other = int(addRole(*dm, "会计"));
    // The same four-line file gives a role without rows all 4 entries.
    QVERIFY(createRoleRights(*dm, other, readRightsFile(later), &created).ok);
    QCOMPARE(created, 4);
}

void TestRights::grantAndRefuse()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const int role = int(addRole(*dm, "仓管"));
    QVERIFY(createRoleRights(*dm, role, readRightsFile(defaultRightsFile())).ok);
    QList<RightRow> rows = roleRights(*dm, role, "库房管理");
    QVERIFY(!rows.isEmpty());
    // setRights takes right row IDs, while hasRight checks by module name.
    QVERIFY(setRights(*dm, role, {rows[0].id}, true).ok);
    QVERIFY(dm->hasRight(role, rows[0].module));
    QList<qint64> ids;
    for (const RightRow &r : rows)
        ids << r.id;
    // Granting a set that includes an already granted ID still succeeds.
    QVERIFY(setRights(*dm, role, ids, true).ok);
    for (const RightRow &r : rows)
        QVERIFY(dm->hasRight(role, r.module));
    QVERIFY(!dm->hasRight(role, "付款单"));
    QVERIFY(setRights(*dm, role, ids, false).ok);
    QVERIFY(!dm->hasRight(role, rows[0].module));
    // A right ID of another role is not touched.
    const int other = int(addRole(*dm, "会计"));
    // The ID belongs to the first role, so granting it for the other role leaves the first role's
    // row refused.
    QVERIFY(setRights(*dm, other, {rows[0].id}, true).ok);
    QVERIFY(!dm->hasRight(role, rows[0].module));

    // By module names: the role's rows come from the rights file first.
    const int third = int(addRole(*dm, "出纳"));
    // setRightsByModule first creates the role's rows from the default rights file, then grants
    // only the named modules; the count below equals the number of file entries.
    QVERIFY(setRightsByModule(*dm, third, {"付款单", "收款单"}, true).ok);
    QVERIFY(dm->hasRight(third, "付款单"));
    QVERIFY(!dm->hasRight(third, "入库单"));
    QCOMPARE(count(*dm, "select count(*) from 权限表 where 角色ID=?", {third}),
             int(readRightsFile(defaultRightsFile()).size()));

    // The rights of the administrator role are not edited.
    const Result r = setRights(*dm, 1, {rows[0].id}, false);
    // Role 1 is refused even for a revoke, with the message checked below.
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("系统管理员角色，拥有所有权限！"));
}

void TestRights::builtInRole()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = roleDescriptor();
    // Mode 2 with ID 1 tries to rename the built-in role and is refused; the name read back below
    // is unchanged.
    Result r = saveDictionaryRecord(*dm, d, 2, 1, {{"角色名称", "改名"}});
    QCOMPARE(r.message, QStringLiteral("系统内置角色，不能修改！"));
    r = deleteDictionaryRecord(*dm, d, 1);
    QCOMPARE(r.message, QStringLiteral("系统内置角色，不能删除！"));
    QCOMPARE(sql::scalar(dm->conn(), "select 角色名称 from 角色表 where ID=1").toString(),
             QStringLiteral("系统管理员"));
    // Role 1 holds every right, even for a module that no rights file lists.
    QVERIFY(dm->hasRight(1, "随便什么"));
    // A new role with a code but no name is refused for the missing name.
    r = saveDictionaryRecord(*dm, d, 1, 0, {{"角色代码", "002"}});
    QCOMPARE(r.message, QStringLiteral("请输入角色名称"));
}

void TestRights::roleDeletedWithItsRights()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const int used = int(addRole(*dm, "仓管"));
    const int unused = int(addRole(*dm, "临时"));
    for (int role : {used, unused})
        QVERIFY(createRoleRights(*dm, role, readRightsFile(defaultRightsFile())).ok);
    const int n = count(*dm, "select count(*) from 权限表 where 角色ID=?", {used});
    QVERIFY(n > 0);
    // Linking an operator to the used role makes the role referenced, which blocks its deletion
    // below.
    QVERIFY(saveDictionaryRecord(*dm, operatorDescriptor(), 1, 0,
                                 {{"用户名", "王五"}, {"密码", "1"}, {"角色ID", used}})
                .ok);

    // A role an operator has stays, with its rights.
    const Result refused = deleteDictionaryRecord(*dm, roleDescriptor(), used);
    QCOMPARE(refused.message, QStringLiteral("记录已被引用,不能被删除!"));
    QCOMPARE(count(*dm, "select count(*) from 角色表 where ID=?", {used}), 1);
    QCOMPARE(count(*dm, "select count(*) from 权限表 where 角色ID=?", {used}), n);

    // An unused role goes together with its rights; other roles keep theirs.
    QVERIFY(deleteDictionaryRecord(*dm, roleDescriptor(), unused).ok);
    // The unused role's rights rows go with it, while the used role keeps all n of its rows.
    QCOMPARE(count(*dm, "select count(*) from 角色表 where ID=?", {unused}), 0);
    QCOMPARE(count(*dm, "select count(*) from 权限表 where 角色ID=?", {unused}), 0);
    QCOMPARE(count(*dm, "select count(*) from 权限表 where 角色ID=?", {used}), n);
}

void TestRights::operatorPasswords()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = operatorDescriptor();
    qint64 id = 0;
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0,
                                 {{"用户名", "李四"}, {"密码", "secret"}, {"角色ID", 1}}, &id)
                .ok);
    const QString stored =
        sql::scalar(dm->conn(), "select 密码 from 用户表 where ID=?", {id}).toString();
    // The password column never holds the typed text; checkPassword compares against what was
    // stored, and the empty password does not match.
    QVERIFY(!stored.contains("secret"));
    QVERIFY(checkPassword(dm->conn(), int(id), "secret"));
    QVERIFY(!checkPassword(dm->conn(), int(id), ""));
    // On fresh data a new operator's 排序 comes out as 2.
    QCOMPARE(sql::scalar(dm->conn(), "select 排序 from 用户表 where ID=?", {id}).toInt(), 2);

    // An empty password on a change keeps the old one; a typed one replaces it.
    QVERIFY(saveDictionaryRecord(*dm, d, 2, id, {{"用户名", "李四改"}, {"密码", ""}, {"角色ID", 1}})
                .ok);
    // The name changed while the empty password left the stored one in place, so secret still
    // checks.
    QCOMPARE(sql::scalar(dm->conn(), "select 用户名 from 用户表 where ID=?", {id}).toString(),
             QStringLiteral("李四改"));
    QVERIFY(checkPassword(dm->conn(), int(id), "secret"));
    QVERIFY(
        saveDictionaryRecord(*dm, d, 2, id, {{"用户名", "李四"}, {"密码", "new"}, {"角色ID", 1}})
            .ok);
    QVERIFY(checkPassword(dm->conn(), int(id), "new"));
    QVERIFY(!checkPassword(dm->conn(), int(id), "secret"));

    // A new operator without a password logs in with the empty one.
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0, {{"用户名", "空"}, {"角色ID", 1}}, &id).ok);
    // A new operator saved without a 密码 key logs in with the empty password.
    QVERIFY(checkPassword(dm->conn(), int(id), ""));

    // Name and role are required.
    Result r = saveDictionaryRecord(*dm, d, 1, 0, {{"用户名", " "}, {"角色ID", 1}});
    // A name of one space counts as empty, so the name is trimmed before the check.
    QCOMPARE(r.message, QStringLiteral("请输入用户名"));
    r = saveDictionaryRecord(*dm, d, 1, 0, {{"用户名", "x"}});
    // Without 角色ID the save is refused for the missing role.
    QCOMPARE(r.message, QStringLiteral("请输入用户角色"));
}

void TestRights::operatorDeletion()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const DictionaryDescriptor &d = operatorDescriptor();
    // Operator 1 is built in and cannot be deleted.
    Result r = deleteDictionaryRecord(*dm, d, 1);
    QCOMPARE(r.message, QStringLiteral("管理员是系统内置帐号，不能删除！"));
    qint64 posted = 0, idle = 0;
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0, {{"用户名", "甲"}, {"角色ID", 1}}, &posted).ok);
    QVERIFY(saveDictionaryRecord(*dm, d, 1, 0, {{"用户名", "乙"}, {"角色ID", 1}}, &idle).ok);
    // A stock detail row naming the first operator makes it referenced and blocks its deletion;
    // the second operator has no rows and is deleted.
    QVERIFY(runTransaction(
                dm->conn(),
                [&] {
                    sql::execute(dm->conn(), "insert into 库存明细表(单号,操作员ID) values('R1',?)",
                                 {posted});
                },
                "x")
                .ok);
    r = deleteDictionaryRecord(*dm, d, posted);
    QCOMPARE(r.message, QStringLiteral("记录已被引用,不能被删除!"));
    QVERIFY(deleteDictionaryRecord(*dm, d, idle).ok);
}

void TestRights::decimalsLockedAfterOpening()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // A warehouse row, so that retailWarehouseId can be resolved to its name on load.
    const qint64 wh = sql::insert(dm->conn(), "insert into 仓库表(仓库名称,排序) values('门店',1)");
    Parameters p = loadParameters(*dm);
    // Fresh data has 2 decimal places and allows negative stock; 1.23456 rounds to 1.23.
    QCOMPARE(p.decimals, 2);
    QVERIFY(p.allowNegativeStock);
    QCOMPARE(dm->roundAmount(1.23456), 1.23);
    p.decimals = 4;
    p.retailWarehouseId = int(wh);
    p.roundOffLimit = 0.5;
    p.receiptHeader = "欢迎光临\n第二行";
    QVERIFY(saveParameters(*dm, p).ok);
    // The data module reads the new places at once.
    QCOMPARE(dm->roundAmount(1.23456), 1.2346);
    p = loadParameters(*dm);
    QCOMPARE(p.decimals, 4);
    // retailWarehouse is filled from the saved ID, and the two-line receipt header keeps its line
    // break.
    QCOMPARE(p.retailWarehouse, QStringLiteral("门店"));
    QCOMPARE(p.receiptHeader, QStringLiteral("欢迎光临\n第二行"));

    // After the opening the places stay, the other parameters still change.
    QVERIFY(runTransaction(
                dm->conn(), [&] { sql::execute(dm->conn(), "update 企业信息表 set 期初=1"); }, "x")
                .ok);
    p.decimals = 1;
    p.allowNegativeStock = false;
    p.roundOffLimit = 2;
    // Traced: with 期初=1, decimals 1 is asked for but 4 loads back, while allowNegativeStock false
    // and roundOffLimit 2 are stored, and the save still reports success.
    QVERIFY(saveParameters(*dm, p).ok);
    p = loadParameters(*dm);
    QCOMPARE(p.decimals, 4);
    QVERIFY(!p.allowNegativeStock);
    QCOMPARE(p.roundOffLimit, 2.0);
    // The data module keeps 4 places as well.
    QCOMPARE(dm->decimals(), 4);
}

void TestRights::companyInformation()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    // Fresh data starts with the default company name, year 0, and neither opening done nor
    // stocktaking.
    CompanyInfo info = loadCompanyInfo(*dm);
    QCOMPARE(info.texts.value("公司名称").toString(), QStringLiteral("Varelo公司"));
    QCOMPARE(info.year, 0);
    QVERIFY(!info.openingDone && !info.stocktaking);
    info.texts["电话"] = "010-1234";
    info.texts["Email"] = "a@b.cn";
    info.year = 2030; // the state is never written here
    QVERIFY(saveCompanyInfo(*dm, info).ok);
    info = loadCompanyInfo(*dm);
    QCOMPARE(info.texts.value("电话").toString(), QStringLiteral("010-1234"));
    QCOMPARE(info.texts.value("Email").toString(), QStringLiteral("a@b.cn"));
    // The year set before saving is not stored; it loads back as 0.
    QCOMPARE(info.year, 0);
    info.texts["公司名称"] = "  ";
    // A name of spaces is refused, and the data module's company name stays the default.
    QCOMPARE(saveCompanyInfo(*dm, info).message, QStringLiteral("请输入公司名称"));
    QCOMPARE(dm->companyName(), QStringLiteral("Varelo公司"));
}

QTEST_GUILESS_MAIN(TestRights)
#include "tst_rights.moc"
