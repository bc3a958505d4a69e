// The main window's own actions: backup and restore, stocktake, period work, the till, the
// opening switch and the help menu's items.
#include "tfrmmain.h"

#include "actionregistry.h"
#include "admin/stocktakeswitch.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "help/helpwindow.h"
#include "startup/catalogue.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace varelo::ui {

// The hook is optional. Without it, the function only reports that the feature is missing.
void TfrmMain::backupRestore(int operation)
{
    if (!app().openBackupRestore) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return;
    }
    // The master connection is opened on the first use and kept for later calls. When opening
    // fails it stays null, so the next call tries again.
    if (!m_conMaster) {
        QString error;
        m_conMaster = Catalogue::openMaster(app().server, &error);
        if (!m_conMaster) {
            InfoBox(QStringLiteral("连接服务器出现错误!"));
            return;
        }
    }
    app().openBackupRestore(app().databaseName, *m_conMaster, 1, operation);
}

// Each step (check, confirm, start) returns on failure with its message, leaving panel 5
// unchanged. Bill entry is offered only after the stocktake has started.
void TfrmMain::startStocktake()
{
    if (const Result r = checkStartStocktake(dm()); !r.ok) {
        InfoBox(r.message);
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要启动盘点吗?")))
        return;
    if (const Result r = varelo::startStocktake(dm()); !r.ok) {
        InfoBox(r.message);
        return;
    }
    setPanel(5, QStringLiteral("系统状态：盘点"));
    if (ConfirmBox(QStringLiteral("盘点已启动!开始录入盘点单吗？")))
        runRegisteredAction(QStringLiteral("actBillPDD"));
}

// Panel 5 goes back to the normal state only after the stocktake has ended in the database.
void TfrmMain::endStocktake()
{
    if (const Result r = checkEndStocktake(dm()); !r.ok) {
        InfoBox(r.message);
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要结束盘点吗?")))
        return;
    if (const Result r = varelo::endStocktake(dm()); !r.ok) {
        InfoBox(r.message);
        return;
    }
    InfoBox(QStringLiteral("盘点已结束!可以进行日常操作了!"));
    setPanel(5, QStringLiteral("系统状态：正常"));
}

void TfrmMain::monthEnd(bool cancel)
{
    bool stocktaking = false;
    // The flag starts false, so a guarded read that does not set it lets the month-end go ahead.
    runGuarded([&] { stocktaking = dm().isStocktaking(); }, QString());
    if (stocktaking) {
        InfoBox(cancel ? QStringLiteral("盘点进行状态中！不能进行取消月结！")
                       : QStringLiteral("盘点进行状态中！不能进行月结！"));
        return;
    }
    const QString name =
        cancel ? QStringLiteral("ActCancelMonthEndProc") : QStringLiteral("actMonthEndproc");
    // An unregistered action is still handed to runRegisteredAction. No completion message
    // follows.
    if (!isActionRegistered(name)) {
        runRegisteredAction(name);
        return;
    }
    if (runRegisteredAction(name)) {
        InfoBox(cancel ? QStringLiteral("取消月终结存已完成！") : QStringLiteral("月终结存成功！"));
        int year = 0, period = 0;
        // year stays 0 when the period cannot be read, and then the status panels are left as they
        // were.
        runGuarded([&] { dm().getCurrentPeriod(&year, &period); }, QString());
        if (year != 0)
            refreshPeriod();
    } else {
        InfoBox(cancel ? QStringLiteral("取消月终结存未完成！")
                       : QStringLiteral("月终结存未完成！"));
    }
}

void TfrmMain::yearEnd()
{
    const QString name = QStringLiteral("actYearEndProc");
    if (!isActionRegistered(name)) {
        runRegisteredAction(name);
        return;
    }
    // On success, terminate() marks the program to end, so the operator must restart into the new
    // account set.
    if (runRegisteredAction(name)) {
        InfoBox(QStringLiteral("年终结存完成！请重新启动系统进入新帐套！"));
        terminate();
    } else {
        InfoBox(QStringLiteral("年终结存失败！"));
    }
}

void TfrmMain::pointOfSale()
{
    bool opening = false, stocktaking = false;
    runGuarded(
        [&] {
            opening = dm().isOpeningDone();
            stocktaking = dm().isStocktaking();
        },
        QString());
    // The opening check comes first, so when both conditions hold, only the opening message
    // appears.
    if (!opening) {
        InfoBox(QStringLiteral("期初设置尚未完成！不能进行前台零售！"));
        return;
    }
    if (stocktaking) {
        InfoBox(QStringLiteral("盘点进行状态中！不能进行前台零售！"));
        return;
    }
    runRegisteredAction(QStringLiteral("actPOS"));
}

// The current opening state chooses both the right that is checked and the action that runs. A
// refused right returns before anything runs.
void TfrmMain::openingToggle()
{
    bool opening = false;
    runGuarded([&] { opening = dm().isOpeningDone(); }, QString());
    if (opening) {
        if (!checkRight(QStringLiteral("取消期初库存设置完成")))
            return;
        runRegisteredAction(QStringLiteral("TfrmCancelQcOver"));
    } else {
        if (!checkRight(QStringLiteral("期初库存设置完成")))
            return;
        runRegisteredAction(QStringLiteral("TfrmQCOver"));
    }
    // The state panel keeps its text until the next start.
    refreshPeriod();
}

void TfrmMain::about()
{
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("关于"));
    box.setIconPixmap(windowIcon().pixmap(48, 48));
    box.setText(QStringLiteral("<b>Varelo 进销存</b>"));
    box.setInformativeText(
        QStringLiteral(
            "小型商贸和生产企业的进货、销售、库存与资金管理程序。<br>版本 %1<br>许可：%2")
            .arg(QStringLiteral(VARELO_VERSION), QStringLiteral(VARELO_LICENSE)));
    box.setStandardButtons(QMessageBox::Ok);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    box.exec();
}

void TfrmMain::manual()
{
    showHelpTopic(QString());
}

// Tries the calculators in this order. The first one found and started detached wins, and the
// message appears only if none of them starts.
void TfrmMain::calculator()
{
    for (const char *name : {"gnome-calculator", "kcalc", "galculator", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    InfoBox(QStringLiteral("没有找到计算器程序（gnome-calculator、kcalc、galculator 或 xcalc）。"));
}

void TfrmMain::webSite()
{
    // The program has no web site of its own: its page is the one in the help.
    showHelpTopic(QStringLiteral("关于本系统.html"));
}
} // namespace varelo::ui
