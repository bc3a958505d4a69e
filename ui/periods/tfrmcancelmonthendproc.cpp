/*
 * Builds the dialog that asks to cancel the month-end of the current year and period. It shows
 * both values read-only and, on 确定, hands the cancellation to PeriodService through
 * runPeriodOperation. Any progress goes to the bar and hint label while it runs.
 */
#include "tfrmcancelmonthendproc.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "periods/periodservice.h"
#include "periodwidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmCancelMonthEndProc::TfrmCancelMonthEndProc(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmCancelMonthEndProc"));
    setWindowTitle(QStringLiteral("取消月终结存"));
    edtYear = new QLineEdit(this);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    edtMonth = new QLineEdit(this);
    edtMonth->setObjectName(QStringLiteral("edtMonth"));
    // The year and period are shown only and cannot take focus, so the user can change nothing but
    // the yes/no answer.
    for (QLineEdit *e : {edtYear, edtMonth}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMaximumWidth(60);
    }
    ProgressBar1 = progressBar(this);
    lblHit = hintLabel(this);
    Button1 = periodButton(this, "Button1", QStringLiteral("确定&O"));
    Button2 = periodButton(this, "Button2", QStringLiteral("取消&C"));

    // The question is one sentence split into labels around the two edits, so their order must
    // follow the text.
    auto *question = new QHBoxLayout;
    question->addWidget(new QLabel(QStringLiteral("确认要对"), this));
    question->addWidget(edtYear);
    question->addWidget(new QLabel(QStringLiteral("年度   "), this));
    question->addWidget(edtMonth);
    question->addWidget(new QLabel(QStringLiteral("期间的数据进行反结账吗？"), this));
    question->addStretch();
    auto *note =
        new QLabel(QStringLiteral("提示：反结帐之后，会清除当前期间的所有单据资料！"), this);
    note->setStyleSheet(QStringLiteral("color: red"));
    auto *v = new QVBoxLayout(this);
    v->addLayout(question);
    v->addWidget(note);
    v->addWidget(new QLabel(QStringLiteral("点击确定执行反结帐，点击取消退出！"), this));
    v->addWidget(ProgressBar1);
    v->addWidget(lblHit);
    v->addLayout(periodButtonRow(Button1, Button2));

    // Both values start at 0, so the fields read 0 unless getCurrentPeriod fills them. Because the
    // message passed to runGuarded is empty, no text of its own is given for a failure here.
    int year = 0, period = 0;
    runGuarded([&] { dm().getCurrentPeriod(&year, &period); }, QString());
    edtYear->setText(QString::number(year));
    edtMonth->setText(QString::number(period));

    connect(Button1, &QPushButton::clicked, this, &TfrmCancelMonthEndProc::confirm);
    connect(Button2, &QPushButton::clicked, this, &TfrmCancelMonthEndProc::reject);
    Button1->setFocus();
}

void TfrmCancelMonthEndProc::confirm()
{
    // The lambda captures nothing; a fresh PeriodService is made on the current dm() each time 确定
    // is pressed.
    runPeriodOperation(this, Button1, ProgressBar1, lblHit, [](const auto &progress) {
        return PeriodService(dm()).cancelMonthEnd(progress);
    });
}

bool RunCancelMonthEnd()
{
    // The dialog lives on the stack, parented to the active window. True is returned only when
    // runPeriodOperation accepted it, which happens only for an ok Result.
    TfrmCancelMonthEndProc dlg(QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace varelo::ui
