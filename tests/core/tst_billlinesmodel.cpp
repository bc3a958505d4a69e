/*
 * Tests the line model of a bill being edited. Row edits (append, remove, replace, reset) keep the
 * vertical header numbering rows from 1 and keep the amount total in step. The column set follows
 * the bill kind, and captions and visibility can be set per column. Each test attaches
 * QAbstractItemModelTester, so any inconsistent signal or index fails the test.
 */
#include "inventory/billlinesmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace varelo;

// The line grid's model of a bill being edited.
class TestBillLinesModel : public QObject
{
    Q_OBJECT

    static BillLine line(int product, double qty, double price)
    {
        // The amount is set to qty × price here, so the model's sum is checked against the lines'
        // own amounts; for example, line(1, 2, 1.5) gives 3.
        BillLine l;
        l.productId = product;
        l.productCode = QString("P%1").arg(product);
        l.quantity = qty;
        l.price = price;
        l.amount = qty * price;
        return l;
    }

private slots:
    void editsKeepRowNumbersAndTotal()
    {
        BillLinesModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&m, &BillLinesModel::linesChanged);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("序号"));
        const int qty = m.columnOf("数量"), amount = m.columnOf("金额"),
                  code = m.columnOf("货品编号");
        // Column 0 is the row-number column, so each looked-up field must sit after it; columnOf
        // gives -1 for a caption the current kind lacks, as the second test shows.
        QVERIFY(qty > 0 && amount > 0 && code > 0);

        m.appendLine(line(1, 2, 1.5));
        m.appendLine(line(2, 1, 4));
        m.appendLine(line(3, 3, 0.1));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.headerData(2, Qt::Vertical).toInt(), 3);
        QCOMPARE(m.data(m.index(1, code)).toString(), QString("P2"));
        // 3 × 0.1 is not exactly 0.3 as a double; the cell text is expected to equal 0.3 formatted
        // with 15 significant digits, which hides that binary error.
        QCOMPARE(m.data(m.index(2, amount)).toString(), QString::number(0.3, 'g', 15));
        QCOMPARE(m.sumOfAmounts(), 3 + 4 + 3 * 0.1);

        m.removeLine(0);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.line(0).productId, 2);
        m.replaceLine(1, line(9, 5, 2));
        QCOMPARE(m.data(m.index(1, qty)).toDouble(), 5.0);
        // After the first line is removed and the second replaced, the lines are (2, 1, 4) and (9,
        // 5, 2): 4 + 10 = 14.
        QCOMPARE(m.sumOfAmounts(), 14.0);
        m.removeLine(7); // out of range: nothing
        QCOMPARE(m.rowCount(), 2);
        // Three appends, one remove and one replace emit linesChanged five times; the out-of-range
        // remove adds none.
        QCOMPARE(changed.count(), 5);

        m.setLines({});
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.sumOfAmounts(), 0.0);
    }

    void columnsFollowTheKind()
    {
        BillLinesModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m.columnOf("帐面数量"), -1);
        m.setKind(billKind(BillKindId::Stocktake));
        const int book = m.columnOf("帐面数量");
        QVERIFY(book > 0);
        BillLine l = line(1, 2, 3);
        l.extra.insert("帐面数量", 7.0);
        m.appendLine(l);
        QCOMPARE(m.data(m.index(0, book)).toString(), QString("7"));
        m.setCaption(book, "账面数");
        QCOMPARE(m.headerData(book, Qt::Horizontal).toString(), QString("账面数"));
        m.setFieldVisible(book, false);
        QVERIFY(!m.isFieldVisible(book));
        QVERIFY(m.isFieldVisible(0));
    }
};

QTEST_GUILESS_MAIN(TestBillLinesModel)
#include "tst_billlinesmodel.moc"
