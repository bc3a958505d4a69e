/*
 * Builds the modal filter dialog: a scrolling column of TfamConditon rows, each pairing an and/or
 * choice, a field, a comparison and a value editor, which together yield a where part with bound
 * values. Choosing a field in a row refills its comparison list from comparisonsFor and shows only
 * the editor for that field's kind, so row() reads whichever editor is visible. The first row has
 * no connective, and later rows added by addCondition show the and/or buttons. On OK, accept
 * collects every row's ConditionRow in order and hands them, with the fields and dialect, to
 * buildCondition. A failure reports the message and focuses the faulty row's part, and a success
 * stores the Statement that filter returns.
 */
#include "tfrmfilter.h"

#include "data/dialect.h"
#include "dateedit.h"
#include "messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varelo::ui {

TfamConditon::TfamConditon(const QList<FilterField> &fields, bool hasConnective, QWidget *parent)
    : QFrame(parent)
    , m_fields(fields)
    , m_hasConnective(hasConnective)
{
    setFrameShape(QFrame::StyledPanel);
    m_rg1 = new QWidget(this);
    m_rg1->setObjectName(QStringLiteral("rg1"));
    m_rbAnd = new QRadioButton(andCaption(), m_rg1);
    m_rbOr = new QRadioButton(orCaption(), m_rg1);
    // And is what row() reports until Or is picked, and the group keeps the two buttons exclusive
    // within this row.
    m_rbAnd->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(m_rbAnd);
    group->addButton(m_rbOr);
    auto *rl = new QHBoxLayout(m_rg1);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(m_rbAnd);
    rl->addWidget(m_rbOr);
    // The first row of a dialog gets hasConnective false, so its and/or buttons are hidden and
    // row() leaves its connective unset.
    m_rg1->setVisible(hasConnective);

    auto *lbl1 = new QLabel(QStringLiteral("请设置筛选的条件："), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    m_cbbItem = new QComboBox(this);
    m_cbbItem->setObjectName(QStringLiteral("cbbItem"));
    for (const FilterField &f : fields)
        m_cbbItem->addItem(f.name);
    // No field starts chosen: with index -1, currentKind falls back to Text and row() reports an
    // empty field name.
    m_cbbItem->setCurrentIndex(-1);
    m_cbbOper = new QComboBox(this);
    m_cbbOper->setObjectName(QStringLiteral("cbbOper"));
    m_cbbOper->setMinimumWidth(100);

    m_edtValue = new QLineEdit(this);
    m_edtValue->setObjectName(QStringLiteral("edtValue"));
    m_cbbValue = new QComboBox(this);
    m_cbbValue->setObjectName(QStringLiteral("cbbValue"));
    m_cbbValue->addItems({yesCaption(), noCaption()});
    m_dtpValue = new DateEdit(this);
    m_dtpValue->setObjectName(QStringLiteral("dtpValue"));
    m_edtNumber = new QLineEdit(this);
    m_edtNumber->setObjectName(QStringLiteral("edtNumber"));
    // The validator accepts only digit strings, the empty one included; eventFilter adds the beep
    // for refused keys.
    m_edtNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_edtNumber->installEventFilter(this);
    // Only the plain text editor is visible until fieldChosen picks the editor for the chosen
    // field's kind.
    m_cbbValue->hide();
    m_dtpValue->hide();
    m_edtNumber->hide();

    auto *h = new QHBoxLayout(this);
    h->addWidget(m_rg1);
    h->addWidget(lbl1);
    h->addWidget(m_cbbItem, 1);
    h->addWidget(m_cbbOper);
    h->addWidget(m_edtValue, 1);
    h->addWidget(m_cbbValue, 1);
    h->addWidget(m_dtpValue, 1);
    h->addWidget(m_edtNumber, 1);

    // Connected after the initial setCurrentIndex(-1), so construction does not run fieldChosen.
    connect(m_cbbItem, &QComboBox::currentIndexChanged, this, &TfamConditon::fieldChosen);
}

FieldKind TfamConditon::currentKind() const
{
    const int i = m_cbbItem->currentIndex();
    // An index of -1 (nothing chosen) or one past m_fields gives Text, so row() then reads the
    // plain line edit.
    return i >= 0 && i < m_fields.size() ? m_fields.at(i).kind : FieldKind::Text;
}

void TfamConditon::fieldChosen(int index)
{
    // Ignores the -1 that a cleared selection emits, leaving the previous comparisons and editor
    // in place.
    if (index < 0)
        return;
    const FieldKind kind = currentKind();
    m_cbbOper->clear();
    m_cbbOper->addItems(comparisonsFor(kind));
    // No comparison is preselected for the new field, so row() reports an empty comparison until
    // the user picks one.
    m_cbbOper->setCurrentIndex(-1);
    m_edtValue->setVisible(kind == FieldKind::Text);
    m_dtpValue->setVisible(kind == FieldKind::Date);
    m_cbbValue->setVisible(kind == FieldKind::Boolean);
    // Exactly one of the four editors is shown, matching the kinds that row() switches on.
    m_edtNumber->setVisible(kind == FieldKind::Number);
}

bool TfamConditon::eventFilter(QObject *watched, QEvent *event)
{
    // The number box takes digits and backspace only; anything else typed is refused audibly.
    if (watched == m_edtNumber && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QString t = ke->text();
        // Keys with no text, such as arrows, and non-printing ones such as backspace pass through;
        // only a printable non-digit is eaten.
        if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit()) {
            QApplication::beep();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

ConditionRow TfamConditon::row() const
{
    ConditionRow r;
    // Rows without a connective keep the ConditionRow default for it.
    if (m_hasConnective)
        r.connective =
            m_rbOr->isChecked() ? ConditionRow::Connective::Or : ConditionRow::Connective::And;
    r.field = m_cbbItem->currentIndex() >= 0 ? m_cbbItem->currentText() : QString();
    r.comparison = m_cbbOper->currentIndex() >= 0 ? m_cbbOper->currentText() : QString();
    // The value comes from the editor of the chosen field's kind, which is the visible one; a date
    // field gives the editor's date rather than text.
    switch (currentKind()) {
    case FieldKind::Date:
        r.value = m_dtpValue->date();
        break;
    case FieldKind::Boolean:
        r.value = m_cbbValue->currentText();
        break;
    case FieldKind::Number:
        // An empty number box compares with 0, and shows it.
        if (m_edtNumber->text().isEmpty() && !r.field.isEmpty())
            m_edtNumber->setText(QStringLiteral("0"));
        r.value = m_edtNumber->text();
        break;
    case FieldKind::Text:
        r.value = m_edtValue->text();
        break;
    }
    return r;
}

void TfamConditon::focusPart(ConditionOutcome::Focus focus)
{
    switch (focus) {
    case ConditionOutcome::Focus::Field:
        m_cbbItem->setFocus();
        break;
    case ConditionOutcome::Focus::Comparison:
        m_cbbOper->setFocus();
        break;
    case ConditionOutcome::Focus::Value:
        m_edtNumber->setFocus();
        break;
    case ConditionOutcome::Focus::None:
        break;
    }
}

TfrmFilter::TfrmFilter(const QList<FilterField> &fields, const Dialect &dialect, QWidget *parent)
    : TfrmBase(parent)
    , m_fields(fields)
    , m_dialect(dialect)
{
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(QStringLiteral("筛选"));
    // Modal, so filter() blocks in exec until the user confirms or cancels.
    setModal(true);
    m_scrlbx1 = new QScrollArea(this);
    m_scrlbx1->setObjectName(QStringLiteral("scrlbx1"));
    m_scrlbx1->setWidgetResizable(true);
    auto *inner = new QWidget;
    m_rowsLayout = new QVBoxLayout(inner);
    // The trailing stretch keeps the rows packed at the top, and addCondition inserts each new row
    // before it.
    m_rowsLayout->addStretch();
    m_scrlbx1->setWidget(inner);

    auto *btnAdd = new QPushButton(QStringLiteral("增加条件&A"), this);
    btnAdd->setObjectName(QStringLiteral("btnAddCondition"));
    auto *btnDel = new QPushButton(QStringLiteral("删除条件&D"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    auto *btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    auto *btnCancel = new QPushButton(QStringLiteral("取消&C"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With no auto-default button, pressing Enter in a row's editor does not trigger adding,
    // deleting or accepting.
    for (QPushButton *b : {btnAdd, btnDel, btnOK, btnCancel})
        b->setAutoDefault(false);
    connect(btnAdd, &QPushButton::clicked, this, [this] { addCondition(); });
    connect(btnDel, &QPushButton::clicked, this, &TfrmFilter::removeCondition);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFilter::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFilter::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *v = new QVBoxLayout(this);
    v->addWidget(m_scrlbx1, 1);
    v->addLayout(buttons);
    resize(720, 320);
    // The dialog opens with one row, and removeCondition never goes below one.
    addCondition();
}

TfamConditon *TfrmFilter::addCondition()
{
    // Only the first row lacks the and/or choice; the row has no parent until insertWidget puts it
    // into the scroll area's inner widget.
    auto *row = new TfamConditon(m_fields, !m_rows.isEmpty());
    // Names follow the row count, e.g. famCondition0 for the first row and famCondition1 for the
    // next; after a removal the next row reuses the freed number.
    row->setObjectName(QStringLiteral("famCondition%1").arg(m_rows.size()));
    // count()-1 is the stretch's slot: with one row plus the stretch, count is 2 and the new row
    // goes in at 1, above the stretch.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
    m_rows.append(row);
    return row;
}

void TfrmFilter::removeCondition()
{
    if (m_rows.size() <= 1)
        return;
    // Deleting the last row also takes it out of the layout, and taking it from m_rows keeps the
    // list in step with what is shown.
    delete m_rows.takeLast();
}

void TfrmFilter::accept()
{
    QList<ConditionRow> rows;
    // Rows go in display order, so out.row indexes both this list and m_rows.
    for (TfamConditon *f : std::as_const(m_rows))
        rows.append(f->row());
    const ConditionOutcome out = buildCondition(m_fields, rows, m_dialect);
    if (!out.ok) {
        InfoBox(out.message);
        // Focus moves only when out.row names an existing row; either way the dialog stays open
        // for correction.
        if (out.row >= 0 && out.row < m_rows.size())
            m_rows.at(out.row)->focusPart(out.focus);
        return;
    }
    m_condition = out.condition;
    // Only a successfully built condition closes the dialog as accepted.
    TfrmBase::accept();
}

std::optional<Statement> TfrmFilter::filter(const QList<FilterField> &fields,
                                            const Dialect &dialect, QWidget *parent)
{
    TfrmFilter dlg(fields, dialect, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // Returns a copy of the built Statement, since dlg is destroyed when this function returns.
    return dlg.condition();
}

} // namespace varelo::ui
