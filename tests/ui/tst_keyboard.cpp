#include "../core/inventoryfixture.h"
#include "framework/appcontext.h"
#include "framework/qttranslations.h"
#include "framework/tfrmbaseedit.h"
#include "inventory/billlinesmodel.h"
#include "inventory/tfrmeditinvoke.h"
#include "inventory/tfrmlistqckc.h"
#include "masterdata/dictionaries.h"
#include "masterdata/installmasterdata.h"
#include "masterdata/masterwindows.h"
#include "masterdata/tfrmlistdictionary.h"
#include "trade/installtrade.h"
#include "trade/tfrmbillcgxsbase.h"
#include "uifixture.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// Where a key goes: the focused widget, else the active window.
QWidget *focused()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w : QApplication::activeWindow();
}

// Key presses go where the keyboard sends them: to the widget with the focus. Chinese comes
// from the input method as committed text, the way a clerk's pinyin input delivers it.
void type(const QString &text)
{
    QString latin;
    const auto flush = [&latin] {
        if (!latin.isEmpty())
            QTest::keyClicks(focused(), latin);
        latin.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            latin += c;
            continue;
        }
        flush();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(focused(), &commit);
    }
    flush();
}

void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, mods);
}

// Brings a window to the front as the window manager would for a new dialog.
bool activate(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

QString focusName()
{
    return focused() ? focused()->objectName() : QString();
}

// Presses Enter until the dialog is gone (saved); the number of presses it took.
int enterUntilClosed(QWidget *dialog, int limit = 40)
{
    int presses = 0;
    while (dialog->isVisible() && presses < limit) {
        press(Qt::Key_Return);
        ++presses;
    }
    // A dialog that does not save ends the test instead of hanging it.
    if (auto *d = qobject_cast<QDialog *>(dialog); d && d->isVisible()) {
        qWarning() << "still open, focus on" << focusName();
        d->done(QDialog::Rejected);
        return -1;
    }
    return presses;
}

} // namespace

// A clerk's day without the mouse: a warehouse, a product, an opening row and a purchase
// receipt with two lines, each entered and saved with key presses only. Message boxes are
// answered by the test's message handler.
class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;

    int count(const QString &s, const QVariantList &v = {})
    {
        return sql::scalar(m_dm->conn(), s, v, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        installMasterDataWindows();
        installTradeWindows();
    }

    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
    }

    void cleanup() { test::closeCurrentSet(m_dm); }

    void clerksDay();
    void dateShortForms_data();
    void dateShortForms();
    void memoPassesEnterOn();
    void pickerByKeys();
    void qtDialogsSpeakChinese();
};

void TestKeyboard::clerksDay()
{
    test::MessageLog log;
    log.defaultAnswer = false;
    test::insertRow(*m_dm, "insert into 货品类别表(类别名称,排序) values('五金',1)", {});
    test::insertRow(
        *m_dm, "insert into 往来单位表(单位名称,供应商,客户,排序) values('华东五金',1,0,1)", {});
    const int second = test::addProduct(*m_dm, "P002", "螺母");
    QVERIFY(second > 0);

    // A warehouse: Alt+N in the list, the name typed where the focus already is, Enter through
    // the fields; Enter in the last one saves.
    {
        std::unique_ptr<TfrmListDictionary> list(
            createDictionaryList(*dictionary("CK"), TfrmBaseList::Browse));
        list->show();
        QVERIFY(activate(list.get()));
        int presses = 0;
        bool focusedOnName = false;
        test::whenShown<TfrmBaseEdit>([&](TfrmBaseEdit *dlg) {
            QVERIFY(activate(dlg));
            focusedOnName = focusName() == "edtName";
            type("原料库");
            presses = enterUntilClosed(dlg);
        });
        // The mnemonic presses the button as a click would, a moment later.
        press(Qt::Key_N, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(presses > 0, 20000);
        QVERIFY(focusedOnName);
        QCOMPARE(presses, 4); // 仓库名称, 负责人, 地址, 电话
        QCOMPARE(count("select count(*) from 仓库表 where 仓库名称='原料库'"), 1);
        QVERIFY(log.texts.contains("保存成功是否继续新增！"));
    }

    // A product: code, name, the type looked up by name on Enter, the rest passed with Enter.
    {
        std::unique_ptr<TfrmListDictionary> list(
            createDictionaryList(*dictionary("Product"), TfrmBaseList::Browse));
        list->show();
        QVERIFY(activate(list.get()));
        QStringList order;
        test::whenShown<TfrmBaseEdit>([&](TfrmBaseEdit *dlg) {
            QVERIFY(activate(dlg));
            order << focusName();
            type("K100");
            press(Qt::Key_Return);
            order << focusName();
            type("扳手");
            press(Qt::Key_Return);
            order << focusName();
            type("五");
            press(Qt::Key_Return);
            order << focusName();
            enterUntilClosed(dlg);
            order << "closed";
        });
        press(Qt::Key_N, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(order.contains("closed"), 20000);
        QCOMPARE(order,
                 QStringList({"edtNumber", "edtName", "edtProductType", "edtBarCode", "closed"}));
        QCOMPARE(count("select count(*) from 货品表 p join 货品类别表 t on t.ID=p.类别ID "
                       "where p.货品编号='K100' and p.货品名称='扳手' and t.类别名称='五金'"),
                 1);
    }

    // An opening row: warehouse, product, quantity, cost.
    {
        TfrmListQCKC list;
        list.openList();
        list.show();
        QVERIFY(activate(&list));
        QStringList order;
        test::whenShown<TfrmBaseEdit>([&](TfrmBaseEdit *dlg) {
            QVERIFY(activate(dlg));
            order << focusName();
            type("原料");
            press(Qt::Key_Return);
            order << focusName();
            type("K100");
            press(Qt::Key_Return);
            order << focusName();
            type("10");
            press(Qt::Key_Return);
            order << focusName();
            type("3");
            press(Qt::Key_Return); // the last field: saves
            order << (dlg->isVisible() ? "open" : "closed");
        });
        press(Qt::Key_N, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(order.size() == 5, 20000);
        QCOMPARE(order, QStringList({"edtCK", "edtNumber", "edtSL", "edtDJ", "closed"}));
        QCOMPARE(count("select count(*) from 期初库存表 where 数量=10 and 成本价=3 and 金额=30"),
                 1);
    }
    const QDate today = QDate::currentDate();
    QVERIFY(OpeningStockService(*m_dm)
                .complete(today.year(), today.month(), QDate(today.year(), today.month(), 1))
                .ok);

    // A purchase receipt with two lines.
    TfrmBillCGSHD bill;
    bill.start(BillMode::New);
    bill.show();
    QVERIFY(activate(&bill));
    QCOMPARE(focusName(), QString("edtNO"));
    QStringList header;
    header << focusName();
    press(Qt::Key_Return);
    header << focusName();
    press(Qt::Key_Return);
    header << focusName();
    type("原料");
    press(Qt::Key_Return);
    header << focusName();
    type("华东");
    press(Qt::Key_Return);
    header << focusName();
    press(Qt::Key_Return);
    header << focusName();
    press(Qt::Key_Return);
    header << focusName();
    type("键盘录入");
    press(Qt::Key_Return);
    header << focusName();
    QCOMPARE(header, QStringList({"edtNO", "pDate", "edtCK", "edtWLDW", "edtDepart", "edtYWY",
                                  "mMemo", "dbgrd1"}));
    QCOMPARE(bill.edtCK->text(), QString("原料库"));
    QCOMPARE(bill.edtWLDW->text(), QString("华东五金"));

    // Enter on the empty lines opens the line editor; each line ends with Enter in its last
    // field; the first answer goes on adding, the second stops.
    log.answers = {true, false};
    QString stockShown;
    test::whenShown<TfrmEditInvoke>([&](TfrmEditInvoke *dlg) {
        QVERIFY(activate(dlg));
        QCOMPARE(focusName(), QString("edtNumber"));
        type("K100");
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QString("edtSL"));
        type("5");
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QString("edtDJ"));
        type("2.5");
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QString("edtMemo"));
        stockShown = dlg->lblStock->text();
        press(Qt::Key_Return); // 加入; goes on adding
        QCOMPARE(focusName(), QString("edtNumber"));
        type("P002");
        press(Qt::Key_Return);
        type("4");
        press(Qt::Key_Return);
        type("1.5");
        enterUntilClosed(dlg);
    });
    press(Qt::Key_Return);
    QCOMPARE(bill.lines()->rowCount(), 2);
    QCOMPARE(bill.total(), 18.5);

    // Back in the bill (the window manager gives it the focus again), on the lines: Tab leaves
    // them for the save button; Enter presses it.
    QVERIFY(activate(&bill));
    QCOMPARE(focusName(), QString("dbgrd1"));
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("btnSave"));
    press(Qt::Key_Return);
    QCOMPARE(bill.editMode(), BillMode::View);
    QCOMPARE(count("select count(*) from 采购收货单 h join 仓库表 w on w.ID=h.仓库ID "
                   "where h.单号=? and w.仓库名称='原料库' and h.备注='键盘录入'",
                   {bill.billNo()}),
             1);
    QCOMPARE(count("select count(*) from 采购收货单子表 where 单号=?", {bill.billNo()}), 2);
    bill.close();
}

void TestKeyboard::dateShortForms_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("keys"); // '<' is Backspace
    QTest::addColumn<QDate>("expected");
    const QDate may20(2026, 5, 20), mar31(2026, 3, 31);
    QTest::newRow("day alone") << may20 << "3" << QDate(2026, 5, 3);
    QTest::newRow("two-digit day") << may20 << "28" << QDate(2026, 5, 28);
    QTest::newRow("day with leading zero") << may20 << "07" << QDate(2026, 5, 7);
    QTest::newRow("month alone") << may20 << "8-" << QDate(2026, 8, 20);
    QTest::newRow("month and day") << may20 << "12-31" << QDate(2026, 12, 31);
    QTest::newRow("dot and slash") << may20 << "6.1" << QDate(2026, 6, 1);
    QTest::newRow("slash") << may20 << "6/15" << QDate(2026, 6, 15);
    QTest::newRow("month shortens the day") << mar31 << "2-" << QDate(2026, 2, 28);
    QTest::newRow("whole date") << may20 << "2025-12-1" << QDate(2025, 12, 1);
    QTest::newRow("year and month") << may20 << "2024-2" << QDate(2024, 2, 20);
    // Keys that cannot make a date are refused; the rest still count.
    QTest::newRow("day too large") << may20 << "35" << QDate(2026, 5, 3);
    QTest::newRow("day beyond the month") << QDate(2026, 2, 10) << "30" << QDate(2026, 2, 3);
    QTest::newRow("month 13") << may20 << "13-" << QDate(2026, 5, 13);
    QTest::newRow("backspace") << may20 << "5-<<9" << QDate(2026, 5, 9);
}

// The clerk types a short form into the bill's date and moves on with Enter.
void TestKeyboard::dateShortForms()
{
    QFETCH(QDate, start);
    QFETCH(QString, keys);
    QFETCH(QDate, expected);
    test::MessageLog log;
    TfrmBillCGSHD bill;
    bill.start(BillMode::New);
    bill.show();
    QVERIFY(activate(&bill));
    auto *date = bill.findChild<QDateEdit *>("pDate");
    date->setDate(start);
    press(Qt::Key_Return);
    QCOMPARE(focusName(), QString("pDate"));
    for (const QChar c : keys) {
        if (c == u'<')
            press(Qt::Key_Backspace);
        else
            type(QString(c));
    }
    press(Qt::Key_Return);
    QCOMPARE(date->date(), expected);
    QVERIFY(focusName() != QString("pDate"));
    log.defaultAnswer = true;
    bill.close();
}

void TestKeyboard::memoPassesEnterOn()
{
    test::MessageLog log;
    TfrmBillCGSHD bill;
    bill.start(BillMode::New);
    bill.show();
    QVERIFY(activate(&bill));
    auto *memo = bill.findChild<QPlainTextEdit *>("mMemo");
    memo->setFocus();
    type("第一行");
    press(Qt::Key_Return, Qt::ControlModifier);
    type("第二行");
    QCOMPARE(memo->toPlainText(), QString("第一行\n第二行"));
    press(Qt::Key_Return);
    QCOMPARE(focusName(), QString("dbgrd1"));
    // Read-only fields never take the focus.
    QCOMPARE(bill.findChild<QLineEdit *>("edtOper")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(bill.findChild<QLineEdit *>("edtZJE")->focusPolicy(), Qt::NoFocus);
    log.defaultAnswer = true;
    bill.close();
}

void TestKeyboard::pickerByKeys()
{
    for (const char *name : {"东库", "南库", "北库"})
        test::addWarehouse(*m_dm, QString::fromUtf8(name));
    // Typing jumps to the first match, Enter picks it.
    qint64 id = 0;
    QString name;
    test::whenShown<TfrmListDictionary>([](TfrmListDictionary *picker) {
        QVERIFY(activate(picker));
        QCOMPARE(focused(), static_cast<QWidget *>(picker->grid()));
        type("南");
        press(Qt::Key_Return);
    });
    QVERIFY(pickFromDictionary(*dictionary("CK"), &id, &name));
    QCOMPARE(name, QString("南库"));
    // Escape cancels.
    test::whenShown<TfrmListDictionary>([](TfrmListDictionary *picker) {
        QVERIFY(activate(picker));
        press(Qt::Key_Escape);
    });
    QVERIFY(!pickFromDictionary(*dictionary("CK"), &id, &name));
}

// Qt's own buttons and dialogs read Chinese once its translations are loaded.
void TestKeyboard::qtDialogsSpeakChinese()
{
    QVERIFY(installQtTranslations(qApp));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
