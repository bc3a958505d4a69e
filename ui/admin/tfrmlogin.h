#pragma once

#include "admin/usersession.h"
#include "framework/tfrmbase.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace varelo::ui {

// "用户登录": choose an operator and give the password. Each dialog counts its own failed
// attempts; the third wrong password ends the program.
class TfrmLogin : public TfrmBase
{
    Q_OBJECT
public:
    enum class Outcome { Cancelled, LoggedIn, Terminated };

    explicit TfrmLogin(TDM &dm, QWidget *parent = nullptr);

    Outcome outcome() const { return m_outcome; }
    const TUser &user() const { return m_session.user(); }

    QComboBox *cboUserList = nullptr;
    QLineEdit *EdtPWD = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    void onOk();

    LoginSession m_session;
    Outcome m_outcome = Outcome::Cancelled;
};

// Shows the login dialog; on LoggedIn *user holds the operator with the role looked up and is
// otherwise unchanged.
TfrmLogin::Outcome Login(TDM &dm, TUser *user, QWidget *parent = nullptr);

} // namespace varelo::ui
