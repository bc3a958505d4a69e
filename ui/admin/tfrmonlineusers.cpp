/*
 * Shows the workstations that have the current account set open, one row each with the
 * workstation, operator, login time, current window and process id. The constructor builds the
 * title, a read-only row-selecting grid and two buttons, then fills the grid once through
 * refresh(). "刷新" runs refresh() again, and "退出" closes the widget. ShowOnlineUsers opens it as a
 * child window under the same object name the constructor sets.
 */
#include "tfrmonlineusers.h"

#include "framework/appcontext.h"
#include "sessions/setsessions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmOnlineUsers::TfrmOnlineUsers(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmOnlineUsers"));
    setWindowTitle(QStringLiteral("在线用户"));
    setMinimumSize(500, 300);
    // The account set name is read once here, so the title keeps it even if refresh() is run
    // later.
    auto *title = new QLabel(QStringLiteral("正在使用帐套 %1 的工作站").arg(app().accountSetName),
                             this);
    // The five columns are filled in the same order as the cells list that refresh() builds.
    m_grid = new QTableWidget(0, 5, this);
    m_grid->setObjectName(QStringLiteral("grdOnline"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("工作站"), QStringLiteral("操作员"),
                                       QStringLiteral("登录时间"), QStringLiteral("当前窗口"),
                                       QStringLiteral("进程号")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_refresh = new QPushButton(QStringLiteral("刷新(&R)"), this);
    m_refresh->setObjectName(QStringLiteral("btnRefresh"));
    m_exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    m_exit->setObjectName(QStringLiteral("btnExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_exit);
    auto *v = new QVBoxLayout(this);
    v->addWidget(title);
    v->addWidget(m_grid, 1);
    v->addLayout(buttons);
    connect(m_refresh, &QPushButton::clicked, this, &TfrmOnlineUsers::refresh);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    refresh();
    m_grid->setFocus();
}

// Each call rebuilds the whole grid from a new setSessions query. Setting the row count to the
// query's size drops the rows of sessions that have ended since the last call.
void TfrmOnlineUsers::refresh()
{
    const QList<SetSessionInfo> sessions = setSessions(app().server, app().databaseName);
    m_grid->setRowCount(int(sessions.size()));
    for (int r = 0; r < sessions.size(); ++r) {
        const SetSessionInfo &s = sessions.at(r);
        // The workstation of a row whose own flag is set gets "（本机）" appended. The time is written
        // to the second, for example "2024-03-01 09:05:07".
        const QStringList cells = {
            s.own ? s.workstation + QStringLiteral("（本机）") : s.workstation, s.operatorName,
            s.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), s.window,
            QString::number(s.processId)};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // Runs after every cell is set, so the column widths fit the text just loaded.
    m_grid->resizeColumnsToContents();
}

void ShowOnlineUsers()
{
    showChildWindow(QStringLiteral("TfrmOnlineUsers"), [] { return new TfrmOnlineUsers; });
}

} // namespace varelo::ui
