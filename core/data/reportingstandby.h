#pragma once

#include "connection.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <vector>

namespace varelo {

// Where a report, chart or export reads its rows.
struct ReportSource
{
    Connection *conn = nullptr;
    bool configured = false; // the set names a reporting server
    bool standby = false;    // `conn` is that server
    int lagSeconds = 0;      // how far the standby's replay is behind (standby only)
    QString reason;          // why the main server was taken although a standby is named

    // "报表服务器，延迟 n 秒" or "主服务器".
    QString status() const;
};

// The set's read-only reporting server: a streaming-replication standby of the main server.
// Reads go there while it is reachable, replaying and not more than the bound behind; else to
// the main server. It logs in as the main connection does (only host and port differ) and its
// connection is read only on both sides, so no write can reach it.
class ReportingStandby
{
public:
    explicit ReportingStandby(Connection &main);
    ~ReportingStandby();

    // `server`: host[:port] (the main server's port when none is given), empty for none.
    // Ignored on the embedded engine.
    void configure(const QString &server, int maxLagSeconds);
    const QString &server() const { return m_server; }
    int maxLagSeconds() const { return m_maxLag; }

    // The connection for the next read, checked now. A standby that cannot be reached is not
    // tried again for kRetrySeconds, so reports do not wait on it each time.
    ReportSource choose();

    static constexpr int kRetrySeconds = 30;

private:
    ReportSource onMain(const QString &reason) const;

    Connection &m_main;
    QString m_server;
    int m_maxLag = 30;
    std::unique_ptr<Connection> m_conn;
    // Connections of an earlier setting: models opened on them still read their pages there.
    std::vector<std::unique_ptr<Connection>> m_retired;
    QElapsedTimer m_failed; // valid while the standby is given a rest after a failure
};

// A reporting server's name as typed: letters, digits and . - : only (a host or address with an
// optional port). Empty is valid (no reporting server).
bool isValidReportServerName(const QString &name);

} // namespace varelo
