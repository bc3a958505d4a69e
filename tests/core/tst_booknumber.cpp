/*
 * Tests the rule for which numbers the books can hold. isBookNumber and isBookNumberText accept
 * finite values below 1e11 in magnitude and refuse the limit itself, larger values, NaN and
 * infinity. The database tests push refused values through each entry point: bill save, opening
 * stock, opening balances, the product dictionary check, parameters, a payment and a batch step.
 * Each must give the bookNumberMessage for the named input and leave its tables without new rows.
 */
#include "admin/parameters.h"
#include "cli/batch.h"
#include "framework/dictionary.h"
#include "masterdata/dictionaries.h"
#include "money/accounts.h"
#include "testsupport.h"
#include "tradefixture.h"
#include "util/booknumber.h"

#include <QtTest>
#include <limits>

using namespace varelo;
using namespace varelo::test;

namespace {
// Shared special values for the data rows: a quiet NaN and positive infinity.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Numbers the books cannot hold exactly (|value| ≥ 1000亿), NaN and infinity are refused where
// they enter, with a message naming the input, and nothing is written.
class TestBookNumber : public QObject
{
    Q_OBJECT

private slots:
    void range_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("held");
        QTest::newRow("zero") << 0.0 << true;
        // 99999999999.99 is just under 1e11 and still held; the limit row shows 1e11 itself is
        // refused, so the bound is exclusive.
        QTest::newRow("just below") << 99999999999.99 << true;
        QTest::newRow("negative below") << -99999999999.0 << true;
        QTest::newRow("limit") << 1e11 << false;
        QTest::newRow("negative limit") << -1e11 << false;
        QTest::newRow("1e20") << 1e20 << false;
        QTest::newRow("1e308") << 1e308 << false;
        QTest::newRow("NaN") << kNaN << false;
        // This row passes negative infinity; the sign does not change the refusal.
        QTest::newRow("infinity") << -kInf << false;
    }
    void range()
    {
        QFETCH(double, value);
        QFETCH(bool, held);
        QCOMPARE(isBookNumber(value), held);
        // The text form uses 17 significant digits so the double survives the round trip; NaN and
        // infinity become their text spellings, which must be refused as well.
        QCOMPARE(isBookNumberText(QString::number(value, 'g', 17)), held);
    }

    // A bill line or header amount out of range is refused at save; no bill is stored.
    void billRefusedAtSave_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("message");
        const QString qty = bookNumberMessage(QStringLiteral("数量"));
        const QString price = bookNumberMessage(QStringLiteral("单价"));
        const QString amount = bookNumberMessage(QStringLiteral("金额"));
        // The backend is a plain data column here rather than addBackendColumn, because each row
        // is added once per backend inside this loop.
        for (const char *b : {"sqlite", "postgresql"}) {
            const QString be = QString::fromLatin1(b);
            QTest::addRow("%s 1e20 units", b) << be << 1e20 << 1.0 << qty;
            QTest::addRow("%s 1e308 units", b) << be << 1e308 << 1.0 << qty;
            QTest::addRow("%s price 1e308", b) << be << 1.0 << 1e308 << price;
            QTest::addRow("%s NaN units", b) << be << kNaN << 1.0 << qty;
            QTest::addRow("%s infinite price", b) << be << 1.0 << kInf << price;
            // Each figure fits, their product does not.
            QTest::addRow("%s amount 1e12", b) << be << 1e6 << 1e6 << amount;
            // 99999999999 × 1 stays below 1e11, so this row expects success and carries an empty
            // message.
            QTest::addRow("%s largest held", b) << be << 99999999999.0 << 1.0 << QString();
        }
    }
    void billRefusedAtSave()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(QString, message);
        int w = 0, p = 0;
        auto dm = openedAccountSet(server, [&](TDM &dm) {
            w = addWarehouse(dm, "主仓库");
            p = addProduct(dm, "P001");
        });
        QVERIFY(dm);
        Result r;
        const QString no = saveBill(*dm, BillKindId::StockIn, w, {{p, qty, price}},
                                    QStringLiteral("其他入库"), &r);
        if (message.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.message));
            // The held row is audited and its stock balance must equal the quantity, so the
            // largest value is stored without rounding.
            QVERIFY(BillService(*dm).audit(BillKindId::StockIn, no));
            QCOMPARE(stockState(*dm, w, p).balQty, qty);
            return;
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        // Both header and line tables stay empty after a refusal.
        QCOMPARE(countRows(*dm, "select count(*) from 入库单"), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 入库单子表"), 0);
    }

    // Every other way in: a payment's amount, opening stock, opening balances, a product price,
    // the round-off limit and a batch step.
    void otherEntries_data() { addBackendColumn(); }
    void otherEntries()
    {
        VARELO_TEST_SERVER(server);
        auto dm = freshTDM(server);
        QVERIFY(dm);
        loginAdmin(*dm);
        const int w = addWarehouse(*dm, "主仓库");
        const int p = addProduct(*dm, "P001");
        const int company = addCompany(*dm, "华东");
        const int account = addAccount(*dm, "银行一");
        QVERIFY(w > 0 && p > 0 && company > 0 && account > 0);

        OpeningStockRow row;
        row.warehouseId = w;
        row.productId = p;
        row.quantity = 1e20;
        row.cost = 1;
        Result r = OpeningStockService(*dm).save(row);
        // The message names the failing field; quantity is reset before cost is spoiled, so each
        // check is reached on its own.
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("数量")));
        row.quantity = 1;
        row.cost = kNaN;
        r = OpeningStockService(*dm).save(row);
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("成本价")));
        QCOMPARE(countRows(*dm, "select count(*) from 期初库存表"), 0);

        r = saveAccountBalance(*dm, account, kNaN);
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("金额")));
        r = saveCounterpartyBalance(*dm, company, 0, kInf);
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("应付款")));
        // Neither refused balance leaves a nonzero amount in its table.
        QCOMPARE(countRows(*dm, "select count(*) from 当前帐户表 where 金额<>0"), 0);
        QCOMPARE(countRows(*dm, "select count(*) from 当前应收应付表 where 应付款<>0"), 0);

        // The product dictionary is found by its table name; checkRecord reports the offending
        // column along with the message.
        const DictionaryDescriptor *products = nullptr;
        for (const DictionaryDescriptor &d : dictionaries()) {
            if (d.table == QStringLiteral("货品表"))
                products = &d;
        }
        QVERIFY(products);
        const QVariantMap product{{QStringLiteral("货品编号"), QStringLiteral("P002")},
                                  {QStringLiteral("货品名称"), QStringLiteral("螺丝")},
                                  {QStringLiteral("类别ID"), 1},
                                  {QStringLiteral("零售价"), QStringLiteral("1e20")}};
        const auto problem = checkRecord(*products, product);
        QVERIFY(problem);
        QCOMPARE(problem->column, QStringLiteral("零售价"));
        QCOMPARE(problem->message, bookNumberMessage(QStringLiteral("零售价")));

        Parameters params = loadParameters(*dm);
        params.roundOffLimit = 1e20;
        r = saveParameters(*dm, params);
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("抹零限额")));
        // The refused limit is not stored: loading again gives 0.
        QCOMPARE(loadParameters(*dm).roundOffLimit, 0.0);

        QVERIFY(completeOpening(*dm));
        Bill pay;
        pay.kind = BillKindId::Payment;
        pay.date = openingDay();
        pay.fields.insert(QStringLiteral("帐户ID"), account);
        pay.fields.insert(QStringLiteral("收支类型"), QStringLiteral("付货款"));
        pay.fields.insert(QStringLiteral("金额"), 1e20);
        r = BillService(*dm).save(pay, BillMode::New);
        QCOMPARE(r.message, bookNumberMessage(QStringLiteral("金额")));
        QCOMPARE(countRows(*dm, "select count(*) from 付款单"), 0);

        // A batch applies the same rule as the window.
        QString text;
        QTextStream s(&text);
        // 1e20 arrives as a JSON number; the batch's message must contain the same quantity
        // message the window gives, and no bill is written.
        r = runBatch(*dm, R"({"operator": "管理员", "steps": [
            {"op": "save-bill", "kind": "入库单", "date": "2009-05-04", "仓库": "主仓库",
             "业务类型": "其他入库", "lines": [{"货品": "P001", "数量": 1e20, "单价": 1}]}]})",
                     s);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(bookNumberMessage(QStringLiteral("数量"))),
                 qPrintable(r.message));
        QCOMPARE(countRows(*dm, "select count(*) from 入库单"), 0);
    }
};

QTEST_GUILESS_MAIN(TestBookNumber)
#include "tst_booknumber.moc"
