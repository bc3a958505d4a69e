/*
 * Builds the month-end dialog. It shows the current period's start, today as the closing date and
 * the current period number, and lets the user choose the year and period after closing.
 * PeriodService::proposal fills the initial values. 确定 passes the chosen values and the closing
 * date to PeriodService::monthEnd through runPeriodOperation.
 */
#include "tfrmmonthendproc.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "periods/periodservice.h"
#include "periodwidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// A display-only field that cannot take focus, so Tab moves only between the spin boxes and
// buttons.
QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}
} // namespace

TfrmMonthEndProc::TfrmMonthEndProc(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmMonthEndProc"));
    setWindowTitle(QStringLiteral("月终结存"));
    edtDate1 = readOnlyEdit(this, "edtDate1");
    edtDate2 = readOnlyEdit(this, "edtDate2");
    edtMonth = readOnlyEdit(this, "edtMonth");
    edtYear = new QSpinBox(this);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    // The spin boxes clamp input: the year to 1900–3000 and the new period to 1–100.
    edtYear->setRange(1900, 3000);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1, 100);
    ProgressBar1 = progressBar(this);
    lblHit = hintLabel(this);
    Button1 = periodButton(this, "Button1", QStringLiteral("确定&O"));
    Button2 = periodButton(this, "Button2", QStringLiteral("取消&C"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("将要对"), this), 0, 0);
    grid->addWidget(edtDate1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    grid->addWidget(edtDate2, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("期间内的数据进行"), this), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("第"), this), 1, 0);
    grid->addWidget(edtMonth, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("结存,点击确定执行结存，点击取消退出。"), this), 1, 2,
                    1, 3);
    grid->addWidget(new QLabel(QStringLiteral("结存之后的年度为"), this), 2, 0);
    grid->addWidget(edtYear, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("期间为"), this), 2, 2);
    grid->addWidget(Edit1, 2, 3);
    auto *note =
        new QLabel(QStringLiteral("提示：结存之后，不能再修改或删除已结存期间内的单据！"), this);
    note->setStyleSheet(QStringLiteral("color: red"));
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(note);
    v->addWidget(ProgressBar1);
    v->addWidget(lblHit);
    v->addLayout(periodButtonRow(Button1, Button2));

    MonthEndProposal p;
    // The proposal is read under runGuarded. If reading fails, p keeps its defaults and the
    // message is shown in the hint label instead of a box.
    const Result r = runGuarded([&] { p = PeriodService(dm()).proposal(); },
                                QStringLiteral("读取当前期间出错！"));
    edtDate1->setText(p.periodStart.toString(QStringLiteral("yyyy-MM-dd")));
    // The closing date is always today; confirm parses it back from this same yyyy-MM-dd text.
    edtDate2->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    edtMonth->setText(QString::number(p.period));
    // A non-positive proposed year falls back to the current year.
    edtYear->setValue(p.newYear > 0 ? p.newYear : QDate::currentDate().year());
    // A proposed period outside the spin box range is clamped: 0 shows as 1 and 120 as 100.
    Edit1->setValue(qBound(1, p.newPeriod, 100));
    if (!r)
        lblHit->setText(r.message);

    connect(Button1, &QPushButton::clicked, this, &TfrmMonthEndProc::confirm);
    connect(Button2, &QPushButton::clicked, this, &TfrmMonthEndProc::reject);
    edtYear->setFocus();
}

void TfrmMonthEndProc::confirm()
{
    // A database error closes the dialog; the main window then says "月终结存未完成！".
    const int year = edtYear->value(), period = Edit1->value();
    const QDate date = QDate::fromString(edtDate2->text(), QStringLiteral("yyyy-MM-dd"));
    // Year, period and date are copied into the lambda before the operation starts, so it works on
    // the values seen at the moment of the click.
    runPeriodOperation(this, Button1, ProgressBar1, lblHit, [=](const auto &progress) {
        return PeriodService(dm()).monthEnd(year, period, date, progress);
    });
}

bool RunMonthEnd()
{
    // True only when the dialog was accepted, that is when monthEnd returned an ok Result.
    TfrmMonthEndProc dlg(QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace varelo::ui
