/*
 * A single data-driven test runs JSON step batches through runBatchText and checks balances, stock
 * and rows afterwards. The module is fresh, with a warehouse, a product, two companies and an
 * employee, and opening is completed. A step can name its bill with "as", and later steps refer to
 * it as "@name". The first batch saves and audits a purchase, a sale, a payment and a receipt. The
 * second batch unaudits, edits and deletes the sale. Later batches each expect one refusal
 * message.
 */
#include "batchfixture.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// Bill steps of varelo-cli batches: the same save, audit, unaudit and delete as the windows.
class TestTradeBatch : public QObject
{
    Q_OBJECT

private slots:
    void roadOfBills_data() { addBackendColumn(); }
    void roadOfBills()
    {
        VARELO_TEST_SERVER(server);
        std::unique_ptr<TDM> dm = freshTDM(server);
        QVERIFY(dm);
        const int w = addWarehouse(*dm, "主仓库");
        const int p = addProduct(*dm, "P001", "螺丝");
        const int supplier = addCompany(*dm, "华东五金");
        const int customer = addCompany(*dm, "西城商店");
        addEmployee(*dm, "张三");
        // Bills are saved only after the opening completes.
        QVERIFY(completeOpening(*dm));
        // The cash account's ID, found by code XJ, is passed to the receipt as 帐户ID.
        const int account =
            sql::scalar(dm->conn(), "select ID from 帐户表 where 帐户代码='XJ'").toInt();

        QString out;
        // Companies are named by part of their name, and products by code or by name. 10 × 2.5
        // makes the purchase 25, and 4 × 6 makes the sale 24.
        Result r = runBatchText(*dm,
                                R"({"operator": "管理员", "steps": [
            {"op": "save-bill", "kind": "采购收货单", "date": "2009-05-04", "仓库": "主仓库",
             "往来单位": "华东", "业务员": "张三",
             "lines": [{"货品": "P001", "数量": 10, "单价": 2.5}], "as": "in"},
            {"op": "audit-bill", "kind": "采购收货单", "bill": "@in"},
            {"op": "save-bill", "kind": "销售出货单", "date": "2009-05-05", "仓库": "主仓库",
             "往来单位": "西城", "部门": "",
             "lines": [{"货品": "螺丝", "数量": 4, "单价": 6}], "as": "out"},
            {"op": "audit-bill", "kind": "销售出货单", "bill": "@out"},
            {"op": "save-bill", "kind": "付款单", "date": "2009-05-06", "帐户": "XJ",
             "往来单位": "华东", "金额": 25, "收支类型": "付货款", "as": "pay"},
            {"op": "audit-bill", "kind": "付款单", "bill": "@pay"},
            {"op": "save-bill", "kind": "收款单", "date": "2009-05-06", "帐户ID": )" +
                                    QByteArray::number(account) + R"(,
             "金额": 24, "收支类型": "收货款", "as": "rec"},
            {"op": "audit-bill", "kind": "收款单", "bill": "@rec"}
        ]})",
                                &out);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail + out));
        QCOMPARE(companyBalance(*dm, supplier).payable, 0.0);     // 25 bought, 25 paid
        QCOMPARE(companyBalance(*dm, customer).receivable, 24.0); // the receipt named nobody
        // 25 paid out and 24 received leave -1.
        QCOMPARE(accountBalance(*dm, account), -1.0);
        const StockState s = stockState(*dm, w, p);
        // 10 in minus 4 out leaves 6. The amount is 25 − 4 × 2.5 = 15.
        QCOMPARE(s.curQty, 6.0);
        QCOMPARE(s.curAmount, 15.0);
        // The empty 部门 and the missing 业务员 are both stored as -1.
        QCOMPARE(countRows(*dm, "select count(*) from 销售出货单 where 部门ID=-1 and 业务员ID=-1"),
                 1);
        const QString outNo = sql::scalar(dm->conn(), "select 单号 from 销售出货单").toString();
        // The batch output reports the drawn bill number.
        QVERIFY(out.contains(outNo));

        // a change of an unaudited bill, then unaudit, delete, and the refusals on the way
        r = runBatchText(*dm, QString(R"({"steps": [
            {"op": "unaudit-bill", "kind": "销售出货单", "bill": "%1"},
            {"op": "save-bill", "kind": "销售出货单", "bill": "%1",
             "lines": [{"货品ID": %2, "数量": 1, "单价": 6}, {"货品ID": %2, "数量": 1, "单价": 7}]},
            {"op": "delete-bill", "kind": "销售出货单", "bill": "%1"}
        ]})")
                                  .arg(outNo)
                                  .arg(p)
                                  .toUtf8());
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        QCOMPARE(countRows(*dm, "select count(*) from 销售出货单"), 0);
        QCOMPARE(companyBalance(*dm, customer).receivable, 0.0);
        QCOMPARE(stockState(*dm, w, p).curQty, 10.0);

        const QString inNo = sql::scalar(dm->conn(), "select 单号 from 采购收货单").toString();
        r = runBatchText(
            *dm,
            QString(R"({"steps": [{"op": "delete-bill", "kind": "采购收货单", "bill": "%1"}]})")
                .arg(inNo)
                .toUtf8());
        // Deleting the audited purchase is refused.
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("已审核单据不能删除！"), qPrintable(r.message));
        // An unknown warehouse name is refused.
        r = runBatchText(*dm,
                         R"({"steps": [{"op": "save-bill", "kind": "采购收货单", "仓库": "无此仓",
                         "往来单位": "华东", "lines": []}]})");
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("无此仓库请检查输入！"), qPrintable(r.message));
        // A purchase without 往来单位 is refused.
        r = runBatchText(
            *dm, R"({"steps": [{"op": "save-bill", "kind": "采购收货单", "date": "2009-05-04",
                         "仓库": "主仓库", "lines": [{"货品": "P001", "数量": 1, "单价": 1}]}]})");
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("请输入往来单位！"), qPrintable(r.message));
        // Auditing a POS单 through a batch is refused.
        r = runBatchText(*dm, R"({"steps": [{"op": "audit-bill", "kind": "POS单", "bill": "x"}]})");
        QVERIFY(!r.ok);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestTradeBatch)
#include "tst_tradebatch.moc"
