#pragma once

#include <QDateEdit>

namespace varelo::ui {

// The program's date field: yyyy-MM-dd with a calendar pop-up, and typed short forms. Entered by
// the keyboard it selects the day; what the clerk then types is read as
//   d          the day alone               ("3" → the 3rd of the shown month)
//   m-d        month and day               ("5-3", "5.3", "5/3"; "5-" changes the month alone)
//   y-m-d      a whole date                ("2025-12-1")
// The date follows each key; a key that cannot make a date is refused. Arrows, Up/Down and the
// mouse keep Qt's own section editing.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    explicit DateEdit(const QDate &date, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool retype(const QString &typed);
    QString m_typed; // keys read as a short form since the field was entered
    QDate m_base;    // the date when that typing began
};

} // namespace varelo::ui
