#include "../core/tradefixture.h"
#include "admin/actionregistry.h"
#include "admin/tfrmlogin.h"
#include "admin/tfrmsyslock.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "framework/tfrmbaselist.h"
#include "inventory/tfrmbillinvoke.h"
#include "masterdata/installmasterdata.h"
#include "money/installmoney.h"
#include "pos/tfrmsaleinfo.h"
#include "print/tfrmprint.h"
#include "print/tfrmprintstyle.h"
#include "reports/installreports.h"
#include "reports/tfrmreport.h"
#include "startup/catalogue.h"
#include "startup/tfrmaccountdetail.h"
#include "startup/tfrmdbserverinfo.h"
#include "startup/tfrmselectaccount.h"
#include "testsupport.h"
#include "trade/installtrade.h"
#include "trade/tfrmlistcgxs.h"
#include "uifixture.h"
#include "uitestsupport.h"

#include "inventory/billlinesmodel.h"
#include <QPushButton>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// The letter after "&" of a caption ("&&" is a plain ampersand); 0 when there is none.
QChar mnemonic(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

// Captions of the window's buttons without an accelerator, and accelerators used twice.
QStringList acceleratorFaults(QWidget *window)
{
    QStringList faults;
    QHash<QChar, QString> used;
    auto take = [&](const QString &text) {
        const QChar m = mnemonic(text);
        if (m.isNull())
            return false;
        if (used.contains(m))
            faults << used.value(m) + QStringLiteral(" = ") + text;
        used.insert(m, text);
        return true;
    };
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        static const QRegularExpression word(QStringLiteral("[\\p{Han}A-Za-z]"));
        if (!b->text().contains(word))
            continue; // "..." and picker buttons
        if (b->text().endsWith(QStringLiteral("(Esc)")))
            continue; // pressed by Escape: its caption says so
        if (!take(b->text()) && qobject_cast<QPushButton *>(b))
            faults << QStringLiteral("no accelerator: ") + b->text();
    }
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy())
            take(l->text());
    return faults;
}

} // namespace

// Keys and looks a clerk meets: every button reachable by a unique accelerator, the server
// dialog's Enter, the focus back in its field after a message, the login centred on the main
// window, the till's change display and the lock screen in their colours, bill lines with the
// set's decimals.
class TestKeysAndLooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    ServerInfo m_server;
    QString m_db;

private slots:
    void initTestCase()
    {
        qputenv("VARELO_NO_KEYRING", "1");
        installMasterDataWindows();
        installTradeWindows();
        installMoneyWindows();
        installReportWindows();
    }

    void init()
    {
        m_dm = test::openCurrentSet(&m_server, &m_db);
        QVERIFY(m_dm);
        test::addWarehouse(*m_dm, "主仓库");
        test::addProduct(*m_dm, "P1", "螺丝");
    }

    void cleanup()
    {
        QList<QPointer<QWidget>> open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith("frmList"))
                open << w;
        for (const QPointer<QWidget> &w : open)
            delete w.data();
        test::closeCurrentSet(m_dm);
    }

    void uniqueAccelerators_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"server", "account sets", "new account set", "print", "print styles",
                              "warehouse list", "account list", "query list", "report"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void uniqueAccelerators()
    {
        QFETCH(QString, window);
        QTemporaryDir config;
        qputenv("VARELO_CONFIG_DIR", config.path().toUtf8());
        std::unique_ptr<Connection> master = Catalogue::openMaster(m_server, nullptr);
        QVERIFY(master);
        std::unique_ptr<QWidget> w;
        if (window == "server")
            w = std::make_unique<TfrmDBServerInfo>();
        else if (window == "account sets")
            w = std::make_unique<TfrmSelectAccount>(*master);
        else if (window == "new account set")
            w = std::make_unique<TfrmAccountDetail>(QStringLiteral("新建帐套"),
                                                    TfrmAccountDetail::Mode::New,
                                                    [](const QString &) { return false; });
        else if (window == "print")
            w = std::make_unique<TfrmPrint>(*m_dm, print::PrintJob{QStringLiteral("仓库表")});
        else if (window == "print styles")
            w = std::make_unique<TfrmPrintStyle>(*m_dm, QStringLiteral("仓库表"));
        else if (window == "query list")
            w = std::make_unique<TfrmListCGSHD>();
        else {
            const QString action = window == "warehouse list" ? "actCK"
                                   : window == "account list" ? "actAccount"
                                                              : "actListStore";
            const QWidgetList before = QApplication::topLevelWidgets();
            QVERIFY(runRegisteredAction(action));
            for (QWidget *t : QApplication::topLevelWidgets())
                if (!before.contains(t) && t->isVisible())
                    w.reset(t);
        }
        QVERIFY(w);
        const QStringList faults = acceleratorFaults(w.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // With the data folder there is nothing to log in: Enter in the server name presses 确定.
    // A server with SQL login takes Enter in its fields to the next one until user and
    // password are there.
    void enterInTheServerDialog()
    {
        QTemporaryDir config, data;
        qputenv("VARELO_CONFIG_DIR", config.path().toUtf8());
        qputenv("VARELO_DATA_DIR", data.path().toUtf8());
        test::MessageLog log;
        {
            TfrmDBServerInfo dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            dlg.ComboBox1->setFocus();
            QTest::keyClick(dlg.ComboBox1->lineEdit(), Qt::Key_Return);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(log.texts.isEmpty());
        }
        TfrmDBServerInfo dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.RadioButton2->setChecked(true);
        dlg.ComboBox1->setCurrentText(QStringLiteral("127.0.0.1:1"));
        dlg.edtUser->clear();
        dlg.edtPWD->clear();
        dlg.edtUser->setFocus();
        QTest::keyClicks(dlg.edtUser, QStringLiteral("sa"));
        QTest::keyClick(dlg.edtUser, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.edtPWD));
    }

    // After a message the keys go to the field again: Alt+Q runs the query from the keyboard,
    // the missing product is reported, Enter closes the box and typing goes on in the field.
    void focusBackAfterAMessage()
    {
        QVERIFY(runRegisteredAction("actKCMX"));
        TfrmReport *w = findReportWindow(*reports::findReport(QStringLiteral("库存明细表")));
        QVERIFY(w);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // An editable box takes the focus itself and hands the keys to its line.
        QWidget *field = w->combo("cbbCK");
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QString shown;
        test::whenShown<QMessageBox>([&shown](QMessageBox *box) {
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::keyClick(field, Qt::Key_Q, Qt::AltModifier);
        // an accelerator presses its button as a click would: after the button shows it down
        QTRY_COMPARE(shown, QStringLiteral("请输入要查询的货品！"));
        // the window is activated again by an event once the box is gone
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("P1"));
        QCOMPARE(w->combo("cbbCK")->currentText(), QStringLiteral("P1"));
    }

    // A list's columns grow to the rows added in it (unless the clerk saved widths).
    void listColumnsFitTheirFirstRows()
    {
        QVERIFY(runRegisteredAction("actCompany"));
        TfrmBaseList *list = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == "frmListCompany" && t->isVisible())
                list = qobject_cast<TfrmBaseList *>(t);
        QVERIFY(list);
        const QString name = QStringLiteral("华东五金工贸有限公司第一分公司");
        test::addCompany(*m_dm, name);
        list->requeryAndLocate();
        const int c = list->model()->columnOf(QStringLiteral("单位名称"));
        QVERIFY(c > 0);
        QVERIFY2(list->grid()->columnWidth(c) >=
                     list->grid()->fontMetrics().horizontalAdvance(name),
                 qPrintable(QString::number(list->grid()->columnWidth(c))));
    }

    void loginCentredOnTheMainWindow()
    {
        QWidget main;
        main.setGeometry(40, 30, 1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TfrmLogin login(*m_dm, &main);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        const QPoint offset = login.frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    // The change display is the black window the till shows; the lock screen is dark blue.
    // Checked on the painted pictures, not only on the settings.
    void tillAndLockColours()
    {
        TfrmSaleInfo info(QStringLiteral("12.00"), QStringLiteral("20.00"), QStringLiteral("8.00"),
                          {});
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        const QImage change = info.grab().toImage();
        test::shoot(&info, QStringLiteral("till-change"));
        QCOMPARE(change.pixelColor(2, 2), QColor(Qt::black));
        int black = 0, white = 0, red = 0;
        for (int y = 0; y < change.height(); ++y)
            for (int x = 0; x < change.width(); ++x) {
                const QColor c = change.pixelColor(x, y);
                if (c == Qt::black)
                    ++black;
                else if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++white;
                else if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    ++red;
            }
        QVERIFY2(black > change.width() * change.height() / 2, qPrintable(QString::number(black)));
        QVERIFY(white > 50); // the captions
        QVERIFY(red > 50);   // the figures

        TfrmSysLock lock(*m_dm);
        lock.resize(800, 600);
        lock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        const QImage locked = lock.grab().toImage();
        test::shoot(&lock, QStringLiteral("lock-screen"));
        QCOMPARE(locked.pixelColor(5, 5), QColor(0x1e, 0x2d, 0x40));
        lock.setTag(0);
    }

    // Bill lines show quantities, prices and amounts as the lists do: the set's decimals,
    // right-aligned; so does the bill's total.
    void billLinesLikeTheLists()
    {
        test::MessageLog log;
        TfrmBillinvoke w;
        w.start(BillMode::New);
        test::enter(w.edtCK, QStringLiteral("主"));
        test::addLineThroughEditor(w, log, "P1", "10.4", "50");
        const int qty = w.lines()->columnOf(QStringLiteral("数量"));
        const int amount = w.lines()->columnOf(QStringLiteral("金额"));
        QCOMPARE(w.lines()->index(0, qty).data().toString(), QStringLiteral("10.40"));
        QCOMPARE(w.lines()->index(0, amount).data().toString(), QStringLiteral("520.00"));
        QVERIFY(w.lines()->index(0, amount).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
        auto *total = w.findChild<QLineEdit *>("edtZJE");
        QCOMPARE(total->text(), QStringLiteral("520.00"));
        QVERIFY(total->alignment() & Qt::AlignRight);
        test::shoot(&w, QStringLiteral("bill-lines"));
    }
};

QTEST_MAIN(TestKeysAndLooks)
#include "tst_keysandlooks.moc"
