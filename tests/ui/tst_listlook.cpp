/*
 * Checks the default look of two lists, a query list of audited purchase receipts and a product
 * picker, before any layout has been saved. init opens a fresh SQLite account set seeded with a
 * warehouse, a product and a company, and publishes it as app().dm for the windows to use; cleanup
 * clears that pointer before releasing the set. Each test builds its data, opens the window, waits
 * for it to be exposed, then checks column visibility, widths and formatted values through the
 * helpers. keepPicture writes a screenshot only when an environment variable names a folder.
 */
#include "../core/tradefixture.h"
#include "framework/appcontext.h"
#include "masterdata/dictionaries.h"
#include "masterdata/installmasterdata.h"
#include "masterdata/masterwindows.h"
#include "masterdata/tfrmlistdictionary.h"
#include "trade/installtrade.h"
#include "trade/tfrmlistcgxs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// Keeps a picture of the window when VARELO_SCREENSHOT_DIR names a folder (to look at).
void keepPicture(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VARELO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Only the first column whose header equals the field is judged: it must be visible and at least
// as wide as that row's text in the grid's font. A header that matches no column gives false.
bool columnShowsWhole(QTableView *grid, const QString &field, int row)
{
    auto *m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (m->headerData(c, Qt::Horizontal).toString() != field)
            continue;
        const QString text = m->index(row, c).data().toString();
        return !grid->isColumnHidden(c) &&
               grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text);
    }
    return false;
}

// A field with no matching header counts as not shown, so a check for a hidden column also passes
// when the column is absent.
bool shown(QTableView *grid, const QString &field)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == field)
            return !grid->isColumnHidden(c);
    }
    return false;
}

} // namespace

// Lists as a clerk reads them: the query list of audited bills and a picker, with their
// default layouts (nothing saved yet).
class TestListLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // IDs returned by the seeding helpers; the tests use them to save the bill and to update the
    // product's price.
    int m_w = 0, m_p = 0, m_supplier = 0;

private slots:
    void initTestCase()
    {
        installMasterDataWindows();
        installTradeWindows();
    }

    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        m_dm = test::openedAccountSet(server, [this](TDM &dm) {
            m_w = test::addWarehouse(dm, "主仓库");
            m_p = test::addProduct(dm, "P001", "十字槽盘头螺钉 M4×20");
            m_supplier = test::addCompany(dm, "华东五金");
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
    }

    void cleanup()
    {
        // Cleared before the reset so the application never holds a pointer to a destroyed set.
        app().dm = nullptr;
        m_dm.reset();
    }

    void queryListReads()
    {
        const QString no = test::saveTradeBill(*m_dm, BillKindId::PurchaseReceipt, m_w, m_supplier,
                                               {{m_p, 10, 2.5}});
        QVERIFY(!no.isEmpty());
        QVERIFY(BillService(*m_dm).audit(BillKindId::PurchaseReceipt, no).ok);

        TfrmListCGSHD list;
        // Sized to the minimum width so the width check on the filter boxes covers the tightest
        // layout.
        list.resize(list.minimumWidth(), 420);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The filter boxes keep room for a name even at the smallest window.
        for (QComboBox *box : {list.cbbDepart, list.cbbType})
            QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance("销售一部张三"),
                     qPrintable(box->objectName()));
        // From the opening day and filtered to audited bills, so the one audited receipt falls
        // inside the query.
        list.pdate1->setDate(test::openingDay());
        list.cbbSH->setCurrentText("已审核");
        list.query();
        QCOMPARE(list.model()->rowCount(), 1);
        QTableView *grid = list.grid();
        // Numbers and dates whole, flags as words, ID columns hidden.
        QVERIFY(columnShowsWhole(grid, "单号", 0));
        QVERIFY(columnShowsWhole(grid, "日期", 0));
        QVERIFY(!shown(grid, "仓库ID"));
        QVERIFY(!shown(grid, "往来单位ID"));
        const int audited = list.model()->columnOf("审核");
        QVERIFY(audited > 0);
        QCOMPARE(list.model()->data(list.model()->index(0, audited)).toString(), QString("是"));
        const int total = list.model()->columnOf("总金额");
        QVERIFY(total > 0);
        // One line of 10 at 2.5 gives 25, shown with two decimals.
        QCOMPARE(list.model()->data(list.model()->index(0, total)).toString(), QString("25.00"));
        keepPicture(&list, "querylist");
    }

    void pickerReads()
    {
        // The price is set directly in the table so the picker has a non-zero value to format as
        // 2.50.
        test::execOk(*m_dm, "update 货品表 set 采购价=2.5 where ID=?", {m_p});
        std::unique_ptr<TfrmListDictionary> picker(
            createDictionaryList(*dictionary("Product"), TfrmBaseList::Select));
        picker->openList();
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker.get()));
        QTableView *grid = picker->grid();
        QVERIFY(columnShowsWhole(grid, "货品名称", 0));
        QVERIFY(!shown(grid, "类别ID"));
        QVERIFY(!shown(grid, "排序"));
        ListModel *m = picker->model();
        QCOMPARE(m->data(m->index(0, m->columnOf("停用"))).toString(), QString("否"));
        QCOMPARE(m->data(m->index(0, m->columnOf("采购价"))).toString(), QString("2.50"));
        keepPicture(picker.get(), "picker");
        picker->reject();
    }
};

QTEST_MAIN(TestListLook)
#include "tst_listlook.moc"
