#pragma once

#include "tfrmlogin.h"

#include <QHash>
#include <QMainWindow>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;

namespace varelo {
class Connection;
}

namespace varelo::ui {

class TfrmDH;

// The main window: the menus and actions with their permission gate, the MDI area with the tab
// strip and the "窗体切换" menu of open windows, and the six status panels. Its first showing
// runs the operator login.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Tests drive the login themselves.
    void setLoginOnFirstShow(bool on) { m_loginOnShow = on; }

    // Creates the navigation page as the first child window.
    TfrmDH *createNavigation();
    TfrmDH *navigation() const { return m_navigation; }

    // The action (or menu item) with this object name, e.g. "actInvoke", "N18".
    QAction *action(const QString &name) const;
    QMenu *windowMenu() const { return m_menuWindow; }
    QTabBar *tabBar() const { return m_tabs; }
    QMdiArea *mdiArea() const { return m_mdi; }
    QString panelText(int panel) const;

    // Child windows: a single-instance child is added once and brought back afterwards.
    void addChildWindow(QWidget *child);
    bool activateChildWindow(const QString &objectName);
    QList<QWidget *> childWindows() const;
    void closeAllChildren(); // "全部关闭": every child but "系统导航", last first

    // The first login: fills the status bar, or closes the window when it fails.
    bool firstLogin();
    // "更换用户": a new login; a cancelled one keeps the current operator.
    void changeOperator();

    // Panels 3 and 4 from the current period, and the caption of the opening toggle.
    void refreshPeriod();
    // Panel 5 by the state rule.
    void refreshState();

    // True after something asked the program to end (three failed logins, year-end).
    bool terminated() const { return m_terminated; }

    // The permission gate: true when the operator has the right, else "无此项目操作权限！".
    bool checkRight(const QString &module);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct ActionDef;
    void createActions();
    void createMenus();
    void createStatusBar();
    void runAction(const QString &name);
    QAction *addMenuItems(QMenu *menu, const QStringList &names);
    void setPanel(int panel, const QString &text);
    void fillStatusAfterLogin(const QString &operatorPrefix);
    void terminate();

    // Handlers of the actions that work here.
    void backupRestore(int operation);
    void startStocktake();
    void endStocktake();
    void monthEnd(bool cancel);
    void yearEnd();
    void pointOfSale();
    void openingToggle();
    void about();
    void manual();
    void calculator();
    void webSite();

    // Window menu and tab strip
    void onTabChanged(int index);
    void onSubWindowActivated(QMdiSubWindow *sub);
    void removeChildEntry(QMdiSubWindow *sub);
    int tabIndexOf(QMdiSubWindow *sub) const;
    void colourTabs(bool navigationSelected);

    QMdiArea *m_mdi = nullptr;
    QTabBar *m_tabs = nullptr;
    QMenu *m_menuWindow = nullptr;
    QActionGroup *m_windowGroup = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QMdiSubWindow *, QAction *> m_windowEntries;
    QList<QLabel *> m_panels;
    TfrmDH *m_navigation = nullptr;
    std::unique_ptr<Connection> m_conMaster;
    bool m_loginOnShow = true;
    bool m_shownOnce = false;
    bool m_terminated = false;
    bool m_syncing = false;
};

} // namespace varelo::ui
