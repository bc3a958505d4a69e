#pragma once

// The reporting standby the test command starts beside its PostgreSQL server.

#include "data/connection.h"
#include "data/sql.h"

#include <QDeadlineTimer>
#include <QThread>

namespace varelo::test {

// Its port; 0 when the test command started none.
inline int standbyPort()
{
    bool ok = false;
    const int port = qEnvironmentVariable("VARELO_TEST_PG_STANDBY_PORT").toInt(&ok);
    return ok ? port : 0;
}

// Its name as the set's parameter gives it.
inline QString standbyName()
{
    return QStringLiteral("127.0.0.1:%1").arg(standbyPort());
}

// A connection to its maintenance database (to wait for it, pause and resume its replay).
inline std::unique_ptr<Connection> openStandbyAdmin(const ServerInfo &main, QString *error)
{
    ServerInfo s = main;
    s.port = standbyPort();
    return Connection::open(s, QStringLiteral("postgres"), error);
}

// Waits until the standby replayed everything the main server wrote so far (bounded). The test
// server commits without waiting for its WAL to be written: the position inserted counts.
inline bool waitForReplay(Connection &main, Connection &standby)
{
    const QString lsn = sql::scalar(main, "select pg_current_wal_insert_lsn()::text").toString();
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (sql::scalar(standby, "select pg_last_wal_replay_lsn() >= ?::pg_lsn", {lsn}).toBool())
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace varelo::test
