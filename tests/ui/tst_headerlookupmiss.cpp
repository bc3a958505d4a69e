/*
 * Checks that every bill window refuses to save when a header look-up field holds text that names
 * no row, even after a valid row was chosen in it. init opens an account set with one warehouse,
 * product, counterparty, department and employee, and newBill builds a ready-to-save new bill for
 * the table named in the data row. Each data row runs twice: once leaving the field, so the
 * look-up reports the miss at once, and once only setting the text, so the miss shows at save.
 * Then a valid text is entered and the same bill must save one row.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "inventory/installinventory.h"
#include "inventory/tfrmbillinvoke.h"
#include "inventory/tfrmeditinvoke.h"
#include "money/installmoney.h"
#include "money/tfrmbillfksk.h"
#include "trade/installtrade.h"
#include "trade/tfrmbillcgxsbase.h"
#include "uifixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// A header field whose text names no row (a counterparty, department or salesman) never keeps
// the row chosen before: the save is refused with the look-up's message, in every bill window.
class TestHeaderLookupMiss : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDM> m_dm;

    // Runs one statement in a transaction and fails the calling test with the error detail when it
    // does not commit.
    void exec(const QString &s, const QVariantList &v = {})
    {
        const Result r = runTransaction(
            m_dm->conn(), [&] { sql::execute(m_dm->conn(), s, v); }, "x");
        QVERIFY2(r.ok, qPrintable(r.detail));
    }

    // The handler is registered before addItemClicked, so it runs when the line dialog shows and
    // fills it in the order number, quantity, price.
    static void addLine(TfrmBaseBill &w, test::MessageLog &log)
    {
        log.answers = {false};
        test::whenShown<TfrmEditInvoke>([](TfrmEditInvoke *dlg) {
            dlg->edtNumber->setText("P001");
            // setText does not emit editingFinished, so each field's look-up or calculation is
            // triggered by hand.
            emit dlg->edtNumber->editingFinished();
            dlg->edtSL->setText("2");
            emit dlg->edtSL->editingFinished();
            dlg->edtDJ->setText("3");
            emit dlg->edtDJ->editingFinished();
            dlg->addLine();
        });
        w.addItemClicked();
    }

    // A new bill of `table` with every input it needs, ready to be saved.
    std::unique_ptr<TfrmBaseBill> newBill(const QString &table, test::MessageLog &log)
    {
        std::unique_ptr<TfrmBaseBill> w;
        // Stock-in and purchase-receipt bills need a warehouse and one line; the payment and
        // receipt bills need an account, a type and a total amount instead.
        if (table == "入库单") {
            auto *b = new TfrmBillinvoke;
            w.reset(b);
            b->start(BillMode::New);
            test::enter(b->edtCK, "主仓库");
            b->cbbType->setEditText("采购入库");
            addLine(*b, log);
        } else if (table == "采购收货单") {
            auto *b = new TfrmBillCGSHD;
            w.reset(b);
            b->start(BillMode::New);
            test::enter(b->edtCK, "主仓库");
            test::enter(b->edtWLDW, "华东五金");
            addLine(*b, log);
        } else {
            // Payment and receipt bills are distinct classes sharing TfrmBillFKSKBase, so the same
            // inputs are set through the base.
            TfrmBillFKSKBase *b = nullptr;
            if (table == "付款单")
                b = new TfrmBillFKD;
            else
                b = new TfrmBillSKD;
            w.reset(b);
            b->start(BillMode::New);
            test::enter(b->edtZH, "XJ");
            b->cbbSZType->setEditText(table == "付款单" ? "付货款" : "收货款");
            test::enter(b->findChild<QLineEdit *>("edtZJE"), "10");
        }
        return w;
    }

private slots:
    void initTestCase()
    {
        installInventoryWindows();
        installTradeWindows();
        installMoneyWindows();
    }

    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        exec("insert into 仓库表(仓库名称,排序) values('主仓库',1)");
        exec("insert into 货品表(货品编号,货品名称,单位,排序) values('P001','螺丝','个',1)");
        exec("insert into 往来单位表(单位代码,单位名称,排序) values('C1','华东五金',2)");
        exec("insert into 部门表(部门代码,部门名称,排序) values('D1','销售部',1)");
        exec("insert into 员工表(员工代码,员工姓名,排序) values('E1','张三',1)");
    }

    void cleanup() { test::closeCurrentSet(m_dm); }

    void missRefusesSave_data()
    {
        // Seven rows times two ways of entering the text give fourteen test rows.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("leaveField"); // the field left (look-up at once) or not
        const struct
        {
            const char *table, *field, *valid, *message;
        } rows[] = {
            {"入库单", "edtWLDW", "华东五金", "无此单位请检查输入！"},
            {"入库单", "edtDepart", "销售部", "无此部门请检查输入！"},
            {"采购收货单", "edtWLDW", "华东五金", "无此单位请检查输入！"},
            {"采购收货单", "edtYWY", "张三", "无此员工请检查输入！"},
            {"采购收货单", "edtDepart", "销售部", "无此部门请检查输入！"},
            {"付款单", "edtWLDW", "华东五金", "无此单位请检查输入！"},
            {"收款单", "edtDepart", "销售部", "无此部门请检查输入！"},
        };
        for (const auto &r : rows) {
            for (bool leave : {true, false}) {
                QTest::addRow("%s %s %s", r.table, r.field, leave ? "left" : "typed")
                    << QString::fromUtf8(r.table) << QString::fromUtf8(r.field)
                    << QString::fromUtf8(r.valid) << QString::fromUtf8(r.message) << leave;
            }
        }
    }

    void missRefusesSave()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, valid);
        QFETCH(QString, message);
        QFETCH(bool, leaveField);
        test::MessageLog log;
        auto w = newBill(table, log);
        auto *edit = w->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        // A valid name is entered first, so a row is already chosen when the miss is typed.
        test::enter(edit, valid);
        QCOMPARE(edit->text(), valid);

        log.clear();
        // Leaving the field runs the look-up at once and shows its message; setText alone leaves
        // it to the save.
        if (leaveField) {
            test::enter(edit, "西城没有");
            QCOMPARE(log.texts, QStringList(message));
            log.clear();
        } else {
            edit->setText("西城没有");
        }
        // No to any confirmation the refused save might ask.
        log.answers = {false};
        w->saveClicked();
        QCOMPARE(log.texts, QStringList(message));
        // The refused save writes nothing to the bill table.
        QCOMPARE(sql::scalar(m_dm->conn(), "select count(*) from " + table).toInt(), 0);

        // Text that names a row saves the bill with that row.
        log.clear();
        // Two leading characters are completed to the full name by the look-up, which the next
        // line checks.
        test::enter(edit, valid.left(2));
        QCOMPARE(edit->text(), valid);
        log.answers = {false};
        w->saveClicked();
        // A saved new bill asks whether to go on adding; the queued No answers it.
        QCOMPARE(log.texts, QStringList("保存成功是否继续新增！"));
        QCOMPARE(sql::scalar(m_dm->conn(), "select count(*) from " + table).toInt(), 1);
    }
};

QTEST_MAIN(TestHeaderLookupMiss)
#include "tst_headerlookupmiss.moc"
