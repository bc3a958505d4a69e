#include "tfrmbase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace varelo::ui {

TfrmBase::TfrmBase(QWidget *parent)
    : QDialog(parent)
{
    qApp->installEventFilter(this);
}

bool TfrmBase::keepsEnter(QWidget *w) const
{
    return qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
           || qobject_cast<QPushButton *>(w);
}

bool TfrmBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this || !isActiveWindow())
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
        && ke->modifiers() == Qt::NoModifier && !keepsEnter(w)) {
        focusNextChild();
        return true;
    }
    return false;
}

void TfrmBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (isWindow()) {
        if (QWidget *main = QApplication::activeWindow(); main && main != this) {
            const QRect r = main->frameGeometry();
            move(r.center() - rect().center());
        }
    }
}

} // namespace varelo::ui
