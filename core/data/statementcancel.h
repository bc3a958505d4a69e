#pragma once

#include "data/result.h"

#include <QString>
#include <atomic>

namespace varelo {

class Connection;

// What a window shows when the user stopped a long query.
inline const QString kQueryCancelledMessage = QStringLiteral("查询已取消。");

// Stops the statement another thread is running on a connection: the server cancels it
// (pg_cancel_backend, asked on a connection of the calling thread, since the running one is
// busy), the embedded engine interrupts it. The statement then fails; isCancelled() tells that
// failure from a real one. Made in the thread that owns `running`, before the statement starts.
class StatementCancel
{
public:
    explicit StatementCancel(Connection &running);

    // `asker`: an idle connection of the calling thread to the same server (unused on the
    // embedded engine). Safe from any thread; a statement that already ended is not affected.
    void cancel(Connection *asker);
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    qint64 m_backendPid = 0; // server
    void *m_sqlite = nullptr; // embedded: the driver's sqlite3 handle
};

} // namespace varelo
