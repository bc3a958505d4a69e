#pragma once

#include "framework/tfrmbase.h"

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace varelo::ui {

// "期初设置完成": completes the opening in one transaction, showing each step.
class TfrmQCOver : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmQCOver(QWidget *parent = nullptr);

    // "确定&O": true when the opening was completed (the dialog then closes with OK).
    bool confirm();

    QSpinBox *edtYear;
    QSpinBox *edtMonth;
    QDateEdit *Pdate;
    QProgressBar *ProgressBar1;
    QLabel *lblHit;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    bool checkYear();
};

// "取消期初库存设置完成": returns the account set to the opening phase, keeping the bills
// unaudited or deleting them.
class TfrmCancelQcOver : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmCancelQcOver(QWidget *parent = nullptr);

    bool confirm();

    QRadioButton *rbKeep;
    QRadioButton *rbDelete;
    QProgressBar *ProgressBar1;
    QLabel *lblHit;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

// The main window's openers: true when the dialog completed (or cancelled) the opening.
bool runOpeningCompletion();
bool runOpeningCancellation();

} // namespace varelo::ui
