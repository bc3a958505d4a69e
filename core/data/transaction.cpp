#include "transaction.h"

#include "connection.h"
#include "log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace varelo {

Transaction::Transaction(Connection &conn)
    : m_conn(conn)
{
    m_outer = conn.m_txDepth == 0;
    if (m_outer) {
        QSqlQuery q(conn.db());
        if (!q.exec(conn.dialect().beginWrite()))
            throw SqlError(QStringLiteral("begin transaction"), q.lastError());
    }
    ++conn.m_txDepth;
}

Transaction::~Transaction()
{
    if (!m_done)
        rollback();
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (m_outer) {
        QSqlQuery q(m_conn.db());
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QSqlError err = q.lastError();
            rollback();
            throw SqlError(QStringLiteral("commit"), err);
        }
    }
    m_done = true;
    --m_conn.m_txDepth;
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    --m_conn.m_txDepth;
    if (m_outer) {
        QSqlQuery q(m_conn.db());
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

Result runGuarded(const std::function<void()> &body, const QString &failMessage)
{
    try {
        body();
        return Result::success();
    } catch (const Refusal &r) {
        return Result::failure(r.message());
    } catch (const SqlError &e) {
        qCWarning(lcDb).noquote() << e.text();
        return Result::failure(failMessage, e.text());
    }
}

Result runTransaction(Connection &conn, const std::function<void()> &body,
                      const QString &failMessage)
{
    const bool nested = conn.transactionDepth() > 0;
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(conn);
            body();
            tx.commit();
            return Result::success();
        } catch (const Refusal &r) {
            if (nested)
                throw;
            return Result::failure(r.message());
        } catch (const SqlError &e) {
            if (nested)
                throw;
            if (attempt < 8 && conn.dialect().isRetryable(e.error())) {
                QThread::msleep(20 * (attempt + 1));
                continue;
            }
            // A unique conflict is often drawn again by the caller (bill numbers, ledger rows
            // created meanwhile): not a warning; the detail travels with the result.
            if (conn.dialect().isUniqueViolation(e.error()))
                qCDebug(lcDb).noquote() << e.text();
            else
                qCWarning(lcDb).noquote() << e.text();
            return Result::failure(failMessage, e.text());
        }
    }
}

} // namespace varelo
