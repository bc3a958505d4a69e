/*
 * Drives both a list window and an edit dialog from a DictionaryDescriptor. The list takes its
 * query, known column names, button set, title, size and reserved-record rules from the
 * descriptor. It also installs an editor factory that builds TfrmEditDictionary from its own copy
 * of the descriptor. The edit dialog creates one control per field by type and files it in one of
 * four maps keyed by column. setValue and values() move data between those controls and a column
 * map, which checkInput, saveRecord and buildSaveSql hand to checkRecord and the save functions.
 */
#include "tfrmlistdictionary.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/booknumbervalidator.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "masterdata/references.h"
#include "masterwindows.h"
#include "tlookupedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace varelo::ui {

using Type = DictionaryField::Type;

namespace {

// Select mode with a pickWhere narrows the rows to those the picker may offer; browse mode always
// lists all rows.
ListQuery queryOf(const DictionaryDescriptor &d, int mode)
{
    ListQuery q{{d.selectPart(), {}}, {}, d.orderPart()};
    if (mode == TfrmBaseList::Select && !d.pickWhere.isEmpty())
        q.where = {d.pickWhere, {}};
    return q;
}

} // namespace

TfrmListDictionary::TfrmListDictionary(const DictionaryDescriptor &descriptor, int mode,
                                       QWidget *parent)
    : TfrmBaseList(queryOf(descriptor, mode), mode, descriptor.table, parent)
    , m_desc(descriptor)
{
    setObjectName(QStringLiteral("frmList") + descriptor.key);
    // The model learns ID, 排序, every field column and every non-empty name column as known names.
    QStringList known{QStringLiteral("ID"), QStringLiteral("排序")};
    for (const DictionaryField &f : descriptor.fields) {
        known << f.column;
        if (!f.nameColumn.isEmpty())
            known << f.nameColumn;
        // Bit columns are yes/no in the filter.
        if (f.type == Type::Flag)
            model()->setFieldKind(f.column, FieldKind::Boolean);
    }
    model()->setKnownNames(known);

    int buttons = AddNew | Edit | Delete | Help | Print | Exit | ColSet | Up | Down;
    // Select_ appears only with a pickColumn, since selectRecord needs that column for the chosen
    // name.
    if (!descriptor.pickColumn.isEmpty())
        buttons |= Select_;
    if (descriptor.exportButton)
        buttons |= AsSave;
    if (descriptor.filterButton)
        buttons |= Filter;
    addStandardButtons(buttons, descriptor.helpTopic);

    const bool picker = mode == Select;
    // Picker sizes and title apply only in select mode and only when set; e.g. a pickMinWidth of 0
    // falls back to minWidth.
    setMinWidth(picker && descriptor.pickMinWidth ? descriptor.pickMinWidth : descriptor.minWidth);
    setMinHeight(picker && descriptor.pickMinHeight ? descriptor.pickMinHeight
                                                    : descriptor.minHeight);
    setTitle(picker && !descriptor.pickTitle.isEmpty() ? descriptor.pickTitle : descriptor.title);
    // Captured by value, so every editor is built from the list's own copy; subclasses may replace
    // this factory.
    const DictionaryDescriptor desc = descriptor;
    setEditorClass([desc](const EditContext &ctx, QWidget *owner) -> TfrmBaseEdit * {
        return new TfrmEditDictionary(desc, ctx, owner);
    });
}

void TfrmListDictionary::openList()
{
    TfrmBaseList::openList();
    // The search bar is added once, and only after the open yielded columns.
    if (m_desc.searchBar && !searchBar() && model()->columnCount() > 0)
        showSearchBar(m_desc.searchTable);
}

void TfrmListDictionary::selectRecord()
{
    TfrmBaseList::selectRecord();
    // After the base step, the name comes from pickColumn and the whole row is cached under the
    // model's field names. Without a pickColumn nothing is cached and a picker is never accepted
    // here.
    const int row = currentRow();
    if (model()->isEmpty() || row < 0 || m_desc.pickColumn.isEmpty())
        return;
    m_selectedName = model()->value(row, m_desc.pickColumn).toString();
    m_selectedRow.clear();
    for (int c = 0; c < model()->columnCount(); ++c)
        m_selectedRow.insert(model()->fieldName(c), model()->value(row, c));
    if (mode() == Select)
        accept();
}

void TfrmListDictionary::showEditor(int mode)
{
    // New is always allowed; any other mode on the reserved noEditId row is refused.
    if (mode != TfrmBaseEdit::New && currentRow() >= 0 && currentId() == m_desc.noEditId) {
        InfoBox(m_desc.noEditMessage);
        return;
    }
    TfrmBaseList::showEditor(mode);
}

void TfrmListDictionary::deleteRecord()
{
    // Checks run in this order: no database or no row returns silently, then the reserved ID, then
    // references, then the user's confirmation. The list is requeried and the deletion logged only
    // after a successful delete.
    TDM *dm = app().dm;
    if (!dm || model()->isEmpty() || currentRow() < 0)
        return;
    const qint64 id = currentId();
    if (id == m_desc.noDeleteId) {
        InfoBox(m_desc.noDeleteMessage);
        return;
    }
    if (!canDelete()) {
        InfoBox(QStringLiteral("记录已被引用,不能被删除!"));
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要删除吗")))
        return;
    // The record and the rows that belong to it (a role's rights) go in one transaction.
    const Result r = deleteDictionaryRecord(*dm, m_desc, id);
    if (!r) {
        InfoBox(r.message);
        return;
    }
    requeryAndLocate();
    dm->writeLog(title(), QStringLiteral("删除记录"));
}

TfrmEditDictionary::TfrmEditDictionary(const DictionaryDescriptor &descriptor,
                                       const EditContext &context, QWidget *parent)
    : TfrmBaseEdit(context, parent)
    , m_desc(descriptor)
{
    setObjectName(QStringLiteral("frmEdit") + descriptor.key);
    // In a single column a flag gets an empty label, because its check box carries the label text.
    if (descriptor.dialogColumns <= 1) {
        for (const DictionaryField &f : descriptor.fields) {
            QWidget *w = createControl(f);
            if (f.type == Type::Flag)
                form()->addRow(QString(), w);
            else
                form()->addRow(f.label, w);
        }
        return;
    }
    // Several columns of label and control pairs, filled row by row.
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    int cell = 0;
    for (const DictionaryField &f : descriptor.fields) {
        // Each field takes a label cell and a control cell. With dialogColumns 2, field 3 lands in
        // row 1, with its label in grid column 2 and its control in column 3; a flag leaves its
        // label cell empty.
        const int row = cell / descriptor.dialogColumns;
        const int col = (cell % descriptor.dialogColumns) * 2;
        QWidget *w = createControl(f);
        if (f.type != Type::Flag) {
            auto *label = new QLabel(f.label, box);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(w);
            grid->addWidget(label, row, col);
        }
        grid->addWidget(w, row, col + 1);
        ++cell;
    }
    form()->addRow(box);
}

QWidget *TfrmEditDictionary::createControl(const DictionaryField &f)
{
    switch (f.type) {
    case Type::Choice: {
        auto *box = new QWidget(this);
        // The container is left unnamed when its control name is RadioButton1, which the first
        // radio button already takes.
        box->setObjectName(f.control == QStringLiteral("RadioButton1") ? QString() : f.control);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        // The group makes the buttons exclusive and is owned by the container.
        auto *group = new QButtonGroup(box);
        QList<QRadioButton *> buttons;
        for (int i = 0; i < f.choices.size(); ++i) {
            auto *rb = new QRadioButton(f.caption(i), box);
            rb->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
            group->addButton(rb);
            h->addWidget(rb);
            buttons << rb;
        }
        h->addStretch();
        m_choices.insert(f.column, buttons);
        return box;
    }
    case Type::Flag: {
        auto *c = new QCheckBox(f.label, this);
        c->setObjectName(f.control);
        m_flags.insert(f.column, c);
        return c;
    }
    case Type::Key: {
        // The button name is btnGet followed by the control name minus its first three characters;
        // e.g. edtDepart gives btnGetDepart.
        auto *k = new TLookupEdit(f.control, QStringLiteral("btnGet") + f.control.mid(3), this);
        const QString table = f.refTable;
        // The finder looks up typed text in the referenced table; the picker is empty for a table
        // masterPicker does not know.
        k->setFinder([table](const QString &text) { return findReference(dm(), table, text); });
        k->setPicker(masterPicker(table));
        k->setMissMessage(f.missMessage);
        k->setOnMiss(f.onMiss);
        k->setPickOnDoubleClick(true);
        k->lineEdit()->setMinimumWidth(m_desc.dialogColumns > 1 ? 140 : 170);
        m_lookups.insert(f.column, k);
        return k;
    }
    case Type::Text:
    case Type::Number:
    case Type::Password:
        break;
    }
    // Text, Number and Password fields all end here as line edits.
    auto *e = new QLineEdit(this);
    e->setObjectName(f.control);
    if (f.maxLength > 0)
        e->setMaxLength(f.maxLength);
    if (f.type == Type::Number) {
        // Digits and one decimal point: no sign, no exponent.
        e->setValidator(
            new BookNumberValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
    }
    e->setMinimumWidth(m_desc.dialogColumns > 1 ? 170 : 200);
    m_edits.insert(f.column, e);
    return e;
}

// Returns the widget to focus for a column: a lookup's line edit, the first radio button of a
// choice, or nullptr for an unknown column.
QWidget *TfrmEditDictionary::control(const QString &column) const
{
    if (QLineEdit *e = m_edits.value(column))
        return e;
    if (QCheckBox *c = m_flags.value(column))
        return c;
    if (TLookupEdit *k = m_lookups.value(column))
        return k->lineEdit();
    const QList<QRadioButton *> rbs = m_choices.value(column);
    return rbs.isEmpty() ? nullptr : rbs.first();
}

QVariantMap TfrmEditDictionary::values() const
{
    QVariantMap v;
    for (const DictionaryField &f : m_desc.fields) {
        switch (f.type) {
        // Stores the choice text of the checked button; with none checked, the column is left out
        // of the map.
        case Type::Choice: {
            const QList<QRadioButton *> rbs = m_choices.value(f.column);
            for (int i = 0; i < rbs.size(); ++i) {
                if (rbs.at(i)->isChecked())
                    v.insert(f.column, f.choices.value(i));
            }
            break;
        }
        case Type::Flag:
            v.insert(f.column, m_flags.value(f.column)->isChecked() ? 1 : 0);
            break;
        case Type::Key: {
            const TLookupEdit *k = m_lookups.value(f.column);
            // Blank lookup text saves 0, whatever ID the lookup last held.
            v.insert(f.column, k->text().trimmed().isEmpty() ? 0 : k->id());
            break;
        }
        default:
            // A password field is read as typed, so an untouched one yields empty text.
            v.insert(f.column, m_edits.value(f.column)->text());
        }
    }
    return v;
}

void TfrmEditDictionary::setValue(const DictionaryField &f, const QVariant &value)
{
    switch (f.type) {
    case Type::Choice: {
        const QList<QRadioButton *> rbs = m_choices.value(f.column);
        // A stored text that is not the first choice checks the second, as the direction
        // columns are read.
        int index = f.defaultChoice;
        // E.g. with choices A and B, a stored C checks B; with a single choice it checks A. An
        // index past the last button checks none.
        if (value.isValid()) {
            index = int(f.choices.indexOf(value.toString()));
            if (index < 0)
                index = rbs.size() > 1 ? 1 : 0;
        }
        if (index < rbs.size())
            rbs.at(index)->setChecked(true);
        return;
    }
    case Type::Flag:
        m_flags.value(f.column)->setChecked(value.toInt() != 0);
        return;
    case Type::Key:
        // The name comes from the list's row.
        m_lookups.value(f.column)->setValue(value.toLongLong(),
                                            value.isValid() ? currentValue(f.nameColumn).toString()
                                                            : QString());
        return;
    case Type::Password:
        // A stored password is never shown.
        m_edits.value(f.column)->clear();
        return;
    case Type::Number:
        // Numbers print with up to 15 significant digits, so 12.5 shows as 12.5. Null or empty
        // values fall through to plain text and clear the field.
        if (value.isValid() && !value.isNull() && !value.toString().isEmpty()) {
            m_edits.value(f.column)->setText(QString::number(value.toDouble(), 'g', 15));
            return;
        }
        break;
    case Type::Text:
        break;
    }
    m_edits.value(f.column)->setText(value.toString());
}

bool TfrmEditDictionary::checkInput()
{
    // Lookups are resolved first so that values() then reads their IDs. A true result means the
    // input must not be saved, and focus moves to the control of the column checkRecord names.
    for (const DictionaryField &f : m_desc.fields) {
        if (f.type == Type::Key && !m_lookups.value(f.column)->resolve())
            return true;
    }
    if (const auto problem = checkRecord(m_desc, values())) {
        InfoBox(problem->message);
        if (QWidget *w = control(problem->column))
            w->setFocus();
        return true;
    }
    return false;
}

bool TfrmEditDictionary::saveRecord()
{
    qint64 id = 0;
    // id receives the new record's ID; it is kept in m_lastNewId only when adding.
    const Result r =
        saveDictionaryRecord(dm(), m_desc, editMode(), context().recordId, values(), &id);
    if (!r.ok) {
        // A refusal (not a database error) is shown as it is.
        if (r.detail.isEmpty())
            setSaveError(r.message);
        return false;
    }
    if (editMode() == New)
        m_lastNewId = id;
    return true;
}

namespace {

// A field whose text stays for the next new record shows it selected when the clerk comes to it
// (by key or mouse), so that typing replaces it; once edited it behaves as usual.
class KeptTextSelector : public QObject
{
public:
    using QObject::QObject;
    // The selection is deferred to the next event loop pass because the line edit's own focus and
    // mouse handling would otherwise undo it; focus and the flag are checked again at that point.
    // The filter returns false, so the event still reaches the line edit.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *e = qobject_cast<QLineEdit *>(watched);
        if (e && event->type() == QEvent::FocusIn && e->property(kKept).toBool())
            QTimer::singleShot(0, e, [e] {
                if (e->hasFocus() && e->property(kKept).toBool())
                    e->selectAll();
            });
        return false;
    }
    static void mark(QLineEdit *e, bool kept)
    {
        e->setProperty(kKept, kept);
        if (kept)
            e->selectAll();
    }
    static constexpr const char *kKept = "keptForNew";
};

} // namespace

void TfrmEditDictionary::initNewRecord()
{
    for (const DictionaryField &f : m_desc.fields) {
        if (QLineEdit *e = m_edits.value(f.column);
            e && !f.clearForNew && f.type != Type::Password) {
            if (!m_keptSelector) {
                m_keptSelector = new KeptTextSelector(this);
            }
            // The property stays invalid until the first mark, so its validity shows that the
            // filter and the edit hook are already in place; this keeps them from being installed
            // twice.
            if (!e->property(KeptTextSelector::kKept).isValid()) {
                e->installEventFilter(m_keptSelector);
                connect(e, &QLineEdit::textEdited, e,
                        [e] { e->setProperty(KeptTextSelector::kKept, false); });
            }
            // Text is marked kept only from the second new record on, and only when non-empty; any
            // typing clears the mark.
            KeptTextSelector::mark(e, !e->text().isEmpty() && m_newBegun);
        }
    }
    m_newBegun = true;
    // This pass resets clearForNew and password fields. A choice keeps its last button unless it
    // is clearForNew or none is checked yet.
    for (const DictionaryField &f : m_desc.fields) {
        if (f.type == Type::Choice) {
            // A new dialog starts on the default choice; going on adding keeps the last one.
            const QList<QRadioButton *> rbs = m_choices.value(f.column);
            const bool anyChecked = std::any_of(rbs.begin(), rbs.end(),
                                                [](QRadioButton *rb) { return rb->isChecked(); });
            if (f.clearForNew || !anyChecked)
                setValue(f, QVariant());
        } else if (f.clearForNew || f.type == Type::Password) {
            setValue(f, QVariant());
        }
    }
}

void TfrmEditDictionary::loadRecord()
{
    // Each field is loaded from currentValue of its column.
    for (const DictionaryField &f : m_desc.fields)
        setValue(f, currentValue(f.column));
}

QList<Statement> TfrmEditDictionary::buildSaveSql()
{
    // Builds the statements from the same values() map that saveRecord uses.
    return dictionarySaveStatements(dm(), m_desc, editMode(), context().recordId, values());
}

void TfrmEditDictionary::showEvent(QShowEvent *event)
{
    // The fixed-size dialog takes the size its controls ask for.
    if (!m_sized) {
        m_sized = true;
        adjustSize();
    }
    TfrmBaseEdit::showEvent(event);
}

void TfrmEditDictionary::focusFirstField()
{
    // When several fields use the focusAfterAdd control, the last one wins; otherwise the first
    // field gets focus.
    QWidget *w = nullptr;
    for (const DictionaryField &f : m_desc.fields) {
        if (f.control == m_desc.focusAfterAdd)
            w = control(f.column);
    }
    if (!w && !m_desc.fields.isEmpty())
        w = control(m_desc.fields.first().column);
    if (w)
        w->setFocus();
}

} // namespace varelo::ui
