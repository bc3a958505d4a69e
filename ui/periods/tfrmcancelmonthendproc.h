#pragma once

#include "framework/tfrmbase.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace varelo::ui {

// "取消月终结存" (反结账): throws the current period away and reopens the previous one.
class TfrmCancelMonthEndProc : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmCancelMonthEndProc(QWidget *parent = nullptr);

    void confirm();

    QLineEdit *edtYear;
    QLineEdit *edtMonth;
    QProgressBar *ProgressBar1;
    QLabel *lblHit;
    QPushButton *Button1;
    QPushButton *Button2;
};

// The main window's opener: true when a cancellation was committed.
bool RunCancelMonthEnd();

} // namespace varelo::ui
