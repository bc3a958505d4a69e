#include "../core/tradefixture.h"
#include "admin/tfrmsyslock.h"
#include "admin/usersession.h"
#include "framework/appcontext.h"
#include "pos/tfrmbillpos.h"
#include "pos/tfrmlistpos.h"
#include "pos/tfrmsaleinfo.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The point of sale driven by the keyboard alone on the embedded backend: product codes,
// quantity, discounts, rounding, payment and the change display, suspend and resume; and the
// screen lock.
class TestPosWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    int m_w = 0, m_account = 0, m_p1 = 0, m_p2 = 0;

    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }

    static void type(QLineEdit *w, const QString &text)
    {
        // Keys for what a till's keyboard types; other text (names) is put in directly.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(w, text);
        else
            w->setText(text);
        QTest::keyClick(w, Qt::Key_Return);
    }

    // Saves a picture of the window when VARELO_SHOTS names a folder (to look at by hand).
    static void shot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VARELO_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static void show(QWidget &w)
    {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private slots:
    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        m_dm = test::openedAccountSet(server, [&](TDM &dm) {
            m_w = test::addWarehouse(dm, "门市");
            m_account = test::addAccount(dm, "门市现金");
            m_p1 = test::addProduct(dm, "1001", "矿泉水");
            m_p2 = test::addProduct(dm, "1002", "面包");
            test::execOk(dm, "update 货品表 set 零售价=10 where ID=?", {m_p1});
            test::execOk(dm, "update 货品表 set 零售价=3.5 where ID=?", {m_p2});
            test::execOk(
                dm, "update 参数表 set 零售仓库ID=?,零售帐户ID=?,抹零限额=1,小票头='Varelo 门市'",
                {m_w, m_account});
            for (int p : {m_p1, m_p2}) {
                OpeningStockRow r;
                r.warehouseId = m_w;
                r.productId = p;
                r.quantity = 10;
                r.cost = 2;
                r.amount = 20;
                if (!OpeningStockService(dm).save(r).ok)
                    return false;
            }
            return true;
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
    }

    void cleanup()
    {
        app().dm = nullptr;
        m_dm.reset();
    }

    // A whole sale with the keyboard: codes, quantity, line discount, give-away, rounding, a
    // short payment refused, then payment, receipt and change; a new ticket follows.
    void saleByKeyboard()
    {
        test::MessageLog log;
        TfrmBillPOS w(*m_dm);
        QStringList receipts;
        QStringList change;
        w.onReceipt = [&](const QString &t) { receipts << t; };
        w.showChange = [&](const QString &d, const QString &p, const QString &c) {
            change = {d, p, c};
        };
        show(w);
        QCOMPARE(QApplication::focusWidget(), w.edtCodeBar);
        QCOMPARE(w.LabCaption->text(), QStringLiteral("货号/条码"));
        QCOMPARE(w.LabHit->text(), QStringLiteral("输入商品的编号或者条形码,然后按回车键"));
        QCOMPARE(w.edtCK->text(), QStringLiteral("门市"));
        const QString firstNo = w.edtNO->text();
        QVERIFY(firstNo.startsWith("POS"));

        // Letters cannot be typed; an unknown code is refused.
        QTest::keyClicks(w.edtCodeBar, "abc");
        QCOMPARE(w.edtCodeBar->text(), QString());
        type(w.edtCodeBar, "9999");
        QCOMPARE(log.texts, QStringList{"无此商品编号！"});
        QCOMPARE(w.edtCodeBar->text(), QString());

        type(w.edtCodeBar, "1001");
        QCOMPARE(w.ticket().lines.size(), 1);
        QTest::keyClick(w.edtCodeBar, Qt::Key_Left);
        QCOMPARE(w.mode(), PosMode::Quantity);
        QCOMPARE(w.LabCaption->text(), QStringLiteral("输入数量"));
        type(w.edtCodeBar, "2");
        QCOMPARE(w.mode(), PosMode::Product);
        QTest::keyClick(w.edtCodeBar, Qt::Key_F6);
        QCOMPARE(w.LabHit->text(), QStringLiteral("输入单品折扣(0-1),然后按回车键"));
        log.clear();
        type(w.edtCodeBar, "1.5");
        QCOMPARE(log.texts, QStringList{"折扣不能大于1!"});
        QCOMPARE(w.mode(), PosMode::LineDiscount);
        w.edtCodeBar->clear();
        type(w.edtCodeBar, "0.8");
        QCOMPARE(w.ticket().lines[0].actualPrice, 8.0);
        QCOMPARE(w.ticket().lines[0].amount, 16.0);
        QCOMPARE(w.edtZKJE->text(), QStringLiteral("4.00"));
        QCOMPARE(w.edtZJE->text(), QStringLiteral("20.00"));

        type(w.edtCodeBar, "1002");
        QCOMPARE(w.currentRow(), 1);
        QTest::keyClick(w.edtCodeBar, Qt::Key_F2); // give the bread away
        QCOMPARE(w.ticket().lines[1].amount, 0.0);
        QCOMPARE(w.edtZKJE->text(), QStringLiteral("7.50"));
        QTest::keyClick(w.edtCodeBar, Qt::Key_Up);
        QCOMPARE(w.currentRow(), 0);
        QTest::keyClick(w.edtCodeBar, Qt::Key_Down);
        QCOMPARE(w.currentRow(), 1);

        QTest::keyClick(w.edtCodeBar, Qt::Key_F11);
        log.clear();
        type(w.edtCodeBar, "1");
        QCOMPARE(log.texts, QStringList{"抹零金额不能大于或等于1.00"});
        QCOMPARE(w.edtCodeBar->selectedText(), QStringLiteral("1"));
        w.edtCodeBar->clear();
        type(w.edtCodeBar, "0.5");
        QCOMPARE(w.edtMLJE->text(), QStringLiteral("0.50"));
        QCOMPARE(w.edtYSJE->text(), QStringLiteral("15.50"));
        shot(&w, "pos-ticket");

        QTest::keyClick(w.edtCodeBar, Qt::Key_Home);
        QCOMPARE(w.LabCaption->text(), QStringLiteral("收款金额"));
        log.clear();
        type(w.edtCodeBar, "15");
        QCOMPARE(log.texts, QStringList{"付款金额不够,请检查输入!"});
        QCOMPARE(count("select count(*) from 库存明细表 where IOFlag=9"), 0);
        w.edtCodeBar->clear();
        type(w.edtCodeBar, "20");
        QCOMPARE(change, QStringList({"15.50", "20.00", "4.50"}));
        QCOMPARE(receipts.size(), 1);
        QVERIFY(receipts[0].contains(QStringLiteral("矿泉水")));
        QVERIFY(receipts[0].contains(QStringLiteral("Varelo 门市")));
        QCOMPARE(count("select count(*) from 库存明细表 where IOFlag=9"), 2);
        QCOMPARE(test::accountBalance(*m_dm, m_account), 15.5);
        QCOMPARE(test::stockState(*m_dm, m_w, m_p2).balQty, 9.0);

        // A new ticket.
        QVERIFY(w.ticket().lines.isEmpty());
        QCOMPARE(w.DBGridEh1->model()->rowCount(), 0);
        QCOMPARE(w.edtYSJE->text(), QStringLiteral("0.00"));
        QCOMPARE(w.mode(), PosMode::Product);
        QCOMPARE(QApplication::focusWidget(), w.edtCodeBar);

        // Esc asks first.
        log.clear();
        log.answers = {false};
        QTest::keyClick(w.edtCodeBar, Qt::Key_Escape);
        QCOMPARE(log.texts, QStringList{"确定要取消编辑吗？"});
        QVERIFY(w.isVisible());
    }

    // The change display: the three figures; F2 prints again, another key closes it.
    void changeDisplay()
    {
        test::MessageLog log;
        TfrmBillPOS w(*m_dm);
        int receipts = 0;
        w.onReceipt = [&](const QString &) { ++receipts; };
        show(w);
        type(w.edtCodeBar, "1002");
        QTest::keyClick(w.edtCodeBar, Qt::Key_Home);
        bool seen = false;
        test::whenShown<TfrmSaleInfo>([&](TfrmSaleInfo *info) {
            seen = true;
            QCOMPARE(info->lblYS->text(), QStringLiteral("3.50"));
            QCOMPARE(info->lblSS->text(), QStringLiteral("3.50"));
            QCOMPARE(info->lblZL->text(), QStringLiteral("0.00"));
            shot(info, "pos-change");
            QTest::keyClick(info, Qt::Key_F2);
            QVERIFY(info->isVisible());
            QTest::keyClick(info, Qt::Key_Space);
        });
        type(w.edtCodeBar, "3.5"); // exactly the amount due
        QVERIFY(seen);
        QCOMPARE(receipts, 2);
        QCOMPARE(test::accountBalance(*m_dm, m_account), 3.5);
    }

    // F4 suspends, F5 refuses while a ticket is open and otherwise resumes through the picker;
    // F9 returns the resumed lines; the paid ticket leaves no suspended rows.
    void suspendAndResume()
    {
        test::MessageLog log;
        TfrmBillPOS w(*m_dm);
        w.showChange = [](const QString &, const QString &, const QString &) {};
        show(w);
        type(w.edtCodeBar, "1001");
        type(w.edtCodeBar, "1002");
        QTest::keyClick(w.edtCodeBar, Qt::Key_F4);
        QCOMPARE(log.texts, QStringList{"保存成功！"});
        QCOMPARE(count("select count(*) from POS单"), 1);
        QCOMPARE(count("select count(*) from POS单子表"), 2);
        QVERIFY(w.ticket().lines.isEmpty());

        type(w.edtCodeBar, "1002");
        log.clear();
        QTest::keyClick(w.edtCodeBar, Qt::Key_F5);
        QCOMPARE(log.texts, QStringList{"当前交易未完成!"});
        log.answers = {true};
        QTest::keyClick(w.edtCodeBar, Qt::Key_F3); // delete the line
        QVERIFY(w.ticket().lines.isEmpty());

        // The real picker: Enter takes the current row.
        bool picked = false;
        test::whenShown<TfrmListPOS>([&](TfrmListPOS *p) {
            picked = true;
            QCOMPARE(p->windowTitle(), QStringLiteral("零售挂单列表"));
            QCOMPARE(p->grid()->model()->rowCount(), 1);
            QCOMPARE(p->grid()->model()->index(0, 5).data().toString(), QStringLiteral("销货"));
            QTest::keyClick(p->grid(), Qt::Key_Return);
        });
        QTest::keyClick(w.edtCodeBar, Qt::Key_F5);
        QVERIFY(picked);
        QCOMPARE(w.ticket().lines.size(), 2);
        QCOMPARE(w.edtYSJE->text(), QStringLiteral("13.50"));
        QCOMPARE(count("select count(*) from POS单"), 1); // kept until paid

        // Changes after the resume are cancelled by F9.
        type(w.edtCodeBar, "1001");
        QCOMPARE(w.ticket().lines.size(), 3);
        QTest::keyClick(w.edtCodeBar, Qt::Key_F9);
        QCOMPARE(w.ticket().lines.size(), 2);

        QTest::keyClick(w.edtCodeBar, Qt::Key_Home);
        type(w.edtCodeBar, "100");
        QCOMPARE(count("select count(*) from POS单"), 0);
        QCOMPARE(count("select count(*) from POS单子表"), 0);
        QCOMPARE(test::accountBalance(*m_dm, m_account), 13.5);
    }

    // Typing needs an account first, then a warehouse; a return colours the title.
    void guardsAndReturn()
    {
        test::execOk(*m_dm, "update 参数表 set 零售帐户ID=0,零售仓库ID=0");
        test::MessageLog log;
        TfrmBillPOS w(*m_dm);
        w.showChange = [](const QString &, const QString &, const QString &) {};
        show(w);
        QTest::keyClicks(w.edtCodeBar, "1");
        QCOMPARE(log.texts, QStringList{"请先设置收款帐户!"});
        QCOMPARE(QApplication::focusWidget(), w.edtZH);
        log.clear();
        type(w.edtZH, "没有");
        QCOMPARE(log.texts, QStringList{"无此帐户请检查输入！"});
        log.clear();
        type(w.edtZH, "门市现金");
        QCOMPARE(QApplication::focusWidget(), w.edtCK);
        type(w.edtCK, "门市");
        QCOMPARE(QApplication::focusWidget(), w.edtCodeBar);
        QVERIFY(log.texts.isEmpty());

        w.rbReturn->click();
        type(w.edtCodeBar, "1001");
        QTest::keyClick(w.edtCodeBar, Qt::Key_Home);
        type(w.edtCodeBar, "10");
        QCOMPARE(test::accountBalance(*m_dm, m_account), -10.0);
        QCOMPARE(count("select count(*) from 库存明细表 where IOFlag=10"), 1);
        // A return is one ticket: the next one is a sale, shown as one.
        QVERIFY(!w.ticket().isReturn);
        QVERIFY(w.rbSale->isChecked());
        QCOMPARE(w.lblTitle->text(), QStringLiteral("前台零售"));
    }

    // F10 changes the cashier through the login; F8 hides the point of sale behind the lock.
    void cashierAndLock()
    {
        test::MessageLog log;
        QVERIFY(changePassword(m_dm->conn(), 1, "secret").ok);
        TfrmBillPOS w(*m_dm);
        w.login = [](TUser *u) {
            *u = {7, QStringLiteral("小王"), 1};
            return true;
        };
        show(w);
        QTest::keyClick(w.edtCodeBar, Qt::Key_F10);
        QCOMPARE(w.edtOper->text(), QStringLiteral("小王"));
        QCOMPARE(w.ticket().cashierId, 7);
        m_dm->setUser({1, QStringLiteral("管理员"), 1});

        // Checks are gathered and compared after the lock: a failed check inside would leave it up.
        bool locked = false, posHidden = false, closeRefused = false, escRefused = false,
             wrongRefused = false;
        QString label;
        test::whenShown<TfrmSysLock>([&](TfrmSysLock *lock) {
            locked = true;
            posHidden = !w.isVisible();
            label = lock->label()->text();
            shot(lock, "lock");
            lock->close(); // refused while locked
            closeRefused = lock->isVisible();
            QTest::keyClick(lock->Edit1, Qt::Key_Escape);
            escRefused = lock->isVisible();
            type(lock->Edit1, "wrong");
            wrongRefused = lock->isVisible() && log.texts == QStringList{"密码不正确！"};
            lock->Edit1->clear();
            type(lock->Edit1, "secret");
        });
        QTest::keyClick(w.edtCodeBar, Qt::Key_F8);
        QVERIFY(locked);
        QVERIFY(posHidden);
        QCOMPARE(label, QStringLiteral("系统被管理员锁定"));
        QVERIFY(closeRefused);
        QVERIFY(escRefused);
        QVERIFY(wrongRefused);
        QVERIFY(w.isVisible());
    }

    // The main window's lock: hidden and unreachable until the password; an empty password
    // unlocks with Enter.
    void lockScreenHidesEverything()
    {
        test::MessageLog log;
        QWidget main;
        main.setWindowTitle("main");
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        bool seen = false, mainHidden = false;
        int tag = 0;
        test::whenShown<TfrmSysLock>([&](TfrmSysLock *lock) {
            seen = true;
            mainHidden = !main.isVisible();
            tag = lock->tag();
            type(lock->Edit1, "");
        });
        LockScreen(*m_dm);
        QVERIFY(seen);
        QVERIFY(mainHidden);
        QCOMPARE(tag, 9999);
        QVERIFY(log.texts.isEmpty());
        QVERIFY(main.isVisible());
    }

    // The till as the menu runs it (exec()): F8 with two lines on the ticket, a wrong password
    // whose message stands above the lock, the right one; the till comes back with its ticket
    // and still holds the program until it is closed; then the main window takes clicks again.
    void lockKeepsTheTicket()
    {
        QVERIFY(changePassword(m_dm->conn(), 1, "secret").ok);
        QWidget main;
        main.setWindowTitle("main");
        auto *button = new QPushButton("按钮", &main);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        bool tillSeen = false, lockSeen = false, boxAboveLock = false, boxText = false;
        bool backWithTicket = false, stillModal = false;
        std::unique_ptr<test::MessageLog> log;
        test::whenShown<TfrmBillPOS>([&](TfrmBillPOS *till) {
            tillSeen = true;
            till->activateWindow();
            type(till->edtCodeBar, "1001");
            type(till->edtCodeBar, "1002");
            test::whenShown<TfrmSysLock>([&](TfrmSysLock *lock) {
                lockSeen = !till->isVisible() && !main.isVisible();
                // The real message box: it must stand over the lock, which stays on top.
                test::whenShown<QMessageBox>([&](QMessageBox *box) {
                    boxText = box->text() == QStringLiteral("密码不正确！");
                    boxAboveLock = box->parentWidget() == lock &&
                                   box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                    box->accept();
                });
                type(lock->Edit1, "wrong");
                lock->Edit1->clear();
                type(lock->Edit1, "secret");
            });
            QTest::keyClick(till->edtCodeBar, Qt::Key_F8);
            backWithTicket = till->isVisible() && till->ticket().lines.size() == 2;
            stillModal = QApplication::activeModalWidget() == till;
            log = std::make_unique<test::MessageLog>(); // answers the close question
            QTest::keyClick(till->edtCodeBar, Qt::Key_Escape);
        });
        OpenRetailSale(*m_dm, nullptr);
        log.reset();
        QVERIFY(tillSeen);
        QVERIFY(lockSeen);
        QVERIFY(boxText);
        QVERIFY(boxAboveLock);
        QVERIFY(backWithTicket);
        QVERIFY(stillModal);
        QVERIFY(main.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(TestPosWindow)
#include "tst_poswindow.moc"
