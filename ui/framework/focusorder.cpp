/*
 * Works out the keyboard order of a form's input controls. collect walks layouts recursively,
 * sorting grid and form items by row and column, and inputFields filters the result and keeps one
 * stop per radio group. skipReadOnly takes focus from read-only editors and keeps their former
 * policy in a dynamic property so it can be given back.
 */
#include "focusorder.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>

namespace varelo::ui {

namespace {

// Dynamic property holding the focus policy a read-only editor had before it was set to NoFocus.
const char *const kSkipped = "vareloReadOnlySkipped";

// Push buttons are not in this list, so they never become fields.
bool isInputControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QCheckBox *>(w) ||
           qobject_cast<const QRadioButton *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

bool isReadOnly(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->isReadOnly();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->isReadOnly();
    return false;
}

void collect(QLayout *layout, QList<QWidget *> &out);

void collectWidget(QWidget *w, QList<QWidget *> &out)
{
    // isHidden is true only for explicitly hidden widgets, so a window not yet shown still yields
    // its fields.
    if (!w || w->isHidden())
        return;
    if (isInputControl(w))
        out.append(w);
    else if (w->layout())
        collect(w->layout(), out);
}

void collect(QLayout *layout, QList<QWidget *> &out)
{
    struct Item
    {
        int row, column;
        QLayoutItem *item;
    };
    QList<Item> items;
    auto *grid = qobject_cast<QGridLayout *>(layout);
    auto *form = qobject_cast<QFormLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        // Plain box layouts keep their insertion order: item 2 of a box layout sorts as row 0,
        // column 2.
        int row = 0, column = i;
        if (grid) {
            int rs = 0, cs = 0;
            grid->getItemPosition(i, &row, &column, &rs, &cs);
        } else if (form) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            // Label, field and spanning roles are 0, 1 and 2, so a label sorts before its field in
            // the same row.
            column = int(role);
        }
        items.append({row, column, layout->itemAt(i)});
    }
    // The stable sort keeps insertion order among items placed at the same grid cell.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Item &i : items) {
        if (QWidget *w = i.item->widget())
            collectWidget(w, out);
        else if (QLayout *l = i.item->layout())
            collect(l, out);
    }
}

} // namespace

void selectDay(QDateTimeEdit *edit)
{
    // The day is what changes from bill to bill: typed alone, it replaces the day only.
    if (edit->displayedSections() & QDateTimeEdit::DaySection)
        edit->setSelectedSection(QDateTimeEdit::DaySection);
    else
        edit->selectAll();
}

bool takesInput(const QWidget *w)
{
    return w && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) &&
           !isReadOnly(w);
}

QList<QWidget *> inputFields(QLayout *layout, bool onlyTakingInput)
{
    QList<QWidget *> all;
    if (layout)
        collect(layout, all);
    QList<QWidget *> out;
    for (QWidget *w : std::as_const(all)) {
        if (onlyTakingInput && !takesInput(w))
            continue;
        if (auto *rb = qobject_cast<QRadioButton *>(w)) {
            // One stop per group: the checked button, else the first of its parent.
            const QList<QRadioButton *> group =
                rb->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
            const auto checked = std::find_if(group.begin(), group.end(),
                                              [](QRadioButton *b) { return b->isChecked(); });
            QRadioButton *stop = checked != group.end() ? *checked : nullptr;
            // With a checked button in the group, only that one is kept. With none, a button is
            // dropped once a radio of the same parent is already in out, so three unchecked
            // buttons leave the first.
            if (stop ? stop != rb : std::any_of(out.begin(), out.end(), [&](QWidget *o) {
                    return o->parentWidget() == rb->parentWidget() &&
                           qobject_cast<QRadioButton *>(o);
                }))
                continue;
        }
        out.append(w);
    }
    return out;
}

QWidget *fieldOf(const QList<QWidget *> &fields, QWidget *w)
{
    // Climbs from w up to its window, so focus in a field's inner child still finds the field.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (fields.contains(p))
            return p;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

void chainTabOrder(const QList<QWidget *> &widgets)
{
    // Each call links one pair: [a, b, c] gives a→b then b→c, and fewer than two widgets link
    // nothing.
    for (int i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets.at(i - 1), widgets.at(i));
}

void skipReadOnly(QWidget *root)
{
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w) &&
            !qobject_cast<QPlainTextEdit *>(w) && !qobject_cast<QTextEdit *>(w))
            continue;
        // The inner line edit of a spin box follows its box.
        if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        if (isReadOnly(w)) {
            // The policy is saved only when it is not already NoFocus, so repeated calls keep the
            // first saved value.
            if (w->focusPolicy() != Qt::NoFocus) {
                w->setProperty(kSkipped, int(w->focusPolicy()));
                w->setFocusPolicy(Qt::NoFocus);
            }
        } else if (w->property(kSkipped).isValid()) {
            w->setFocusPolicy(Qt::FocusPolicy(w->property(kSkipped).toInt()));
            w->setProperty(kSkipped, QVariant());
        }
    }
}

void focusField(QWidget *w)
{
    if (!w)
        return;
    // TabFocusReason makes it act as if reached by Tab; DateEdit's focusInEvent then selects the
    // day.
    w->setFocus(Qt::TabFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    else if (auto *d = qobject_cast<QDateTimeEdit *>(w))
        selectDay(d);
    else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        s->selectAll();
}

} // namespace varelo::ui
