#include "../core/tradefixture.h"
#include "admin/stocktakeswitch.h"
#include "inventory/billlinesmodel.h"
#include "inventory/tfrmbillpdd.h"
#include "inventory/tfrmliststockbills.h"
#include "money/installmoney.h"
#include "money/tfrmbillfksk.h"
#include "trade/installtrade.h"
#include "trade/tfrmbillcgxsbase.h"
#include "uifixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// Brings a window to the front as the window manager does for a new dialog.
bool activate(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

template<class T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Bills entered as a clerk enters them, in the windows the menu opens (modal, exec()): keys and
// clicks in the line editor and the payment window, then save and audit by their buttons.
class TestBillEntry : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    int m_w = 0, m_p = 0;

    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        installTradeWindows();
        installMoneyWindows();
        installStockBillWindows();
    }

    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        m_w = test::addWarehouse(*m_dm, "主仓库");
        m_p = test::addProduct(*m_dm, "1001", "螺丝");
        test::execOk(*m_dm, "update 货品表 set 采购价=10 where ID=?", {m_p});
        test::execOk(*m_dm, "update 参数表 set 允许修改出库价=0");
        test::addCompany(*m_dm, "华东五金");
        // 50 held, worth 484.00; the opening completed in the current month.
        OpeningStockRow row;
        row.warehouseId = m_w;
        row.productId = m_p;
        row.quantity = 50;
        row.cost = 9.68;
        row.amount = 484;
        QVERIFY(OpeningStockService(*m_dm).save(row).ok);
        const QDate today = QDate::currentDate();
        QVERIFY(OpeningStockService(*m_dm)
                    .complete(today.year(), today.month(), QDate(today.year(), today.month(), 1))
                    .ok);
    }

    void cleanup() { test::closeCurrentSet(m_dm); }

    // The quantity typed and the line added at once (Alt+A, or a click on 加入): the line and
    // the audit take the figures on the screen.
    void lineTakesTheTypedFigures_data()
    {
        QTest::addColumn<bool>("stocktake");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("posted"); // the ledger row the audit must write
        const QString receipt = "IOFlag=5 and 入库数量=7 and 入库金额=70";
        QTest::newRow("purchase receipt, Alt+A") << false << false << "7" << 70.0 << receipt;
        QTest::newRow("purchase receipt, 加入 clicked") << false << true << "7" << 70.0 << receipt;
        QTest::newRow("stocktake, Alt+A")
            << true << false << "48" << 464.64 << "IOFlag=4 and 出库数量=2 and 出库金额=19.36";
    }
    void lineTakesTheTypedFigures()
    {
        QFETCH(bool, stocktake);
        QFETCH(bool, click);
        QFETCH(QString, typed);
        QFETCH(double, amount);
        QFETCH(QString, posted);
        if (stocktake)
            QVERIFY(startStocktake(*m_dm));
        test::MessageLog log;
        log.defaultAnswer = false; // no more lines, no new bill
        QString shown, lineAmount;
        bool editorSeen = false;
        auto editor = [&](TfrmEditInvoke *dlg) {
            editorSeen = activate(dlg);
            if (stocktake) {
                QTest::mouseClick(dlg->edtSL, Qt::LeftButton);
                dlg->edtSL->selectAll();
            } else {
                QTest::keyClicks(dlg->edtNumber, "1001");
                QTest::keyClick(dlg->edtNumber, Qt::Key_Return); // quantity 1 selected
            }
            QTest::keyClicks(dlg->edtSL, typed);
            shown = dlg->edtJE->text();
            if (click)
                QTest::mouseClick(child<QPushButton>(dlg, "Button1"), Qt::LeftButton);
            else
                QTest::keyClick(dlg, Qt::Key_A, Qt::AltModifier);
        };
        auto bill = [&](TfrmBaseBill *w, QLineEdit *warehouse) {
            QVERIFY(activate(w));
            test::enter(warehouse, "主仓库");
            test::whenShown<TfrmEditInvoke>(editor);
            if (stocktake) { // the counted line of the loaded stock, opened with Enter
                w->grid()->setFocus();
                w->grid()->setCurrentIndex(w->lines()->index(0, 1));
                QTest::keyClick(w->grid(), Qt::Key_Return);
            } else {
                QTest::mouseClick(child<QToolButton>(w, "BtnaddItem"), Qt::LeftButton);
            }
            if (w->lines()->rowCount() == 1)
                lineAmount = QString::number(w->lines()->line(0).amount);
            QTest::mouseClick(child<QPushButton>(w, "btnSave"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(w, "btnSH"), Qt::LeftButton);
            w->close();
        };
        if (stocktake) {
            test::whenShown<TfrmBillPDD>([&](TfrmBillPDD *w) { bill(w, w->edtCK); });
            openBillWindow(BillKindId::Stocktake, BillMode::New);
        } else {
            test::whenShown<TfrmBillCGSHD>([&](TfrmBillCGSHD *w) {
                test::enter(w->edtWLDW, "华东");
                bill(w, w->edtCK);
            });
            openBillWindow(BillKindId::PurchaseReceipt, BillMode::New);
        }
        QVERIFY(editorSeen);
        QCOMPARE(shown, QString::number(amount));
        QCOMPARE(lineAmount, QString::number(amount));
        const QString table = stocktake ? "盘点单子表" : "采购收货单子表";
        QCOMPARE(count(QString("select count(*) from %1 where 数量=? and 金额=?").arg(table),
                       {typed.toDouble(), amount}),
                 1);
        QCOMPARE(count("select count(*) from 库存明细表 where " + posted), 1);
        QVERIFY2(!log.texts.contains("审核失败！"), qPrintable(log.texts.join(',')));
    }

    // The amount of a payment is reached by Tab from the memo and by a click; 0 is refused with
    // the focus put back on it; the amount typed is saved.
    void paymentAmountTyped()
    {
        test::MessageLog log;
        log.defaultAnswer = false;
        QString afterTab, afterClick, afterRefusal;
        QStringList refusal;
        test::whenShown<TfrmBillFKD>([&](TfrmBillFKD *w) {
            QVERIFY(activate(w));
            test::enter(w->edtZH, "XJ");
            w->cbbSZType->setEditText("付货款");
            auto *memo = child<QPlainTextEdit>(w, "mMemo");
            auto *amount = child<QLineEdit>(w, "edtZJE");
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Tab);
            afterTab = QApplication::focusWidget()->objectName();
            child<QLineEdit>(w, "edtNO")->setFocus();
            QTest::mouseClick(amount, Qt::LeftButton);
            afterClick = QApplication::focusWidget()->objectName();
            log.clear();
            QTest::mouseClick(child<QPushButton>(w, "btnSave"), Qt::LeftButton);
            refusal = log.texts;
            afterRefusal = QApplication::focusWidget()->objectName();
            amount->selectAll();
            QTest::keyClicks(amount, "125.5");
            QTest::keyClick(amount, Qt::Key_Return); // on to the save button
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            w->close();
        });
        openBillWindow(BillKindId::Payment, BillMode::New);
        QCOMPARE(afterTab, QString("edtZJE"));
        QCOMPARE(afterClick, QString("edtZJE"));
        QCOMPARE(refusal, QStringList("付款金额不能为0，请输入金额！"));
        QCOMPARE(afterRefusal, QString("edtZJE"));
        QCOMPARE(count("select count(*) from 付款单 where 金额=125.5"), 1);
        QCOMPARE(count("select count(*) from 付款单"), 1);
    }
};

QTEST_MAIN(TestBillEntry)
#include "tst_billentry.moc"
