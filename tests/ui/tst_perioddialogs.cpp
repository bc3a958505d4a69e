/*
 * Drives the period dialogs (month end, cancel month end, system initialisation and year end)
 * through their widgets and through the main window's actions, against a freshly opened account
 * set. Each test starts from the warehouse, product and completed opening stock that init creates.
 * stockIn adds a four-unit bill so that later steps have stock to carry. Messages are captured by
 * test::MessageLog, and dialogs opened by actions are driven by callbacks queued with
 * test::whenShown before the action fires.
 */
#include "admin/actionregistry.h"
#include "admin/tfrmmain.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "inventory/billservice.h"
#include "inventory/openingstock.h"
#include "periods/installperiods.h"
#include "periods/tfrmcancelmonthendproc.h"
#include "periods/tfrmmonthendproc.h"
#include "periods/tfrmsysinit.h"
#include "periods/tfrmyearend.h"
#include "startup/catalogue.h"
#include "uifixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The period dialogs driven through their widgets and the main window's actions (embedded).
class TestPeriodDialogs : public QObject
{
    Q_OBJECT

    ServerInfo m_server;
    // Data module of the open account set; init replaces it for every test and cleanup hands it to
    // closeCurrentSet.
    std::unique_ptr<TDM> m_dm;
    QString m_db;
    // Ids of the warehouse and product inserted by init, used by each bill that stockIn builds.
    int m_w = 0, m_p = 0;

    // Runs one statement in its own transaction and fails the current test with the transaction's
    // detail when the result is not ok.
    void exec(const QString &s, const QVariantList &v = {})
    {
        const Result r = runTransaction(
            m_dm->conn(), [&] { sql::execute(m_dm->conn(), s, v); }, "x");
        QVERIFY2(r.ok, qPrintable(r.detail));
    }
    // Returns the new row's id from sql::insert run inside a transaction, or 0 if the lambda never
    // assigns it.
    qint64 insert(const QString &s, const QVariantList &v)
    {
        qint64 id = 0;
        runTransaction(
            m_dm->conn(), [&] { id = sql::insert(m_dm->conn(), s, v); }, "x");
        return id;
    }
    // Reads one scalar as an int, used here to count rows such as the account-set periods.
    int count(const QString &s) { return sql::scalar(m_dm->conn(), s, {}, 0).toInt(); }

    // A stock-in bill of today, saved; audited unless `audit` is false.
    QString stockIn(bool audit)
    {
        Bill b;
        b.kind = BillKindId::StockIn;
        b.date = QDate::currentDate();
        b.setWarehouseId(m_w);
        b.setBusinessType("采购入库");
        BillLine l;
        l.productId = m_p;
        // Four units at 2.5 give the amount 10; the year-end check later expects an opening
        // quantity of 4.00 from this line.
        l.quantity = 4;
        l.price = 2.5;
        l.amount = 10;
        b.lines.append(l);
        BillService svc(*m_dm);
        // An empty bill number reports a failed save or audit, and callers check it with isEmpty.
        if (!svc.save(b, BillMode::New).ok)
            return {};
        if (audit && !svc.audit(BillKindId::StockIn, b.billNo).ok)
            return {};
        return b.billNo;
    }

private slots:
    void init()
    {
        m_dm = test::openCurrentSet(&m_server, &m_db);
        QVERIFY(m_dm);
        m_w = int(insert("insert into 仓库表(仓库名称,排序) values(?,?)", {"主仓库", 1}));
        m_p = int(insert("insert into 货品表(货品编号,货品名称,单位,排序) values(?,?,?,?)",
                         {"A1", "螺丝", "个", 1}));
        const QDate today = QDate::currentDate();
        // Opening stock covers the current month from its first day: on the 17th, addDays(-16)
        // lands on the 1st.
        QVERIFY(OpeningStockService(*m_dm)
                    .complete(today.year(), today.month(), today.addDays(-today.day() + 1))
                    .ok);
    }
    void cleanup() { test::closeCurrentSet(m_dm); }

    void monthEndDialog()
    {
        test::MessageLog log;
        // Left unaudited so that the first click is refused.
        const QString pending = stockIn(false);
        QVERIFY(!pending.isEmpty());
        const QDate today = QDate::currentDate();
        TfrmMonthEndProc dlg;
        dlg.show();
        test::shoot(&dlg, "monthend");
        // The range runs from the month's first day to today, and Edit1 proposes the month after
        // the current one.
        QCOMPARE(dlg.edtDate1->text(), today.addDays(-today.day() + 1).toString("yyyy-MM-dd"));
        QCOMPARE(dlg.edtDate2->text(), today.toString("yyyy-MM-dd"));
        QCOMPARE(dlg.edtMonth->text(), QString::number(today.month()));
        QCOMPARE(dlg.edtYear->value(), today.year());
        QCOMPARE(dlg.Edit1->value(), today.month() + 1);
        QCOMPARE(dlg.edtYear->minimum(), 1900);
        QCOMPARE(dlg.edtYear->maximum(), 3000);
        QCOMPARE(dlg.Edit1->maximum(), 100);
        QVERIFY(dlg.edtDate1->isReadOnly() && dlg.edtDate2->isReadOnly());

        // The refusal leaves the dialog open and the period unchanged, so the same dialog is
        // reused after the bill is audited.
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList("有未审核单据，不能进行月终结存！"));
        QVERIFY(dlg.isVisible());
        QVERIFY(BillService(*m_dm).audit(BillKindId::StockIn, pending).ok);

        log.clear();
        // A target equal to the current month is refused as well.
        dlg.Edit1->setValue(today.month());
        dlg.Button1->click();
        QCOMPARE(log.texts, QStringList("结存期间不能小于或等于当前年度！"));
        QVERIFY(dlg.isVisible());

        log.clear();
        dlg.Edit1->setValue(today.month() + 1);
        dlg.Button1->click();
        QVERIFY(log.texts.isEmpty());
        // Only a later month is accepted; the progress bar ends at 100 and the data module reports
        // the new period as current.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.ProgressBar1->value(), 100);
        QVERIFY(m_dm->isCurrentPeriod(today.year(), today.month() + 1));
    }

    void mainWindowActions()
    {
        test::MessageLog log;
        installPeriodWindows();
        TfrmMain w;
        // Turned off so that a first show does not ask for a login.
        w.setLoginOnFirstShow(false);
        QVERIFY(!stockIn(true).isEmpty());

        // The click is queued before the action fires and runs once the dialog appears.
        test::whenShown<TfrmMonthEndProc>([](TfrmMonthEndProc *d) { d->Button1->click(); });
        w.action("actMonthEndproc")->trigger();
        QCOMPARE(log.texts, QStringList("月终结存成功！"));
        // One month end takes the account-set info table from one row to two, and cancelling
        // brings it back to one.
        QCOMPARE(count("select count(*) from 帐套信息表"), 2);

        log.clear();
        test::whenShown<TfrmCancelMonthEndProc>([](TfrmCancelMonthEndProc *d) {
            test::shoot(d, "cancelmonthend");
            d->Button1->click();
        });
        w.action("ActCancelMonthEndProc")->trigger();
        QCOMPARE(log.texts, QStringList("取消月终结存已完成！"));
        QCOMPARE(count("select count(*) from 帐套信息表"), 1);

        // Once more: one period only, refused; then the user gives up.
        log.clear();
        // With one row left, Button1 is refused, and Button2 then closes the dialog, which reports
        // the cancel as not done.
        test::whenShown<TfrmCancelMonthEndProc>([](TfrmCancelMonthEndProc *d) {
            d->Button1->click();
            d->Button2->click();
        });
        w.action("ActCancelMonthEndProc")->trigger();
        QCOMPARE(log.texts, QStringList({"尚未结帐！", "取消月终结存未完成！"}));

        log.clear();
        test::whenShown<TfrmSysInit>([](TfrmSysInit *d) {
            test::shoot(d, "sysinit");
            d->btnOK->click();
        });
        // System initialisation empties the product table and clears the opening-done flag.
        w.action("ActSysInit")->trigger();
        QCOMPARE(log.texts, QStringList("系统初始化已完成！系统已回滚到初始状态"));
        QCOMPARE(count("select count(*) from 货品表"), 0);
        QVERIFY(!m_dm->isOpeningDone());
        // Removes the four period actions so that they do not stay registered for later tests.
        for (const char *a :
             {"actMonthEndproc", "ActCancelMonthEndProc", "actYearEndProc", "ActSysInit"})
            unregisterAction(a);
    }

    void yearEndDialog()
    {
        test::MessageLog log;
        QVERIFY(!stockIn(true).isEmpty());
        // Year end works from the master catalogue rather than from the current set.
        auto master = Catalogue::openMaster(m_server, nullptr);
        QVERIFY(master);
        TfrmYearEnd dlg(*master);
        dlg.show();
        QVERIFY(!dlg.ProgressBar1->isVisible());
        // confirm is called directly; with an empty number it fails and moves focus to edtNo.
        QVERIFY(!dlg.confirm());
        QCOMPARE(log.texts, QStringList("帐套编号不能为空！"));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.edtNo));

        log.clear();
        dlg.edtNo->setText("2010");
        dlg.edtName->setText("二〇一〇年");
        dlg.edtDbName->setText("新帐套");
        // A database name outside letters, digits and underscore is refused, here one written in
        // Chinese characters.
        QVERIFY(!dlg.confirm());
        QCOMPARE(log.texts, QStringList("数据库名称只能使用字母、数字和下划线！"));

        log.clear();
        const QString db = test::uniqueDbName();
        dlg.edtDbName->setText(db);
        // a short sentence; the check's figures on request
        log.answers = {true};
        QString details;
        // confirm blocks while the check dialog is open, so a 5 ms timer polls the top-level
        // widgets for a visible dlgYearEndCheck, copies its text and rejects it; stopping the
        // timer first keeps it from acting twice.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QDialog *>(w);
                if (d && d->isVisible() && d->objectName() == "dlgYearEndCheck") {
                    poll.stop();
                    details = d->findChild<QPlainTextEdit *>()->toPlainText();
                    d->reject();
                }
            }
        });
        poll.start();
        QVERIFY(dlg.confirm());
        QCOMPARE(log.texts, QStringList("年终结存完成，新帐套核对无误。是否查看核对明细？"));
        // The four units from stockIn appear as the opening quantity on both sides of the check.
        QVERIFY2(details.contains("期初库存数量合计：4.00 / 4.00"), qPrintable(details));
        QVERIFY(dlg.memCheck->toPlainText().contains("期初库存数量合计：4.00 / 4.00"));
        test::shoot(&dlg, "yearend");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The new database name is now recorded in the master catalogue.
        QVERIFY(Catalogue(*master).databaseNameTaken(db));
    }
};

// QTEST_MAIN builds the application the widgets need and runs each private slot, with init before
// it and cleanup after it.
QTEST_MAIN(TestPeriodDialogs)
#include "tst_perioddialogs.moc"
