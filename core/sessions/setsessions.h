#pragma once

#include "data/result.h"
#include "data/serverinfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

namespace varelo {

// A program that has an account set open.
struct SetSessionInfo
{
    QString workstation;  // machine name, or VARELO_WORKSTATION
    QString operatorName; // empty before the login
    QDateTime since;      // when it opened the set
    QString window;       // the window (or command) it is in
    qint64 processId = 0; // embedded: the program's process; server: its backend
    bool own = false;     // this program
};

// This program's registration in an account set for as long as it has the set open. On the
// embedded engine every program holds a shared lock on a file beside the set and an entry file
// of its own, locked while it lives; on the server a row of 在线用户表 names the backend that
// holds a shared advisory lock. An entry whose holder died (a crashed or killed workstation) is
// recognised by its released lock or its vanished backend and ignored.
class SetSession
{
public:
    ~SetSession();
    SetSession(const SetSession &) = delete;
    SetSession &operator=(const SetSession &) = delete;

    // Registers the program; null with the reason when another program has the set to itself
    // (restore, initialisation, year-end) or the registration cannot be written.
    static std::unique_ptr<SetSession> open(const ServerInfo &server, const QString &dbName,
                                            const QString &window, QString *error = nullptr);

    void setOperator(const QString &name);
    void setWindow(const QString &window);
    const SetSessionInfo &info() const { return m_info; }

    class Backend;

private:
    SetSession() = default;
    SetSessionInfo m_info;
    std::unique_ptr<Backend> m_backend;
};

// Every program that has the set open, this one marked `own`; entries of dead programs are
// dropped. Oldest first.
QList<SetSessionInfo> setSessions(const ServerInfo &server, const QString &dbName);
// The other programs that have the set open (this program's own sessions left out).
QList<SetSessionInfo> otherSetSessions(const ServerInfo &server, const QString &dbName);
// "工作站 A（操作员 张三，09:30 起，在 入库单）、工作站 B（…）"
QString describeSessions(const QList<SetSessionInfo> &sessions);
// The name this workstation registers under.
QString workstationName();

// Holds an account set for this program alone while an operation that needs it alone runs
// (restore, initialisation, year-end, building a new set). While it is held no other program
// can open the set. Refused, naming the other workstations, while another program has it open.
class ExclusiveUse
{
public:
    // What to do about other programs. A server restore ends the other sessions: `AskToEnd`
    // refuses with a message saying so and naming them, `EndThem` (after the user agreed) is
    // granted without the lock and others() names the sessions that will be ended. The
    // embedded engine cannot end another program: both refuse as `Refuse` does there.
    enum class Others { Refuse, AskToEnd, EndThem };

    ExclusiveUse(const ServerInfo &server, const QString &dbName, const QString &operation,
                 Others others = Others::Refuse);
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse &) = delete;
    ExclusiveUse &operator=(const ExclusiveUse &) = delete;

    explicit operator bool() const { return m_result.ok; }
    // The refusal ("…正在使用帐套…") or success.
    const Result &result() const { return m_result; }
    const QList<SetSessionInfo> &others() const { return m_others; }

    class Holder;

private:
    Result m_result;
    QList<SetSessionInfo> m_others;
    std::unique_ptr<Holder> m_holder;
};

// Removes the lock and entry files an embedded set keeps beside it (when its file is dropped).
void removeSessionFiles(const ServerInfo &server, const QString &dbName);

} // namespace varelo
