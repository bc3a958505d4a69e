/*
 * Builds the read-only system-log list window on the common list base and adds the command that
 * empties the log. The query reads every row of 系统日志 ordered by ID, and clearLog asks first, hands
 * the work to clearSystemLog and reloads the list only after that succeeded.
 */
#include "tfrmlistsyslog.h"

#include "admin/systemlog.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/messages.h"

namespace varelo::ui {

namespace {
ListQuery logQuery()
{
    ListQuery q;
    // The select carries an always-true where clause and the order is kept apart from it, so
    // conditions can be placed between the two.
    q.select = Statement{QStringLiteral("select * from 系统日志 where 1=1 "), {}};
    q.order = QStringLiteral(" order by ID");
    return q;
}
} // namespace

TfrmListSysLog::TfrmListSysLog(QWidget *parent)
    : TfrmBaseList(logQuery(), Browse, QStringLiteral("系统日志"), parent)
{
    setObjectName(QStringLiteral("TfrmListSysLog"));
    setTitle(QStringLiteral("系统日志"));
    setMinWidth(474);
    setMinHeight(400);
    model()->setKnownNames({QStringLiteral("ID"), QStringLiteral("时间"), QStringLiteral("模块"),
                            QStringLiteral("操作"), QStringLiteral("用户")});
    // The buttons are added in two groups so that 清除&D sits between export and help, print and
    // exit; the help page goes with the second group.
    addStandardButtons(ColSet | Filter | AsSave);
    addButton(QStringLiteral("btnClear"), QStringLiteral("清除&D"), [this] { clearLog(); });
    addStandardButtons(Help | Print | Exit, QStringLiteral("系统管理/系统日志.html"));
}

void TfrmListSysLog::clearLog()
{
    if (!ConfirmBox(QStringLiteral("确定要清除所有系统日志吗？")))
        return;
    const Result r = clearSystemLog(dm());
    // On failure the message is shown and the list is left as it was, without a reload.
    if (!r) {
        InfoBox(r.message);
        return;
    }
    InfoBox(QStringLiteral("系统日志已清除完毕!"));
    refreshList();
}

void ShowSysLog()
{
    showChildWindow(QStringLiteral("TfrmListSysLog"), [] { return new TfrmListSysLog; });
}

} // namespace varelo::ui
