/*
 * Builds the year-end dialog, which collects the number, name and database name of the new account
 * set. It runs YearEndService against the current data and the master connection, and lists the
 * service's check of the new set. confirm separates three outcomes: success, refusal before any
 * change, and a failed run the service has undone. The master connection is held by reference and
 * must outlive the dialog; RunYearEnd ensures this by declaring the dialog after it.
 */
#include "tfrmyearend.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "periods/yearend.h"
#include "periodwidgets.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmYearEnd::TfrmYearEnd(Connection &master, QWidget *parent)
    : TfrmBase(parent)
    , m_master(master)
{
    setObjectName(QStringLiteral("frmYearEnd"));
    setWindowTitle(QStringLiteral("年终结存"));
    auto *title = new QLabel(QStringLiteral("年终结存"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    edtNo = new QLineEdit(this);
    edtNo->setObjectName(QStringLiteral("edtNo"));
    // Input length limits: 20 characters for the number, 30 for the name and the database name.
    edtNo->setMaxLength(20);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtDbName = new QLineEdit(this);
    edtDbName->setObjectName(QStringLiteral("edtDbName"));
    edtDbName->setMaxLength(30);
    ProgressBar1 = progressBar(this);
    // The bar stays hidden until a run starts and is hidden again afterwards.
    ProgressBar1->setVisible(false);
    lblHit = hintLabel(this);
    memCheck = new QPlainTextEdit(this);
    memCheck->setObjectName(QStringLiteral("memCheck"));
    memCheck->setReadOnly(true);
    memCheck->setFocusPolicy(Qt::NoFocus);
    memCheck->setPlaceholderText(QStringLiteral("结存后核对新帐套：原帐套 / 新帐套"));
    memCheck->setMinimumHeight(120);
    btnOK = periodButton(this, "btnOK", QStringLiteral("确定(&S)"));
    BtnCancel = periodButton(this, "BtnCancel", QStringLiteral("取消(&S)"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("结存后帐套编号："), edtNo);
    form->addRow(QStringLiteral("结存后帐套名称："), edtName);
    form->addRow(QStringLiteral("结存后数据库名："), edtDbName);
    form->addRow(QString(),
                 new QLabel(QStringLiteral("(数据库名请使用字母或数字而不要使用汉字)"), this));
    auto *v = new QVBoxLayout(this);
    v->addWidget(title);
    v->addLayout(form);
    v->addWidget(ProgressBar1);
    v->addWidget(lblHit);
    v->addWidget(memCheck);
    v->addLayout(periodButtonRow(btnOK, BtnCancel));
    resize(460, sizeHint().height());

    connect(btnOK, &QPushButton::clicked, this, &TfrmYearEnd::confirm);
    connect(BtnCancel, &QPushButton::clicked, this, &TfrmYearEnd::reject);
    edtNo->setFocus();
}

bool TfrmYearEnd::confirm()
{
    // Trimmed here, so text made only of spaces reaches the service as empty.
    const AccountSetRow row{edtNo->text().trimmed(), edtName->text().trimmed(),
                            edtDbName->text().trimmed()};
    btnOK->setEnabled(false);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    memCheck->clear();
    YearEndReport report;
    Result r;
    {
        BusyProgress busy(ProgressBar1, lblHit);
        r = YearEndService(dm(), m_master).run(row, &report, busy.fn());
    }
    ProgressBar1->setVisible(false);
    btnOK->setEnabled(true);
    // The check lines are shown for both success and failure, from whatever the report collected.
    memCheck->setPlainText(report.lines().join(QLatin1Char('\n')));
    if (r.ok) {
        lblHit->setText(QStringLiteral("新帐套核对无误。"));
        // A short word; the figures of the check only when asked for.
        if (ConfirmBox(QStringLiteral("年终结存完成，新帐套核对无误。是否查看核对明细？")))
            showCheckDetails(report.lines());
        accept();
        return true;
    }
    lblHit->clear();
    // Refused before anything was done: say why and go to the field concerned.
    if (r.message != QStringLiteral("年终结存失败！")) {
        QLineEdit *field = nullptr;
        // The field is found by comparing exact message texts, including the number-taken and
        // database-exists texts built from the entered values. A message that matches none is
        // still shown, but focus does not move.
        if (r.message == QStringLiteral("帐套编号不能为空！") ||
            r.message == Catalogue::numberTakenMessage(row.no))
            field = edtNo;
        else if (r.message == QStringLiteral("帐套名称不能为空！"))
            field = edtName;
        else if (r.message == QStringLiteral("数据库名称不能为空！") ||
                 r.message == QStringLiteral("数据库名称只能使用字母、数字和下划线！") ||
                 r.message == row.dbName + QStringLiteral("已经存在！请重新输入。"))
            field = edtDbName;
        InfoBox(r.message);
        if (field) {
            field->setFocus();
            field->selectAll();
        }
        return false;
    }
    // A failed run removed everything it created; the dialog stays open with the figures.
    lblHit->setText(report.newSetRemoved
                        ? QStringLiteral("年终结存未完成，新帐套已删除，原帐套未改变。")
                        : QStringLiteral("年终结存未完成，原帐套未改变。"));
    return false;
}

void TfrmYearEnd::showCheckDetails(const QStringList &lines)
{
    // A modal child dialog holding the check lines read-only; it is closed only with its 关闭 button
    // or the window's close.
    QDialog details(this);
    details.setObjectName(QStringLiteral("dlgYearEndCheck"));
    details.setWindowTitle(QStringLiteral("核对明细"));
    auto *text = new QPlainTextEdit(lines.join(QLatin1Char('\n')), &details);
    text->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &details);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭(&C)"));
    connect(buttons, &QDialogButtonBox::rejected, &details, &QDialog::reject);
    auto *v = new QVBoxLayout(&details);
    v->addWidget(text);
    v->addWidget(buttons);
    details.resize(520, 420);
    details.exec();
}

bool RunYearEnd()
{
    QString error;
    // The master connection is opened first and owned here. If it cannot be opened the dialog
    // never appears and false is returned.
    auto master = Catalogue::openMaster(app().server, &error);
    if (!master) {
        InfoBox(QStringLiteral("连接服务器出现错误!"));
        return false;
    }
    TfrmYearEnd dlg(*master, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace varelo::ui
