#include "reportingstandby.h"

#include "log.h"
#include "sql.h"

#include <QRegularExpression>
#include <QtMath>

namespace varelo {

QString ReportSource::status() const
{
    return standby ? QStringLiteral("报表服务器，延迟 %1 秒").arg(lagSeconds)
                   : QStringLiteral("主服务器");
}

bool isValidReportServerName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.:-]*$"));
    return name.size() <= 100 && re.match(name).hasMatch();
}

ReportingStandby::ReportingStandby(Connection &main)
    : m_main(main)
{
}

ReportingStandby::~ReportingStandby() = default;

void ReportingStandby::configure(const QString &server, int maxLagSeconds)
{
    const QString name = server.trimmed();
    m_maxLag = qMax(0, maxLagSeconds);
    if (name == m_server)
        return;
    m_server = name;
    if (m_conn)
        m_retired.push_back(std::move(m_conn));
    m_failed.invalidate();
}

ReportSource ReportingStandby::onMain(const QString &reason) const
{
    ReportSource s;
    s.conn = &m_main;
    s.configured = !m_server.isEmpty() && m_main.backend() == Backend::Postgres;
    s.reason = reason;
    return s;
}

ReportSource ReportingStandby::choose()
{
    if (m_server.isEmpty() || m_main.backend() != Backend::Postgres)
        return onMain({});
    if (m_failed.isValid() && m_failed.elapsed() < kRetrySeconds * 1000)
        return onMain(QStringLiteral("报表服务器暂时无法连接"));
    m_failed.invalidate();
    auto failed = [&](const QString &why, const QString &detail) {
        qCWarning(lcDb).noquote() << "reporting server" << m_server << why << detail;
        m_failed.start();
        return onMain(why);
    };
    if (!m_conn) {
        ServerInfo s = m_main.server();
        const ServerInfo typed =
            ServerInfo::fromServerName(m_server, s.loginType, s.user, s.password);
        s.host = typed.host;
        if (m_server.contains(QLatin1Char(':')))
            s.port = typed.port;
        QString error;
        m_conn = Connection::open(s, m_main.databaseName(), &error);
        if (!m_conn)
            return failed(QStringLiteral("报表服务器无法连接"), error);
        m_conn->makeReadOnly();
    }
    // A standby that has replayed all the main server has written so far is as current as the
    // main server, however long ago the last change came. Compared with the main server's own
    // insert position: WAL not yet flushed (commits that do not wait for the disk) or not yet
    // received must not pass for none, or a report right after an audit would miss it.
    bool recovering = false;
    QVariant lag;
    try {
        m_main.ensureLink();
        const QString written =
            sql::scalar(m_main, QStringLiteral("select pg_current_wal_insert_lsn()::text"))
                .toString();
        m_conn->ensureLink();
        QSqlQuery q = sql::select(
            *m_conn,
            QStringLiteral("select pg_is_in_recovery(), case when pg_last_wal_replay_lsn() >= "
                           "cast(? as pg_lsn) then 0 else extract(epoch from now() - "
                           "pg_last_xact_replay_timestamp()) end"),
            {written});
        if (q.next()) {
            recovering = q.value(0).toBool();
            lag = q.value(1);
        }
    } catch (const SqlError &e) {
        return failed(QStringLiteral("报表服务器无法连接"), e.text());
    }
    if (!recovering)
        return onMain(QStringLiteral("报表服务器不是备用服务器"));
    if (lag.isNull())
        return onMain(QStringLiteral("报表服务器的延迟未知"));
    const int seconds = qMax(0, qCeil(lag.toDouble()));
    if (lag.toDouble() > m_maxLag)
        return onMain(
            QStringLiteral("报表服务器延迟 %1 秒，超过 %2 秒").arg(seconds).arg(m_maxLag));
    ReportSource s;
    s.conn = m_conn.get();
    s.configured = true;
    s.standby = true;
    s.lagSeconds = seconds;
    return s;
}

} // namespace varelo
