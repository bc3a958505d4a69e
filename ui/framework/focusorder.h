#pragma once

#include <QList>

class QDateTimeEdit;
class QLayout;
class QWidget;

namespace varelo::ui {

// Whether a control takes typed input now: enabled, not hidden, reachable by Tab and not
// read-only.
bool takesInput(const QWidget *w);

// The input controls of a layout in reading order: rows top to bottom, left to right in a row,
// nested layouts and containers in place. Buttons are left out (they act, they are not typed
// in); of a group of radio buttons only the checked one (or the first) counts. With
// `onlyTakingInput`, disabled, hidden and read-only controls are left out too.
QList<QWidget *> inputFields(QLayout *layout, bool onlyTakingInput = true);

// The field of `fields` that is `w` or contains it; null when none.
QWidget *fieldOf(const QList<QWidget *> &fields, QWidget *w);

// Links the widgets' Tab order in the given order.
void chainTabOrder(const QList<QWidget *> &widgets);

// Read-only line edits, spin boxes and text edits under `root` stop taking focus (and take it
// again once editable): read-only fields are skipped by Tab and Enter.
void skipReadOnly(QWidget *root);

// Focuses a field for typing over it: the text of a line edit is selected, the day of a date.
void focusField(QWidget *w);
// Selects the day part of a date field (typing replaces the day alone; Left moves on to the
// month).
void selectDay(QDateTimeEdit *edit);

} // namespace varelo::ui
