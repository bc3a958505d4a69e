/*
 * Holds two modal dialogs for the opening phase. TfrmQCOver completes the opening for a chosen
 * year, period and date; TfrmCancelQcOver returns to the opening phase, keeping or clearing bills.
 * Each confirm disables OK and runs the OpeningStockService call with a BusyProgress that drives
 * the progress bar and hint label. On success it refreshes the status, if a hook is set, and
 * accepts. The run functions show a dialog over the active window and report whether it was
 * accepted.
 */
#include "tfrmqcover.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/dateedit.h"
#include "framework/messages.h"
#include "inventory/openingstock.h"
#include "periods/periodwidgets.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmQCOver::TfrmQCOver(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmQCOver"));
    setWindowTitle(QStringLiteral("期初设置完成"));
    auto *intro =
        new QLabel(QStringLiteral("期初设置完成后，将不能再修改期初库存，如果您确认期初库存数据\n"
                                  "已录入完毕，请点击确定！"),
                   this);
    edtYear = new QSpinBox(this);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    // Typed values above 3000 are refused on leaving the field.
    edtYear->setRange(0, 9999);
    edtMonth = new QSpinBox(this);
    edtMonth->setObjectName(QStringLiteral("edtMonth"));
    edtMonth->setRange(1, 12);
    Pdate = new DateEdit(this);
    Pdate->setObjectName(QStringLiteral("Pdate"));
    ProgressBar1 = progressBar(this);
    lblHit = hintLabel(this);
    btnOK = periodButton(this, "btnOK", QStringLiteral("确定&O"));
    btnCancel = periodButton(this, "btnCancel", QStringLiteral("取消&C"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("开帐年度："), edtYear);
    form->addRow(QStringLiteral("开帐期数："), edtMonth);
    form->addRow(QStringLiteral("开帐日期："), Pdate);
    auto *v = new QVBoxLayout(this);
    v->addWidget(intro);
    v->addLayout(form);
    v->addWidget(ProgressBar1);
    v->addWidget(lblHit);
    v->addLayout(periodButtonRow(btnOK, btnCancel));

    // The fields default to today's date, year and month. When the opening is already completed,
    // OK stays disabled and the hint says so, so the dialog can only be cancelled.
    const QDate today = QDate::currentDate();
    Pdate->setDate(today);
    edtYear->setValue(today.year());
    edtMonth->setValue(today.month());
    if (!OpeningStockService(dm()).canEdit()) {
        btnOK->setEnabled(false);
        lblHit->setText(QStringLiteral("期初设置已经完成！"));
    }
    // Leaving the year field checks it, and confirm checks it again before doing anything.
    connect(edtYear, &QSpinBox::editingFinished, this, &TfrmQCOver::checkYear);
    connect(btnOK, &QPushButton::clicked, this, &TfrmQCOver::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmQCOver::reject);
}

bool TfrmQCOver::checkYear()
{
    // Years up to 3000 pass, even 0. A year of 3001 shows the error, refocuses and selects the
    // field, and returns false.
    if (edtYear->value() <= 3000)
        return true;
    InfoBox(QStringLiteral("年度输入有误！"));
    edtYear->setFocus();
    edtYear->selectAll();
    return false;
}

bool TfrmQCOver::confirm()
{
    if (!checkYear())
        return false;
    // OK stays off while the service runs and is turned back on only on failure.
    btnOK->setEnabled(false);
    Result r;
    {
        // The braces end BusyProgress before any message box appears.
        BusyProgress busy(ProgressBar1, lblHit);
        r = OpeningStockService(dm()).complete(edtYear->value(), edtMonth->value(), Pdate->date(),
                                               busy.fn());
    }
    if (!r) {
        // A failed transaction leaves the dialog open; only refusals have something to say.
        btnOK->setEnabled(true);
        if (!r.message.isEmpty())
            InfoBox(r.message);
        return false;
    }
    InfoBox(r.message);
    // The status refresh hook is optional and is called only when set.
    if (app().refreshStatus)
        app().refreshStatus();
    accept();
    return true;
}

TfrmCancelQcOver::TfrmCancelQcOver(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmCancelQcOver"));
    setWindowTitle(QStringLiteral("取消期初库存设置完成"));
    auto *intro = new QLabel(
        QStringLiteral("如果执行取消期初库存设置，那么就会清除所有已审核的单据，系统\n"
                       "回滚到期初设置完成前的状态，如果要确定执行取消期初库存设置完成，\n"
                       "请点击[确定]，退出请点[取消]。"),
        this);
    rbKeep = new QRadioButton(QStringLiteral("保留单据资料"), this);
    rbKeep->setObjectName(QStringLiteral("RadioButton1"));
    rbKeep->setChecked(true);
    rbDelete = new QRadioButton(QStringLiteral("清除单据资料"), this);
    rbDelete->setObjectName(QStringLiteral("RadioButton2"));
    ProgressBar1 = progressBar(this);
    lblHit = hintLabel(this);
    btnOK = periodButton(this, "btnOK", QStringLiteral("确定&O"));
    btnCancel = periodButton(this, "btnCancel", QStringLiteral("取消&C"));

    auto *choice = new QHBoxLayout;
    choice->addWidget(rbKeep);
    choice->addWidget(rbDelete);
    choice->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addWidget(intro);
    v->addLayout(choice);
    v->addWidget(ProgressBar1);
    v->addWidget(lblHit);
    v->addLayout(periodButtonRow(btnOK, btnCancel));

    connect(btnOK, &QPushButton::clicked, this, &TfrmCancelQcOver::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCancelQcOver::reject);
}

bool TfrmCancelQcOver::confirm()
{
    // Unlike completion, this shows the result message in every case, and a failure closes the
    // dialog with reject instead of leaving it open.
    btnOK->setEnabled(false);
    Result r;
    {
        BusyProgress busy(ProgressBar1, lblHit);
        // Only rbKeep is read: bills are kept when it is checked and cleared otherwise.
        r = OpeningStockService(dm()).cancel(rbKeep->isChecked(), busy.fn());
    }
    InfoBox(r.message);
    if (!r) {
        reject();
        return false;
    }
    if (app().refreshStatus)
        app().refreshStatus();
    accept();
    return true;
}

bool runOpeningCompletion()
{
    // Runs the dialog modally on the stack; true only when confirm accepted it.
    TfrmQCOver dlg(QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

bool runOpeningCancellation()
{
    TfrmCancelQcOver dlg(QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace varelo::ui
