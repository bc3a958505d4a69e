/*
 * Gives dialogs shared keyboard handling. An application-wide event filter catches key presses for
 * widgets of this window while it is active: F1 opens help, Ctrl+Enter adds a newline in memos
 * where Tab moves focus, and Enter clicks the focused button or moves to the next field. Escape
 * closes the dialog or its MDI sub-window, and each show centres a top-level dialog over its
 * owner.
 */
#include "tfrmbase.h"

#include "frameworkhooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace varelo::ui {

TfrmBase::TfrmBase(QWidget *parent)
    : QDialog(parent)
{
    // The filter sits on the application, so it sees key presses before the focused widget does;
    // eventFilter then keeps only this window's widgets.
    qApp->installEventFilter(this);
}

bool TfrmBase::keepsEnter(QWidget *w) const
{
    // Editors that keep Tab for themselves keep Enter for new lines; editors where Tab changes
    // focus move on with Enter, like line edits.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return !memo->tabChangesFocus();
    if (auto *text = qobject_cast<QTextEdit *>(w))
        return !text->tabChangesFocus();
    return false;
}

void TfrmBase::showHelp()
{
    // The window's own help button knows its topic.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // The first visible, enabled button named btnHelp (any case) wins. Only without one is the
        // help start page opened through the hook, and nothing happens when the hook is unset.
        if (b->objectName().compare(QLatin1String("btnHelp"), Qt::CaseInsensitive) == 0 &&
            b->isVisible() && b->isEnabled()) {
            b->click();
            return;
        }
    }
    if (frameworkHooks().showHelpTopic)
        frameworkHooks().showHelpTopic(this, QString());
}

void TfrmBase::moveOnFrom(QWidget *w)
{
    Q_UNUSED(w)
    focusNextChild();
}

bool TfrmBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // Keys for other windows, or keys while this dialog is inactive, pass through, so several open
    // dialogs never all react to one key.
    if (!w || w->window() != this || !isActiveWindow())
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->key() == Qt::Key_F1 && ke->modifiers() == Qt::NoModifier) {
        showHelp();
        return true;
    }
    if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter)
        return false;
    // Keypad Enter carries KeypadModifier; removing it makes both Enter keys behave alike.
    const Qt::KeyboardModifiers mods =
        ke->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    auto *memo = qobject_cast<QPlainTextEdit *>(w);
    // In an editable memo where Tab moves focus, plain Enter moves to the next field, so
    // Ctrl+Enter is the way to insert a newline.
    if (mods == Qt::ControlModifier && memo && memo->tabChangesFocus() && !memo->isReadOnly()) {
        memo->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    // The button with the focus answers Enter (the dialogs' buttons are not auto-default,
    // so Enter elsewhere never presses one by surprise).
    if (qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)) {
        if (w->isEnabled())
            static_cast<QAbstractButton *>(w)->click();
        // A disabled focused button still swallows Enter, so focus does not move.
        return true;
    }
    if (keepsEnter(w))
        return false;
    moveOnFrom(w);
    return true;
}

void TfrmBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Inside an MDI area the sub-window is closed, not just the dialog.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter reaching the dialog itself moves focus instead of going to QDialog's
        // default-button handling.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (isWindow()) {
        // Centred on the window it belongs to (the main window at the first login, before that
        // window is active), else on the active one.
        QWidget *main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
        if (main && main != this && main->isVisible()) {
            const QRect r = main->frameGeometry();
            // Aligns this dialog's centre with the centre of the owner's frame; a hidden owner
            // leaves Qt's placement as it is.
            move(r.center() - rect().center());
        }
    }
}

} // namespace varelo::ui
