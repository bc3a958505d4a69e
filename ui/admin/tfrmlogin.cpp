/*
 * Builds the login dialog and turns each outcome of LoginSession::attempt into a message, a focus
 * change and the dialog's result. The session is loaded once in the constructor, and its operator
 * names fill the combo box in list order, so the combo index handed to attempt matches the
 * position in operators(). Login runs the dialog modally and copies the user out only when the
 * outcome is LoggedIn.
 */
#include "tfrmlogin.h"

#include "framework/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmLogin::TfrmLogin(TDM &dm, QWidget *parent)
    : TfrmBase(parent)
    , m_session(dm)
{
    setObjectName(QStringLiteral("TfrmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 10);

    auto *title = new QLabel(QStringLiteral("登录"));
    title->setObjectName(QStringLiteral("pnlTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setMinimumHeight(56);
    title->setStyleSheet(
        QStringLiteral("QLabel { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #9dbde3, "
                       "stop:1 #7ba2ce); color: white; font-size: 22px; font-weight: bold; }"));
    lay->addWidget(title);

    auto *form = new QFormLayout;
    form->setContentsMargins(24, 12, 24, 4);
    cboUserList = new QComboBox;
    cboUserList->setObjectName(QStringLiteral("cboUserList"));
    cboUserList->setEditable(false);
    cboUserList->setMinimumWidth(180);
    EdtPWD = new QLineEdit;
    EdtPWD->setObjectName(QStringLiteral("EdtPWD"));
    EdtPWD->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户(&U)"), cboUserList);
    form->addRow(QStringLiteral("密码(&P)"), EdtPWD);
    lay->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定(&O)"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消(&C)"));
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    lay->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TfrmLogin::onOk);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // A load failure is reported, but the dialog still opens with whatever operators the session
    // holds.
    if (!m_session.load())
        InfoBox(m_session.errorText());
    for (const OperatorEntry &op : m_session.operators())
        cboUserList->addItem(op.name);
    // No operator is preselected, so one must be chosen by hand before the password counts.
    cboUserList->setCurrentIndex(-1);
    resize(320, 200);
}

void TfrmLogin::onOk()
{
    switch (m_session.attempt(cboUserList->currentIndex(), EdtPWD->text())) {
    case LoginSession::Outcome::NoOperator:
        InfoBox(QStringLiteral("请输入用户名！"));
        cboUserList->setFocus();
        return;
    case LoginSession::Outcome::WrongPassword:
        InfoBox(QStringLiteral("密码不正确！"));
        EdtPWD->selectAll();
        EdtPWD->setFocus();
        return;
    // Both messages are shown before the dialog rejects. Outcome Terminated lets the caller tell
    // this apart from a plain cancel, which also rejects.
    case LoginSession::Outcome::TooManyFailures:
        InfoBox(QStringLiteral("密码不正确！"));
        InfoBox(QStringLiteral("你的登录错误次数超过三次！系统将要退出。"));
        m_outcome = Outcome::Terminated;
        reject();
        return;
    // An error keeps the dialog open for another try.
    case LoginSession::Outcome::Error:
        InfoBox(m_session.errorText());
        return;
    case LoginSession::Outcome::LoggedIn:
        m_outcome = Outcome::LoggedIn;
        accept();
        return;
    }
}

TfrmLogin::Outcome Login(TDM &dm, TUser *user, QWidget *parent)
{
    TfrmLogin dlg(dm, parent);
    dlg.exec();
    // Cancelled and Terminated both leave *user as it was.
    if (dlg.outcome() == TfrmLogin::Outcome::LoggedIn)
        *user = dlg.user();
    return dlg.outcome();
}

} // namespace varelo::ui
