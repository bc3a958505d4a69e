#pragma once

#include "framework/tfrmbase.h"

class QLabel;
class QLineEdit;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// "系统锁定": a frameless window over the whole screen with the lock panel in its middle. It
// refuses to close until the password of the operator who locked is typed (an empty password
// unlocks with Enter on an empty field); there is no limit on attempts.
class TfrmSysLock : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSysLock(TDM &dm, QWidget *parent = nullptr);

    // The lock mark: 9999 while locked.
    int tag() const { return m_tag; }
    void setTag(int tag);
    bool locked() const { return m_tag == 9999; }
    QLabel *label() const { return m_label; }
    QLineEdit *Edit1 = nullptr;

    void done(int r) override; // refused while locked
    // Enter in Edit1: checks the password; "密码不正确！" keeps the lock.
    void tryUnlock();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;
    int m_userId = 0;
    QLabel *m_label = nullptr;
    int m_tag = 0;
};

// The screen lock: hides every top-level window of the program, covers every screen, runs the
// lock until the operator's password is given, then shows the hidden windows again.
void LockScreen(TDM &dm);

} // namespace varelo::ui
