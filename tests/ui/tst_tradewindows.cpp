/*
 * Drives the purchase receipt, sales delivery, payment and receipt bill windows and their query
 * lists through their widgets, then checks the database and balances after each step. Each test
 * gets a set opened in init with one warehouse, product, supplier, customer and employee and a
 * completed opening, and the set is closed in cleanup. A test::MessageLog collects every message
 * text and answers confirmations from its queued answers or its default answer, so each step's
 * messages are compared exactly. Bills move from new through saved and audited and back through
 * unaudit, and test::postingTablesDump is compared before and after to show that an unaudit
 * reverses every posting.
 */
#include "../core/tradefixture.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "inventory/billlinesmodel.h"
#include "inventory/tfrmeditinvoke.h"
#include "money/installmoney.h"
#include "money/tfrmbillfksk.h"
#include "money/tfrmlistfksk.h"
#include "trade/installtrade.h"
#include "trade/tfrmbillcgxsbase.h"
#include "trade/tfrmlistcgxs.h"
#include "uifixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The purchase, sales, payment and receipt bill windows and their query lists, driven through
// their widgets on the embedded backend: each bill from new to audited, found in its list, and
// unaudited back to where it started.
class TestTradeWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Ids of the rows made in init, used to check stock, company balances and the account balance.
    int m_w = 0, m_p = 0, m_supplier = 0, m_customer = 0, m_account = 0;

    // Runs a scalar query on the open set's connection and returns the result as an int; the tests
    // use it to count rows matching a condition.
    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }

private slots:
    // The bill and list windows are registered once for the whole test case, before any test opens
    // a window.
    void initTestCase()
    {
        installTradeWindows();
        installMoneyWindows();
    }

    void init()
    {
        // Each test works on its own opened set, so counts such as the zero rows in 采购收货单子表 after
        // a delete hold per test.
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        m_w = test::addWarehouse(*m_dm, "主仓库");
        m_p = test::addProduct(*m_dm, "P001", "螺丝");
        // These are the prices the line editor later proposes: the purchase price 2.5 for receipts
        // and the wholesale price 4 for deliveries.
        test::execOk(*m_dm, "update 货品表 set 采购价=2.5,批发价=4 where ID=?", {m_p});
        m_supplier = test::addCompany(*m_dm, "华东五金");
        m_customer = test::addCompany(*m_dm, "西城商店");
        test::addEmployee(*m_dm, "张三");
        // The cash account found by its code "XJ"; payments and receipts are checked against its
        // balance.
        m_account = m_dm->findAccount("XJ").id;
        // The opening completed in the current month, so that today's bills can be audited.
        const QDate today = QDate::currentDate();
        // Completing the opening on the first of the current month puts today in an open period,
        // which the audits below need.
        const Result r = OpeningStockService(*m_dm).complete(today.year(), today.month(),
                                                             QDate(today.year(), today.month(), 1));
        QVERIFY2(r.ok, qPrintable(r.detail));
    }

    void cleanup() { test::closeCurrentSet(m_dm); }

    // The road of one bill: a purchase receipt entered with the proposed purchase price, saved,
    // audited (stock and payable raised), found in "收货单查询", unaudited from there and
    // deleted.
    void purchaseReceiptRoad()
    {
        test::MessageLog log;
        TfrmBillCGSHD w;
        w.start(BillMode::New);
        QCOMPARE(w.windowTitle(), QString("采购收货单"));
        QCOMPARE(w.findChild<QLabel *>("lblTitle")->text(), QString("新增采购收货单"));
        QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().startsWith(
            "CS" + QDate::currentDate().toString("yyyyMMdd")));

        // Purchase bills need no warehouse for a line; the price proposed is the purchase price.
        QCOMPARE(test::addLineThroughEditor(w, log, "P001", "10"), QString("2.5"));
        QCOMPARE(w.lines()->rowCount(), 1);
        // Worked total: 10 units at 2.5 gives 25.
        QCOMPARE(w.total(), 25.0);

        log.clear();
        // Any confirmation raised by this save is answered No; the save stops at the missing
        // warehouse first.
        log.answers = {false};
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入仓库！"));
        // Entering part of a name completes it to the only warehouse that matches.
        test::enter(w.edtCK, "主");
        QCOMPARE(w.edtCK->text(), QString("主仓库"));
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入往来单位！"));
        log.clear();
        test::enter(w.edtWLDW, "没有的单位");
        // An unknown company is reported and the typed text is left in the box rather than
        // cleared.
        QCOMPARE(log.texts, QStringList("无此单位请检查输入！"));
        QCOMPARE(w.edtWLDW->text(), QString("没有的单位"));
        test::enter(w.edtWLDW, "华东");
        QCOMPARE(w.edtWLDW->text(), QString("华东五金"));
        log.clear();
        log.answers = {false};
        w.saveClicked();
        // Answering No to going on adding leaves the window in View mode on the saved bill.
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        QCOMPARE(w.editMode(), BillMode::View);
        const QString no = w.billNo();
        // With no department or salesman entered, both ids are saved as -1, and the total is the
        // 25 from the one line.
        QCOMPARE(count("select count(*) from 采购收货单 where 单号=? and 业务类型='采购收货' and "
                       "部门ID=-1 and 业务员ID=-1 and 总金额=25",
                       {no}),
                 1);

        log.clear();
        log.answers = {false};
        w.auditClicked();
        // Auditing raises the supplier's payable by the bill total and the warehouse's stock by
        // the ten units received.
        QCOMPARE(log.texts, QStringList("审核成功！是否继续新增单据？"));
        QCOMPARE(w.findChild<QLabel *>("LBLSH")->text(), QString("已审核"));
        QCOMPARE(test::companyBalance(*m_dm, m_supplier).payable, 25.0);
        QCOMPARE(test::stockState(*m_dm, m_w, m_p).curQty, 10.0);

        // Found in its list, which opens on the current period's bills of every state; among
        // the audited bills, not among the unaudited ones.
        TfrmListCGSHD list;
        list.openList();
        QCOMPARE(list.title(), QString("收货单查询"));
        // The list opens on "全部", so it shows bills of every audit state for the current period.
        QCOMPARE(list.cbbSH->currentText(), QString("全部"));
        QCOMPARE(list.model()->rowCount(), 1);
        // For this list the type box holds salesmen, so the employee from init appears in it.
        QVERIFY(list.cbbType->findText("张三") >= 0); // the salesman box
        list.cbbSH->setCurrentText("未审核");
        list.query();
        QCOMPARE(list.model()->rowCount(), 0);
        list.cbbSH->setCurrentText("已审核");
        // With "已审核" the auditor filter is also set; the bill audited above by the administrator
        // matches.
        list.cbbSHR->setEditText("管理员");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        QCOMPARE(list.model()->value(0, "单号").toString(), no);
        QCOMPARE(list.model()->value(0, "往来单位").toString(), QString("华东五金"));

        // "修改&E" on an audited bill shows it read-only; it cannot be deleted.
        log.clear();
        // The callback runs when the list opens the bill window, and closes it so the list call
        // can return.
        test::whenShown<TfrmBillCGSHD>([](TfrmBillCGSHD *bill) {
            QCOMPARE(bill->editMode(), BillMode::View);
            QVERIFY(!bill->findChild<QPushButton *>("btnSave")->isEnabled());
            bill->close();
        });
        list.editRecord();
        // The bill is still audited here, so deletion is refused with a message and no
        // confirmation.
        list.deleteRecord();
        QCOMPARE(log.texts, QStringList({"已审核单据不能删除！"}));

        // "审核&C" opens the bill in view mode, where it is unaudited; closing it asks once.
        log.clear();
        // Every confirmation is answered Yes, including the cancel-edit question raised when the
        // unaudited bill is closed.
        log.defaultAnswer = true;
        test::whenShown<TfrmBillCGSHD>([](TfrmBillCGSHD *bill) {
            QCOMPARE(bill->editMode(), BillMode::View);
            // An audited bill's audit button offers the unaudit instead.
            QCOMPARE(bill->findChild<QPushButton *>("btnSH")->text(), QString("取消审核&C"));
            bill->auditClicked();
            bill->close();
        });
        list.auditClicked();
        // The messages come in order: first the unaudit result, then the single question on
        // closing.
        QCOMPARE(log.texts, QStringList({"反审核成功！", "确定要取消编辑吗？"}));
        // The list still filters on "已审核", so the unaudited bill drops out of it.
        QCOMPARE(list.model()->rowCount(), 0); // no longer audited
        QCOMPARE(test::companyBalance(*m_dm, m_supplier).payable, 0.0);
        // the stock rows the audit created stay at zero; the movement row is gone
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=?", {no}), 0);
        QCOMPARE(test::stockState(*m_dm, m_w, m_p).curQty, 0.0);
        QCOMPARE(test::stockState(*m_dm, m_w, m_p).curAmount, 0.0);

        list.cbbSH->setCurrentText("未审核");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        log.clear();
        log.answers = {true};
        list.deleteRecord();
        // Deletion asks once, then reports the bill number; the bill's lines are removed with it.
        QCOMPARE(log.texts, QStringList({"确定要删除单据吗？", no + "单据删除完成！"}));
        QCOMPARE(list.model()->rowCount(), 0);
        QCOMPARE(count("select count(*) from 采购收货单子表"), 0);
    }

    // A sales delivery: warehouse first, wholesale price proposed, salesman looked up, cost
    // fixed at audit, receivable raised; the unaudit returns every posting table to its state.
    void salesDeliveryRoad()
    {
        // 10 on hand for 30
        const QString in = test::saveTradeBill(*m_dm, BillKindId::PurchaseReceipt, m_w, m_supplier,
                                               {{m_p, 10, 3}}, 0, 0, nullptr, QDate::currentDate());
        QVERIFY(BillService(*m_dm).audit(BillKindId::PurchaseReceipt, in).ok);

        test::MessageLog log;
        TfrmBillXSCHD w;
        w.start(BillMode::New);
        w.addItemClicked();
        // A sales delivery needs its warehouse before a line can be added.
        QCOMPARE(log.texts, QStringList("请输入出货仓库！"));
        test::enter(w.edtCK, "主仓库");
        // The wholesale price 4 is proposed for a sale; 4 units at 4 make 16.
        QCOMPARE(test::addLineThroughEditor(w, log, "螺丝", "4"), QString("4"));
        log.clear();
        test::enter(w.edtYWY, "李");
        // An unknown salesman is reported; entering part of a known name then completes it.
        QCOMPARE(log.texts, QStringList("无此员工请检查输入！"));
        test::enter(w.edtYWY, "张");
        QCOMPARE(w.edtYWY->text(), QString("张三"));
        test::enter(w.edtWLDW, "西城");
        log.answers = {false};
        w.saveClicked();
        const QString no = w.billNo();
        // Sales delivery numbers begin with "XC", as purchase receipts begin with "CS".
        QVERIFY(no.startsWith("XC"));

        // An earlier receivable of 5 is put in before the dump, so the audit must add to it and
        // the unaudit must return to it.
        test::execOk(*m_dm, "insert into 当前应收应付表(单位ID,应收款,应付款) values(?,5,0)",
                     {m_customer});
        const QStringList withBalance = test::postingTablesDump(*m_dm);
        log.answers = {false};
        w.auditClicked();
        QCOMPARE(w.findChild<QLabel *>("LBLSH")->text(), QString("已审核"));
        // Worked balance: the existing 5 plus the bill's 16 gives 21.
        QCOMPARE(test::companyBalance(*m_dm, m_customer).receivable, 21.0);
        // The audit fixes the line's cost from the stock: 4 units at a cost price of 3 give a cost
        // amount of 12.
        QCOMPARE(
            count("select count(*) from 销售出货单子表 where 单号=? and 成本价=3 and 成本金额=12",
                  {no}),
            1);
        // The movement row carries both the cost (out amount 12) and the sales amount (16), along
        // with the salesman from the bill.
        QCOMPARE(
            count("select count(*) from 库存明细表 where 单号=? and IOFlag=7 and 出库金额=12 and "
                  "销售金额=16 and 业务员ID=(select ID from 员工表 where 员工姓名='张三')",
                  {no}),
            1);

        log.clear();
        // A second audit click on an audited bill unaudits it and reopens it in Modify mode.
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("反审核成功！"));
        QCOMPARE(w.editMode(), BillMode::Modify);
        // Every posting table must match the dump taken just before the audit.
        QCOMPARE(test::postingTablesDump(*m_dm), withBalance);
    }

    // Payment and receipt windows: the amount field, the checks, the audit and unaudit; the
    // payment list filters by any part of the account name.
    void paymentAndReceipt()
    {
        test::MessageLog log;
        {
            TfrmBillFKD w;
            w.start(BillMode::New);
            QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().startsWith("FK"));
            // A payment has no line grid; its amount is typed into edtZJE, which starts at "0" and
            // can be edited.
            QVERIFY(w.grid()->isHidden());
            QCOMPARE(w.findChild<QLineEdit *>("edtZJE")->text(), QString("0"));
            QVERIFY(!w.findChild<QLineEdit *>("edtZJE")->isReadOnly());
            QStringList labels;
            for (QLabel *l : w.findChildren<QLabel *>())
                labels << l->text();
            QVERIFY(labels.contains("金额："));
            QVERIFY(labels.contains("付款帐户："));
            QVERIFY(labels.contains("支出类型："));
            QVERIFY(w.cbbSZType->findText("付货款") >= 0);
            // The payment window's type box lists only expense types, so a receipt type such as
            // "收货款" is absent.
            QCOMPARE(w.cbbSZType->findText("收货款"), -1);

            log.answers = {false};
            w.saveClicked();
            QCOMPARE(log.texts, QStringList("请输入付款帐户！"));
            log.clear();
            // An unknown account is reported and, unlike an unknown company, the box is cleared.
            test::enter(w.edtZH, "不存在");
            QCOMPARE(log.texts, QStringList("无此帐户请检查输入！"));
            QVERIFY(w.edtZH->text().isEmpty());
            // The account code resolves to the account's name.
            test::enter(w.edtZH, "XJ");
            QCOMPARE(w.edtZH->text(), QString("现金帐户"));
            log.clear();
            w.saveClicked();
            // After the account, save checks the income/expense type.
            QCOMPARE(log.texts, QStringList("请输入收支类型"));
            w.cbbSZType->setEditText("付货款");

            // Keys: digits, one ".", one "-".
            auto *amount = w.findChild<QLineEdit *>("edtZJE");
            amount->clear();
            // Traced: "-", "1", "2", ".", "5" and "0" are kept; "a", "x" and the second "." are
            // dropped, leaving "-12.50".
            QTest::keyClicks(amount, "-1a2.5.0x");
            QCOMPARE(amount->text(), QString("-12.50"));
            log.clear();
            // A lone "-" is not a number: the message is shown and the box emptied.
            test::enter(amount, "-");
            QCOMPARE(log.texts, QStringList("金额输入不合法!请重新输入"));
            QVERIFY(amount->text().isEmpty());
            test::enter(amount, "100.5");

            log.clear();
            log.answers = {false};
            w.saveClicked();
            QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
            QCOMPARE(w.editMode(), BillMode::View);
            QCOMPARE(amount->text(), QString("100.5"));
            QCOMPARE(w.edtZH->text(), QString("现金帐户"));
            log.answers = {false};
            w.auditClicked();
            // With no company entered, the payment lowers only the cash account and raises no
            // receivable or payable row.
            QCOMPARE(test::accountBalance(*m_dm, m_account), -100.5);
            QCOMPARE(count("select count(*) from 当前应收应付表"), 0);
            QCOMPARE(
                count("select count(*) from 帐户收支明细表 where 支出金额=100.5 and 收支='支出'"),
                1);
            log.clear();
            w.auditClicked();
            QCOMPARE(log.texts, QStringList("反审核成功！"));
            QCOMPARE(test::accountBalance(*m_dm, m_account), 0.0);
            QCOMPARE(count("select count(*) from 帐户收支明细表"), 0);
            // Unauditing removes the account movement and clears the audit date, but the payment
            // itself stays.
            QCOMPARE(count("select count(*) from 付款单 where 审核日期 is null"), 1);
        }
        {
            TfrmBillSKD w;
            w.start(BillMode::New);
            // The receipt window's amount starts empty, unlike the payment's "0".
            QVERIFY(w.findChild<QLineEdit *>("edtZJE")->text().isEmpty());
            test::enter(w.edtZH, "现金");
            w.cbbSZType->setCurrentIndex(w.cbbSZType->findText("收货款"));
            test::enter(w.edtWLDW, "西城");
            log.clear();
            log.answers = {false};
            w.saveClicked();
            // An empty amount is refused at save, before any receipt row is written.
            QCOMPARE(log.texts, QStringList("金额输入不合法!请重新输入"));
            QCOMPARE(count("select count(*) from 收款单"), 0);
            w.findChild<QLineEdit *>("edtZJE")->setText("30");
            log.answers = {false};
            w.saveClicked();
            log.answers = {false};
            w.auditClicked();
            QCOMPARE(test::accountBalance(*m_dm, m_account), 30.0);
            // A receipt of 30 from the customer raises the cash account and lowers the customer's
            // receivable from nothing to -30.
            QCOMPARE(test::companyBalance(*m_dm, m_customer).receivable, -30.0);
        }

        TfrmListFKD list;
        list.openList();
        QCOMPARE(list.title(), QString("付款单查询"));
        QVERIFY(list.cbbType->findText("现金帐户") >= 0); // the account box
        // "金帐" is part of "现金帐户", so the one payment, which used the cash account, matches.
        list.cbbType->setEditText("金帐");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        list.cbbType->setEditText("银行");
        list.query();
        QCOMPARE(list.model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestTradeWindows)
#include "tst_tradewindows.moc"
