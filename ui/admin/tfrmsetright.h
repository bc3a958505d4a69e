#pragma once

#include "admin/rights.h"
#include "framework/tfrmbase.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace varelo::ui {

// "权限设定": the rights of one role, by category. A role opened for the first time gets one
// refused row per line of the rights file. A double-click toggles a right without storing it
// (moving to another row stores it, as does answering Yes to the questions); "修改权限",
// "选择全部" and "取消全部" store at once.
class TfrmSetRight : public TfrmBase
{
    Q_OBJECT
public:
    TfrmSetRight(int roleId, const QString &roleName, QWidget *parent = nullptr,
                 const QString &rightsFile = {});

    QTreeWidget *tvRightType() const { return m_tree; }
    QTableWidget *dbgrdRight() const { return m_grid; }
    QLabel *lblActName() const { return m_lblActName; }
    bool hasPendingChange() const { return m_pendingRow >= 0; }

    // Double-click on a row: toggles it, unsaved.
    void toggleRow(int row);
    // "修改权限": toggles the current row and stores it.
    void changeRight();
    // "选择全部" / "取消全部": every shown row granted or refused, stored.
    void setAll(bool granted);
    void reject() override; // "退出(&E)" and Escape: asks about an unsaved toggle

private:
    void showNode(QTreeWidgetItem *item);
    void nodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void rowChanged(int row);
    bool storePending();
    void fillRow(int row);

    int m_roleId;
    QLabel *m_lblActName;
    QTreeWidget *m_tree;
    QTableWidget *m_grid;
    QList<RightRow> m_rows;
    int m_pendingRow = -1;
    bool m_switching = false;
};

// Opens the rights dialog of a role modally.
void ShowRights(int roleId, const QString &roleName, QWidget *parent = nullptr);

} // namespace varelo::ui
