#include "tfrmbillinvoke.h"

#include "billpickers.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

namespace {

QToolButton *pickerButton(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QWidget *withButton(QLineEdit *e, QToolButton *b)
{
    auto *w = new QWidget(e->parentWidget());
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    e->setParent(w);
    b->setParent(w);
    h->addWidget(e, 1);
    h->addWidget(b);
    return w;
}

} // namespace

TfrmBillInOutBase::TfrmBillInOutBase(BillKindId kind, const QString &billNo, QWidget *parent)
    : TfrmBaseBill(kind, billNo, parent)
{
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(Panel3);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtCK = edit("edtCK");
    edtDepart = edit("edtDepart");
    edtWLDW = edit("edtWLDW");
    SpeedButton3 = pickerButton(Panel3, "SpeedButton3");
    SpeedButton5 = pickerButton(Panel3, "SpeedButton5");
    SpeedButton6 = pickerButton(Panel3, "SpeedButton6");
    cbbType = new QComboBox(Panel3);
    cbbType->setObjectName(QStringLiteral("cbbType"));
    cbbType->setEditable(true);
    cbbType->setInsertPolicy(QComboBox::NoInsert);
    QStringList types;
    runGuarded([&] { types = dm().ioTypes(isInbound() ? 1 : 2); }, QString());
    cbbType->addItems(types);
    cbbType->setCurrentIndex(-1);

    QGridLayout *g = kindLayout();
    g->addWidget(new QLabel(QStringLiteral("仓库："), Panel3), 0, 0, Qt::AlignRight);
    g->addWidget(withButton(edtCK, SpeedButton3), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("部门："), Panel3), 0, 2, Qt::AlignRight);
    g->addWidget(withButton(edtDepart, SpeedButton5), 0, 3);
    g->addWidget(new QLabel(QStringLiteral("往来单位："), Panel3), 1, 0, Qt::AlignRight);
    g->addWidget(withButton(edtWLDW, SpeedButton6), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("类型："), Panel3), 1, 2, Qt::AlignRight);
    g->addWidget(cbbType, 1, 3);

    connect(edtCK, &QLineEdit::editingFinished, this, &TfrmBillInOutBase::warehouseEntered);
    connect(edtDepart, &QLineEdit::editingFinished, this, &TfrmBillInOutBase::departmentEntered);
    connect(edtWLDW, &QLineEdit::editingFinished, this, &TfrmBillInOutBase::companyEntered);
    auto pick = [this](const BillPickers::Pick &picker, QLineEdit *field, int *id) {
        qint64 chosen = 0;
        QString name;
        if (!runPicker(picker, this, &chosen, &name))
            return;
        *id = int(chosen);
        const QSignalBlocker block(field);
        field->setText(name);
    };
    connect(SpeedButton3, &QToolButton::clicked, this,
            [this, pick] { pick(billPickers().warehouse, edtCK, &m_warehouseId); });
    connect(SpeedButton5, &QToolButton::clicked, this,
            [this, pick] { pick(billPickers().department, edtDepart, &m_departmentId); });
    connect(SpeedButton6, &QToolButton::clicked, this,
            [this, pick] { pick(billPickers().company, edtWLDW, &m_companyId); });
}

void TfrmBillInOutBase::warehouseEntered()
{
    const QString text = edtCK->text().trimmed();
    if (text.isEmpty())
        return;
    LookupResult r;
    runGuarded([&] { r = dm().findWarehouse(text); }, QString());
    if (!r.found) {
        InfoBox(QStringLiteral("无此仓库请检查输入！"));
        m_warehouseId = 0;
        edtCK->clear();
        edtCK->setFocus();
        return;
    }
    m_warehouseId = r.id;
    edtCK->setText(r.name);
}

void TfrmBillInOutBase::departmentEntered()
{
    const QString text = edtDepart->text().trimmed();
    if (text.isEmpty())
        return;
    LookupResult r;
    runGuarded([&] { r = dm().findDepartment(text); }, QString());
    if (!r.found) {
        InfoBox(QStringLiteral("无此部门请检查输入！"));
        edtDepart->setFocus();
        return;
    }
    m_departmentId = r.id;
    edtDepart->setText(r.name);
}

void TfrmBillInOutBase::companyEntered()
{
    const QString text = edtWLDW->text().trimmed();
    if (text.isEmpty())
        return;
    LookupResult r;
    runGuarded([&] { r = dm().findCompany(text); }, QString());
    if (!r.found) {
        InfoBox(QStringLiteral("无此单位请检查输入！"));
        edtWLDW->setFocus();
        return;
    }
    m_companyId = r.id;
    edtWLDW->setText(r.name);
}

void TfrmBillInOutBase::showHeader(const Bill &bill)
{
    m_warehouseId = bill.warehouseId();
    m_departmentId = bill.departmentId();
    m_companyId = bill.counterpartyId();
    const QSignalBlocker b1(edtCK), b2(edtDepart), b3(edtWLDW);
    edtCK->setText(bill.names.value(QStringLiteral("仓库")).toString());
    edtDepart->setText(bill.names.value(QStringLiteral("部门")).toString());
    edtWLDW->setText(bill.names.value(QStringLiteral("往来单位")).toString());
    cbbType->setEditText(bill.businessType());
}

void TfrmBillInOutBase::fillHeader(Bill &bill)
{
    bill.setWarehouseId(edtCK->text().trimmed().isEmpty() ? 0 : m_warehouseId);
    // An empty department or counterparty is stored as -1.
    bill.setDepartmentId(edtDepart->text().trimmed().isEmpty() ? -1 : m_departmentId);
    bill.setCounterpartyId(edtWLDW->text().trimmed().isEmpty() ? -1 : m_companyId);
    bill.setBusinessType(cbbType->currentText());
}

QWidget *TfrmBillInOutBase::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("仓库ID"))
        return edtCK;
    if (field == QStringLiteral("业务类型"))
        return cbbType;
    return TfrmBaseBill::fieldWidget(field);
}

void TfrmBillInOutBase::addItemClicked()
{
    if (m_warehouseId == 0 || edtCK->text().trimmed().isEmpty()) {
        InfoBox(isInbound() ? QStringLiteral("请输入收货仓库！")
                            : QStringLiteral("请输入出货仓库！"));
        return;
    }
    addItem(kind().priceSource, m_warehouseId, false);
}

TfrmBillinvoke::TfrmBillinvoke(const QString &billNo, QWidget *parent)
    : TfrmBillInOutBase(BillKindId::StockIn, billNo, parent)
{
}

TfrmBillOutVoke::TfrmBillOutVoke(const QString &billNo, QWidget *parent)
    : TfrmBillInOutBase(BillKindId::StockOut, billNo, parent)
{
}

void OpenInboundBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::StockIn, mode, billNo);
}

void OpenOutboundBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::StockOut, mode, billNo);
}

} // namespace varelo::ui
