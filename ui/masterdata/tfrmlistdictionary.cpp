#include "tfrmlistdictionary.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/listmodel.h"
#include "framework/messages.h"

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace varelo::ui {

namespace {

ListQuery queryOf(const DictionaryDescriptor &d)
{
    return ListQuery{{d.selectPart(), {}}, {}, d.orderPart()};
}

} // namespace

TfrmListDictionary::TfrmListDictionary(const DictionaryDescriptor &descriptor, int mode,
                                       QWidget *parent)
    : TfrmBaseList(queryOf(descriptor), mode, descriptor.table, parent)
    , m_desc(descriptor)
{
    setObjectName(QStringLiteral("frmList") + descriptor.key);
    QStringList known{QStringLiteral("ID"), QStringLiteral("排序")};
    for (const DictionaryField &f : descriptor.fields)
        known << f.column;
    model()->setKnownNames(known);

    int buttons = AddNew | Edit | Delete | Help | Print | Exit | ColSet | Up | Down;
    if (!descriptor.pickColumn.isEmpty())
        buttons |= Select_;
    if (descriptor.exportButton)
        buttons |= AsSave;
    if (descriptor.filterButton)
        buttons |= Filter;
    addStandardButtons(buttons, descriptor.helpTopic);

    setMinWidth(descriptor.minWidth);
    setMinHeight(descriptor.minHeight);
    setTitle(descriptor.title);
    const DictionaryDescriptor desc = descriptor;
    setEditorClass([desc](const EditContext &ctx, QWidget *owner) -> TfrmBaseEdit * {
        return new TfrmEditDictionary(desc, ctx, owner);
    });
}

void TfrmListDictionary::selectRecord()
{
    TfrmBaseList::selectRecord();
    if (model()->isEmpty() || currentRow() < 0 || m_desc.pickColumn.isEmpty())
        return;
    m_selectedName = model()->value(currentRow(), m_desc.pickColumn).toString();
    if (mode() == Select)
        accept();
}

TfrmEditDictionary::TfrmEditDictionary(const DictionaryDescriptor &descriptor,
                                       const EditContext &context, QWidget *parent)
    : TfrmBaseEdit(context, parent)
    , m_desc(descriptor)
{
    setObjectName(QStringLiteral("frmEdit") + descriptor.key);
    for (const DictionaryField &f : descriptor.fields) {
        if (f.type == DictionaryField::Type::Choice) {
            auto *box = new QWidget(this);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            auto *group = new QButtonGroup(box);
            QList<QRadioButton *> buttons;
            for (int i = 0; i < f.choices.size(); ++i) {
                auto *rb = new QRadioButton(f.choices.at(i), box);
                rb->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
                group->addButton(rb);
                h->addWidget(rb);
                buttons << rb;
            }
            h->addStretch();
            m_choices.insert(f.column, buttons);
            form()->addRow(f.label, box);
            continue;
        }
        auto *e = new QLineEdit(this);
        e->setObjectName(f.control);
        if (f.maxLength > 0)
            e->setMaxLength(f.maxLength);
        if (f.type == DictionaryField::Type::Number) {
            auto *v = new QDoubleValidator(e);
            v->setBottom(0);
            v->setNotation(QDoubleValidator::StandardNotation);
            e->setValidator(v);
        }
        e->setMinimumWidth(240);
        m_edits.insert(f.column, e);
        form()->addRow(f.label, e);
    }
}

QWidget *TfrmEditDictionary::control(const QString &column) const
{
    if (QLineEdit *e = m_edits.value(column))
        return e;
    const QList<QRadioButton *> rbs = m_choices.value(column);
    return rbs.isEmpty() ? nullptr : rbs.first();
}

QVariantMap TfrmEditDictionary::values() const
{
    QVariantMap v;
    for (const DictionaryField &f : m_desc.fields) {
        if (f.type == DictionaryField::Type::Choice) {
            const QList<QRadioButton *> rbs = m_choices.value(f.column);
            for (int i = 0; i < rbs.size(); ++i) {
                if (rbs.at(i)->isChecked())
                    v.insert(f.column, f.choices.value(i));
            }
        } else if (QLineEdit *e = m_edits.value(f.column)) {
            v.insert(f.column, e->text());
        }
    }
    return v;
}

void TfrmEditDictionary::setValue(const DictionaryField &f, const QVariant &value)
{
    if (f.type == DictionaryField::Type::Choice) {
        const QList<QRadioButton *> rbs = m_choices.value(f.column);
        // The first button unless the value is one of the later choices.
        int index = value.isValid() ? int(f.choices.indexOf(value.toString())) : 0;
        if (index < 0)
            index = rbs.size() > 1 ? 1 : 0;
        if (index < rbs.size())
            rbs.at(index)->setChecked(true);
        return;
    }
    if (QLineEdit *e = m_edits.value(f.column)) {
        if (f.type == DictionaryField::Type::Number && value.isValid() && !value.isNull())
            e->setText(QString::number(value.toDouble(), 'g', 15));
        else
            e->setText(value.toString());
    }
}

bool TfrmEditDictionary::checkInput()
{
    if (const DictionaryField *f = missingRequired(m_desc, values())) {
        InfoBox(f->requiredMessage);
        if (QWidget *w = control(f->column))
            w->setFocus();
        return true;
    }
    return false;
}

void TfrmEditDictionary::initNewRecord()
{
    for (const DictionaryField &f : m_desc.fields) {
        if (f.type == DictionaryField::Type::Choice) {
            // A new dialog starts on the first choice; going on adding keeps the last one.
            const QList<QRadioButton *> rbs = m_choices.value(f.column);
            const bool anyChecked = std::any_of(rbs.begin(), rbs.end(),
                                                [](QRadioButton *rb) { return rb->isChecked(); });
            if (f.clearForNew || !anyChecked)
                setValue(f, QVariant());
        } else if (f.clearForNew) {
            setValue(f, QString());
        }
    }
}

void TfrmEditDictionary::loadRecord()
{
    for (const DictionaryField &f : m_desc.fields)
        setValue(f, currentValue(f.column));
}

QList<Statement> TfrmEditDictionary::buildSaveSql()
{
    return dictionarySaveStatements(dm(), m_desc, editMode(), context().recordId, values());
}

void TfrmEditDictionary::focusFirstField()
{
    QWidget *w = nullptr;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        if (it.value()->objectName() == m_desc.focusAfterAdd)
            w = it.value();
    }
    if (!w && !m_desc.fields.isEmpty())
        w = control(m_desc.fields.first().column);
    if (w)
        w->setFocus();
}

void showDictionaryList(const DictionaryDescriptor &descriptor)
{
    const DictionaryDescriptor desc = descriptor;
    showChildWindow(QStringLiteral("frmList") + desc.key, [desc]() -> QWidget * {
        auto *list = new TfrmListDictionary(desc, TfrmBaseList::Browse);
        list->openList();
        return list;
    });
}

bool pickFromDictionary(const DictionaryDescriptor &descriptor, qint64 *id, QString *name,
                        QWidget *parent)
{
    TfrmListDictionary list(descriptor, TfrmBaseList::Select, parent);
    list.openList();
    if (list.exec() != QDialog::Accepted)
        return false;
    if (id)
        *id = list.selectedId();
    if (name)
        *name = list.selectedName();
    return true;
}

} // namespace varelo::ui
