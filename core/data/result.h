#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace varelo {

// Outcome of a core operation: success, or the exact message for the user plus the
// technical detail for the log. Core never lets an exception reach a window.
struct Result
{
    bool ok = true;
    QString message; // shown to the user (Chinese), may be empty on success
    QString detail;  // technical detail for the log

    static Result success(const QString &msg = {}) { return {true, msg, {}}; }
    static Result failure(const QString &msg, const QString &detail = {})
    {
        return {false, msg, detail};
    }
    explicit operator bool() const { return ok; }
};

// Thrown inside core when a statement fails; caught at the service boundary.
class SqlError : public std::runtime_error
{
public:
    SqlError(const QString &context, const QSqlError &error)
        : std::runtime_error((context + QStringLiteral(": ") + error.text()).toStdString())
        , m_context(context)
        , m_error(error)
    {}
    QString text() const { return QString::fromStdString(what()); }
    const QSqlError &error() const { return m_error; }
    const QString &context() const { return m_context; }

private:
    QString m_context;
    QSqlError m_error;
};

// Thrown inside core when a business rule refuses an operation; its message is for the user.
class Refusal : public std::runtime_error
{
public:
    explicit Refusal(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What the user is told when the link to the server broke, whatever was being done: the
// transaction died with the link, so nothing of it was written.
inline const QString kConnectionLostMessage =
    QStringLiteral("与数据库服务器的连接已中断，请稍后重试。");
// What the user is told when rows stayed locked by another workstation longer than the bound
// (参数表.锁等待秒数): the transaction was rolled back.
inline const QString kLockWaitMessage =
    QStringLiteral("其他工作站正在处理相同的单据或货品，请稍后再试！");

// The link to the server is gone (the backend was ended, the server restarted or is down).
bool isConnectionLost(const QSqlError &error);
// A lock wait ran out: the server's lock_timeout, or the embedded engine's busy timeout.
bool isLockWait(const QSqlError &error);
// The message for the user of a failed statement: the link or lock-wait message where one of
// those is the cause, otherwise `failMessage`.
QString failureMessage(const QSqlError &error, const QString &failMessage);

} // namespace varelo
