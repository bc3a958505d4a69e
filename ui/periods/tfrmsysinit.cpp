/*
 * Builds the system-initialisation dialog, which warns that all bills and base data will be
 * cleared. On 确定 it runs PeriodService::initialise with progress in the bar and hint label.
 * confirm handles the result itself rather than through runPeriodOperation: a failure always keeps
 * the dialog open with a fixed hint.
 */
#include "tfrmsysinit.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "periods/periodservice.h"
#include "periodwidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmSysInit::TfrmSysInit(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSysInit"));
    setWindowTitle(QStringLiteral("系统初始化"));
    auto *warning =
        new QLabel(QStringLiteral("执行系统初始化之后，将清除所有的单据资料以及基础设置数据，\n"
                                  "确认要继续执行系统初始化，请点击[确定]，退出请点[取消]。"),
                   this);
    warning->setStyleSheet(QStringLiteral("color: red"));
    lblHit = hintLabel(this);
    ProgressBar1 = progressBar(this);
    btnOK = periodButton(this, "btnOK", QStringLiteral("确定&O"));
    btnCancel = periodButton(this, "btnCancel", QStringLiteral("取消&C"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(warning);
    v->addWidget(lblHit);
    v->addWidget(ProgressBar1);
    v->addLayout(periodButtonRow(btnOK, btnCancel));

    connect(btnOK, &QPushButton::clicked, this, &TfrmSysInit::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSysInit::reject);
    btnCancel->setFocus(); // the safe answer first
}

bool TfrmSysInit::confirm()
{
    btnOK->setEnabled(false);
    Result r;
    {
        // The BusyProgress is scoped so it ends before the button is re-enabled.
        BusyProgress busy(ProgressBar1, lblHit);
        r = PeriodService(dm()).initialise(busy.fn());
    }
    btnOK->setEnabled(true);
    // Every failure shows the same fixed hint whatever r.message holds, and the bar is reset to
    // zero.
    if (!r) {
        ProgressBar1->setValue(0);
        lblHit->setText(QStringLiteral("系统初始化失败！数据未作任何改变。"));
        return false;
    }
    // On success the service's own message is shown. Then the main window's status is refreshed,
    // but only if a refreshStatus callback has been set.
    InfoBox(r.message);
    if (app().refreshStatus)
        app().refreshStatus();
    accept();
    return true;
}

bool RunSysInit()
{
    // True only when confirm accepted the dialog after a successful initialisation.
    TfrmSysInit dlg(QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace varelo::ui
