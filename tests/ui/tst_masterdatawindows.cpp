/*
 * Drives the master-data list and edit dialogs, the account dialog and the two balance dialogs
 * through their widgets, on a data set opened by test::openCurrentSet for each test. Lists are
 * built directly from a dictionary descriptor picked by key. Edit dialogs and pickers are modal,
 * so each check runs in a test::whenShown callback registered before the click that opens the
 * dialog. The callback sets a flag that the test checks afterwards, and holds a closeAtEnd guard
 * so a failed check cannot leave a modal loop waiting. MessageLog records the text of every
 * message and feeds queued yes/no answers, which decide whether a dialog goes on adding after a
 * save. Test data is added with add, through saveDictionaryRecord, and read back with value.
 */
#include "admin/actionregistry.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/dictionary.h"
#include "framework/tfamsearch.h"
#include "framework/tfrmfilter.h"
#include "masterdata/dictionaries.h"
#include "masterdata/installmasterdata.h"
#include "masterdata/masterwindows.h"
#include "masterdata/tfrmlistcompany.h"
#include "masterdata/tfrmlistdictionary.h"
#include "masterdata/tfrmlistproduct.h"
#include "masterdata/tlookupedit.h"
#include "money/accounts.h"
#include "money/tfrmeditrjz.h"
#include "money/tfrmlistaccount.h"
#include "uifixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

const DictionaryDescriptor &desc(const char *key)
{
    // Dereferences the descriptor found for the key, so the key must name a known dictionary.
    return *anyDescriptor(QString::fromUtf8(key));
}

std::unique_ptr<TfrmListDictionary> openList(const char *key, int mode = TfrmBaseList::Browse)
{
    // The caller owns the list through the unique_ptr. openList loads its rows before it is
    // returned, so tests can read the model at once.
    std::unique_ptr<TfrmListDictionary> list(createDictionaryList(desc(key), mode));
    list->openList();
    return list;
}

QLineEdit *edit(QWidget *dlg, const char *name)
{
    // Finds a line edit by object name and returns null if there is none, so a wrong name fails at
    // first use.
    return dlg->findChild<QLineEdit *>(QString::fromUtf8(name));
}

// Types a name into a look-up field and leaves it.
void typeInto(TLookupEdit *k, const QString &text)
{
    // setText does not emit editingFinished, so the signal is emitted by hand to run the look-up
    // as if the user had left the field.
    k->lineEdit()->setText(text);
    emit k->lineEdit()->editingFinished();
}

void save(QWidget *dlg)
{
    // Button1 is the save button in each of these dialogs.
    dlg->findChild<QPushButton *>("Button1")->click();
}

// Closes a modal dialog at the end of a check, so that a failed check cannot leave it open.
auto closeAtEnd(QDialog *dlg)
{
    // The guard runs when the scope ends, also when a failed QCOMPARE returns early from the
    // callback. It rejects the dialog only if it is still open.
    return qScopeGuard([dlg] {
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
    });
}

} // namespace

// The master-data, account and balance windows driven through their widgets.
class TestMasterDataWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDM> m_dm;

    // Saves through the same path as the dialogs, with the arguments 1 and 0. It returns the new
    // id, or -1 when the Result is not ok.
    qint64 add(const char *key, const QVariantMap &values)
    {
        qint64 id = 0;
        const Result r = saveDictionaryRecord(*m_dm, desc(key), 1, 0, values, &id);
        return r.ok ? id : -1;
    }
    QVariant value(const QString &text, const QVariantList &values = {})
    {
        // Runs one query with bound values and returns its single scalar result.
        return sql::scalar(m_dm->conn(), text, values);
    }

private slots:
    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
    }
    void cleanup()
    {
        // Closes every visible top-level window and processes their deferred deletions before
        // app().dm is cleared and the module freed, so no window outlives the data module.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app().dm = nullptr;
        m_dm.reset();
    }

    // The test bodies are defined below, after the class.
    void productSeries();
    void productTypeLookup();
    void numericKeys();
    void retiredProductsInThePicker();
    void employeeDepartment();
    void currencyAndDirections();
    void reservedCounterparty();
    void accountDialog();
    void balanceDialogs();
    void everyActionOpensItsWindow();
};

void TestMasterDataWindows::productSeries()
{
    test::MessageLog log;
    const qint64 metal = add("ProductType", {{"类别名称", "五金"}});
    // The answers are used in order by the "go on adding?" question after each save: yes after A1,
    // no after A2.
    log.answers = {true, false}; // go on adding after the first product, not after the second
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->objectName(), QStringLiteral("frmEditProduct"));
        QCOMPARE(dlg->titleText(), QStringLiteral("新增货品资料"));
        edit(dlg, "edtNumber")->setText("A1");
        edit(dlg, "edtName")->setText("螺丝");
        // The partial name 五 resolves to the single type 五金.
        typeInto(dlg->lookup("类别ID"), "五");
        edit(dlg, "edtBarCode")->setText("690123");
        edit(dlg, "edtUnit")->setText("个");
        edit(dlg, "edtLSJ")->setText("2.5");
        edit(dlg, "edtHighLimit")->setText("100");
        dlg->findChild<QCheckBox *>("chkStop")->setChecked(true);
        const QTemporaryDir shots; // never a fixed path: two runs must not collide
        QVERIFY(dlg->grab().save(shots.filePath("product_dialog.png")));
        // With the "go on adding" answer yes, the dialog stays open in add mode for the next
        // product.
        save(dlg);
        // Code, name and 停用 are cleared; type, barcode, prices and limits stay.
        QCOMPARE(edit(dlg, "edtNumber")->text(), QString());
        QCOMPARE(edit(dlg, "edtName")->text(), QString());
        QVERIFY(!dlg->findChild<QCheckBox *>("chkStop")->isChecked());
        QCOMPARE(dlg->lookup("类别ID")->text(), QStringLiteral("五金"));
        QCOMPARE(edit(dlg, "edtBarCode")->text(), QStringLiteral("690123"));
        QCOMPARE(edit(dlg, "edtLSJ")->text(), QStringLiteral("2.5"));
        QCOMPARE(edit(dlg, "edtHighLimit")->text(), QStringLiteral("100"));
        // A kept text is selected when the clerk comes to it, by mouse or key: typing replaces it.
        QTest::mouseClick(edit(dlg, "edtUnit"), Qt::LeftButton);
        // Processes pending events so the selection set up by the click takes effect before it is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(edit(dlg, "edtUnit")->selectedText(), QStringLiteral("个"));
        QTest::keyClicks(edit(dlg, "edtUnit"), "只");
        QCOMPARE(edit(dlg, "edtUnit")->text(), QStringLiteral("只"));
        edit(dlg, "edtNumber")->setText("A2");
        edit(dlg, "edtName")->setText("螺母");
        // A barcode is one product's: the kept one must be changed.
        edit(dlg, "edtBarCode")->setText("690124");
        // The second answer is no, so the dialog closes after saving A2, and the btnAddNew click
        // returns.
        save(dlg);
        checked = true;
    });
    auto list = openList("Product");
    // The click opens the dialog modally, and the callback above runs inside it.
    list->button("btnAddNew")->click();
    QVERIFY(checked);
    QCOMPARE(list->model()->rowCount(), 2);
    const auto rows = sql::rows(
        m_dm->conn(), "select 货品编号,类别ID,零售价,停用,条形码 from 货品表 order by ID");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].value("货品编号").toString(), QStringLiteral("A2"));
    QCOMPARE(rows[1].value("类别ID").toLongLong(), metal);
    QCOMPARE(rows[1].value("零售价").toDouble(), 2.5);
    // A1 was saved with 停用 set. The box was cleared for A2, so A2 is saved active.
    QCOMPARE(rows[0].value("停用").toInt(), 1);
    QCOMPARE(rows[1].value("停用").toInt(), 0);
    QVERIFY(log.texts.isEmpty() || !log.texts.contains("保存出现错误!"));

    // Changing: every column comes back into its control, the type by name.
    checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->titleText(), QStringLiteral("修改货品资料"));
        QCOMPARE(edit(dlg, "edtNumber")->text(), QStringLiteral("A1"));
        QCOMPARE(dlg->lookup("类别ID")->text(), QStringLiteral("五金"));
        QCOMPARE(dlg->lookup("类别ID")->id(), metal);
        QVERIFY(dlg->findChild<QCheckBox *>("chkStop")->isChecked());
        // An empty purchase price is accepted on save, while the retail price changes to 3.
        edit(dlg, "edtCGJ")->setText("");
        edit(dlg, "edtLSJ")->setText("3");
        save(dlg);
        checked = true;
    });
    // Selects A1's row by id, so btnEdit opens that record.
    list->locateId(value("select ID from 货品表 where 货品编号='A1'").toLongLong());
    list->button("btnEdit")->click();
    QVERIFY(checked);
    QCOMPARE(value("select 零售价 from 货品表 where 货品编号='A1'").toDouble(), 3.0);
    // The barcode shown when loading is saved back unchanged.
    QCOMPARE(value("select 条形码 from 货品表 where 货品编号='A1'").toString(),
             QStringLiteral("690123"));
    // The product list has its filter, export and search bar.
    QVERIFY(list->button("btnFilter") && list->button("btnAsSave"));
    QVERIFY(list->searchBar());
}

void TestMasterDataWindows::productTypeLookup()
{
    test::MessageLog log;
    add("ProductType", {{"类别名称", "五金配件"}});
    const qint64 wood = add("ProductType", {{"类别名称", "木材"}});
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // The look-up is bound to column 类别ID, with its own line edit and pick button.
        TLookupEdit *type = dlg->lookup("类别ID");
        QCOMPARE(type->lineEdit()->objectName(), QStringLiteral("edtProductType"));
        QVERIFY(type->button()->objectName() == QStringLiteral("btnGetProductType"));
        // "配件" matches only the type 五金配件, whose full name replaces the typed text.
        typeInto(type, "配件");
        QCOMPARE(type->text(), QStringLiteral("五金配件"));
        // No match: the message, the field emptied.
        typeInto(type, "塑料");
        QCOMPARE(log.texts.last(), QStringLiteral("无此货品类别请检查输入！"));
        QCOMPARE(type->text(), QString());
        // The save checks name, code and type in this order.
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("请输入货品名称"));
        edit(dlg, "edtName")->setText("板");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("请输入货品编号"));
        edit(dlg, "edtNumber")->setText("W1");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("请输入货品类别"));
        // The pick button takes the picked type.
        test::whenShown<TfrmListDictionary>([wood](TfrmListDictionary *picker) {
            const auto guard = closeAtEnd(picker);
            QCOMPARE(picker->title(), QStringLiteral("货品类别"));
            QCOMPARE(picker->minimumWidth(), 635);
            picker->locateId(wood);
            picker->button("btnSelect")->click();
        });
        type->button()->click();
        QCOMPARE(type->text(), QStringLiteral("木材"));
        QCOMPARE(type->id(), wood);
        // Answering no closes the dialog after W1 is saved with the picked type.
        log.answers = {false};
        save(dlg);
        checked = true;
    });
    openList("Product")->button("btnAddNew")->click();
    QVERIFY(checked);
    QCOMPARE(value("select 类别ID from 货品表 where 货品编号='W1'").toLongLong(), wood);
}

void TestMasterDataWindows::numericKeys()
{
    test::MessageLog log;
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // Digits and one decimal point; no sign, letters or second point.
        for (const char *name : {"edtLSJ", "edtPFJ", "edtCGJ", "edtHighLimit", "edtLowLimit"}) {
            QLineEdit *e = edit(dlg, name);
            QTest::keyClicks(e, "1a2.3.4-");
            QCOMPARE(e->text(), QStringLiteral("12.34"));
        }
        // A lone point does not convert: the save stops with the message.
        edit(dlg, "edtNumber")->setText("X");
        edit(dlg, "edtName")->setText("X");
        // The type is filled directly, so the save passes the required-field checks and reaches
        // the number conversion.
        dlg->lookup("类别ID")->setValue(1, "任意");
        // A lone point passes the key filter but cannot be converted to a number.
        edit(dlg, "edtLSJ")->setText(".");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("“.”不是有效的数字！"));
        // The dialog stays open after the failed conversion, so the clerk can correct the value.
        QVERIFY(dlg->isVisible());
        dlg->reject();
        checked = true;
    });
    openList("Product")->button("btnAddNew")->click();
    QVERIFY(checked);
    // Nothing is saved, because the conversion failed and the dialog was then rejected.
    QCOMPARE(value("select count(*) from 货品表").toInt(), 0);
}

void TestMasterDataWindows::retiredProductsInThePicker()
{
    test::MessageLog log;
    const qint64 type = add("ProductType", {{"类别名称", "五金"}});
    const qint64 active = add(
        "Product", {{"货品编号", "A1"}, {"货品名称", "在用"}, {"类别ID", type}, {"单位", "个"}});
    const qint64 retired =
        add("Product", {{"货品编号", "A2"}, {"货品名称", "停用品"}, {"类别ID", type}, {"停用", 1}});
    // The list window shows both, the picker only the active one.
    QCOMPARE(openList("Product")->model()->rowCount(), 2);
    bool checked = false;
    test::whenShown<TfrmListDictionary>([&](TfrmListDictionary *picker) {
        const auto guard = closeAtEnd(picker);
        // The picker hides retired products by default.
        QCOMPARE(picker->model()->rowCount(), 1);
        QCOMPARE(picker->model()->idAt(0), active);
        // A filter replaces the where part " and 停用=0".
        test::whenShown<TfrmFilter>([](TfrmFilter *f) {
            const auto guard = closeAtEnd(f);
            TfamConditon *row = f->conditions().first();
            row->cbbItem()->setCurrentIndex(row->cbbItem()->findText("停用"));
            row->cbbOper()->setCurrentIndex(row->cbbOper()->findText("等于"));
            row->cbbValue()->setCurrentIndex(row->cbbValue()->findText("是"));
            f->accept();
        });
        // The filter "停用 等于 是" replaces the default condition, so only the retired product
        // remains.
        picker->button("btnFilter")->click();
        QCOMPARE(picker->model()->rowCount(), 1);
        QCOMPARE(picker->model()->idAt(0), retired);
        picker->locateId(retired);
        picker->button("btnSelect")->click();
        checked = true;
    });
    ProductInfo p;
    // pickProduct opens the picker with no parent and fills p from the chosen row, the type by
    // name.
    QVERIFY(pickProduct(nullptr, &p));
    QVERIFY(checked);
    QCOMPARE(p.id, int(retired));
    QCOMPARE(p.code, QStringLiteral("A2"));
    QCOMPARE(p.name, QStringLiteral("停用品"));
    QCOMPARE(p.typeName, QStringLiteral("五金"));
}

void TestMasterDataWindows::employeeDepartment()
{
    test::MessageLog log;
    const qint64 sales = add("Depart", {{"部门代码", "D1"}, {"部门名称", "销售部"}});
    const qint64 buying = add("Depart", {{"部门代码", "D2"}, {"部门名称", "采购部"}});
    log.answers = {true, false};
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        TLookupEdit *dep = dlg->lookup("部门ID");
        QCOMPARE(dep->lineEdit()->objectName(), QStringLiteral("edtDepart"));
        QCOMPARE(dep->button()->objectName(), QStringLiteral("btnGetDepart"));
        edit(dlg, "edtName")->setText("张三");
        // Unknown text: the message, the text stays, nothing saved with it.
        typeInto(dep, "财务");
        QCOMPARE(log.texts.last(), QStringLiteral("无此部门请检查输入！"));
        QCOMPARE(dep->text(), QStringLiteral("财务"));
        // Saving with the unknown department adds exactly one message, the same refusal again, and
        // stores no employee.
        const int before = int(log.texts.size());
        save(dlg);
        QCOMPARE(log.texts.size(), before + 1);
        QCOMPARE(log.texts.last(), QStringLiteral("无此部门请检查输入！"));
        QCOMPARE(value("select count(*) from 员工表").toInt(), 0);
        // By code; the name replaces the text.
        typeInto(dep, "D1");
        QCOMPARE(dep->text(), QStringLiteral("销售部"));
        save(dlg);
        // Going on adding keeps the department; the double-click opens the picker.
        QCOMPARE(dep->text(), QStringLiteral("销售部"));
        QCOMPARE(edit(dlg, "edtName")->text(), QString());
        test::whenShown<TfrmListDictionary>([buying](TfrmListDictionary *picker) {
            const auto guard = closeAtEnd(picker);
            QCOMPARE(picker->objectName(), QStringLiteral("frmListDepart"));
            picker->locateId(buying);
            picker->selectRecord();
        });
        // A double-click on the look-up's line edit opens the department picker, and selectRecord
        // takes the row located by id.
        QTest::mouseDClick(dep->lineEdit(), Qt::LeftButton);
        QCOMPARE(dep->text(), QStringLiteral("采购部"));
        edit(dlg, "edtName")->setText("李四");
        save(dlg);
        checked = true;
    });
    auto list = openList("Employee");
    list->button("btnAddNew")->click();
    QVERIFY(checked);
    QCOMPARE(value("select 部门ID from 员工表 where 员工姓名='张三'").toLongLong(), sales);
    QCOMPARE(value("select 部门ID from 员工表 where 员工姓名='李四'").toLongLong(), buying);
    // The list shows the department's name; the search bar searches the view.
    QCOMPARE(list->model()->value(0, "所属部门").toString(), QStringLiteral("销售部"));
    QVERIFY(list->searchBar());
    // Searching 所属部门 for "采购" moves the current row to 李四, whose department is 采购部.
    list->searchBar()->cbbItem()->setCurrentIndex(
        list->searchBar()->cbbItem()->findText("所属部门"));
    list->searchBar()->edtValue()->setText("采购");
    QVERIFY(list->searchBar()->search());
    QCOMPARE(list->model()->value(list->currentRow(), "员工姓名").toString(),
             QStringLiteral("李四"));

    // A department with an employee cannot be deleted.
    auto departs = openList("Depart");
    // 张三 still references 销售部, so the delete is refused and both departments stay.
    departs->locateId(sales);
    departs->button("btnDelete")->click();
    QCOMPARE(log.texts.last(), QStringLiteral("记录已被引用,不能被删除!"));
    QCOMPARE(departs->model()->rowCount(), 2);
}

void TestMasterDataWindows::currencyAndDirections()
{
    test::MessageLog log;
    // One answer, no, so the dialog closes after the single save.
    log.answers = {false};
    test::whenShown<TfrmEditDictionary>([](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        edit(dlg, "edtName")->setText("美元");
        // The rate field refuses the minus sign and letters. The field stays empty and saves as 0.
        QTest::keyClicks(edit(dlg, "edtTaxi"), "-x");
        QCOMPARE(edit(dlg, "edtTaxi")->text(), QString());
        save(dlg);
    });
    openList("MoneyType")->button("btnAddNew")->click();
    QCOMPARE(value("select 货币汇率 from 币种表 where 货币名称='美元'").toDouble(), 0.0);

    // A new type starts inbound and going on adding keeps the direction; a stored 出库 loads
    // into the second button.
    log.answers = {true, false};
    test::whenShown<TfrmEditDictionary>([](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // The 出入库 column is edited by two radio buttons, 入库 first, checked for a new record.
        const QList<QRadioButton *> rbs = dlg->choiceButtons("出入库");
        QCOMPARE(rbs.size(), 2);
        QCOMPARE(rbs[0]->text(), QStringLiteral("入库"));
        QVERIFY(rbs[0]->isChecked());
        edit(dlg, "edtName")->setText("盘亏");
        rbs[1]->setChecked(true);
        save(dlg);
        // Going on adding keeps 出库 checked, so 报损 is also stored as 出库.
        QVERIFY(rbs[1]->isChecked());
        edit(dlg, "edtName")->setText("报损");
        save(dlg);
    });
    auto types = openList("IOType");
    types->button("btnAddNew")->click();
    QCOMPARE(value("select 出入库 from 出入库类型表 where 出入库类型='报损'").toString(),
             QStringLiteral("出库"));
    types->locateId(value("select ID from 出入库类型表 where 出入库类型='报损'").toLongLong());
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // Reopening 报损 checks the second button again, from the stored 出库.
        QVERIFY(dlg->choiceButtons("出入库")[1]->isChecked());
        dlg->reject();
        checked = true;
    });
    types->button("btnEdit")->click();
    QVERIFY(checked);
}

void TestMasterDataWindows::reservedCounterparty()
{
    test::MessageLog log;
    auto list = openList("Company");
    QVERIFY(qobject_cast<TfrmListCompany *>(list.get()));
    // The reserved counterparty has id 0 and exists in the data set from the start.
    QVERIFY(list->locateId(0));
    // Neither the edit button nor a double-click opens the reserved row (an opened dialog is
    // closed again and noted).
    bool opened = false;
    // Polls every 5 ms for any visible edit dialog and rejects it, so an edit window wrongly
    // opened on the reserved row cannot block the test and is recorded in opened.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<TfrmEditDictionary *>(w); d && d->isVisible()) {
                opened = true;
                d->done(QDialog::Rejected);
            }
        }
    });
    watch.start();
    list->button("btnEdit")->click();
    QCOMPARE(log.texts.last(), QStringLiteral("系统保留帐户,不能被修改!"));
    emit list->grid()->doubleClicked(list->model()->index(list->currentRow(), 1));
    // The double-click adds one refusal, the second message, without opening a dialog.
    QCOMPARE(log.texts.size(), 2);
    list->button("btnDelete")->click();
    QCOMPARE(log.texts.last(), QStringLiteral("系统保留帐户,不能被删除!"));
    // The delete is refused and the reserved row stays, as the single row.
    QCOMPARE(list->model()->rowCount(), 1);
    watch.stop();
    QVERIFY(!opened);

    // In select mode a double-click picks any row, the reserved one included.
    auto picker = openList("Company", TfrmBaseList::Select);
    picker->locateId(0);
    emit picker->grid()->doubleClicked(picker->model()->index(picker->currentRow(), 1));
    // In select mode a double-click accepts the list with the reserved row's id 0 and its name.
    QCOMPARE(picker->result(), int(QDialog::Accepted));
    QCOMPARE(picker->selectedId(), 0);
    QCOMPARE(picker->selectedName(), QStringLiteral("零售客户"));
}

void TestMasterDataWindows::accountDialog()
{
    test::MessageLog log;
    log.answers = {false};
    bool checked = false;
    test::whenShown<TfrmEditDictionary>([&](TfrmEditDictionary *dlg) {
        const auto guard = closeAtEnd(dlg);
        // The account list opens its own TfrmEditAccount, built on TfrmEditDictionary.
        QVERIFY(qobject_cast<TfrmEditAccount *>(dlg));
        const QList<QRadioButton *> type = dlg->choiceButtons("帐户类型");
        QCOMPARE(type[0]->text(), QStringLiteral("现金帐户"));
        QVERIFY(type[1]->isChecked()); // bank pre-selected
        QVERIFY(!edit(dlg, "edtBank")->isReadOnly());
        edit(dlg, "edtName")->setText("工行");
        // The currency is checked before the bank name and the account number.
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("请选择币种!"));
        TLookupEdit *money = dlg->lookup("币种ID");
        typeInto(money, "日元");
        QCOMPARE(log.texts.last(), QStringLiteral("无此货币类型,请重新输入!"));
        QCOMPARE(money->text(), QStringLiteral("日元"));
        // An unknown currency keeps the text and selects it, so typing replaces it.
        QCOMPARE(money->lineEdit()->selectedText(), QStringLiteral("日元"));
        typeInto(money, "RMB");
        // "RMB" is accepted and replaced by the stored name 人民币.
        QCOMPARE(money->text(), QStringLiteral("人民币"));
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("开户银行不能为空!"));
        edit(dlg, "edtBank")->setText("工商银行");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("银行帐号不能为空!"));
        edit(dlg, "edtAccount")->setText("6222");
        // Cash makes the bank fields read-only, keeping their text.
        type[0]->setChecked(true);
        QVERIFY(edit(dlg, "edtBank")->isReadOnly());
        QCOMPARE(edit(dlg, "edtBank")->text(), QStringLiteral("工商银行"));
        type[1]->setChecked(true);
        QVERIFY(!edit(dlg, "edtBank")->isReadOnly());
        type[0]->setChecked(true);
        // Saved as cash; the row keeps the bank text entered while the type was still bank.
        save(dlg);
        checked = true;
    });
    auto list = openList("Account");
    QVERIFY(qobject_cast<TfrmListAccount *>(list.get()));
    list->button("btnAddNew")->click();
    QVERIFY(checked);
    const auto row = sql::rows(
        m_dm->conn(), "select 帐户类型,开户银行,银行帐号,币种ID from 帐户表 where 帐户名称='工行'");
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0].value("帐户类型").toString(), QStringLiteral("现金"));
    QCOMPARE(row[0].value("开户银行").toString(), QStringLiteral("工商银行"));
    // 币种ID 1 is the currency that "RMB" resolved to.
    QCOMPARE(row[0].value("币种ID").toInt(), 1);
    QCOMPARE(list->model()->value(list->currentRow(), "币种").toString(), QStringLiteral("人民币"));
}

void TestMasterDataWindows::balanceDialogs()
{
    test::MessageLog log;
    auto accounts = openList("Account");
    auto *list = qobject_cast<TfrmListAccount *>(accounts.get());
    // Account 1 is the data set's cash account.
    QVERIFY(list && list->locateId(1));
    // No balance row exists before the dialog is first opened.
    QVERIFY(!value("select count(*) from 当前帐户表").toInt());

    // Opening the dialog creates the balance row even if the dialog is then cancelled.
    bool checked = false;
    test::whenShown<TfrmXJQCYE>([&](TfrmXJQCYE *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->titleText(), QStringLiteral("修改帐户余额"));
        QCOMPARE(dlg->edtName()->text(), QStringLiteral("现金帐户"));
        // The row already exists while the dialog is open, before anything is saved.
        QCOMPARE(value("select count(*) from 当前帐户表 where 帐户ID=1").toInt(), 1);
        dlg->reject();
        checked = true;
    });
    list->button("btnBalance")->click();
    QVERIFY(checked);
    QCOMPARE(value("select count(*) from 当前帐户表 where 帐户ID=1").toInt(), 1);

    // The minus sign cannot be typed; an empty balance saves 0; the amount is rounded.
    checked = false;
    test::whenShown<TfrmXJQCYE>([&](TfrmXJQCYE *dlg) {
        const auto guard = closeAtEnd(dlg);
        dlg->edtNumber()->setText(".");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("“.”不是有效的数字！"));
        QVERIFY(dlg->isVisible());
        dlg->edtNumber()->clear();
        // The minus sign is filtered out, so "-12.345" becomes "12.345".
        QTest::keyClicks(dlg->edtNumber(), "-12.345");
        QCOMPARE(dlg->edtNumber()->text(), QStringLiteral("12.345"));
        save(dlg);
        checked = true;
    });
    // showBalance opens the same dialog as btnBalance.
    list->showBalance();
    QVERIFY(checked);
    QCOMPARE(log.texts.last(), QStringLiteral("保存成功！"));
    // The saved amount is 12.35, rounded to two decimals from 12.345.
    QCOMPARE(value("select 金额 from 当前帐户表 where 帐户ID=1").toDouble(), 12.35);

    // The counterparty balance from the counterparty list.
    const qint64 c = add("Company", {{"单位名称", "甲"}});
    auto companies = openList("Company");
    companies->locateId(c);
    checked = false;
    test::whenShown<TfrmEditYSYFYE>([&](TfrmEditYSYFYE *dlg) {
        const auto guard = closeAtEnd(dlg);
        QCOMPARE(dlg->edtName()->text(), QStringLiteral("甲"));
        dlg->edtYF()->setText(".");
        save(dlg);
        QCOMPARE(log.texts.last(), QStringLiteral("“.”不是有效的数字！"));
        QVERIFY(dlg->isVisible());
        // An empty receivable saves as 0, beside the payable of 88.
        dlg->edtYS()->setText("");
        dlg->edtYF()->setText("88");
        save(dlg);
        checked = true;
    });
    // In the counterparty list, Button1 opens the receivable/payable balance dialog.
    companies->button("Button1")->click();
    QVERIFY(checked);
    QCOMPARE(value("select 应收款 from 当前应收应付表 where 单位ID=?", {c}).toDouble(), 0.0);
    QCOMPARE(value("select 应付款 from 当前应收应付表 where 单位ID=?", {c}).toDouble(), 88.0);

    // After the opening both dialogs only show the balance.
    QVERIFY(
        runTransaction(
            m_dm->conn(), [&] { sql::execute(m_dm->conn(), "update 企业信息表 set 期初=1"); }, "x")
            .ok);
    checked = false;
    test::whenShown<TfrmEditYSYFYE>([&](TfrmEditYSYFYE *dlg) {
        const auto guard = closeAtEnd(dlg);
        QVERIFY(dlg->openingLocked());
        QVERIFY(!dlg->edtYS()->isEnabled() && !dlg->edtYF()->isEnabled());
        QVERIFY(!dlg->findChild<QPushButton *>("Button1")->isEnabled());
        // After the opening the fields and the save button are disabled; the payable shows as
        // "88.00".
        QCOMPARE(dlg->edtYF()->text(), QStringLiteral("88.00"));
        dlg->reject();
        checked = true;
    });
    companies->button("Button1")->click();
    QVERIFY(checked);
    checked = false;
    test::whenShown<TfrmXJQCYE>([&](TfrmXJQCYE *dlg) {
        const auto guard = closeAtEnd(dlg);
        QVERIFY(!dlg->edtNumber()->isEnabled());
        QVERIFY(!dlg->findChild<QPushButton *>("Button1")->isEnabled());
        dlg->reject();
        checked = true;
    });
    list->button("btnBalance")->click();
    QVERIFY(checked);
}

void TestMasterDataWindows::everyActionOpensItsWindow()
{
    test::MessageLog log;
    // Registers the master-data windows under their action names, so runRegisteredAction can open
    // them.
    installMasterDataWindows();
    // Each action is paired with the object name of the top-level list window it must show.
    const QList<QPair<QString, QString>> lists = {
        {"actCK", "frmListCK"},
        {"actDepart", "frmListDepart"},
        {"actEmployee", "frmListEmployee"},
        {"actProject", "frmListProject"},
        {"actMemo", "frmListMemo"},
        {"actPayType", "frmListPayType"},
        {"actUseful", "frmListUseful"},
        {"actMoenyType", "frmListMoneyType"},
        {"actIOType", "frmListIOType"},
        {"actSZType", "frmListSZType"},
        {"actCompany", "frmListCompany"},
        {"ActProductType", "frmListProductType"},
        {"actProduct", "frmListProduct"},
        {"actAccount", "frmListAccount"},
        {"actActor", "frmListActor"},
        {"actUser", "frmListUser"},
    };
    // Each action must show exactly one visible window with that name, and running it again must
    // still leave only one.
    for (const auto &[action, window] : lists) {
        QVERIFY2(runRegisteredAction(action), qPrintable(action));
        int found = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == window && w->isVisible())
                ++found;
        QVERIFY2(found == 1, qPrintable(window));
        // A second opening brings back the same window.
        runRegisteredAction(action);
        found = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == window && w->isVisible())
                ++found;
        QCOMPARE(found, 1);
    }
    // These two actions open modal edit dialogs, which the callback rejects at once.
    for (const char *dialog : {"actSystem", "ActCompanyInfo"}) {
        bool shown = false;
        test::whenShown<TfrmBaseEdit>([&](TfrmBaseEdit *dlg) {
            const auto guard = closeAtEnd(dlg);
            shown = true;
            dlg->reject();
        });
        QVERIFY(runRegisteredAction(dialog));
        QVERIFY2(shown, dialog);
    }
    // No action reported a missing installation.
    QVERIFY(log.texts.filter("尚未安装").isEmpty());
}

QTEST_MAIN(TestMasterDataWindows)
#include "tst_masterdatawindows.moc"
