/*
 * Each test opens a fresh company set through test::openCurrentSet and runs one bill from creation
 * to deletion or audit. The set holds two warehouses and three products, has 允许负库存 and 允许修改出库价 set
 * to 0, and carries completed opening stock in 主仓库. Widgets are driven through test::enter,
 * test::whenShown callbacks and button slots. Questions are answered from log.answers or
 * log.defaultAnswer, and results are checked against the message texts and against rows read with
 * SQL. cleanup closes the set after every test, so no bill or stock row carries over.
 */
#include "admin/stocktakeswitch.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "inventory/billlinesmodel.h"
#include "inventory/openingstock.h"
#include "inventory/tfrmbillchangestore.h"
#include "inventory/tfrmbillpdd.h"
#include "inventory/tfrmbillzzcxd.h"
#include "inventory/tfrmeditinvoke.h"
#include "inventory/tfrmliststockbills.h"
#include "uifixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The transfer, assembly and stocktake bill windows and their query lists, driven through their
// widgets on the embedded backend.
class TestStockBillWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Ids returned by the inserts in init: m_w for 主仓库, m_w2 for 分仓库, and m_p1 to m_p3 for
    // products P001 to P003. They are refreshed for every test.
    int m_w = 0, m_w2 = 0, m_p1 = 0, m_p2 = 0, m_p3 = 0;

    // Reads one value with sql::scalar on the current set's connection; number keeps fractions for
    // quantities and amounts, and count truncates to int.
    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }
    double number(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toDouble();
    }
    // Each fixture insert runs in its own runTransaction, so the row is committed before any
    // window reads it. The new id is captured by reference out of the lambda.
    qint64 insert(const QString &s, const QVariantList &v)
    {
        qint64 id = 0;
        runTransaction(
            m_dm->conn(), [&] { id = sql::insert(m_dm->conn(), s, v); }, "x");
        return id;
    }

private slots:
    void initTestCase() { installStockBillWindows(); }

    void init()
    {
        // QVERIFY ends init if no set could be opened, so the test body never runs against a null
        // m_dm.
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        m_w = int(
            insert("insert into 仓库表(仓库名称,排序) values(?,1)", {QStringLiteral("主仓库")}));
        m_w2 = int(
            insert("insert into 仓库表(仓库名称,排序) values(?,2)", {QStringLiteral("分仓库")}));
        auto product = [this](const char *code, const char *name, int sort) {
            return int(insert("insert into 货品表(货品编号,货品名称,单位,排序) values(?,?,'个',?)",
                              {QString(code), QString::fromUtf8(name), sort}));
        };
        m_p1 = product("P001", "螺丝", 1);
        m_p2 = product("P002", "螺母", 2);
        m_p3 = product("P003", "组件", 3);
        // Both parameter switches are set to 0 for every test before the opening stock is saved.
        runTransaction(
            m_dm->conn(),
            [&] { sql::execute(m_dm->conn(), "update 参数表 set 允许负库存=0,允许修改出库价=0"); },
            "x");
        // 主仓库 holds 10 螺丝 worth 25.00 and 4 螺母 worth 60.00.
        OpeningStockService s(*m_dm);
        // Costs worked out: 10 × 2.5 = 25.00 for 螺丝 and 4 × 15.0 = 60.00 for 螺母, so the warehouse
        // is worth 85.00.
        for (auto [p, q, c] : {std::tuple{m_p1, 10.0, 2.5}, std::tuple{m_p2, 4.0, 15.0}}) {
            OpeningStockRow row{0, m_w, p, q, c, q * c};
            QVERIFY(s.save(row));
        }
        const QDate today = QDate::currentDate();
        // The opening stock is completed for the current month, starting on its first day, before
        // any bill window opens.
        QVERIFY(s.complete(today.year(), today.month(), QDate(today.year(), today.month(), 1)));
    }
    void cleanup() { test::closeCurrentSet(m_dm); }

    void transferFromNewToAudited()
    {
        test::MessageLog log;
        TfrmBillChangeStore w;
        w.start(BillMode::New);
        QCOMPARE(w.findChild<QLabel *>("lblTitle")->text(), QString("新增调拨单"));
        QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().startsWith("DB"));
        w.addItemClicked();
        QCOMPARE(log.texts, QStringList("请输入出货仓库！"));
        log.clear();
        // Neither warehouse chosen: the comparison comes first.
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("调出仓与调入仓不能相同！"));
        // test::enter completes a partial name: "主" becomes 主仓库, and "分" becomes 分仓库 below.
        // Choosing 主仓库 for both sides is refused again.
        test::enter(w.edtoutCK, "主");
        test::enter(w.edtInCK, "主仓库");
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("调出仓与调入仓不能相同！"));
        test::enter(w.edtInCK, "分");
        QCOMPARE(w.edtInCK->text(), QString("分仓库"));
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入货品"));

        // The price comes from the sending warehouse and is locked.
        log.answers = {false};
        test::whenShown<TfrmEditInvoke>([](TfrmEditInvoke *dlg) {
            dlg->edtNumber->setText("P001");
            emit dlg->edtNumber->editingFinished();
            // The locked price is P001's cost in the sending warehouse, 25 / 10 = 2.5. Four units
            // give the total 4 × 2.5 = 10 checked after the add.
            QCOMPARE(dlg->edtDJ->text(), QString("2.5"));
            QVERIFY(dlg->edtDJ->isReadOnly());
            dlg->edtSL->setText("4");
            emit dlg->edtSL->editingFinished();
            dlg->addLine();
        });
        w.addItemClicked();
        QCOMPARE(w.total(), 10.0);
        test::shoot(&w, "transfer");
        log.clear();
        log.answers = {false};
        // Declining "continue adding" leaves the saved bill in View mode, so billNo gives the
        // saved number.
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        QCOMPARE(w.editMode(), BillMode::View);
        const QString no = w.billNo();
        QCOMPARE(count("select count(*) from 调拨单 where 单号=? and 业务类型='仓库调拨' and "
                       "调出仓库ID=? and 调入仓库ID=? and 总金额=10",
                       {no, m_w, m_w2}),
                 1);

        log.clear();
        log.answers = {false};
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("审核成功！是否继续新增单据？"));
        // The audit moves the 4 units to 分仓库 and writes two stock detail rows with IOFlag 2 for
        // the bill.
        QCOMPARE(number("select 数量 from 当前库存表 where 仓库ID=? and 货品ID=?", {m_w2, m_p1}),
                 4.0);
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=? and IOFlag=2", {no}), 2);

        // Found in its list through the two warehouse boxes.
        TfrmListChangeStore list;
        list.openList();
        QCOMPARE(list.title(), QString("调拨单查询"));
        QVERIFY(list.cbbOutCK && list.cbbInCk && !list.cbbCK);
        list.cbbSH->setCurrentText("已审核");
        // 主 as both the sending and the receiving filter matches nothing. Changing only the
        // receiving filter to 分 finds the bill.
        list.cbbOutCK->setEditText("主");
        list.cbbInCk->setEditText("主");
        list.query();
        QCOMPARE(list.model()->rowCount(), 0);
        list.cbbInCk->setEditText("分");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        QCOMPARE(list.model()->value(0, "调入仓库").toString(), QString("分仓库"));
        test::shoot(&list, "transfer-list");
        log.clear();
        list.deleteRecord();
        QCOMPARE(log.texts, QStringList("已审核单据不能删除！"));
        // Auditing an audited record from the list opens its bill window, where the callback
        // reverses the audit and closes it. Closing asks to cancel editing, which defaultAnswer
        // true confirms, giving the two messages in that order.
        test::whenShown<TfrmBillChangeStore>([](TfrmBillChangeStore *bill) {
            bill->auditClicked();
            bill->close();
        });
        log.clear();
        log.defaultAnswer = true;
        list.auditClicked();
        QCOMPARE(log.texts.join("/"), QString("反审核成功！/确定要取消编辑吗？"));
        // Reversing the audit removes every stock detail row of the bill, so it can then be
        // deleted from the 未审核 list.
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=?", {no}), 0);
        list.cbbSH->setCurrentText("未审核");
        list.query();
        log.clear();
        // Deletion asks for confirmation, then reports the bill number, and leaves no line in
        // 调拨单子表.
        list.deleteRecord();
        QCOMPARE(log.texts, QStringList({"确定要删除单据吗？", no + "单据删除完成！"}));
        QCOMPARE(count("select count(*) from 调拨单子表"), 0);
    }

    // The assembled product is refused and cleared until a warehouse and then a type are entered.
    // Its amount must equal the sum of its component lines. Components P001 × 2 and P002 × 1 cost
    // 2 × 2.5 + 1 × 15 = 20 at their 主仓库 costs, so a header of 21 is refused and nothing is saved,
    // while 20 is accepted.
    void assemblyFromNewToAudited()
    {
        test::MessageLog log;
        TfrmBillZZCXD w;
        w.start(BillMode::New);
        QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().startsWith("ZX"));
        QVERIFY(!w.findChild<QLineEdit *>("edtZJE")->isVisibleTo(&w));
        // The product needs a warehouse and a type first.
        test::enter(w.edtNumber, "P003");
        QCOMPARE(log.texts, QStringList("请输入仓库！"));
        QVERIFY(w.edtNumber->text().isEmpty());
        test::enter(w.edtCK, "主仓库");
        log.clear();
        test::enter(w.edtNumber, "P003");
        QCOMPARE(log.texts, QStringList("请输入类型！"));
        w.cbbType->setCurrentText("组装");
        log.clear();
        test::enter(w.edtNumber, "P003");
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(w.edtName->text(), QString("组件"));
        QCOMPARE(w.edtUnit->text(), QString("个"));
        test::enter(w.edtSL, "1");
        test::enter(w.edtDJ, "20");
        QCOMPARE(w.edtJE->text(), QString("20"));
        test::addLineThroughEditor(w, log, "P001", "2");
        test::addLineThroughEditor(w, log, "P002", "1");
        QCOMPARE(w.lines()->rowCount(), 2);
        test::enter(w.edtDJ, "21");
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("组装拆卸的货品金额与明细货品金额不等！"));
        QCOMPARE(count("select count(*) from 组装拆卸单"), 0);
        test::enter(w.edtDJ, "20");
        test::shoot(&w, "assembly");
        log.clear();
        log.answers = {false};
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        const QString no = w.billNo();
        QCOMPARE(count("select count(*) from 组装拆卸单 where 单号=? and 货品ID=? and 金额=20 and "
                       "业务类型='组装'",
                       {no, m_p3}),
                 1);
        // Loaded again: the product fields come back from the view.
        QCOMPARE(w.edtNumber->text(), QString("P003"));
        QCOMPARE(w.edtName->text(), QString("组件"));
        log.clear();
        log.answers = {false};
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("审核成功！是否继续新增单据？"));
        // The audit writes three detail rows with IOFlag 3: the assembled product and its two
        // components. P003 then holds 20.00 in 主仓库.
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=? and IOFlag=3", {no}), 3);
        QCOMPARE(number("select 金额 from 当前库存表 where 仓库ID=? and 货品ID=?", {m_w, m_p3}),
                 20.0);

        TfrmListZZCXD list;
        list.openList();
        QVERIFY(list.cbbCK && list.cbbType);
        QCOMPARE(list.cbbType->count(), 0);
        list.cbbSH->setCurrentText("已审核");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
    }

    // Choosing the warehouse loads one line per product held there, each counted at its book
    // quantity: 25 + 60 = 85 in total. Choosing the same warehouse again does not duplicate the
    // lines.
    void stocktakeLoadsStockAndPostsDifferences()
    {
        test::MessageLog log;
        TfrmBillPDD w;
        w.start(BillMode::New);
        QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().startsWith("PD"));
        w.addItemClicked();
        QCOMPARE(log.texts, QStringList("请输入出货仓库！"));
        test::enter(w.edtCK, "主仓库");
        // Every product held, counted = book.
        QCOMPARE(w.lines()->rowCount(), 2);
        const BillLine first = w.lines()->line(0);
        QCOMPARE(first.productCode, QString("P001"));
        QCOMPARE(first.quantity, 10.0);
        QCOMPARE(first.extra.value("帐面数量").toDouble(), 10.0);
        QCOMPARE(first.extra.value("帐面金额").toDouble(), 25.0);
        QCOMPARE(w.total(), 85.0);
        // Choosing it again does not add the lines twice.
        test::enter(w.edtCK, "主仓库");
        QCOMPARE(w.lines()->rowCount(), 2);

        // The counted quantity is corrected on the line; the product stays.
        log.clear();
        test::whenShown<TfrmEditInvoke>([](TfrmEditInvoke *dlg) {
            QVERIFY(!dlg->edtNumber->isEnabled());
            dlg->edtSL->setText("8");
            emit dlg->edtSL->editingFinished();
            dlg->addLine();
        });
        // Double-clicking a line opens the line editor with the product locked. Counting 8 instead
        // of 10 gives 8 × 2.5 = 20.00, while the book quantity stays 10.
        w.grid()->setCurrentIndex(w.lines()->index(0, 1));
        emit w.grid()->doubleClicked(w.lines()->index(0, 1));
        QCOMPARE(w.lines()->line(0).amount, 20.0);
        QCOMPARE(w.lines()->line(0).extra.value("帐面数量").toDouble(), 10.0);
        test::shoot(&w, "stocktake");
        log.clear();
        log.answers = {false};
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        const QString no = w.billNo();
        QCOMPARE(count("select count(*) from 盘点单子表 where 单号=?", {no}), 2);

        log.clear();
        // Audit is refused until startStocktake has put the system into the stocktake state.
        w.auditClicked();
        QCOMPARE(log.texts,
                 QStringList("系统处于非盘点进行状态,不能进行审核与反审核,请先启动盘点!"));
        QVERIFY(startStocktake(*m_dm));
        log.clear();
        log.answers = {false};
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("审核成功！是否继续新增单据？"));
        // The shortfall of 10 − 8 = 2 units at 2.5 is posted as 盘亏出库 with quantity 2 and amount 5.
        // That leaves 25 − 5 = 20.00 of P001 in 主仓库.
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=? and 业务类型='盘亏出库' and "
                       "出库数量=2 and 出库金额=5",
                       {no}),
                 1);
        QCOMPARE(number("select 金额 from 当前库存表 where 仓库ID=? and 货品ID=?", {m_w, m_p1}),
                 20.0);

        TfrmListPDD list;
        list.openList();
        list.cbbSH->setCurrentText("已审核");
        list.cbbCK->setEditText("主");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        // The stocktake started for this test is ended through endStocktake, and that call must
        // succeed too.
        QVERIFY(endStocktake(*m_dm));
    }
};

QTEST_MAIN(TestStockBillWindows)
#include "tst_stockbillwindows.moc"
