#pragma once

#include <QWidget>

class QTableWidget;
class QPushButton;

namespace varelo::ui {

// "在线用户": the workstations that have this account set open (workstation, operator, since,
// the window each is in), this one marked. Entries of workstations that died are not shown.
class TfrmOnlineUsers : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmOnlineUsers(QWidget *parent = nullptr);

    void refresh();
    QTableWidget *grid() const { return m_grid; }

private:
    QTableWidget *m_grid = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_exit = nullptr;
};

void ShowOnlineUsers();

} // namespace varelo::ui
