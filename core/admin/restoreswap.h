#pragma once

#include "data/connection.h"
#include "data/result.h"

#include <QString>

namespace varelo {

// Server: the swap of a restored database into the live name takes two renames. A journal row in
// the master database (which name holds what, and the server session doing it) is written
// before the first, so that a run killed between them is undone by the next restore or the next
// opening of the set: the live set is never left without a name, and no database is dropped
// whose data is not elsewhere.
class RestoreSwap
{
public:
    // `admin`: a connection of its own to the master database (renames cannot run inside a
    // transaction).
    explicit RestoreSwap(Connection &admin);

    static QString scratchName(const QString &database);  // the restored copy being built
    static QString replacedName(const QString &database); // the live set during the swap

    // Finishes what an interrupted swap of `database` left: puts the set back under its name and
    // removes the scratch copies. Nothing to do without a journal row.
    Result recover(const QString &database);
    // Replaces `database` by its complete scratch copy; other sessions on it are ended.
    Result swap(const QString &database);

    bool exists(const QString &name);
    void terminate(const QString &name);
    bool drop(const QString &name, QString *error = nullptr);

private:
    bool ensureJournal(QString *error);
    bool rename(const QString &from, const QString &to, QString *error);
    void endSession(int pid);
    void forget(const QString &database);

    Connection &m_admin;
};

// Opens the master database of the server and recovers `database` (see RestoreSwap::recover);
// the embedded engine has nothing to recover.
Result recoverInterruptedRestore(const ServerInfo &server, const QString &database);

} // namespace varelo
