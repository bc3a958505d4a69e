#include "statementcancel.h"

#include "connection.h"
#include "sql.h"
#include "transaction.h"

#include <sqlite3.h>

namespace varelo {

StatementCancel::StatementCancel(Connection &running)
{
    if (running.backend() == Backend::Sqlite) {
        m_sqlite = running.sqliteHandle();
        return;
    }
    runGuarded([&] {
        m_backendPid =
            sql::scalar(running, QStringLiteral("select pg_backend_pid()")).toLongLong();
    }, QString());
}

void StatementCancel::cancel(Connection *asker)
{
    m_cancelled = true;
    if (m_sqlite) {
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqlite));
        return;
    }
    if (m_backendPid == 0 || !asker)
        return;
    // Only the asker's own role's backends can be cancelled without superuser rights: the
    // running connection logs in as the same user.
    runGuarded([&] {
        sql::scalar(*asker, QStringLiteral("select pg_cancel_backend(?)"), {m_backendPid});
    }, QString());
}

} // namespace varelo
