/*
 * Shows a full-screen, always-on-top lock that only the locking operator's password lifts. The
 * dialog is locked while its tag is 9999, which the constructor sets. While it is locked, done(),
 * closeEvent and Escape are all refused. tryUnlock checks the typed password against the user id
 * captured at construction. On a match it clears the tag before accept(), since done() would
 * otherwise refuse. LockScreen hides the program's windows, covers the other screens, runs this
 * dialog modally and restores the windows afterwards.
 */
#include "tfrmsyslock.h"

#include "admin/usersession.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace varelo::ui {

// The user id is taken now, so the password is checked against the operator who was logged in when
// the lock started.
TfrmSysLock::TfrmSysLock(TDM &dm, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_userId(dm.user().id)
{
    setObjectName(QStringLiteral("TfrmSysLock"));
    setWindowTitle(QStringLiteral("系统锁定"));
    // The frameless, stay-on-top flags keep other windows of the program from coming in front of
    // the lock.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // 9999 is the value that locked() tests, so the dialog starts locked.
    setTag(9999);
    // The palette, not a style sheet naming the class (that would need its namespace).
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1e, 0x2d, 0x40));
    setPalette(pal);
    setAutoFillBackground(true);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlLock"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setStyleSheet(
        QStringLiteral("#pnlLock { background: #eaeaea; border: 1px solid #7ba2ce; }"));
    panel->setFixedSize(360, 170);
    auto *pl = new QVBoxLayout(panel);
    auto *caption = new QLabel(QStringLiteral("系统锁定"), panel);
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    caption->setFont(bold);
    m_label = new QLabel(QStringLiteral("系统被") + dm.user().name + QStringLiteral("锁定"), panel);
    m_label->setObjectName(QStringLiteral("Label1"));
    auto *hint = new QLabel(QStringLiteral("解除锁定需要输入登录密码"), panel);
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    pl->addWidget(caption);
    pl->addWidget(m_label);
    pl->addWidget(hint);
    pl->addWidget(Edit1);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(panel, 0, Qt::AlignCenter);
    outer->addStretch();
    Edit1->setFocus();
}

void TfrmSysLock::setTag(int tag)
{
    m_tag = tag;
}

void TfrmSysLock::tryUnlock()
{
    bool ok = false;
    // If the guarded check does not complete, ok stays false and the lock holds.
    runGuarded([&] { ok = checkPassword(m_dm.conn(), m_userId, Edit1->text()); }, QString());
    if (!ok) {
        // Above the lock, which stays on top of everything else.
        InfoBox(QStringLiteral("密码不正确！"), this);
        Edit1->selectAll();
        Edit1->setFocus();
        return;
    }
    // The tag must be cleared first, because done() refuses while locked() is true.
    m_tag = 0;
    accept();
}

// While locked, this stops any path that ends exec() without a correct password.
void TfrmSysLock::done(int r)
{
    if (locked())
        return;
    TfrmBase::done(r);
}

void TfrmSysLock::closeEvent(QCloseEvent *event)
{
    if (locked()) {
        event->ignore();
        return;
    }
    TfrmBase::closeEvent(event);
}

void TfrmSysLock::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return; // no way out but the password
    TfrmBase::keyPressEvent(event);
}

// Return or Enter in Edit1 runs tryUnlock, and the key is consumed. All other events go on to the
// base filter.
bool TfrmSysLock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tryUnlock();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void LockScreen(TDM &dm)
{
    // Every window of the program goes out of sight and out of reach. A dialog's own hide()
    // would also end the exec() it runs in (the till, a bill window): the window alone is
    // hidden, and its work is still there when the lock is lifted.
    QList<QPointer<QWidget>> hidden;
    // Popups and the lock itself are left alone. QPointer lets the restore loop skip windows
    // destroyed while the lock was up.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() != Qt::Popup && !qobject_cast<TfrmSysLock *>(w)) {
            hidden << w;
            if (qobject_cast<QDialog *>(w))
                w->QWidget::setVisible(false);
            else
                w->hide();
        }
    }
    // Every screen except the primary gets a plain cover window. The lock takes the primary
    // screen.
    QScreen *primary = QGuiApplication::primaryScreen();
    std::vector<std::unique_ptr<QWidget>> covers;
    for (QScreen *s : QGuiApplication::screens()) {
        if (s == primary)
            continue;
        // Each cover is owned by the vector, so clearing it destroys the covers.
        auto cover = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                                            Qt::WindowStaysOnTopHint);
        cover->setStyleSheet(QStringLiteral("background: #1e2d40;"));
        cover->setGeometry(s->geometry());
        cover->showFullScreen();
        covers.push_back(std::move(cover));
    }
    {
        // The inner scope destroys the lock before any hidden window is shown again.
        TfrmSysLock lock(dm);
        // With no primary screen, the geometry is left as it was, and only the full-screen state
        // applies.
        if (primary)
            lock.setGeometry(primary->geometry());
        lock.setWindowState(Qt::WindowFullScreen);
        lock.exec();
    }
    // The covers are removed first, then the windows that were visible come back.
    covers.clear();
    for (const QPointer<QWidget> &w : hidden) {
        if (w)
            w->show();
    }
}

} // namespace varelo::ui
