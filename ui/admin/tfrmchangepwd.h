/*
 * Declares the change-password dialog, whose fields and buttons are public, and the function that
 * shows it modally.
 */
#pragma once

#include "framework/tfrmbase.h"

class QLineEdit;
class QPushButton;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// "修改密码": the current operator changes the own password.
class TfrmChangePWD : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmChangePWD(TDM &dm, QWidget *parent = nullptr);

    QLineEdit *edtOldPWD = nullptr;
    QLineEdit *edtNewPWD1 = nullptr;
    QLineEdit *edtNewPWD2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    void onOk();
    // Held by reference, so the TDM must outlive the dialog.
    TDM &m_dm;
};

void ShowChangePassword(TDM &dm, QWidget *parent = nullptr);

} // namespace varelo::ui
