/*
 * Turns the generic bill form into a header-only payment or receipt bill: the line grid and line
 * buttons are hidden, and the total field becomes a typed amount. The constructor adds account,
 * income/expense type, counterparty and department fields, and binds the three picker fields to
 * HeaderLookup helpers. showHeader and fillHeader move values between those helpers and the Bill's
 * field maps, and checkBill adds an amount check after the base checks. isReceipt picks the
 * labels, the type list and whether the amount starts blank or at 0.
 */
#include "tfrmbillfksk.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "inventory/billpickers.h"
#include "inventory/headerlookup.h"
#include "masterdata/masterwindows.h"
#include "util/booknumber.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QValidator>

namespace varelo::ui {

namespace {

// Digits with at most one "." and one "-"; anything else is swallowed as it is typed.
class AmountKeys : public QValidator
{
public:
    using QValidator::QValidator;
    // Rejects any character other than a digit, '.' or '-', and more than one of either; e.g.
    // "12.5" passes but "1.2.3" does not. Text that parses must also pass isBookNumber. Text that
    // does not parse, such as "", "-" or ".", is Acceptable, so partial input can be typed.
    State validate(QString &input, int &) const override
    {
        for (const QChar c : input) {
            if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-'))
                return Invalid;
        }
        if (input.count(QLatin1Char('.')) > 1 || input.count(QLatin1Char('-')) > 1)
            return Invalid;
        bool ok = false;
        const double v = input.toDouble(&ok);
        return ok && !isBookNumber(v) ? Invalid : Acceptable;
    }
};

const QString kBadAmount = QStringLiteral("金额输入不合法!请重新输入");

// Only checks that the trimmed text parses as a double; the value is written even when parsing
// fails, and is then 0.
bool amountValid(const QString &text, double *value = nullptr)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (value)
        *value = v;
    return ok;
}

} // namespace

TfrmBillFKSKBase::TfrmBillFKSKBase(BillKindId kindId, const QString &billNo, QWidget *parent)
    : TfrmBaseBill(kindId, billNo, parent)
{
    // No lines: the grid and the line buttons go.
    grid()->hide();
    for (QToolButton *b : {BtnaddItem, BtndelItem, SpeedButton4})
        b->hide();
    // The total field is the amount.
    for (QLabel *l : Panel3->findChildren<QLabel *>()) {
        if (l->text() == QStringLiteral("总金额："))
            l->setText(QStringLiteral("金额："));
    }
    // Typed here: reachable by click, Tab and Enter like every other header field.
    edtZJE->setReadOnly(false);
    edtZJE->setFocusPolicy(Qt::StrongFocus);
    edtZJE->setPalette(style()->standardPalette());
    edtZJE->setValidator(new AmountKeys(edtZJE));
    connect(edtZJE, &QLineEdit::editingFinished, this, &TfrmBillFKSKBase::amountEntered);

    cbbSZType = new QComboBox(Panel3);
    cbbSZType->setObjectName(QStringLiteral("cbbSZType"));
    cbbSZType->setEditable(true);
    cbbSZType->setInsertPolicy(QComboBox::NoInsert);
    QStringList types;
    // Type 1 lists receipt types and type 2 payment types; types stays empty if the query does not
    // complete.
    runGuarded([&] { types = dm().incomeExpenseTypes(isReceipt() ? 1 : 2); }, QString());
    cbbSZType->addItems(types);
    // No type starts selected, so the edit text is empty until the user or showHeader sets it.
    cbbSZType->setCurrentIndex(-1);

    QGridLayout *g = kindLayout();
    edtZH = addPickerField(
        g, 0, 0, isReceipt() ? QStringLiteral("收款帐户：") : QStringLiteral("付款帐户："), "edtZH",
        "SpeedButton1", &SpeedButton1);
    g->addWidget(
        new QLabel(isReceipt() ? QStringLiteral("收入类型：") : QStringLiteral("支出类型："),
                   Panel3),
        0, 2, Qt::AlignRight);
    g->addWidget(cbbSZType, 0, 3);
    edtWLDW = addPickerField(g, 1, 0, QStringLiteral("往来单位："), "edtWLDW", "SpeedButton6",
                             &SpeedButton6);
    edtDepart = addPickerField(g, 1, 2, QStringLiteral("部门："), "edtDepart", "SpeedButton5",
                               &SpeedButton5);

    TDM *data = &dm();
    // The account look-up queries the data module through the captured pointer and picks from the
    // 帐户表 master picker.
    m_account = new HeaderLookup(
        edtZH, SpeedButton1, [data](const QString &t) { return data->findAccount(t); },
        [](QWidget *p, qint64 *id, QString *n) {
            const MasterPicker pick = masterPicker(QStringLiteral("帐户表"));
            return runPicker(pick, p, id, n);
        },
        QStringLiteral("无此帐户请检查输入！"), true);
    m_company = companyLookup(edtWLDW, SpeedButton6);
    m_department = departmentLookup(edtDepart, SpeedButton5);
    resize(720, 300);
}

void TfrmBillFKSKBase::initNewBill()
{
    TfrmBaseBill::initNewBill();
    // A new receipt starts with a blank amount and a new payment with "0"; checkBill rejects the
    // blank one if it is left blank.
    edtZJE->setText(isReceipt() ? QString() : QStringLiteral("0"));
}

void TfrmBillFKSKBase::amountEntered()
{
    if (amountValid(edtZJE->text()))
        return;
    // The blocker stops editingFinished from re-entering this handler while the message box and
    // the clear move focus.
    const QSignalBlocker block(edtZJE);
    InfoBox(kBadAmount);
    edtZJE->clear();
    edtZJE->setFocus();
}

void TfrmBillFKSKBase::showHeader(const Bill &bill)
{
    auto name = [&bill](const char *column) {
        return bill.names.value(QString::fromUtf8(column)).toString();
    };
    m_account->set(bill.fields.value(QStringLiteral("帐户ID")).toInt(), name("帐户"));
    m_company->set(bill.counterpartyId(), name("往来单位"));
    m_department->set(bill.departmentId(), name("部门"));
    cbbSZType->setEditText(bill.fields.value(QStringLiteral("收支类型")).toString());
    edtZJE->setText(QString::number(bill.fields.value(QStringLiteral("金额")).toDouble(), 'g', 15));
}

void TfrmBillFKSKBase::fillHeader(Bill &bill)
{
    // An unchosen account is stored as 0, while the counterparty and department fall back to -1.
    bill.fields.insert(QStringLiteral("帐户ID"), m_account->idOr(0));
    bill.setCounterpartyId(m_company->idOr(-1));
    bill.setDepartmentId(m_department->idOr(-1));
    double amount = 0;
    // The parse result is ignored, so unparsable text is stored as 0; checkBill rejects such text.
    amountValid(edtZJE->text(), &amount);
    bill.fields.insert(QStringLiteral("金额"), amount);
    bill.fields.insert(QStringLiteral("收支类型"), cbbSZType->currentText().trimmed());
}

// Maps the three fields this form owns to their widgets and leaves all others to the base form.
QWidget *TfrmBillFKSKBase::fieldWidget(const QString &field)
{
    if (field == QStringLiteral("帐户ID"))
        return edtZH;
    if (field == QStringLiteral("收支类型"))
        return cbbSZType;
    if (field == QStringLiteral("金额"))
        return edtZJE;
    return TfrmBaseBill::fieldWidget(field);
}

bool TfrmBillFKSKBase::checkBill()
{
    // True means a problem was found: a base failure stops here, and an invalid amount adds one
    // more case.
    if (TfrmBaseBill::checkBill())
        return true;
    // An amount that is empty or no number is not saved as 0 behind the user's back.
    if (!amountValid(edtZJE->text())) {
        InfoBox(kBadAmount);
        edtZJE->setFocus();
        return true;
    }
    return false;
}

void OpenPaymentBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::Payment, mode, billNo);
}

void OpenReceiptBill(BillMode mode, const QString &billNo)
{
    openBillWindow(BillKindId::Receipt, mode, billNo);
}

} // namespace varelo::ui
