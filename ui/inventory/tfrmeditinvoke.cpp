/*
 * Line editor for the bill windows: a form over one line of the bill's lines model, opened either
 * to add a line or to change row m_row. The base's save button is rewired to addLine, which runs
 * checkInput, then saveRecord to append or replace the line in the model, then closes or clears
 * the form for another line. Entering or picking a code fills the name, unit, quantity 1 and a
 * default price from the given source and warehouse. The amount is worked through the bill service
 * as the figures change. With a warehouse, a label shows the product's stock and average cost
 * there, and stocktake lines also record the book figures.
 */
#include "tfrmeditinvoke.h"

#include "billpickers.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "headerlookup.h"
#include "inventory/billlinesmodel.h"
#include "inventory/billservice.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace varelo::ui {

namespace {

// The context the base editor is built from; the bill title is not part of it.
EditContext editContext(int row, const QString &lineTable, int mode)
{
    EditContext c;
    c.row = row;
    c.caption = QStringLiteral("商品明细");
    c.mode = mode;
    c.tableName = lineTable;
    return c;
}

} // namespace

TfrmEditInvoke::TfrmEditInvoke(BillLinesModel *lines, int row, const QString &billTitle, int mode,
                               const QString &lineTable, PriceSource source, int warehouseId,
                               bool productChangeable, bool stocktake, QWidget *parent)
    : TfrmBaseEdit(editContext(row, lineTable, mode), parent)
    , m_lines(lines)
    , m_row(row)
    , m_source(source)
    , m_warehouseId(warehouseId)
    , m_productChangeable(productChangeable)
    , m_stocktake(stocktake)
{
    Q_UNUSED(billTitle)
    setObjectName(QStringLiteral("frmEditInvoke"));
    edtNumber = lineField("edtNumber", false);
    btnGetProductType = pickerButton(this, "btnGetProductType");
    edtName = lineField("edtName", true);
    edtUnit = lineField("edtUnit", true);
    edtSL = numberField("edtSL");
    edtDJ = numberField("edtDJ");
    edtJE = lineField("edtJE", true);
    edtJE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtMemo = lineField("edtMemo", false);

    form()->addRow(QStringLiteral("货品编号："), withPicker(edtNumber, btnGetProductType));
    form()->addRow(QStringLiteral("货品名称："), edtName);
    form()->addRow(QStringLiteral("单位："), edtUnit);
    form()->addRow(QStringLiteral("数量："), edtSL);
    form()->addRow(QStringLiteral("单价："), edtDJ);
    form()->addRow(QStringLiteral("金额："), edtJE);
    form()->addRow(QStringLiteral("备注："), edtMemo);
    lblStock = new QLabel(this);
    lblStock->setObjectName(QStringLiteral("lblStock"));
    form()->addRow(QStringLiteral("库存："), lblStock);
    // Without a warehouse there is no stock to show, so the stock row is hidden and showStock
    // returns at once.
    if (m_warehouseId <= 0)
        form()->setRowVisible(lblStock, false);

    // The base's save button becomes "加入(&A)".
    if (auto *b = findChild<QPushButton *>(QStringLiteral("Button1"))) {
        // Drops this button's existing clicked connections to the editor before wiring addLine, so
        // a click does not also run the base's save.
        disconnect(b, &QPushButton::clicked, this, nullptr);
        b->setText(QStringLiteral("加入(&A)"));
        connect(b, &QPushButton::clicked, this, [this] { addLine(); });
    }
    connect(edtNumber, &QLineEdit::editingFinished, this, &TfrmEditInvoke::productEntered);
    connect(btnGetProductType, &QToolButton::clicked, this, &TfrmEditInvoke::pickProduct);
    connect(edtSL, &QLineEdit::editingFinished, this, &TfrmEditInvoke::recalcLine);
    connect(edtDJ, &QLineEdit::editingFinished, this, &TfrmEditInvoke::recalcLine);
    // The amount follows every key: a shortcut (Alt+A) adds the line without leaving the field.
    connect(edtSL, &QLineEdit::textChanged, this, &TfrmEditInvoke::showAmount);
    connect(edtDJ, &QLineEdit::textChanged, this, &TfrmEditInvoke::showAmount);

    // With the product locked, the code field is disabled and the picker hidden, leaving only the
    // figures and the memo to change.
    if (!m_productChangeable) {
        edtNumber->setEnabled(false);
        setGrey(edtNumber, true);
        btnGetProductType->hide();
    }
}

void TfrmEditInvoke::showEvent(QShowEvent *event)
{
    // Before the base orders the fields: a read-only price is skipped by Tab and Enter.
    const bool editable = BillService(dm()).priceEditable(m_source);
    edtDJ->setReadOnly(!editable);
    setGrey(edtDJ, !editable);
    TfrmBaseEdit::showEvent(event);
}

void TfrmEditInvoke::showStock()
{
    if (m_warehouseId <= 0)
        return;
    if (m_productId == 0) {
        lblStock->clear();
        return;
    }
    double qty = 0, amount = 0;
    // If the stock read fails, the label keeps its previous text.
    if (!runGuarded([&] { dm().getStock(m_warehouseId, m_productId, &qty, &amount); }, QString()))
        return;
    const int decimals = dm().decimals();
    const QString unit = edtUnit->text();
    // A zero quantity shows the no-stock text, which avoids dividing by it; otherwise, for
    // example, quantity 4 and amount 10 give an average of 2.5 before roundAmount and the
    // configured decimals.
    lblStock->setText(
        qty == 0 ? QStringLiteral("本仓库无存货")
                 : QStringLiteral("现存 %1%2，平均成本 %3")
                       .arg(numberText(qty), unit,
                            QString::number(dm().roundAmount(amount / qty), 'f', decimals)));
    // A shortage shows in red before the bill is audited.
    lblStock->setStyleSheet(qty <= 0 ? QStringLiteral("color: #b00000;") : QString());
}

void TfrmEditInvoke::initNewRecord()
{
    m_productId = 0;
    m_lookedUp.clear();
    // The memo is not in this list, so it carries over to the next line added.
    for (QLineEdit *e : {edtNumber, edtName, edtUnit, edtSL, edtDJ, edtJE})
        e->clear();
    showStock();
}

void TfrmEditInvoke::loadRecord()
{
    // A row outside the model, as for a new line, leaves the fields as they are.
    if (m_row < 0 || m_row >= m_lines->rowCount())
        return;
    const BillLine &l = m_lines->line(m_row);
    m_productId = l.productId;
    edtName->setText(l.productName);
    edtNumber->setText(l.productCode);
    m_lookedUp = l.productCode;
    edtUnit->setText(l.unit);
    edtSL->setText(numberText(l.quantity));
    edtDJ->setText(numberText(l.price));
    edtJE->setText(numberText(l.amount));
    edtMemo->setText(l.memo);
    showStock();
}

void TfrmEditInvoke::focusFirstField()
{
    edtNumber->setFocus();
}

void TfrmEditInvoke::fillProduct(const ProductInfo &p)
{
    m_productId = p.id;
    edtNumber->setText(p.code);
    m_lookedUp = p.code;
    edtName->setText(p.name);
    edtUnit->setText(p.unit);
    // Every chosen product restarts at quantity 1 and the default price, overwriting figures typed
    // before the product was chosen.
    edtSL->setText(QStringLiteral("1"));
    edtDJ->setText(numberText(BillService(dm()).defaultPrice(m_source, m_warehouseId, p.id)));
    recalcLine();
    showStock();
}

void TfrmEditInvoke::productEntered()
{
    const QString text = edtNumber->text().trimmed();
    if (text.isEmpty() || text == m_lookedUp)
        return;
    ProductInfo p;
    if (!lookUpProduct(edtNumber, &p)) {
        m_productId = 0;
        m_lookedUp.clear();
        return;
    }
    fillProduct(p);
    edtSL->setFocus();
    edtSL->selectAll();
}

void TfrmEditInvoke::pickProduct()
{
    qint64 id = 0;
    QString name;
    if (!runPicker(billPickers().product, this, &id, &name))
        return;
    const ProductInfo p = BillService(dm()).product(int(id));
    if (!p.found)
        return;
    fillProduct(p);
    edtSL->setFocus();
}

void TfrmEditInvoke::recalcLine()
{
    if (edtSL->text().trimmed().isEmpty())
        edtSL->setText(QStringLiteral("0"));
    if (edtDJ->text().trimmed().isEmpty())
        edtDJ->setText(QStringLiteral("0"));
    BillLine l;
    l.quantity = edtSL->text().toDouble();
    l.price = edtDJ->text().toDouble();
    // The service may round the typed figures, so the fields show its result rather than the raw
    // text.
    BillService(dm()).recalcLine(l);
    edtSL->setText(numberText(l.quantity));
    edtDJ->setText(numberText(l.price));
    edtJE->setText(numberText(l.amount));
}

// Works out the figures from the fields' text without writing them back, so showAmount can run on
// every keystroke without the text changing under the cursor.
BillLine TfrmEditInvoke::typedFigures()
{
    BillLine l;
    l.quantity = edtSL->text().trimmed().toDouble();
    l.price = edtDJ->text().trimmed().toDouble();
    BillService(dm()).recalcLine(l);
    return l;
}

void TfrmEditInvoke::showAmount()
{
    edtJE->setText(numberText(typedFigures().amount));
}

bool TfrmEditInvoke::checkInput()
{
    // A code typed and confirmed straight away has not been looked up yet.
    if (!edtNumber->text().trimmed().isEmpty() && edtNumber->text().trimmed() != m_lookedUp) {
        productEntered();
        if (m_productId == 0)
            return true;
    }
    if (edtNumber->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入货品"));
        edtNumber->setFocus();
        return true;
    }
    if (edtSL->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入货品数量"));
        edtSL->setFocus();
        return true;
    }
    if (edtDJ->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入货品单价"));
        edtDJ->setFocus();
        return true;
    }
    return false;
}

bool TfrmEditInvoke::saveRecord()
{
    BillService svc(dm());
    // In modify mode the existing line is the starting point, so fields this editor does not show,
    // such as extra, survive the change.
    BillLine l = editMode() == Modify && m_row >= 0 && m_row < m_lines->rowCount()
                     ? m_lines->line(m_row)
                     : BillLine{};
    const ProductInfo p = svc.product(m_productId);
    // A product id that no longer resolves fails the save, and addLine reports that as an error.
    if (!p.found)
        return false;
    l.productId = p.id;
    l.productCode = p.code;
    l.productName = p.name;
    l.unit = p.unit;
    // The figures as typed, whether or not the field was left: the amount is their product.
    // A changed line that keeps its quantity and price keeps its amount (a stocktake line at
    // its book figures holds the book amount, not quantity × the rounded average).
    const BillLine typed = typedFigures();
    // Example: a line with quantity 3, price 3.33 and amount 10 that is saved with both figures
    // unchanged keeps 10, not the product of 3 and 3.33.
    const bool unchanged = editMode() == Modify && typed.quantity == l.quantity &&
                           typed.price == l.price;
    l.quantity = typed.quantity;
    l.price = typed.price;
    if (!unchanged)
        l.amount = typed.amount;
    edtJE->setText(numberText(l.amount));
    l.memo = edtMemo->text();
    // Stocktake lines read the book figures again for the product, so a line added or changed by
    // hand carries the current book quantity and amount.
    if (m_stocktake) {
        double qty = 0, amount = 0;
        if (!runGuarded([&] { dm().getStock(m_warehouseId, p.id, &qty, &amount); }, QString()))
            return false;
        l.extra.insert(QStringLiteral("帐面数量"), qty);
        l.extra.insert(QStringLiteral("帐面金额"), amount);
    }
    if (editMode() == Modify)
        m_lines->replaceLine(m_row, l);
    else
        m_lines->appendLine(l);
    return true;
}

bool TfrmEditInvoke::addLine()
{
    start();
    if (checkInput())
        return false;
    if (!saveRecord()) {
        InfoBox(QStringLiteral("添加货品出现错误!"));
        return false;
    }
    // A changed line closes the editor at once. An added line asks whether to add another, which
    // clears the form but keeps the memo.
    if (editMode() == Modify) {
        InfoBox(QStringLiteral("货品修改成功！"));
        setEditMode(Finished);
        accept();
        return true;
    }
    if (ConfirmBox(QStringLiteral("添加成功是否继续添加！"))) {
        initNewRecord();
        edtNumber->setFocus();
        return true;
    }
    setEditMode(Finished);
    accept();
    return true;
}

} // namespace varelo::ui
