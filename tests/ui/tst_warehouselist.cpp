/*
 * Tests the warehouse list on the list framework by clicking its buttons and driving the modal
 * dialogs it opens: the editor, the filter, the column setup and the picker. Each test opens a
 * fresh SQLite data module in init, makes it the application's, and installs a message handler
 * that records every message and answers confirmations from a queue. Because the dialogs run modal
 * exec loops, onModal is always armed before the call that opens one, and its timer then finds the
 * dialog and acts on it from inside that loop. Layout, position and log rows written by the list
 * are read back from the database to check what was kept.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/layoutkeepers.h"
#include "framework/messages.h"
#include "framework/tfamsearch.h"
#include "framework/tfrmfilter.h"
#include "framework/tfrmgridsetup.h"
#include "masterdata/tfrmlistck.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// Runs `act` on the first visible top-level widget of type T once a modal exec() shows it.
template <class T> void onModal(std::function<void(T *)> act)
{
    // The timer polls every 5 ms, because the modal exec() blocks the caller until the dialog is
    // closed.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only a visible widget counts, so a hidden window of the same type from earlier is
            // passed over.
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                // The timer is stopped and disposed of before act runs, so an onModal armed inside
                // act starts its own timer and this one never fires again.
                timer->stop();
                timer->deleteLater();
                act(t);
                // A failed check inside `act` must not leave the test waiting on the dialog.
                if (auto *d = qobject_cast<QDialog *>(t); d && d->isVisible())
                    d->done(QDialog::Rejected);
                return;
            }
        }
    });
    timer->start();
}

// The warehouse names in model order, so a test can compare the whole list and its order at once.
QStringList names(TfrmBaseList *list)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out << list->model()->value(r, QStringLiteral("仓库名称")).toString();
    return out;
}

// The warehouse name on the list's current row, used to check where locating, moving and searching
// leave the cursor.
QString currentName(TfrmBaseList *list)
{
    return list->model()->value(list->currentRow(), QStringLiteral("仓库名称")).toString();
}

void choose(QComboBox *box, const QString &text)
{
    // findText gives -1 for a missing entry, which leaves the box with no selection.
    box->setCurrentIndex(box->findText(text));
}

} // namespace

// The warehouse list on the list framework, driven through its widgets.
class TestWarehouseList : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TDM> m_dm;
    // Every message text the handler receives, confirmations and plain messages alike, in order.
    QStringList m_messages;
    // Queued answers for confirmations, taken from the front; when it is empty a confirmation is
    // answered No.
    QList<bool> m_answers;

    // Browse mode is the default; the list is queried before it is returned.
    std::unique_ptr<TfrmListCK> openList(int mode = TfrmBaseList::Browse)
    {
        auto list = std::make_unique<TfrmListCK>(mode);
        list->openList();
        return list;
    }
    // Adds every row in one editor session: each save asks whether to go on adding, and only the
    // last is answered No, which ends the session.
    void addWarehouses(TfrmListCK *list, const QStringList &rows)
    {
        // Each entry "名称|负责人"; answers Yes to going on adding except after the last.
        for (int i = 0; i + 1 < rows.size(); ++i)
            m_answers << true;
        m_answers << false;
        // Armed before the click, since clicking btnAddNew blocks in the editor's exec until it
        // closes.
        onModal<TfrmEditCK>([rows](TfrmEditCK *dlg) {
            for (const QString &r : rows) {
                dlg->findChild<QLineEdit *>("edtName")->setText(r.section('|', 0, 0));
                dlg->findChild<QLineEdit *>("edtManger")->setText(r.section('|', 1, 1));
                dlg->findChild<QPushButton *>("Button1")->click();
            }
        });
        list->button("btnAddNew")->click();
    }
    // Counts system log rows for one module and action; the module defaults to "仓库".
    int logCount(const QString &action, const QString &module = QStringLiteral("仓库"))
    {
        return sql::scalar(m_dm->conn(), "select count(*) from 系统日志 where 模块=? and 操作=?",
                           {module, action})
            .toInt();
    }

private slots:
    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        // Each test starts on a fresh SQLite database, so row counts and log counts start from
        // nothing.
        m_dm = test::freshTDM(server);
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        m_messages.clear();
        m_answers.clear();
        setMessageHandler([this](bool confirm, const QString &text) {
            m_messages << text;
            // Plain messages return true; confirmations take the next queued answer or No if none
            // is left.
            return confirm ? (m_answers.isEmpty() ? false : m_answers.takeFirst()) : true;
        });
    }
    void cleanup()
    {
        // Widgets scheduled with deleteLater are destroyed here, before the handler, app().dm and
        // the data module are cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMessageHandler({});
        app().dm = nullptr;
        m_dm.reset();
    }

    void emptyList();
    void addReorderAndDelete();
    void filterDialog();
    void searchBar();
    void columnSetupAndLayoutKept();
    void savedWidthsOfAnotherColumnCount();
    void exportAllFormats();
    void pickerAndOpenRoutine();
    void endToEndScreenshot();
};

void TestWarehouseList::emptyList()
{
    auto list = openList();
    int editors = 0;
    int lastMode = 0;
    // The editor factory only counts calls and records the mode, and returns null so no dialog
    // opens.
    list->setEditorClass([&](const EditContext &ctx, QWidget *) -> TfrmBaseEdit * {
        ++editors;
        lastMode = ctx.mode;
        return nullptr;
    });
    QCOMPARE(list->model()->rowCount(), 0);
    // The empty grid still shows its six columns.
    QCOMPARE(list->grid()->horizontalHeader()->count(), 6);
    emit list->grid()->doubleClicked(QModelIndex());
    list->button("btnEdit")->click();
    list->button("btnPrint")->click();
    list->button("btnDelete")->click();
    list->button("btnUP")->click();
    list->button("btnDown")->click();
    // On an empty list the double-click and btnEdit open no editor, and the other buttons show no
    // message.
    QCOMPARE(editors, 0);
    QCOMPARE(m_messages, QStringList()); // delete asks nothing, print says nothing
    list->button("btnAddNew")->click();  // add still opens the editor
    QCOMPARE(editors, 1);
    // Add still calls the factory, passing mode 1.
    QCOMPARE(lastMode, 1);
}

void TestWarehouseList::addReorderAndDelete()
{
    auto list = openList();
    addWarehouses(list.get(), {"一号库|张", "二号库|李", "三号库|王"});
    // Each of the three saves shows the continue question, the first two answered Yes and the last
    // No.
    QCOMPARE(m_messages.count(QStringLiteral("保存成功是否继续新增！")), 3);
    QCOMPARE(names(list.get()), (QStringList{"一号库", "二号库", "三号库"}));
    // The add session is logged once under module "新增仓库", not once per saved row.
    QCOMPARE(logCount("新增并保存记录", "新增仓库"), 1);

    // Up on the first row and down on the last change nothing.
    list->locateId(list->model()->idAt(0));
    list->button("btnUP")->click();
    QCOMPARE(names(list.get()), (QStringList{"一号库", "二号库", "三号库"}));
    list->locateId(list->model()->idAt(2));
    list->button("btnDown")->click();
    QCOMPARE(names(list.get()), (QStringList{"一号库", "二号库", "三号库"}));
    // Moving keeps the moved row current.
    list->button("btnUP")->click();
    QCOMPARE(names(list.get()), (QStringList{"一号库", "三号库", "二号库"}));
    QCOMPARE(currentName(list.get()), QStringLiteral("三号库"));
    list->button("btnUP")->click();
    QCOMPARE(names(list.get()), (QStringList{"三号库", "一号库", "二号库"}));

    // Change through the dialog (double-click in browse mode edits).
    onModal<TfrmEditCK>([](TfrmEditCK *dlg) {
        QCOMPARE(dlg->titleText(), QStringLiteral("修改仓库"));
        QCOMPARE(dlg->findChild<QLineEdit *>("edtName")->text(), QStringLiteral("三号库"));
        dlg->findChild<QLineEdit *>("edtName")->setText("三号总库");
        dlg->findChild<QPushButton *>("Button1")->click();
    });
    // In browse mode a double-click on the current row opens the editor in modify mode for it.
    emit list->grid()->doubleClicked(list->grid()->currentIndex());
    QVERIFY(m_messages.contains(QStringLiteral("保存成功！")));
    QCOMPARE(names(list.get()), (QStringList{"三号总库", "一号库", "二号库"}));
    // After the save the edited row is still current under its new name.
    QCOMPARE(currentName(list.get()), QStringLiteral("三号总库"));

    // A warehouse with opening stock is refused; the others go after a Yes.
    const qint64 used = list->model()->idAt(1);
    QVERIFY(runTransaction(
                m_dm->conn(),
                [&] {
                    sql::execute(m_dm->conn(), "insert into 期初库存表(仓库ID,货品ID) values(?,1)",
                                 {used});
                },
                "x")
                .ok);
    list->locateId(used);
    m_messages.clear();
    list->button("btnDelete")->click();
    // A referenced warehouse is refused straight away, with no delete confirmation.
    QCOMPARE(m_messages, QStringList{"记录已被引用,不能被删除!"});
    list->locateId(list->model()->idAt(2));
    m_messages.clear();
    // Row 2 is 二号库; answering No to the confirmation leaves all three rows.
    m_answers << false;
    list->button("btnDelete")->click();
    QCOMPARE(m_messages, QStringList{"确定要删除吗"});
    QCOMPARE(list->model()->rowCount(), 3);
    m_answers << true;
    list->button("btnDelete")->click();
    QCOMPARE(names(list.get()), (QStringList{"三号总库", "一号库"}));
    // Deletion is logged under the default module "仓库".
    QCOMPARE(logCount("删除记录"), 1);
}

void TestWarehouseList::filterDialog()
{
    auto list = openList();
    // A name holding a quote and a semicolon checks that a filter value reaches the query
    // unchanged.
    addWarehouses(list.get(), {"一号库|张", "二号库|李", "三号库|张", "O'Brien;库|赵"});

    // Missing comparison: the message, and the dialog stays open until cancelled.
    onModal<TfrmFilter>([this](TfrmFilter *dlg) {
        choose(dlg->conditions().at(0)->cbbItem(), "仓库名称");
        dlg->findChild<QPushButton *>("btnOK")->click();
        QCOMPARE(m_messages.last(), QStringLiteral("比较符不能为空!"));
        QVERIFY(dlg->isVisible());
        dlg->findChild<QPushButton *>("btnCancel")->click();
    });
    list->filterList();
    // Cancelling after the refused OK leaves the list unfiltered.
    QCOMPARE(list->model()->rowCount(), 4);

    onModal<TfrmFilter>([](TfrmFilter *dlg) {
        TfamConditon *first = dlg->conditions().at(0);
        // The and/or choice is hidden on the first condition and shown on every later one.
        QVERIFY(!first->findChild<QWidget *>("rg1")->isVisibleTo(first));
        choose(first->cbbItem(), "仓库名称");
        // A text field offers four comparisons.
        QCOMPARE(first->cbbOper()->count(), 4); // text comparisons
        choose(first->cbbOper(), "包含");
        first->edtValue()->setText("一");
        dlg->findChild<QPushButton *>("btnAddCondition")->click();
        TfamConditon *second = dlg->conditions().at(1);
        QVERIFY(second->findChild<QWidget *>("rg1")->isVisibleTo(second));
        second->orButton()->setChecked(true);
        choose(second->cbbItem(), "负责人");
        choose(second->cbbOper(), "等于");
        second->edtValue()->setText("张");
        dlg->findChild<QPushButton *>("btnOK")->click();
    });
    // The filter button is clicked when the list has one; otherwise filterList is called directly.
    list->button("btnFilter") ? list->button("btnFilter")->click() : list->filterList();
    // Traced: name contains "一" gives 一号库, or manager equals "张" gives 一号库 and 三号库, so two rows
    // remain.
    QCOMPARE(names(list.get()), (QStringList{"一号库", "三号库"}));
    // The filter's clause begins with " and ", so it is appended to the list's own conditions.
    QVERIFY(list->query().where.sql.startsWith(" and "));

    // Cancel keeps the filter; a new filter replaces it.
    onModal<TfrmFilter>([](TfrmFilter *dlg) { dlg->reject(); });
    list->filterList();
    QCOMPARE(names(list.get()), (QStringList{"一号库", "三号库"}));
    onModal<TfrmFilter>([](TfrmFilter *dlg) {
        TfamConditon *row = dlg->conditions().at(0);
        choose(row->cbbItem(), "仓库名称");
        choose(row->cbbOper(), "等于");
        row->edtValue()->setText("O'Brien;库");
        dlg->accept();
    });
    list->filterList();
    // The exact match on the quoted name finds its row and replaces the earlier two-condition
    // filter.
    QCOMPARE(names(list.get()), QStringList{"O'Brien;库"});

    // A number field with an empty box compares with 0 (排序 shown for this).
    list->model()->setFieldVisible(list->model()->columnOf("排序"), true);
    onModal<TfrmFilter>([](TfrmFilter *dlg) {
        TfamConditon *row = dlg->conditions().at(0);
        row->cbbItem()->setCurrentIndex(row->cbbItem()->findText("排序"));
        // A number field swaps the text box for the number box.
        QVERIFY(row->edtNumber()->isVisibleTo(row));
        QVERIFY(!row->edtValue()->isVisibleTo(row));
        choose(row->cbbOper(), "大于");
        dlg->accept();
        // Accepting with the number box empty fills it with "0".
        QCOMPARE(row->edtNumber()->text(), QStringLiteral("0"));
    });
    list->filterList();
    // Every row has 排序 above zero, so all four come back, which also shows this filter replaced
    // the previous one.
    QCOMPARE(list->model()->rowCount(), 4);
    // Filtering only narrows the list and leaves the table's rows in place.
    QCOMPARE(sql::scalar(m_dm->conn(), "select count(*) from 仓库表").toInt(), 4);
}

void TestWarehouseList::searchBar()
{
    auto list = openList();
    addWarehouses(list.get(), {"东一库|", "西库|", "东二库|", "南库|"});
    list->showSearchBar();
    TFamSearch *bar = list->searchBar();
    QVERIFY(bar);
    m_messages.clear();
    // ID is never offered, and 排序 is absent because the seeded layout hides it.
    QVERIFY(bar->cbbItem()->findText("ID") < 0);
    QCOMPARE(bar->cbbItem()->findText("排序"), -1); // hidden by the seeded layout

    // No column chosen: nothing happens.
    bar->edtValue()->setText("东");
    // With no column chosen, search returns false and shows no message.
    QVERIFY(!bar->search());
    QVERIFY(m_messages.isEmpty());

    choose(bar->cbbItem(), "仓库名称");
    list->locateId(list->model()->idAt(0));
    // The current row is 东一库 itself: the search goes forward from it.
    QVERIFY(bar->search());
    QCOMPARE(currentName(list.get()), QStringLiteral("东二库"));
    // No match lies past 东二库: a message is shown and the current row stays.
    QVERIFY(!bar->search());
    QCOMPARE(m_messages, QStringList{"没有找到符合条件的记录！"});
    QCOMPARE(currentName(list.get()), QStringLiteral("东二库"));
    // Enter in the value box searches; clearing it goes to the first row.
    list->locateId(list->model()->idAt(1));
    bar->edtValue()->setText("南");
    // Return in the value box runs the search; from 西库 it finds 南库.
    QTest::keyClick(bar->edtValue(), Qt::Key_Return);
    QCOMPARE(currentName(list.get()), QStringLiteral("南库"));
    bar->edtValue()->clear();
    // Clearing the value box moves to the first row.
    QCOMPARE(list->currentRow(), 0);
}

void TestWarehouseList::columnSetupAndLayoutKept()
{
    {
        auto list = openList();
        addWarehouses(list.get(), {"一号库|张", "二号库|李"});
        ListModel *m = list->model();
        onModal<TfrmGridSetup>([this](TfrmGridSetup *dlg) {
            // The ID row cannot be changed.
            dlg->setCurrentRow(0);
            dlg->findChild<QPushButton *>("btnChange")->click();
            QCOMPARE(m_messages.last(), QStringLiteral("系统字段不允许修改！"));
            // 负责人 renamed (an empty name refused first), 电话 hidden.
            dlg->setCurrentRow(2);
            // Armed inside the setup dialog's callback; the nested column editor opens from
            // changeCurrent below.
            onModal<TfrmEditCol>([this](TfrmEditCol *ed) {
                // A name of only spaces counts as empty: the message is shown and the editor stays
                // open.
                ed->findChild<QLineEdit *>("edtDisplayLabel")->setText("  ");
                ed->accept();
                QCOMPARE(m_messages.last(), QStringLiteral("显示名称不能为空！"));
                QVERIFY(ed->isVisible());
                ed->findChild<QLineEdit *>("edtDisplayLabel")->setText("主管");
                ed->accept();
            });
            dlg->changeCurrent();
            // Row 4 is 电话; clearing chk1 hides that column.
            dlg->setCurrentRow(4);
            onModal<TfrmEditCol>([](TfrmEditCol *ed) {
                ed->findChild<QCheckBox *>("chk1")->setChecked(false);
                ed->accept();
            });
            dlg->changeCurrent();
            // The setup dialog is left with Cancel, yet the checks below show the column edits
            // took effect.
            dlg->findChild<QPushButton *>("btnCancel")->click();
        });
        list->button("btnColSet")->click();
        QCOMPARE(m->headerData(m->columnOf("负责人"), Qt::Horizontal).toString(),
                 QStringLiteral("主管"));
        QVERIFY(list->grid()->isColumnHidden(m->columnOf("电话")));
        QVERIFY(!list->grid()->isColumnHidden(0));
        list->grid()->setColumnWidth(m->columnOf("地址"), 222);
        // A requery (after an edit) keeps the widths the user set.
        list->requeryAndLocate();
        QCOMPARE(list->grid()->columnWidth(m->columnOf("地址")), 222);
        list->close();
    }
    // Closing saved the layout with a column count of 6.
    QCOMPARE(sql::scalar(m_dm->conn(), "select 列数 from 表格宽度 where 名称='仓库表'").toInt(), 6);

    auto again = openList();
    ListModel *m = again->model();
    QCOMPARE(m->headerData(m->columnOf("负责人"), Qt::Horizontal).toString(),
             QStringLiteral("主管"));
    QVERIFY(again->grid()->isColumnHidden(m->columnOf("电话")));
    // The reopened list takes back the renamed header, the hidden column and the saved width.
    QCOMPARE(again->grid()->columnWidth(m->columnOf("地址")), 222);
    // The filter offers the fields by name and only the visible ones.
    QStringList offered;
    for (const FilterField &f : m->offeredFields())
        offered << f.name;
    // Only visible fields are offered by name; ID, the hidden 排序 and the now hidden 电话 are left
    // out.
    QCOMPARE(offered, (QStringList{"仓库名称", "负责人", "地址"}));
}

void TestWarehouseList::savedWidthsOfAnotherColumnCount()
{
    QVERIFY(runTransaction(
                m_dm->conn(),
                [&] {
                    // A saved layout for 5 columns with widths 11 to 15, while the grid has six
                    // columns.
                    sql::execute(m_dm->conn(), "update 表格宽度 set 列数=5,列宽='11|12|13|14|15|' "
                                               "where 名称='仓库表'");
                },
                "x")
                .ok);
    {
        auto list = openList();
        for (int c = 0; c < 5; ++c)
            QVERIFY(list->grid()->columnWidth(c) > 15);
        list->close();
    }
    // Closing saved the widths for the current count.
    QCOMPARE(sql::scalar(m_dm->conn(), "select 列数 from 表格宽度 where 名称='仓库表'").toInt(), 6);
}

void TestWarehouseList::exportAllFormats()
{
    auto list = openList();
    addWarehouses(list.get(), {"北京仓库|张三", "上海仓库|李四"});
    QTemporaryDir dir;
    for (auto f : {ExportFormat::Xlsx, ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf}) {
        m_messages.clear();
        // The question about opening the exported file is answered No.
        m_answers << false;
        const QString path = list->exportListTo(dir.filePath("仓库"), f);
        // The format's extension is appended to the base name given.
        QCOMPARE(path, dir.filePath("仓库.") + exportExtension(f));
        QVERIFY(QFile::exists(path));
        QCOMPARE(m_messages, QStringList{"导出完成，是否打开查阅导出文件？"});
    }
    QFile txt(dir.filePath("仓库.txt"));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(txt.readAll());
    // The text export starts with a 序号 numbering column before the visible fields, separated by
    // tabs.
    QVERIFY(text.contains(QStringLiteral("序号\t仓库名称\t负责人")));
    // Rows are numbered from 1, so the second warehouse is row 2.
    QVERIFY(text.contains(QStringLiteral("2\t上海仓库\t李四")));
    QVERIFY(!text.contains(QStringLiteral("排序"))); // hidden columns stay out
    // A name already ending in the extension in another case gets no second one.
    m_answers << false;
    // The existing ".HTM" ending is kept as it is rather than getting ".htm" added.
    QCOMPARE(list->exportListTo(dir.filePath("x.HTM"), ExportFormat::Htm), dir.filePath("x.HTM"));
}

void TestWarehouseList::pickerAndOpenRoutine()
{
    {
        // The scope closes the list before the picker opens.
        auto list = openList();
        addWarehouses(list.get(), {"甲库|", "乙库|"});
    }
    qint64 id = 0;
    QString name;
    onModal<TfrmListCK>([](TfrmListCK *picker) {
        QVERIFY(picker->button("btnSelect"));
        picker->locateId(picker->model()->idAt(1));
        // The picker is moved so its saved position can be checked afterwards.
        picker->move(40, 50);
        picker->button("btnSelect")->click();
    });
    // Select fills in the chosen row's id and name and returns true.
    QVERIFY(TfrmListCK::PickFromList(&id, &name));
    QCOMPARE(name, QStringLiteral("乙库"));
    QCOMPARE(id,
             sql::scalar(m_dm->conn(), "select ID from 仓库表 where 仓库名称='乙库'").toLongLong());
    // The picker's position is kept under its form name.
    const auto pos = layout::loadFormPosition(m_dm->conn(), "frmListCK");
    QVERIFY(pos);
    QCOMPARE(pos->topLeft(), QPoint(40, 50));

    // Cancel returns false.
    onModal<TfrmListCK>([](TfrmListCK *picker) { picker->reject(); });
    QVERIFY(!TfrmListCK::PickFromList(&id, &name));

    // Browse mode: one window however often it is opened; the log has 进入 and 退出.
    openWarehouseList();
    // Opening the browse list twice leaves one visible window.
    openWarehouseList();
    QList<QWidget *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmListCK" && w->isVisible())
            open << w;
    QCOMPARE(open.size(), 1);
    auto *browse = qobject_cast<TfrmListCK *>(open.first());
    // The browse window has no select button, unlike the picker.
    QVERIFY(!browse->button("btnSelect"));
    QCOMPARE(browse->windowTitle(), QStringLiteral("仓库"));
    QCOMPARE(browse->minimumSize(), QSize(635, 400));
    browse->button("btnexit")->click();
    // The window closed by btnexit is deleted here, before the log rows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // At least two entries are expected, as both the picker and the browse window were opened.
    QVERIFY(logCount("进入") >= 2);
    QVERIFY(logCount("退出") >= 1);
}

void TestWarehouseList::endToEndScreenshot()
{
    auto list = openList();
    addWarehouses(list.get(), {"北京一号仓库|张三", "上海浦东仓库|李四", "广州白云仓库|王五",
                               "深圳南山仓库|赵六", "成都高新仓库|钱七"});
    // The search bar is shown with a column and value filled in for the picture, but no search is
    // run.
    list->showSearchBar();
    choose(list->searchBar()->cbbItem(), "仓库名称");
    list->searchBar()->edtValue()->setText("仓库");
    list->locateId(list->model()->idAt(1));
    list->resize(900, 420);
    list->show();
    QCoreApplication::processEvents();
    // A picture of the window is saved to the temporary directory.
    QVERIFY(list->grab().save(QDir::tempPath() + "/warehouses.png"));
    // The same rows in every format, left for opening in other programs.
    const QString dir = QDir::tempPath() + "/varelo-warehouses";
    QDir().mkpath(dir);
    for (auto f : {ExportFormat::Xlsx, ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf}) {
        m_answers << false;
        QVERIFY(!list->exportListTo(dir + "/仓库", f).isEmpty());
    }
    list->close();
}

QTEST_MAIN(TestWarehouseList)
#include "tst_warehouselist.moc"
