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

} // namespace varelo
