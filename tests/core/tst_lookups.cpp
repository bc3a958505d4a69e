/*
 * Checks on both engines that typed-text look-ups match without regard to case and treat %, _ and
 * backslash as plain characters, and that a day's bill numbers keep counting past four digits.
 * Each test opens a fresh TDM for the backend in the data column and seeds rows through helpers or
 * direct SQL before comparing found IDs.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventoryfixture.h"
#include "masterdata/references.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Look-ups by typed text read the same on both engines: names, codes and barcodes without regard
// to case, and every character literally (no LIKE wildcards, no escapes).
class TestLookups : public QObject
{
    Q_OBJECT
private slots:
    void lookups_data() { test::addBackendColumn(); }
    void lookups();
    void billNumberPastTenThousand_data() { test::addBackendColumn(); }
    void billNumberPastTenThousand();
};

void TestLookups::lookups()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    const int main = addWarehouse(*dm, "总库");
    const int percent = addWarehouse(*dm, "100%纯");
    const int under = addWarehouse(*dm, "A_B");
    const int path = addWarehouse(*dm, "C:\\仓\\库");
    const int store = addWarehouse(*dm, "Main Store");
    QVERIFY(main > 0);
    const int product = addProduct(*dm, "abC-1", "Bolt M6");
    execOk(*dm, "update 货品表 set 条形码='XyZ9' where ID=?", {product});
    execOk(*dm, "insert into 部门表(部门代码,部门名称,排序) values('Sa','Sales',1)");
    execOk(*dm, "insert into 员工表(员工代码,员工姓名,排序) values('E1','Mary Lee',1)");
    execOk(*dm, "insert into 往来单位表(单位代码,单位名称,排序) values('AC','Acme Ltd',9)");
    execOk(*dm, "insert into 货品类别表(类别名称,排序) values('Tools',1)");
    execOk(*dm, "insert into 角色表(角色代码,角色名称,排序) values('R2','Clerk',2)");

    // An expected ID of 0 means the text must find nothing: A%B would find A_B if % were a
    // wildcard, and the doubled backslash would find the path if a backslash escaped the next
    // character.
    const struct
    {
        const char *text;
        int id;
    } warehouses[] = {
        {"%纯", percent},
        {"%", percent},
        {"_", under},
        {"A_B", under},
        {"C:\\仓\\库", path},
        {"\\", path},
        {"main store", store},
        {"MAIN", store},
        {"x%", 0},
        {"A%B", 0},
        {"C:\\\\", 0},
    };
    for (const auto &w : warehouses) {
        const LookupResult r = dm->findWarehouse(QString::fromUtf8(w.text));
        // A miss compares as 0 whatever r.id holds, which is what lets the table list 0.
        QCOMPARE(r.found ? r.id : 0, w.id);
    }
    // The code and the barcode set by the update above both match in another case, and the name by
    // part.
    QCOMPARE(dm->findProduct("ABC-1").id, product);
    QCOMPARE(dm->findProduct("xyz9").id, product);
    QCOMPARE(dm->findProduct("bolt").id, product);
    QVERIFY(!dm->findProduct("ABC-").found); // codes match whole
    QVERIFY(dm->findDepartment("sales").found);
    QVERIFY(dm->findDepartment("SA").found);
    QVERIFY(dm->findEmployee("mary").found);
    QVERIFY(dm->findCompany("ACME").found);
    QVERIFY(dm->findProductType("tools").found);
    QVERIFY(dm->findRole("clerk").found);
    QVERIFY(dm->findAccount("xj").found);
    QVERIFY(dm->findAccount("现金").found);
    // the batch's exact-first look-up too
    QCOMPARE(findReference(*dm, "仓库表", "main STORE", true).id, store);
    // With exact-first, % still finds the warehouse whose name holds a percent sign.
    QCOMPARE(findReference(*dm, "仓库表", "%", true).id, percent);
}

void TestLookups::billNumberPastTenThousand()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    loginAdmin(*dm);
    const int w = addWarehouse(*dm, "主仓库");
    const int p = addProduct(*dm, "P001");
    QVERIFY(completeOpening(*dm));
    const QDate day = openingDay();
    const QString prefix = "YK" + day.toString("yyyyMMdd");
    // 9,999 bills of one day, and the 10,000th under the number a four-digit counter wraps to
    const Result r = runTransaction(
        dm->conn(),
        [&] {
            // n % 10000 gives 0001 to 9999, then 0000 for n = 10000, all in one transaction.
            for (int n = 1; n <= 10000; ++n)
                sql::execute(dm->conn(),
                             "insert into 入库单(单号,日期,仓库ID,业务类型,操作员ID) "
                             "values(?,?,?,?,?)",
                             {prefix + QString::number(n % 10000).rightJustified(4, '0'),
                              dm->conn().dialect().date(day), w, QStringLiteral("采购入库"), 1});
        },
        "insert");
    QVERIFY2(r.ok, qPrintable(r.detail));
    // With 10,000 bills on the day, the next number has five digits.
    QCOMPARE(dm->newBillNo("入库单", "YK", day), prefix + "10001");

    Result saved;
    Bill b;
    b.kind = BillKindId::StockIn;
    b.date = day;
    b.setWarehouseId(w);
    b.setBusinessType("采购入库");
    appendLines(*dm, b, {{p, 1, 1}});
    // A saved bill takes that number, moving the next one to 10002.
    QCOMPARE(saveNewBill(*dm, b, &saved), prefix + "10001");
    QVERIFY2(saved.ok, qPrintable(saved.message + saved.detail));
    QCOMPARE(dm->newBillNo("入库单", "YK", day), prefix + "10002");
}

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
