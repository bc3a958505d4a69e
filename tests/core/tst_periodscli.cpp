/*
 * Drives the period-closing commands of the command-line tool against a real server on each
 * backend, and checks their exit codes, their messages and the state they leave in the account
 * set. Each test opens a set through the fixture helpers and posts stock-in bills directly through
 * the services. It then runs commands either in-process through run or as the built executable
 * through runCliBinary, and inspects the result through a connection it keeps open. Within a test
 * the order of commands matters, because each step relies on the period that the previous close or
 * cancel left current.
 */
#include "admin/parameters.h"
#include "cli/cli.h"
#include "clisupport.h"
#include "startup/catalogue.h"
#include "testsupport.h"
#include "tradefixture.h"
#include "util/password.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// The period commands of varelo-cli: the dialogs' rules, messages and exit codes.
class TestPeriodsCli : public QObject
{
    Q_OBJECT

    // Each command's output and errors alone.
    static int run(const ServerInfo &server, const QStringList &args, QString *out, QString *err)
    {
        // Clearing both buffers first means each assertion sees only the text of the command just
        // run; otherwise a message from an earlier call could satisfy a later contains check.
        out->clear();
        err->clear();
        return runCliOn(server, args, out, err);
    }

    // A set with one warehouse (主仓库) and one product (P1).
    static std::unique_ptr<TDM> setWithOneProduct(const ServerInfo &server, int *w, int *p,
                                                  QString *db)
    {
        // The lambda writes the new warehouse and product ids through the captured pointers while
        // the set is being opened, and db receives the database name that every command below
        // takes as its first argument.
        return openedAccountSet(
            server,
            [&](TDM &d) {
                *w = addWarehouse(d, "主仓库");
                *p = addProduct(d, "P1");
            },
            db);
    }

    // A stock-in of two units saved, not audited; its number.
    static QString savedStockIn(TDM &dm, int w, int p, QDate date)
    {
        Bill b;
        b.kind = BillKindId::StockIn;
        b.date = date;
        b.setWarehouseId(w);
        b.setBusinessType("采购入库");
        // The triple gives two units at 3, so each bill adds quantity 2 and amount 6; the new-year
        // totals of 4 and 12 in wholeYear rely on these figures.
        appendLines(dm, b, {{p, 2, 3}});
        // An empty number means the save failed; callers test isEmpty rather than a result flag.
        return saveNewBill(dm, b, nullptr);
    }

    // Saves a stock-in bill and audits it. Month-end refuses unaudited bills (see
    // monthEndChecksFirst), so this is the variant the closing tests need.
    static QString stockIn(TDM &dm, int w, int p, QDate date)
    {
        const QString no = savedStockIn(dm, w, p, date);
        // Because of the short-circuit, the audit is only tried when the save produced a number; a
        // failure in either step yields an empty string.
        if (no.isEmpty() || !BillService(dm).audit(BillKindId::StockIn, no).ok)
            return {};
        return no;
    }

private slots:
    void wholeYear_data() { addBackendColumn(); }
    void wholeYear()
    {
        VARELO_TEST_SERVER(server);
        int w = 0, p = 0;
        QString db;
        auto dm = setWithOneProduct(server, &w, &p, &db);
        QVERIFY(dm);
        QVERIFY(!stockIn(*dm, w, p, QDate(2009, 5, 6)).isEmpty());
        QString out, err;

        // Closed into June, a bill there, cancelled back to May, closed again.
        QCOMPARE(run(server,
                     {"month-end", db, "--year", "2009", "--period", "6", "--date", "2009-05-31"},
                     &out, &err),
                 0);
        QVERIFY2(out.contains("月终结存成功！"), qPrintable(out + err));
        QVERIFY(dm->isCurrentPeriod(2009, 6));
        // The June bill belongs to the new current period, and the cancel below has to remove it.
        QVERIFY(!stockIn(*dm, w, p, QDate(2009, 6, 2)).isEmpty());
        QCOMPARE(run(server, {"cancel-month-end", db}, &out, &err), 0);
        QVERIFY(out.contains("取消月终结存已完成！"));
        QVERIFY(dm->isCurrentPeriod(2009, 5));
        // Only the May bill survives the cancel, so rolling back a period also drops the bills
        // posted in it.
        QCOMPARE(countRows(*dm, "select count(*) from 入库单"), 1);
        // Once more: only one period left.
        QCOMPARE(run(server, {"cancel-month-end", db}, &out, &err), 1);
        QVERIFY(err.contains("尚未结帐！"));
        QVERIFY(err.contains("取消月终结存未完成！"));
        QCOMPARE(run(server,
                     {"month-end", db, "--year", "2009", "--period", "6", "--date", "2009-05-31"},
                     &out, &err),
                 0);
        // Closing into period 6 again while 6 is already current is refused with exit 1.
        QCOMPARE(run(server, {"month-end", db, "--year", "2009", "--period", "6"}, &out, &err), 1);
        QVERIFY(err.contains("结存期间不能小于或等于当前年度！"));
        QVERIFY(err.contains("月终结存未完成！"));

        // Carried into a new year, which opens and posts.
        const QString next = uniqueDbName();
        // The set name is built from the last eight characters of the unique database name, so
        // each run gets its own name. The database name itself is the last argument.
        QCOMPARE(run(server, {"year-end", db, "N" + next.right(8), "2010年", next}, &out, &err), 0);
        QVERIFY2(out.contains("年终结存完成！请重新启动系统进入新帐套！"), qPrintable(out + err));
        // Both sides of the opening-stock comparison equal the two units left after the cancel.
        QVERIFY(out.contains("期初库存数量合计：2.00 / 2.00"));
        QVERIFY(out.contains("逐行不一致：0 / 0"));
        auto nd = TDM::connect(server, next);
        QVERIFY(nd);
        loginAdmin(*nd);
        // Opening must be completed in the new set before bills can post there; the 2 carried
        // units plus the new 2 give 4, and the amount 6 + 6 gives 12.
        QVERIFY(OpeningStockService(*nd).complete(2010, 1, QDate(2010, 1, 1)).ok);
        QVERIFY(!stockIn(*nd, w, p, QDate(2010, 1, 4)).isEmpty());
        double qty = 0, amount = 0;
        nd->getStock(w, p, &qty, &amount);
        QCOMPARE(qty, 4.0);
        QCOMPARE(amount, 12.0);

        // The same name again fails without touching anything.
        QCOMPARE(run(server, {"year-end", db, "M" + next.right(8), "2010年", next}, &out, &err), 1);
        QVERIFY(err.contains(next + "已经存在！请重新输入。"));

        // The new year's set initialised: asked first, then emptied.
        nd.reset();
        // Without --yes the command exits 1 and leaves the single product row in place.
        QCOMPARE(run(server, {"initialise", next}, &out, &err), 1);
        auto again = TDM::connect(server, next);
        QVERIFY(again);
        QCOMPARE(countRows(*again, "select count(*) from 货品表"), 1);
        QCOMPARE(run(server, {"initialise", next, "--yes"}, &out, &err), 0);
        QVERIFY(out.contains("系统初始化已完成！系统已回滚到初始状态"));
        QCOMPARE(countRows(*again, "select count(*) from 货品表"), 0);
        QCOMPARE(countRows(*again, "select count(*) from 入库单子表"), 0);
        QVERIFY(!again->isOpeningDone());
    }

    // Month-end and year-end prove the books first, as in the windows: refused with the place of
    // the difference while a running figure disagrees, done once the administrator turns the
    // proof off.
    void closingProvesFirst_data() { addBackendColumn(); }
    void closingProvesFirst()
    {
        VARELO_TEST_SERVER(server);
        int w = 0, p = 0;
        QString db;
        auto dm = setWithOneProduct(server, &w, &p, &db);
        QVERIFY(dm);
        QVERIFY(!stockIn(*dm, w, p, QDate(2009, 5, 6)).isEmpty());
        // The fault under test: a current-stock figure changed behind the program's back.
        execOk(*dm, "update 当前库存表 set 金额=金额+1 where 仓库ID=? and 货品ID=?", {w, p});
        QString out, err;
        QCOMPARE(run(server,
                     {"month-end", db, "--year", "2009", "--period", "6", "--date", "2009-05-31"},
                     &out, &err),
                 1);
        QVERIFY2(err.contains("帐实不符，不能结帐！") && err.contains("当前库存表") &&
                     err.contains("月终结存未完成！"),
                 qPrintable(err));
        // The refused close leaves May current.
        QVERIFY(dm->isCurrentPeriod(2009, 5));
        const QString next = uniqueDbName();
        QCOMPARE(run(server, {"year-end", db, "N" + next.right(8), "2010年", next}, &out, &err), 1);
        QVERIFY2(err.contains("帐实不符，不能结帐！"), qPrintable(err));
        auto master = Catalogue::openMaster(server, nullptr);
        QVERIFY(master);
        // The refused year-end has not registered the new database name in the master catalogue,
        // so nothing was created.
        QVERIFY(!Catalogue(*master).databaseNameTaken(next));
        // The verify command reports the same difference by table name, with exit code 3.
        QCOMPARE(run(server, {"verify", db}, &out, &err), 3);
        QVERIFY2(out.contains("当前库存表"), qPrintable(out));

        Parameters params = loadParameters(*dm);
        // With the check turned off in the parameters, the same close now goes through despite the
        // difference.
        params.checkBeforeClosing = false;
        QVERIFY(saveParameters(*dm, params).ok);
        QCOMPARE(run(server,
                     {"month-end", db, "--year", "2009", "--period", "6", "--date", "2009-05-31"},
                     &out, &err),
                 0);
        QVERIFY2(out.contains("月终结存成功！"), qPrintable(out + err));
        QVERIFY(dm->isCurrentPeriod(2009, 6));
    }

    void operatorAndRights_data() { addBackendColumn(); }
    void operatorAndRights()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        // The setup adds nothing, so only the operator and rights checks are under test.
        auto dm = openedAccountSet(
            server, [](TDM &) {}, &db);
        QVERIFY(dm);
        // No rights are granted to this role in the shown code, so 录入员 is refused past the
        // password check.
        const int role = insertRow(*dm, "insert into 角色表(角色代码,角色名称,排序) values(?,?,?)",
                                   {"002", "录入", 2});
        QVERIFY(insertRow(*dm, "insert into 用户表(用户名,密码,角色ID,排序) values(?,?,?,?)",
                          {"录入员", hashPassword("pw"), role, 2}) > 0);
        QString out, err;
        // the password from the environment, through the built program
        auto as = [&](const QString &password, const QStringList &args) {
            out.clear();
            err.clear();
            // Starts from the process environment and adds only the password variable before
            // running the built executable.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VARELO_PASSWORD", password);
            return runCliBinary(server, args, &out, &err, env);
        };
        QCOMPARE(as("no", {"month-end", db, "--operator", "录入员"}), 1);
        QVERIFY(err.contains("密码不正确！"));
        // The correct password gets past authentication, so the refusal comes from the missing
        // right.
        QCOMPARE(as("pw", {"month-end", db, "--operator", "录入员"}), 1);
        QVERIFY(err.contains("无此项目操作权限！"));
        QCOMPARE(as("pw", {"initialise", db, "--yes", "--operator", "录入员"}), 1);
        QVERIFY(err.contains("无此项目操作权限！"));
        // never as an option value
        QCOMPARE(run(server, {"month-end", db, "--operator", "录入员", "--operator-password", "pw"},
                     &out, &err),
                 2);
        QVERIFY2(err.contains("VARELO_PASSWORD"), qPrintable(err));
        QVERIFY(dm->isOpeningDone());
        // A stocktake refuses both month-end commands.
        execOk(*dm, "update 企业信息表 set 盘点=1");
        QCOMPARE(run(server, {"month-end", db}, &out, &err), 1);
        QVERIFY(err.contains("盘点进行状态中！不能进行月结！"));
        QCOMPARE(run(server, {"cancel-month-end", db}, &out, &err), 1);
        QVERIFY(err.contains("盘点进行状态中！不能进行取消月结！"));
        // Neither refusal added or removed a period row.
        QCOMPARE(periodCount(*dm), 1);
    }

    // The dialog's checks come before what was typed: a set whose opening is not completed says
    // so (it has no period to propose), and unaudited bills are named.
    void monthEndChecksFirst_data() { addBackendColumn(); }
    void monthEndChecksFirst()
    {
        VARELO_TEST_SERVER(server);
        QString fresh;
        QVERIFY(freshTDM(server, &fresh));
        QString out, err;
        // No year or period is given, and the error mentions the unfinished opening rather than a
        // year input error, so the opening check runs before the typed values are examined.
        QCOMPARE(runCliBinary(server, {"month-end", fresh}, &out, &err), 1);
        QVERIFY2(err.contains("期初设置尚未完成！") && !err.contains("年度输入有误"),
                 qPrintable(err));

        int w = 0, p = 0;
        QString db;
        auto dm = setWithOneProduct(server, &w, &p, &db);
        QVERIFY(dm);
        QStringList waiting;
        // Six unaudited stock-ins on the same date give a list longer than the message names.
        for (int i = 0; i < 6; ++i) {
            waiting << savedStockIn(*dm, w, p, QDate(2009, 5, 6));
            QVERIFY(!waiting.last().isEmpty());
        }
        out.clear();
        err.clear();
        QCOMPARE(
            runCliBinary(server, {"month-end", db, "--year", "2009", "--period", "6"}, &out, &err),
            1);
        QVERIFY2(err.contains("有未审核单据，不能进行月终结存！"), qPrintable(err));
        // After sorting, the expectations mean the first four numbers are listed (the fourth
        // followed by 等) and the fifth is left out, so at most four bills are named.
        waiting.sort();
        QVERIFY2(err.contains("未审核单据：入库单 " + waiting.first() + "、") &&
                     err.contains("入库单 " + waiting.at(3) + " 等") &&
                     !err.contains(waiting.at(4)),
                 qPrintable(err));
        QCOMPARE(periodCount(*dm), 1);
    }

private:
    // Each row of 帐套信息表 is one period of the set; the refusals above are checked by this count
    // staying at 1.
    static int periodCount(TDM &dm) { return countRows(dm, "select count(*) from 帐套信息表"); }
};

QTEST_GUILESS_MAIN(TestPeriodsCli)
#include "tst_periodscli.moc"
