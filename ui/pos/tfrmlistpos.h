#pragma once

#include "framework/tfrmbase.h"

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// "零售挂单列表": picks a suspended ticket. "确定&O" (or Enter) returns the current row's
// number, nothing on an empty list; "取消&C" (or Esc) cancels.
class TfrmListPOS : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmListPOS(TDM &dm, QWidget *parent = nullptr);

    QString chosen() const { return m_chosen; }
    QTableView *grid() const { return m_grid; }
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void okClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_grid;
    QStandardItemModel *m_model;
    QString m_chosen;
};

// Shows the picker; the chosen number, empty when cancelled or nothing is suspended.
QString pickSuspendedTicket(TDM &dm, QWidget *parent);

} // namespace varelo::ui
