#pragma once

#include <QDialog>

namespace varelo::ui {

// Base of most dialogs and windows: Enter moves the focus to the next control (wrapping like
// Tab), Enter on a button presses it, Escape closes the window as its close box would. A memo
// that passes Tab on passes Enter on too; Ctrl+Enter starts a new line in it. F1 opens the
// window's help.
class TfrmBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Controls that take Enter themselves (multi-line memos, grids in edit) are left alone.
    virtual bool keepsEnter(QWidget *w) const;
    // Enter in control `w` (one that does not keep it): the base moves to the next control.
    virtual void moveOnFrom(QWidget *w);
    // F1: what the window's help button ("btnHelp") shows, else the help's start page.
    virtual void showHelp();
};

} // namespace varelo::ui
