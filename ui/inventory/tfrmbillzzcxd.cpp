/*
 * Assembly and dismantling bill window: the header carries one product with its quantity, unit
 * price and amount, and the lines carry its parts. The constructor adds a product row and a
 * figures row to the kind layout and reuses the base header's total slot for the product's unit. A
 * product can be entered only once a warehouse and a type are chosen; entering or picking one
 * fills its name, its unit and the warehouse's average cost. recalcProduct keeps m_qty, m_price
 * and m_amount in step with the fields, and fillHeader saves those members rather than the field
 * texts.
 */
#include "tfrmbillzzcxd.h"

#include "billpickers.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "framework/tfrmbaseedit.h"
#include "headerlookup.h"
#include "inventory/stockbills.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>

namespace varelo::ui {

namespace {

// A numeric entry field whose validator also accepts empty text, which recalcProduct turns into 0.
QLineEdit *numberEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // Digits and one point: negative numbers cannot be typed.
    static const QRegularExpression number(QStringLiteral("\\d*\\.?\\d*"));
    e->setValidator(new QRegularExpressionValidator(number, e));
    return e;
}

// A display-only field: read-only, out of the focus chain and greyed, for values the code fills
// in.
QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    setGrey(e, true);
    return e;
}

} // namespace

TfrmBillZZCXD::TfrmBillZZCXD(const QString &billNo, QWidget *parent)
    : TfrmBaseBill(BillKindId::Assembly, billNo, parent)
{
    cbbType = new QComboBox(Panel3);
    cbbType->setObjectName(QStringLiteral("cbbType"));
    cbbType->setEditable(true);
    cbbType->setInsertPolicy(QComboBox::NoInsert);
    cbbType->addItems({QStringLiteral("拆卸"), QStringLiteral("组装")});
    cbbType->setCurrentIndex(-1);
    edtName = readOnlyEdit(Panel3, "edtName");
    edtUnit = readOnlyEdit(Panel3, "edtUnit");
    edtSL = numberEdit(Panel3, "edtSL");
    edtDJ = numberEdit(Panel3, "edtDJ");
    edtJE = readOnlyEdit(Panel3, "edtJE");

    QGridLayout *g = kindLayout();
    auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), Panel3); };
    edtCK =
        addPickerField(g, 0, 0, QStringLiteral("仓库："), "edtCK", "SpeedButton3", &SpeedButton3);
    edtDepart = addPickerField(g, 0, 2, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);
    edtWLDW = addPickerField(g, 1, 0, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);
    g->addWidget(label("类型："), 1, 2, Qt::AlignRight);
    g->addWidget(cbbType, 1, 3);
    edtNumber = addPickerField(g, 2, 0, QStringLiteral("货品编号："), "edtNumber",
                               "btnGetProductType", &btnGetProductType);
    g->addWidget(label("货品名称："), 2, 2, Qt::AlignRight);
    g->addWidget(edtName, 2, 3);
    g->addWidget(label("数量："), 3, 0, Qt::AlignRight);
    g->addWidget(edtSL, 3, 1);
    g->addWidget(label("单价："), 3, 2, Qt::AlignRight);
    g->addWidget(edtDJ, 3, 3);
    g->addWidget(label("金额："), 3, 4, Qt::AlignRight);
    g->addWidget(edtJE, 3, 5);

    // The bill has no total: the total's place shows the product's unit.
    if (auto *header = qobject_cast<QGridLayout *>(Panel3->layout())) {
        if (QLayoutItem *item = header->itemAtPosition(3, 0)) {
            if (auto *l = qobject_cast<QLabel *>(item->widget()))
                l->setText(QStringLiteral("单位："));
        }
        edtZJE->hide();
        header->addWidget(edtUnit, 3, 1);
    }

    m_warehouse = warehouseLookup(edtCK, SpeedButton3);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    m_company = companyLookup(edtWLDW, SpeedButton6);
    connect(edtNumber, &QLineEdit::editingFinished, this, &TfrmBillZZCXD::productEntered);
    connect(btnGetProductType, &QToolButton::clicked, this, &TfrmBillZZCXD::pickProduct);
    connect(edtSL, &QLineEdit::editingFinished, this, &TfrmBillZZCXD::recalcProduct);
    connect(edtDJ, &QLineEdit::editingFinished, this, &TfrmBillZZCXD::recalcProduct);
}

bool TfrmBillZZCXD::productAllowed()
{
    // Checked in this order, so when both are missing the clerk is asked for the warehouse first.
    if (m_warehouse->idOr(0) <= 0) {
        InfoBox(QStringLiteral("请输入仓库！"));
        return false;
    }
    if (cbbType->currentText().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入类型！"));
        return false;
    }
    return true;
}

void TfrmBillZZCXD::clearProduct()
{
    m_productId = 0;
    m_lookedUp.clear();
    m_qty = m_price = m_amount = 0;
    for (QLineEdit *e : {edtNumber, edtName, edtUnit, edtSL, edtDJ, edtJE})
        e->clear();
}

void TfrmBillZZCXD::fillProduct(const ProductInfo &p)
{
    m_productId = p.id;
    // m_lookedUp holds the code whose product is loaded, so an editingFinished on unchanged text
    // does not repeat the look-up and reset the price.
    m_lookedUp = p.code;
    edtNumber->setText(p.code);
    edtName->setText(p.name);
    edtUnit->setText(p.unit);
    // The product's average cost in the warehouse, which the clerk may change.
    edtDJ->setText(numberText(
        service().defaultPrice(PriceSource::AverageCostEditable, m_warehouse->idOr(0), p.id)));
    recalcProduct();
}

void TfrmBillZZCXD::productEntered()
{
    const QString text = edtNumber->text().trimmed();
    // editingFinished fires on every focus loss, so empty text or the code already loaded leaves
    // the product alone.
    if (text.isEmpty() || text == m_lookedUp)
        return;
    // Without a warehouse and a type the typed code is wiped, because the default price depends on
    // the warehouse.
    if (!productAllowed()) {
        edtNumber->clear();
        return;
    }
    ProductInfo p;
    // After a failed look-up the id drops to 0 and the remembered code is cleared, so the same
    // code typed again is looked up anew.
    if (!lookUpProduct(edtNumber, &p)) {
        m_productId = 0;
        m_lookedUp.clear();
        return;
    }
    fillProduct(p);
}

void TfrmBillZZCXD::pickProduct()
{
    if (!productAllowed())
        return;
    qint64 id = 0;
    QString name;
    if (!runPicker(billPickers().product, this, &id, &name))
        return;
    const ProductInfo p = service().product(int(id));
    if (!p.found)
        return;
    fillProduct(p);
    // A picked product starts at quantity 1, and fillProduct's recalculation used the old
    // quantity, so the amount is worked out again.
    edtSL->setText(QStringLiteral("1"));
    recalcProduct();
    edtSL->setFocus();
    edtSL->selectAll();
}

void TfrmBillZZCXD::recalcProduct()
{
    // Empty fields become 0 so the figures are always numbers. For example, quantity 2 and price
    // 3.5 go through the service's recalcLine, and whatever it returns is written back to all
    // three fields and kept in the members that fillHeader saves.
    if (edtSL->text().trimmed().isEmpty())
        edtSL->setText(QStringLiteral("0"));
    if (edtDJ->text().trimmed().isEmpty())
        edtDJ->setText(QStringLiteral("0"));
    BillLine l;
    l.quantity = edtSL->text().toDouble();
    l.price = edtDJ->text().toDouble();
    service().recalcLine(l);
    m_qty = l.quantity;
    m_price = l.price;
    m_amount = l.amount;
    edtSL->setText(numberText(m_qty));
    edtDJ->setText(numberText(m_price));
    edtJE->setText(numberText(m_amount));
}

void TfrmBillZZCXD::addItemClicked()
{
    if (!productAllowed())
        return;
    // Parts taken out go at their average cost; parts brought in start from it.
    const bool assembling = cbbType->currentText() == QStringLiteral("组装");
    // The type is matched exactly against "组装"; any other text, including "拆卸" or free text, takes
    // the editable price.
    addItem(assembling ? PriceSource::AverageCost : PriceSource::AverageCostEditable,
            m_warehouse->idOr(0), false);
}

bool TfrmBillZZCXD::checkBill()
{
    // The value check comes first, as the clerk balances the parts against the product.
    BillCheck c;
    runGuarded([&] { c = checkStockBillAmounts(dm(), currentBill()); }, QString());
    if (!c.ok()) {
        InfoBox(c.message);
        grid()->setFocus();
        // Here true reports a failed check, and the base's own checks run only once the amounts
        // balance.
        return true;
    }
    return TfrmBaseBill::checkBill();
}

void TfrmBillZZCXD::initNewBill()
{
    TfrmBaseBill::initNewBill();
    // The header product is cleared too, so the next new bill does not inherit the last product
    // and its figures.
    clearProduct();
}

void TfrmBillZZCXD::showHeader(const Bill &bill)
{
    auto name = [&bill](const char *column) {
        return bill.names.value(QString::fromUtf8(column)).toString();
    };
    m_warehouse->set(bill.warehouseId(), name("仓库"));
    m_department->set(bill.departmentId(), name("部门"));
    m_company->set(bill.counterpartyId(), name("往来单位"));
    cbbType->setEditText(bill.businessType());
    // The figures go from the bill's fields into the members first, so saving without touching the
    // fields writes them back unchanged.
    m_productId = bill.fields.value(QStringLiteral("货品ID")).toInt();
    m_qty = bill.fields.value(QStringLiteral("数量")).toDouble();
    m_price = bill.fields.value(QStringLiteral("单价")).toDouble();
    m_amount = bill.fields.value(QStringLiteral("金额")).toDouble();
    // Setting m_lookedUp to the loaded code keeps productEntered from looking it up again and
    // replacing the stored price.
    m_lookedUp = name("货品编号");
    edtNumber->setText(m_lookedUp);
    edtName->setText(name("货品名称"));
    edtUnit->setText(name("单位"));
    edtSL->setText(numberText(m_qty));
    edtDJ->setText(numberText(m_price));
    edtJE->setText(numberText(m_amount));
}

void TfrmBillZZCXD::fillHeader(Bill &bill)
{
    bill.setWarehouseId(m_warehouse->idOr(0));
    bill.setDepartmentId(m_department->idOr(-1));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setBusinessType(cbbType->currentText().trimmed());
    bill.fields.insert(QStringLiteral("货品ID"), m_productId);
    bill.fields.insert(QStringLiteral("数量"), m_qty);
    bill.fields.insert(QStringLiteral("单价"), m_price);
    bill.fields.insert(QStringLiteral("金额"), m_amount);
}

QWidget *TfrmBillZZCXD::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("仓库ID"))
        return edtCK;
    if (field == QStringLiteral("业务类型"))
        return cbbType;
    if (field == QStringLiteral("货品ID"))
        return edtNumber;
    return TfrmBaseBill::fieldWidget(field);
}

void OpenAssemblyBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::Assembly, mode, billNo);
}

} // namespace varelo::ui
