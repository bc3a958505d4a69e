/*
 * Shows the progress of long core operations. A guard sets a busy cursor for its lifetime.
 * BusyProgress either drives a caller's bar and hint label or owns a modal dialog with no cancel
 * button, and fn() returns the callback the core calls at each step.
 */
#include "busyprogress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

namespace varelo::ui {

QProgressBar *progressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

BusyProgress::BusyProgress(QProgressBar *bar, QLabel *hint)
    : m_bar(bar)
    , m_hint(hint)
{
}

BusyProgress::BusyProgress(QWidget *parent, const QString &title, const QString &label)
    : m_dialog(std::make_unique<QProgressDialog>(label.isEmpty() ? title : label, QString(), 0, 0,
                                                 parent))
{
    m_dialog->setWindowTitle(title);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(0);
    // Stays up on the last step until the operation returns.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
    // Paints the dialog at once, before the operation blocks the event loop; user input stays
    // queued meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyProgress::~BusyProgress()
{
    if (m_dialog)
        m_dialog->close();
}

BusyProgress::Callback BusyProgress::fn()
{
    // The lambda captures this, so it must not be called after the BusyProgress is destroyed.
    return [this](int done, int total, const QString &text) {
        // A total of 0 leaves both ranges as they were; a call with (3, 10, text) sets the maximum
        // to 10 and the value to 3.
        if (total > 0) {
            if (m_bar) {
                m_bar->setMaximum(total);
                m_bar->setValue(done);
            }
            if (m_dialog) {
                m_dialog->setMaximum(total);
                m_dialog->setValue(done);
            }
        }
        if (!text.isEmpty()) {
            if (m_hint)
                m_hint->setText(text);
            if (m_dialog)
                m_dialog->setLabelText(text);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

} // namespace varelo::ui
