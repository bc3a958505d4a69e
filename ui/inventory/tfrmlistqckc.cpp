/*
 * Provides the opening stock list and its one-row editor. The list queries view期初库存表 in 排序 order.
 * Each path that changes rows asks OpeningStockService::canEdit again when it runs: the buttons
 * enabled on show, showEditor, canDelete and deleteRecord. So a completed opening takes effect
 * without reopening the list. The editor either fills from the current list row or starts blank,
 * and it resolves the product from typed text or from the picker. Quantity and cost are rounded
 * through the service, which also checks for duplicates and saves the row; buildSaveSql returns
 * nothing.
 */
#include "tfrmlistqckc.h"

#include "billpickers.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "headerlookup.h"
#include "inventory/billservice.h"
#include "inventory/openingstock.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace varelo::ui {

namespace {

// The base condition 1=1 is always true, so any condition added after it can begin with "and"; the
// second part is empty.
ListQuery openingQuery()
{
    return ListQuery{{QStringLiteral("select * from view期初库存表 where 1=1"), {}},
                     {},
                     QStringLiteral(" order by 排序 ")};
}

} // namespace

TfrmListQCKC::TfrmListQCKC(QWidget *parent)
    : TfrmBaseList(openingQuery(), Browse, QStringLiteral("期初库存表"), parent)
{
    setObjectName(QStringLiteral("frmListQCKC"));
    model()->setKnownNames({QStringLiteral("ID"), QStringLiteral("仓库ID"),
                            QStringLiteral("货品ID"), QStringLiteral("排序")});
    addStandardButtons(AddNew | Edit | Delete | Filter | Up | Down | ColSet | AsSave | Print |
                           Exit | Help,
                       QStringLiteral("期初设置\\期初库存设置.html"));
    setTitle(QStringLiteral("期初库存"));
    // Adding and editing open a TfrmEditQCKC built from the list's edit context.
    setEditorClass([](const EditContext &ctx, QWidget *owner) -> TfrmBaseEdit * {
        return new TfrmEditQCKC(ctx, owner);
    });
}

// The factory builds the list, runs its query and shows its search bar before handing it over; its
// name matches the object name set in the constructor.
void TfrmListQCKC::ShowListWindow()
{
    showChildWindow(QStringLiteral("frmListQCKC"), []() -> QWidget * {
        auto *list = new TfrmListQCKC;
        list->openList();
        list->showSearchBar(QStringLiteral("View期初库存表"));
        return list;
    });
}

// Each button is looked up by name and skipped when button() returns null, so a missing button is
// no error.
void TfrmListQCKC::readState()
{
    m_editable = OpeningStockService(dm()).canEdit();
    for (const char *name : {"btnAddNew", "btnEdit", "btnDelete"}) {
        if (QPushButton *b = button(QLatin1String(name)))
            b->setEnabled(m_editable);
    }
}

void TfrmListQCKC::showEvent(QShowEvent *event)
{
    // State is read before the base show, so each time the list appears the buttons match the
    // current opening state.
    readState();
    TfrmBaseList::showEvent(event);
}

void TfrmListQCKC::showEditor(int mode)
{
    // Also reached by a double-click: nothing happens once the opening is completed.
    if (!OpeningStockService(dm()).canEdit())
        return;
    TfrmBaseList::showEditor(mode);
}

// Any row may be deleted while the opening can still be edited; no check of the row itself is made
// here.
bool TfrmListQCKC::canDelete()
{
    return OpeningStockService(dm()).canEdit();
}

// Steps run in order: an empty list or no selection returns silently, then the opening state, then
// the user's confirmation, then removal by the current row's id. On success the list is requeried
// and relocated before the deletion is logged under the window title. A failed removal shows the
// service's message and logs nothing.
void TfrmListQCKC::deleteRecord()
{
    if (model()->isEmpty() || currentRow() < 0)
        return;
    if (!canDelete()) {
        InfoBox(QStringLiteral("记录已被引用,不能被删除!"));
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要删除吗")))
        return;
    const Result r = OpeningStockService(dm()).remove(currentId());
    if (!r) {
        InfoBox(r.message);
        return;
    }
    requeryAndLocate();
    dm().writeLog(title(), QStringLiteral("删除记录"));
}

TfrmEditQCKC::TfrmEditQCKC(const EditContext &context, QWidget *parent)
    : TfrmBaseEdit(context, parent)
{
    setObjectName(QStringLiteral("frmEditQCKC"));
    setCaption(QStringLiteral("期初库存"));
    edtCK = lineField("edtCK", false);
    btnGetDepart = pickerButton(this, "btnGetDepart");
    edtNumber = lineField("edtNumber", false);
    SpeedButton1 = pickerButton(this, "SpeedButton1");
    edtProductName = lineField("edtProductName", true);
    edtProductType = lineField("edtProductType", true);
    edtProductUnit = lineField("edtProductUnit", true);
    edtSL = numberField("edtSL");
    edtDJ = numberField("edtDJ");
    edtJE = lineField("edtJE", true);
    form()->addRow(QStringLiteral("仓库名称："), withPicker(edtCK, btnGetDepart));
    form()->addRow(QStringLiteral("货品编号："), withPicker(edtNumber, SpeedButton1));
    form()->addRow(QStringLiteral("货品名称："), edtProductName);
    form()->addRow(QStringLiteral("货品类别："), edtProductType);
    form()->addRow(QStringLiteral("单位："), edtProductUnit);
    form()->addRow(QStringLiteral("数量："), edtSL);
    form()->addRow(QStringLiteral("成本价："), edtDJ);
    form()->addRow(QStringLiteral("金额："), edtJE);

    // The warehouse box and its button are bound into a HeaderLookup; checkInput and saveRecord
    // later read the chosen warehouse id from it.
    m_warehouse = warehouseLookup(edtCK, btnGetDepart);
    // A typed product is resolved on leaving the field, and leaving quantity or cost recomputes
    // the amount.
    connect(edtNumber, &QLineEdit::editingFinished, this, &TfrmEditQCKC::productEntered);
    connect(edtSL, &QLineEdit::editingFinished, this, &TfrmEditQCKC::recalc);
    connect(edtDJ, &QLineEdit::editingFinished, this, &TfrmEditQCKC::recalc);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        qint64 id = 0;
        QString name;
        if (!runPicker(billPickers().product, this, &id, &name))
            return;
        // The picked id is reloaded through BillService, so code, name, type and unit all come
        // from one record.
        const ProductInfo p = BillService(dm()).product(int(id));
        // An id the service no longer finds leaves the fields and m_productId as they were.
        if (!p.found)
            return;
        m_productId = p.id;
        // The blocker stops edtNumber from emitting any signal while the picked code is written
        // into it.
        const QSignalBlocker block(edtNumber);
        edtNumber->setText(p.code);
        edtProductName->setText(p.name);
        edtProductType->setText(p.typeName);
        edtProductUnit->setText(p.unit);
    });
}

void TfrmEditQCKC::initNewRecord()
{
    // The warehouse stays as last chosen.
    m_recordId = 0;
    // Clearing the product id makes checkInput refuse the row until a product is entered again.
    m_productId = 0;
    for (QLineEdit *e : {edtNumber, edtProductName, edtProductUnit, edtProductType})
        e->clear();
    for (QLineEdit *e : {edtSL, edtDJ, edtJE})
        e->setText(QStringLiteral("0"));
}

void TfrmEditQCKC::loadRecord()
{
    // The record id comes from the edit context; every other value is read by column name from the
    // list's current row.
    m_recordId = context().recordId;
    m_warehouse->set(currentValue(QStringLiteral("仓库ID")).toInt(),
                     currentValue(QStringLiteral("仓库名称")).toString());
    m_productId = currentValue(QStringLiteral("货品ID")).toInt();
    // Signals of edtNumber are blocked while the stored code is written, so loading never starts a
    // product lookup.
    const QSignalBlocker block(edtNumber);
    edtNumber->setText(currentValue(QStringLiteral("货品编号")).toString());
    edtProductName->setText(currentValue(QStringLiteral("货品名称")).toString());
    edtProductUnit->setText(currentValue(QStringLiteral("单位")).toString());
    edtProductType->setText(currentValue(QStringLiteral("类别")).toString());
    edtSL->setText(numberText(currentValue(QStringLiteral("数量")).toDouble()));
    edtDJ->setText(numberText(currentValue(QStringLiteral("成本价")).toDouble()));
    edtJE->setText(numberText(currentValue(QStringLiteral("金额")).toDouble()));
}

void TfrmEditQCKC::focusFirstField()
{
    edtCK->setFocus();
}

void TfrmEditQCKC::productEntered()
{
    const QString text = edtNumber->text().trimmed();
    // Empty text is ignored. An unknown code clears the field and the product id and puts focus
    // back, so the user types it again.
    if (text.isEmpty())
        return;
    ProductInfo p;
    runGuarded([&] { p = dm().findProduct(text); }, QString());
    if (!p.found) {
        InfoBox(QStringLiteral("无此商品编号！"));
        m_productId = 0;
        edtNumber->clear();
        edtNumber->setFocus();
        return;
    }
    m_productId = p.id;
    edtNumber->setText(p.code);
    edtProductType->setText(p.typeName);
    edtProductName->setText(p.name);
    edtProductUnit->setText(p.unit);
}

void TfrmEditQCKC::recalc()
{
    // Blank fields become 0 first, so each one reads as a number; for example a blank quantity
    // gives an amount of 0.
    if (edtSL->text().trimmed().isEmpty())
        edtSL->setText(QStringLiteral("0"));
    if (edtDJ->text().trimmed().isEmpty())
        edtDJ->setText(QStringLiteral("0"));
    OpeningStockRow r;
    r.quantity = edtSL->text().toDouble();
    r.cost = edtDJ->text().toDouble();
    // The service rounds quantity and cost and computes the amount. All three are written back, so
    // the fields show what saveRecord will read.
    r = OpeningStockService(dm()).rounded(r);
    edtSL->setText(numberText(r.quantity));
    edtDJ->setText(numberText(r.cost));
    edtJE->setText(numberText(r.amount));
}

// Returns true when a problem was reported. The duplicate check runs first, on whatever warehouse
// and product ids are set at that moment, even 0. The figures are not checked.
bool TfrmEditQCKC::checkInput()
{
    OpeningStockRow r;
    r.id = m_recordId;
    r.warehouseId = m_warehouse->idOr(0);
    r.productId = m_productId;
    if (OpeningStockService(dm()).isDuplicate(r)) {
        InfoBox(QStringLiteral("该商品已存于仓库中，请重新核对！"));
        return true;
    }
    if (r.warehouseId == 0) {
        InfoBox(QStringLiteral("请输入仓库"));
        edtCK->setFocus();
        return true;
    }
    if (edtNumber->text().trimmed().isEmpty() || m_productId == 0) {
        InfoBox(QStringLiteral("请输入货品"));
        edtNumber->setFocus();
        return true;
    }
    return false;
}

bool TfrmEditQCKC::saveRecord()
{
    OpeningStockRow r;
    // A new row is sent with id 0 whatever m_recordId holds. Quantity and cost are read from the
    // fields as they stand, so they are rounded only if recalc has run since the last edit.
    r.id = editMode() == Modify ? m_recordId : 0;
    r.warehouseId = m_warehouse->idOr(0);
    r.productId = m_productId;
    r.quantity = edtSL->text().toDouble();
    r.cost = edtDJ->text().toDouble();
    // Only the result's ok flag is used; its message is not shown here.
    return OpeningStockService(dm()).save(r).ok;
}

void openOpeningStockList()
{
    // Opens the opening stock list window.
    TfrmListQCKC::ShowListWindow();
}

} // namespace varelo::ui
