/*
 * Exercises the stock-in and stock-out bill windows, the line editor, the pickers and the
 * opening-stock dialogs by setting widget text, emitting editingFinished and calling the click
 * handlers directly. Each test starts from a freshly opened set seeded with one warehouse and two
 * products, the second of which has a barcode. test::MessageLog records message box texts and
 * supplies scripted answers, and test::whenShown scripts the modal line editor before the call
 * that opens it. Audits are refused until the opening is completed, which completeOpening does for
 * the current month.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "inventory/billlinesmodel.h"
#include "inventory/billpickers.h"
#include "inventory/openingstock.h"
#include "inventory/tfrmbillinvoke.h"
#include "inventory/tfrmeditinvoke.h"
#include "inventory/tfrmlistqckc.h"
#include "inventory/tfrmqcover.h"
#include "uifixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The stock-in and stock-out bill windows, the line editor and the opening dialogs, driven
// through their widgets on the embedded backend.
class TestBillWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Ids of the seeded warehouse and of the two products, set in init.
    int m_w = 0, m_p1 = 0, m_p2 = 0;

    // Runs one statement inside runTransaction and fails the test with the result's detail if it
    // did not succeed.
    void exec(const QString &s, const QVariantList &v = {})
    {
        const Result r = runTransaction(
            m_dm->conn(), [&] { sql::execute(m_dm->conn(), s, v); }, "x");
        QVERIFY2(r.ok, qPrintable(r.detail));
    }
    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }
    // Returns the new row id; the transaction's result is ignored, so on failure the id stays 0.
    qint64 insert(const QString &s, const QVariantList &v)
    {
        qint64 id = 0;
        runTransaction(
            m_dm->conn(), [&] { id = sql::insert(m_dm->conn(), s, v); }, "x");
        return id;
    }
    // The opening completed in the current month, so that today's bills can be audited.
    void completeOpening()
    {
        const QDate today = QDate::currentDate();
        // Completes the opening for the current year and month, dated the first of that month; for
        // example, a run in March completes March as of March 1.
        const Result r = OpeningStockService(*m_dm).complete(today.year(), today.month(),
                                                             QDate(today.year(), today.month(), 1));
        QVERIFY2(r.ok, qPrintable(r.detail));
    }

    static void chooseWarehouse(TfrmBillInOutBase &w, const QString &text)
    {
        // test::enter types the text and finishes editing; a partial name resolves to the matching
        // warehouse, as the "主" case below shows.
        test::enter(w.edtCK, text);
    }

private slots:
    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        m_w = int(
            insert("insert into 仓库表(仓库名称,排序) values(?,1)", {QStringLiteral("主仓库")}));
        m_p1 = int(insert("insert into 货品表(货品编号,货品名称,单位,排序) values(?,?,?,1)",
                          {QStringLiteral("P001"), QStringLiteral("螺丝"), QStringLiteral("个")}));
        m_p2 =
            int(insert("insert into 货品表(货品编号,货品名称,单位,条形码,排序) values(?,?,?,?,2)",
                       {QStringLiteral("P002"), QStringLiteral("螺母"), QStringLiteral("只"),
                        QStringLiteral("6901234")}));
    }

    void cleanup() { test::closeCurrentSet(m_dm); }

    void stockInFromNewToAuditedAndBack()
    {
        test::MessageLog log;
        TfrmBillinvoke w;
        w.start(BillMode::New);
        // A new bill's number is YK, then today's yyyyMMdd, then a four-digit serial; the first
        // bill of the day ends in 0001.
        QCOMPARE(w.findChild<QLabel *>("lblTitle")->text(), QString("新增入库单"));
        QCOMPARE(w.windowTitle(), QString("入库单"));
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        QCOMPARE(w.findChild<QLineEdit *>("edtNO")->text(), "YK" + today + "0001");
        QCOMPARE(w.findChild<QLineEdit *>("edtOper")->text(), QString("管理员"));
        // Audit and print stay disabled until the bill is saved.
        QVERIFY(!w.findChild<QPushButton *>("btnSH")->isEnabled());
        QVERIFY(!w.findChild<QPushButton *>("btnPrint")->isEnabled());

        // Adding a line before a warehouse is chosen is refused with the warehouse prompt.
        w.addItemClicked();
        QCOMPARE(log.texts, QStringList("请输入收货仓库！"));
        log.clear();
        chooseWarehouse(w, "主");
        QCOMPARE(w.edtCK->text(), QString("主仓库"));
        w.cbbType->setEditText("手填类型");
        // 4 at 2.5 gives a line amount of 10, which the total field shows with two decimals.
        test::addLineThroughEditor(w, log, "P001", "4", "2.5");
        QCOMPARE(log.texts, QStringList("添加成功是否继续添加！"));
        QCOMPARE(w.lines()->rowCount(), 1);
        QCOMPARE(w.lines()->line(0).productName, QString("螺丝"));
        QCOMPARE(w.findChild<QLineEdit *>("edtZJE")->text(), QString("10.00"));

        // A hand-typed number gives way to a drawn one.
        log.clear();
        w.findChild<QLineEdit *>("edtNO")->setText("我的单号");
        // The false answer declines starting another bill, so the window moves to View mode and
        // the drawn number replaces the typed one.
        log.answers = {false};
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        QCOMPARE(w.editMode(), BillMode::View);
        QCOMPARE(w.billNo(), "YK" + today + "0001");
        QCOMPARE(w.findChild<QLabel *>("lblTitle")->text(), QString("审核入库单"));
        QCOMPARE(w.findChild<QPushButton *>("btnSH")->text(), QString("审核&C"));
        // No department or trading partner was chosen, so both are stored as -1.
        QCOMPARE(count("select count(*) from 入库单 where 单号=? and 业务类型='手填类型' and "
                       "部门ID=-1 and 往来单位ID=-1 and 总金额=10",
                       {w.billNo()}),
                 1);
        QCOMPARE(
            count("select count(*) from 系统日志 where 模块='入库单' and 操作='新增并保存单据'"),
            1);

        log.clear();
        w.auditClicked();
        // Audit is refused while the opening is not complete.
        QCOMPARE(log.texts, QStringList("期初设置尚未完成！不能对单据进行审核！"));

        completeOpening();
        log.clear();
        log.answers = {false};
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("审核成功！是否继续新增单据？"));
        QCOMPARE(w.findChild<QLabel *>("LBLSH")->text(), QString("已审核"));
        QCOMPARE(w.findChild<QPushButton *>("btnSH")->text(), QString("取消审核&C"));
        QCOMPARE(w.findChild<QLineEdit *>("edtChecker")->text(), QString("管理员"));
        // The audit posts one ledger row for the bill's single line.
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=?", {w.billNo()}), 1);

        log.clear();
        // Auditing an audited bill reverses it: Modify mode, date field locked, and the ledger row
        // removed.
        w.auditClicked();
        QCOMPARE(log.texts, QStringList("反审核成功！"));
        QCOMPARE(w.editMode(), BillMode::Modify);
        QCOMPARE(w.findChild<QLabel *>("LBLSH")->text(), QString("未审核"));
        QCOMPARE(w.findChild<QLabel *>("lblTitle")->text(), QString("修改入库单"));
        QVERIFY(!w.findChild<QDateEdit *>("pDate")->isEnabled());
        QCOMPARE(count("select count(*) from 库存明细表 where 单号=?", {w.billNo()}), 0);

        // Mode 2: change the line's quantity, save, back to the view mode.
        log.clear();
        log.answers = {};
        // The editor opened by the double-click shows the current quantity 4; changing it to 6 at
        // 2.5 makes the total 15.
        test::whenShown<TfrmEditInvoke>([](TfrmEditInvoke *dlg) {
            QVERIFY(dlg->edtNumber->isEnabled());
            QCOMPARE(dlg->edtSL->text(), QString("4"));
            dlg->edtSL->setText("6");
            // setText does not emit editingFinished, so it is emitted by hand to recompute the
            // amount before addLine.
            emit dlg->edtSL->editingFinished();
            dlg->addLine();
        });
        // The current index is set so that the double-click edits row 0.
        w.grid()->setCurrentIndex(w.lines()->index(0, 1));
        emit w.grid()->doubleClicked(w.lines()->index(0, 1));
        QCOMPARE(log.texts, QStringList("货品修改成功！"));
        QCOMPARE(w.total(), 15.0);
        log.clear();
        w.saveClicked();
        // Saving in Modify mode shows a plain success message without the continue question, and
        // logs the modify action.
        QCOMPARE(log.texts, QStringList("保存成功！"));
        QCOMPARE(w.editMode(), BillMode::View);
        QCOMPARE(count("select count(*) from 入库单 where 总金额=15"), 1);
        QCOMPARE(count("select count(*) from 系统日志 where 操作='修改并保存单据'"), 1);
    }

    void continueAddingKeepsHeaderFields()
    {
        test::MessageLog log;
        TfrmBillinvoke w;
        w.start(BillMode::New);
        chooseWarehouse(w, "主仓库");
        w.cbbType->setEditText("其他入库");
        w.findChild<QPlainTextEdit *>("mMemo")->setPlainText("备注一");
        test::addLineThroughEditor(w, log, "6901234", "2", "3");
        QCOMPARE(w.lines()->line(0).productCode, QString("P002"));
        log.clear();
        // Answering true starts a new bill: the serial goes to 0002, the header fields are kept,
        // and the lines and total are cleared.
        log.answers = {true};
        w.saveClicked();
        QCOMPARE(w.editMode(), BillMode::New);
        QVERIFY(w.findChild<QLineEdit *>("edtNO")->text().endsWith("0002"));
        QCOMPARE(w.edtCK->text(), QString("主仓库"));
        QCOMPARE(w.cbbType->currentText(), QString("其他入库"));
        QCOMPARE(w.findChild<QPlainTextEdit *>("mMemo")->toPlainText(), QString("备注一"));
        QCOMPARE(w.lines()->rowCount(), 0);
        QVERIFY(w.findChild<QLineEdit *>("edtZJE")->text().isEmpty());
        // This continue path wrote no system-log row for the module, unlike the View path in the
        // first test.
        QCOMPARE(count("select count(*) from 系统日志 where 模块='入库单'"), 0);
        QCOMPARE(count("select count(*) from 入库单"), 1);

        // Saving a bill without lines is refused with the focus on the grid.
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入货品"));
        QCOMPARE(count("select count(*) from 入库单"), 1);
    }

    void checksInOrder()
    {
        test::MessageLog log;
        TfrmBillOutVoke w;
        w.start(BillMode::New);
        // Checks run in order and each save shows one message: warehouse first, then outbound
        // type.
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入仓库！"));
        chooseWarehouse(w, "主");
        log.clear();
        w.saveClicked();
        QCOMPARE(log.texts, QStringList("请输入出库类型!"));
        log.clear();
        // An unknown warehouse is cleared after the message, whereas an unknown department keeps
        // its text.
        chooseWarehouse(w, "没有这个仓库");
        QCOMPARE(log.texts, QStringList("无此仓库请检查输入！"));
        QVERIFY(w.edtCK->text().isEmpty());
        log.clear();
        w.edtDepart->setText("不存在");
        emit w.edtDepart->editingFinished();
        QCOMPARE(log.texts, QStringList("无此部门请检查输入！"));
        QCOMPARE(w.edtDepart->text(), QString("不存在"));
    }

    void stockOutRefusalIsFollowedByAuditFailed()
    {
        completeOpening();
        // With negative stock disallowed and nothing on hand, auditing one unit out gives the
        // specific refusal and then the general failure.
        exec("update 参数表 set 允许负库存=0");
        test::MessageLog log;
        TfrmBillOutVoke w;
        w.start(BillMode::New);
        chooseWarehouse(w, "主仓库");
        // Index 0 picks the first outbound type so that the type check passes.
        w.cbbType->setCurrentIndex(0);
        test::addLineThroughEditor(w, log, "P001", "1", "1");
        log.answers = {false};
        w.saveClicked();
        log.clear();
        w.auditClicked();
        QCOMPARE(log.texts, QStringList({"系统不允许产生负库存，审核失败！", "审核失败！"}));
        QCOMPARE(w.findChild<QLabel *>("LBLSH")->text(), QString("未审核"));
        // The refused audit posted nothing: no ledger row carries a bill number.
        QCOMPARE(count("select count(*) from 库存明细表 where 单号 is not null"), 0);
    }

    void linePrice_data()
    {
        // Rows: the stock-out price is read-only when the setting is 0 and editable when it is 1;
        // stock-in is editable either way.
        QTest::addColumn<bool>("outbound");
        QTest::addColumn<int>("allowEdit");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("stock-out, fixed") << true << 0 << true;
        QTest::newRow("stock-out, editable") << true << 1 << false;
        QTest::newRow("stock-in") << false << 0 << false;
    }
    void linePrice()
    {
        QFETCH(bool, outbound);
        QFETCH(int, allowEdit);
        QFETCH(bool, readOnly);
        completeOpening();
        exec("update 参数表 set 允许修改出库价=?", {allowEdit});
        // 3 on hand for 10.00: average cost 3.33.
        exec("insert into 当前库存表(仓库ID,货品ID,数量,金额) values(?,?,3,10)", {m_w, m_p1});
        test::MessageLog log;
        // The cast gives the conditional operator a common type, since both windows derive from
        // TfrmBillInOutBase.
        std::unique_ptr<TfrmBillInOutBase> w(
            outbound ? static_cast<TfrmBillInOutBase *>(new TfrmBillOutVoke) : new TfrmBillinvoke);
        w->start(BillMode::New);
        chooseWarehouse(*w, "主仓库");
        // Starts at the opposite of the expected value, so the comparison fails if the editor
        // never ran.
        bool seenReadOnly = !readOnly;
        QString price, unknown;
        log.answers = {false};
        test::whenShown<TfrmEditInvoke>([&](TfrmEditInvoke *dlg) {
            // An unknown code gives the message; the product name typed next resolves to P001, so
            // lookup by name is accepted too.
            dlg->edtNumber->setText("X999");
            emit dlg->edtNumber->editingFinished();
            unknown = log.texts.value(0);
            dlg->edtNumber->setText("螺丝");
            emit dlg->edtNumber->editingFinished();
            seenReadOnly = dlg->edtDJ->isReadOnly();
            price = dlg->edtDJ->text();
            dlg->addLine();
        });
        w->addItemClicked();
        QCOMPARE(unknown, QString("无此商品编号！"));
        QCOMPARE(seenReadOnly, readOnly);
        QCOMPARE(price, QString("3.33"));
        // The line takes the default quantity of 1.
        QCOMPARE(w->lines()->line(0).quantity, 1.0);
        QCOMPARE(w->lines()->line(0).amount, 3.33);
    }

    void deleteLineAndCloseQuestion()
    {
        test::MessageLog log;
        TfrmBillinvoke w;
        w.start(BillMode::New);
        chooseWarehouse(w, "主仓库");
        test::addLineThroughEditor(w, log, "P001", "2", "1.5");
        test::addLineThroughEditor(w, log, "P002", "1", "4");
        QCOMPARE(w.total(), 7.0);
        log.clear();
        log.answers = {true};
        w.grid()->setCurrentIndex(w.lines()->index(0, 1));
        w.deleteItemClicked();
        QCOMPARE(log.texts, QStringList("确定要删除货品吗？"));
        QCOMPARE(w.lines()->rowCount(), 1);
        QCOMPARE(w.total(), 4.0);

        w.show();
        log.clear();
        log.answers = {false};
        w.close();
        QCOMPARE(log.texts, QStringList("确定要取消编辑吗？"));
        QVERIFY(w.isVisible());
        log.answers = {true};
        w.close();
        QVERIFY(!w.isVisible());
    }

    void pickersFillTheFields()
    {
        test::MessageLog log;
        // billPickers returns a shared reference; the copy is put back at the end so later code
        // sees the original pickers.
        const BillPickers saved = billPickers();
        const int w = m_w, p = m_p2;
        billPickers().warehouse = [w](QWidget *, qint64 *id, QString *name) {
            *id = w;
            *name = "主仓库";
            return true;
        };
        // An empty department picker makes SpeedButton5 show the not-installed message.
        billPickers().department = {};
        billPickers().product = [p](QWidget *, qint64 *id, QString *name) {
            *id = p;
            *name = "螺母";
            return true;
        };
        TfrmBillOutVoke bill;
        bill.start(BillMode::New);
        // SpeedButton3 runs the warehouse picker, which fills both the name field and warehouseId.
        bill.SpeedButton3->click();
        QCOMPARE(bill.edtCK->text(), QString("主仓库"));
        QCOMPARE(bill.warehouseId(), m_w);
        bill.SpeedButton5->click();
        QCOMPARE(log.texts, QStringList("该功能尚未安装。"));
        log.clear();
        log.answers = {false};
        test::whenShown<TfrmEditInvoke>([](TfrmEditInvoke *dlg) {
            // btnGetProductType runs the product picker; the code, unit and a quantity of 1 are
            // filled from the picked product.
            dlg->btnGetProductType->click();
            QCOMPARE(dlg->edtNumber->text(), QString("P002"));
            QCOMPARE(dlg->edtUnit->text(), QString("只"));
            QCOMPARE(dlg->edtSL->text(), QString("1"));
            dlg->addLine();
        });
        bill.addItemClicked();
        QCOMPARE(bill.lines()->rowCount(), 1);
        QCOMPARE(bill.lines()->line(0).productId, m_p2);
        billPickers() = saved;
    }

    void openingStockAndCompletion()
    {
        test::MessageLog log;
        // Each call builds a fresh mode-1 edit dialog for the opening table and fills its fields,
        // emitting editingFinished after each so that derived values update. It returns save's
        // result; the false answer declines the continue question.
        auto newRow = [&](const QString &code, const QString &qty, const QString &cost) {
            EditContext ctx;
            ctx.caption = "期初库存";
            ctx.mode = 1;
            ctx.tableName = "期初库存表";
            TfrmEditQCKC dlg(ctx);
            dlg.start();
            dlg.edtCK->setText("主仓库");
            emit dlg.edtCK->editingFinished();
            dlg.edtNumber->setText(code);
            emit dlg.edtNumber->editingFinished();
            dlg.edtSL->setText(qty);
            emit dlg.edtSL->editingFinished();
            dlg.edtDJ->setText(cost);
            emit dlg.edtDJ->editingFinished();
            log.answers = {false};
            return dlg.save();
        };
        QVERIFY(newRow("P001", "3", "2.5"));
        // 3 × 2.5 = 7.5 is stored as the amount.
        QCOMPARE(count("select count(*) from 期初库存表 where 数量=3 and 成本价=2.5 and 金额=7.5"),
                 1);
        log.clear();
        // A second row for the same product and warehouse is refused with the duplicate message.
        QVERIFY(!newRow("P001", "1", "1"));
        QCOMPARE(log.texts, QStringList("该商品已存于仓库中，请重新核对！"));

        {
            TfrmListQCKC list;
            list.openList();
            list.show();
            QCOMPARE(list.model()->rowCount(), 1);
            QVERIFY(list.button("btnAddNew")->isEnabled());
        }

        log.clear();
        TfrmQCOver over;
        over.edtYear->setValue(2009);
        over.edtMonth->setValue(5);
        over.Pdate->setDate(QDate(2009, 5, 1));
        // Completion uses the year, month and date set in the fields above; afterwards the
        // progress bar is full and the label shows the last step.
        QVERIFY(over.confirm());
        QCOMPARE(log.texts, QStringList("期初已完成！可以开始录入日常单据了"));
        QCOMPARE(over.ProgressBar1->value(), 100);
        QCOMPARE(over.lblHit->text(), QString("更新帐套信息表......"));
        // The set's current period now matches the year and month entered.
        QVERIFY(m_dm->isCurrentPeriod(2009, 5));

        {
            TfrmListQCKC list;
            list.openList();
            list.show();
            // After completion the opening list locks add, edit and delete, and a second
            // completion dialog disables OK.
            QVERIFY(!list.button("btnAddNew")->isEnabled());
            QVERIFY(!list.button("btnEdit")->isEnabled());
            QVERIFY(!list.button("btnDelete")->isEnabled());
        }
        TfrmQCOver again;
        QVERIFY(!again.btnOK->isEnabled());
        QCOMPARE(again.lblHit->text(), QString("期初设置已经完成！"));

        log.clear();
        TfrmCancelQcOver cancel;
        // Keep is the default choice; cancelling with it clears the completed state but keeps the
        // opening row, so the count stays 1.
        QVERIFY(cancel.rbKeep->isChecked());
        QVERIFY(cancel.confirm());
        QCOMPARE(log.texts, QStringList("取消期初设置已完成！系统已回滚到初始状态"));
        QVERIFY(!m_dm->isOpeningDone());
        QCOMPARE(count("select count(*) from 期初库存表"), 1);
    }
};

QTEST_MAIN(TestBillWindows)
#include "tst_billwindows.moc"
