/*
 * Runs a database task on a worker thread with its own connection, opened from the window
 * connection's spec, while a window-modal dialog with 取消 waits in a local event loop. A
 * mutex-guarded Shared block links the two: the worker publishes its StatementCancel there, the
 * dialog sets asked and cancels through it, and the worker writes the Result, which is read after
 * the thread is joined.
 */
#include "cancellablequery.h"

#include "data/connection.h"
#include "data/statementcancel.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <memory>
#include <mutex>

namespace varelo::ui {

namespace {
struct Shared
{
    std::mutex mutex;
    StatementCancel *cancel = nullptr; // while the work runs
    bool asked = false;
    Result result;
};
} // namespace

Result runCancellable(QWidget *parent, Connection &conn, const QString &label,
                      const std::function<Result(Connection &)> &work)
{
    // Shared ownership keeps the block alive for the worker thread as well as for this function.
    auto shared = std::make_shared<Shared>();
    // the set's lock wait (and a standby's read-only mode) as on the window's connection
    const Connection::Spec spec = conn.spec();
    std::unique_ptr<QThread> thread(QThread::create([shared, spec, work] {
        QString error;
        std::unique_ptr<Connection> own = spec.open(&error);
        if (!own) {
            shared->result = Result::failure(kConnectionLostMessage, error);
            return;
        }
        StatementCancel cancel(*own);
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            // A 取消 clicked before the cancel handle existed is honoured here, before any statement
            // runs.
            if (shared->asked) {
                shared->result = Result::failure(kQueryCancelledMessage);
                return;
            }
            shared->cancel = &cancel;
        }
        Result r = work(*own);
        {
            // Cleared under the lock before cancel goes out of scope, so the dialog's handler
            // never calls into a destroyed handle.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->cancel = nullptr;
        }
        // Rows that came before the cancel took effect are kept.
        shared->result = !r.ok && cancel.isCancelled() ? Result::failure(kQueryCancelledMessage)
                                                       : r;
    }));

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("QueryProgress"));
    dialog.setWindowTitle(QStringLiteral("查询"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->asked = true;
        if (shared->cancel)
            shared->cancel->cancel(&conn);
    });
    // The window's busy cursor would hide that 取消 can be clicked.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    dialog.setValue(0);
    // Skips the loop when the work is already done; wait() joins the thread in every case.
    if (thread->isRunning())
        loop.exec();
    thread->wait();
    QApplication::restoreOverrideCursor();
    dialog.reset();
    return shared->result;
}

} // namespace varelo::ui
