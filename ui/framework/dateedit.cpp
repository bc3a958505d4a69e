#include "dateedit.h"

#include "focusorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace varelo::ui {

namespace {

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'.' || c == u'/';
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : DateEdit(QDate::currentDate(), parent)
{
}

DateEdit::DateEdit(const QDate &date, QWidget *parent)
    : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
}

void DateEdit::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    m_typed.clear();
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason)
        selectDay(this);
}

void DateEdit::mousePressEvent(QMouseEvent *event)
{
    m_typed.clear();
    QDateEdit::mousePressEvent(event);
}

// Applies `typed` to the date the typing began with; false (nothing changed) when it cannot be
// the start of a date.
bool DateEdit::retype(const QString &typed)
{
    QStringList parts(QString{});
    for (QChar c : typed) {
        if (isSeparator(c))
            parts.append(QString());
        else
            parts.last().append(c);
    }
    QString yearText, monthText, dayText;
    bool monthDone = false;
    if (parts.size() == 1 && parts[0].size() <= 2) {
        dayText = parts[0];
    } else if (parts.size() == 1 && parts[0].size() <= 4) {
        yearText = parts[0]; // shown once it has four digits
    } else if (parts.size() == 2 && parts[0].size() == 4) {
        yearText = parts[0];
        monthText = parts[1];
    } else if (parts.size() == 2 && parts[0].size() <= 2) {
        monthText = parts[0];
        monthDone = true;
        dayText = parts[1];
    } else if (parts.size() == 3 && parts[0].size() == 4) {
        yearText = parts[0];
        monthText = parts[1];
        monthDone = true;
        dayText = parts[2];
    } else {
        return false;
    }

    int year = m_base.year(), month = m_base.month(), day = m_base.day();
    if (yearText.size() == 4) {
        year = yearText.toInt();
        if (year < 1)
            return false;
    }
    // A lone "0" waits for its second digit; a month followed by a separator must be whole.
    const int m = monthText.toInt();
    if (monthText.size() > 2 || m > 12 || (m == 0 && (monthDone || monthText.size() == 2)))
        return false;
    if (m > 0)
        month = m;
    const int daysInMonth = QDate(year, month, 1).daysInMonth();
    const int d = dayText.toInt();
    if (dayText.size() > 2 || d > daysInMonth || (d == 0 && dayText.size() == 2))
        return false;
    day = d > 0 ? d : qMin(day, daysInMonth);

    const QDate target(year, month, day);
    if (!target.isValid() || target < minimumDate() || target > maximumDate())
        return false;
    setDate(target);
    // The part being typed stays selected, so the next key goes on with it.
    if (parts.size() == 1 && !yearText.isEmpty())
        setSelectedSection(QDateTimeEdit::YearSection);
    else if (parts.size() == 2 && !yearText.isEmpty())
        setSelectedSection(QDateTimeEdit::MonthSection);
    else
        setSelectedSection(QDateTimeEdit::DaySection);
    return true;
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool typing = !isReadOnly() &&
                        !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) &&
                        (c.isDigit() || isSeparator(c) || event->key() == Qt::Key_Backspace);
    // Short forms start in the day (where the field puts the clerk); in the year or month that
    // were chosen by hand, Qt's own section typing goes on.
    if (!typing ||
        (m_typed.isEmpty() && (currentSection() != QDateTimeEdit::DaySection || !c.isDigit()))) {
        if (!typing || event->key() != Qt::Key_Backspace)
            m_typed.clear();
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (m_typed.isEmpty())
        m_base = date();
    QString next = m_typed;
    if (event->key() == Qt::Key_Backspace)
        next.chop(1);
    else
        next.append(c);
    if (next.isEmpty()) {
        m_typed.clear();
        setDate(m_base);
        selectDay(this);
    } else if (retype(next)) {
        m_typed = next;
    } else {
        QApplication::beep();
    }
    event->accept();
}

} // namespace varelo::ui
