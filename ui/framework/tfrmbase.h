#pragma once

#include <QDialog>

namespace varelo::ui {

// Base of most dialogs and windows: Enter moves the focus to the next control (wrapping like
// Tab), Escape closes the window as its close box would.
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
};

} // namespace varelo::ui
