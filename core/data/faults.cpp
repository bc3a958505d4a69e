#include "result.h"

namespace varelo {

// The codes of both engines are told apart by their form: the server's SQLSTATE has five
// characters, the embedded engine's result codes are numbers.
bool isConnectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // The embedded engine has no link to lose (its driver calls every failed step a
    // connection error).
    bool number = false;
    code.toInt(&number);
    if (number)
        return false;
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // class 08: connection exception; 57P01..57P03: the backend was ended or the server shuts
    // down or starts.
    if (code.size() == 5 && (code.startsWith(QLatin1String("08")) ||
                             code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
                             code == QLatin1String("57P03")))
        return true;
    const QString text = error.databaseText();
    return text.contains(QLatin1String("no connection to the server")) ||
           text.contains(QLatin1String("server closed the connection unexpectedly")) ||
           text.contains(QLatin1String("could not send data to server")) ||
           text.contains(QLatin1String("could not receive data from server")) ||
           // the same over an encrypted link
           text.contains(QLatin1String("SSL connection has been closed unexpectedly")) ||
           text.contains(QLatin1String("SSL SYSCALL error"));
}

bool isLockWait(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // 55P03 lock_not_available; SQLITE_BUSY (5) / SQLITE_LOCKED (6) once the busy timeout ran out
    return code == QLatin1String("55P03") || code == QLatin1String("5") ||
           code == QLatin1String("6") || error.text().contains(QLatin1String("database is locked"));
}

QString failureMessage(const QSqlError &error, const QString &failMessage)
{
    if (isConnectionLost(error))
        return kConnectionLostMessage;
    if (isLockWait(error))
        return kLockWaitMessage;
    return failMessage;
}

} // namespace varelo
