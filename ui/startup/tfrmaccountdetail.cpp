/*
 * Builds and checks a small form holding one account set's number, name and database name, either
 * to create a new entry or to change an existing one. The constructor lays out the three fields
 * with length limits and allows typing the database name only in New mode. setValues fills the
 * fields, and number, accountName and databaseName read them back. Pressing 确定 runs onOk, which
 * stops at the first empty or rejected field and otherwise accepts. In New mode the caller's
 * nameTaken callback, and the one optionally given by setNumberTaken, decide whether a database
 * name or number is already used.
 */
#include "tfrmaccountdetail.h"

#include "framework/messages.h"
#include "startup/catalogue.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmAccountDetail::TfrmAccountDetail(const QString &title, Mode mode,
                                     std::function<bool(const QString &)> nameTaken,
                                     QWidget *parent)
    : TfrmBase(parent)
    , m_mode(mode)
    , m_nameTaken(std::move(nameTaken))
{
    setObjectName(QStringLiteral("TfrmAccountDetail"));
    setWindowTitle(title);
    auto *lay = new QVBoxLayout(this);
    lblTitle = new QLabel(title);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setBold(true);
    // The title font is 1.3 times the default point size, so a 9-point default becomes 11.7
    // points.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblTitle->setFont(f);
    lay->addWidget(lblTitle);

    auto *form = new QFormLayout;
    edtNo = new QLineEdit;
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtNo->setMaxLength(20);
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtDbName = new QLineEdit;
    edtDbName->setObjectName(QStringLiteral("edtDbName"));
    edtDbName->setMaxLength(30);
    // In Modify mode the database name identifies the existing set, so it is shown through
    // setValues but cannot be edited.
    edtDbName->setEnabled(mode == Mode::New);
    form->addRow(QStringLiteral("帐套编号："), edtNo);
    form->addRow(QStringLiteral("帐套名称："), edtName);
    form->addRow(QStringLiteral("数据库名："), edtDbName);
    lay->addLayout(form);
    auto *hint = new QLabel(QStringLiteral("(数据库名请使用字母或数字而不要使用汉字)"));
    lay->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("确定(&O)"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAccountDetail::onOk);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 200);
}

QString TfrmAccountDetail::number() const
{
    return edtNo->text();
}

QString TfrmAccountDetail::accountName() const
{
    return edtName->text();
}

QString TfrmAccountDetail::databaseName() const
{
    return edtDbName->text();
}

void TfrmAccountDetail::setValues(const QString &no, const QString &name, const QString &dbName)
{
    edtNo->setText(no);
    edtName->setText(name);
    edtDbName->setText(dbName);
}

void TfrmAccountDetail::onOk()
{
    // Shows the message and puts focus on the failing field so it can be corrected. Returning its
    // void result ends onOk without accepting.
    const auto stop = [](const QString &msg, QLineEdit *edit) {
        InfoBox(msg);
        edit->setFocus();
    };
    if (edtNo->text().isEmpty())
        return stop(QStringLiteral("帐套编号不能为空！"), edtNo);
    if (edtName->text().isEmpty())
        return stop(QStringLiteral("帐套名称不能为空！"), edtName);
    if (edtDbName->text().isEmpty())
        return stop(QStringLiteral("数据库名称不能为空！"), edtDbName);
    // The name becomes a file or a database: checked here so that nothing typed is lost.
    if (m_mode == Mode::New && !Catalogue::isValidDatabaseName(edtDbName->text()))
        return stop(
            QStringLiteral("数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！"),
            edtDbName);
    // m_nameTaken may be empty because Modify mode passes {}, so it is tested before it is called;
    // the same holds for m_numberTaken, which is set only through setNumberTaken.
    if (m_mode == Mode::New && m_nameTaken && m_nameTaken(edtDbName->text()))
        return stop(edtDbName->text() + QStringLiteral("已经存在！请重新输入。"), edtDbName);
    if (m_mode == Mode::New && m_numberTaken && m_numberTaken(edtNo->text()))
        return stop(Catalogue::numberTakenMessage(edtNo->text()), edtNo);
    accept();
}

} // namespace varelo::ui
