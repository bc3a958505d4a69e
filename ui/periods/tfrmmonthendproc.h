#pragma once

#include "framework/tfrmbase.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace varelo::ui {

// "月终结存": closes the current period into the chosen one.
class TfrmMonthEndProc : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmMonthEndProc(QWidget *parent = nullptr);

    // "确定&O": a refusal shows its message and keeps the dialog open; a database error closes it
    // without success; success closes it with OK.
    void confirm();

    QLineEdit *edtDate1; // start of the current period
    QLineEdit *edtDate2; // closing date
    QLineEdit *edtMonth; // current period
    QSpinBox *edtYear;   // new year (UpDown1)
    QSpinBox *Edit1;     // new period (UpDown2)
    QProgressBar *ProgressBar1;
    QLabel *lblHit;
    QPushButton *Button1;
    QPushButton *Button2;
};

// The main window's opener: true when a month-end was committed.
bool RunMonthEnd();

} // namespace varelo::ui
