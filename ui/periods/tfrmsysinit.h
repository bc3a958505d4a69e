#pragma once

#include "framework/tfrmbase.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varelo::ui {

// "系统初始化": empties the account set back to the state before the opening.
class TfrmSysInit : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSysInit(QWidget *parent = nullptr);

    // "确定&O": true when the set was initialised (the dialog then closes with OK); a failure
    // rolls everything back and keeps the dialog open.
    bool confirm();

    QLabel *lblHit;
    QProgressBar *ProgressBar1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

// The main window's opener.
bool RunSysInit();

} // namespace varelo::ui
