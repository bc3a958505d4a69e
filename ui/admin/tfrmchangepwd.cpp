/*
 * Builds the change-password dialog and checks its entries through changeOwnPassword for the
 * operator held by the TDM. Every outcome other than success keeps the dialog open for another
 * try, and only a successful change closes it with accept.
 */
#include "tfrmchangepwd.h"

#include "admin/usersession.h"
#include "framework/messages.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// The object name lets the field be found with findChild; password echo hides what is typed.
QLineEdit *passwordEdit(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

TfrmChangePWD::TfrmChangePWD(TDM &dm, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmChangePWD"));
    // The window title stays empty; the bold label below, 1.4 times the normal size, carries the
    // title.
    setWindowTitle(QString());
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("修改密码"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);

    auto *form = new QFormLayout;
    edtOldPWD = passwordEdit(QStringLiteral("edtOldPWD"));
    edtNewPWD1 = passwordEdit(QStringLiteral("edtNewPWD1"));
    edtNewPWD2 = passwordEdit(QStringLiteral("edtNewPWD2"));
    form->addRow(QStringLiteral("旧  密  码："), edtOldPWD);
    form->addRow(QStringLiteral("输入新密码："), edtNewPWD1);
    form->addRow(QStringLiteral("确认新密码："), edtNewPWD2);
    lay->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定(&O)"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消(&C)"));
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    lay->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TfrmChangePWD::onOk);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 190);
}

void TfrmChangePWD::onOk()
{
    // Both new entries are passed separately, so the comparison happens in changeOwnPassword; the
    // result picks the message and which field takes the focus.
    switch (changeOwnPassword(m_dm.conn(), m_dm.user().id, edtOldPWD->text(), edtNewPWD1->text(),
                              edtNewPWD2->text())) {
    case PasswordChange::Mismatch:
        InfoBox(QStringLiteral("新密码不一致，请重新输入"));
        edtNewPWD1->setFocus();
        return;
    case PasswordChange::WrongOldPassword:
        InfoBox(QStringLiteral("旧密码不正确，请重新输入"));
        edtOldPWD->setFocus();
        return;
    // Nothing is shown here and the dialog stays open.
    case PasswordChange::Failed:
        return;
    case PasswordChange::Changed:
        InfoBox(QStringLiteral("密码修改成功！"));
        accept();
        return;
    }
}

// Runs the dialog modally on the stack; it is destroyed on return whatever the outcome.
void ShowChangePassword(TDM &dm, QWidget *parent)
{
    TfrmChangePWD dlg(dm, parent);
    dlg.exec();
}

} // namespace varelo::ui
