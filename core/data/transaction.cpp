#include "transaction.h"

#include "connection.h"
#include "log.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace varelo {

Transaction::Transaction(Connection &conn)
    : m_conn(conn)
{
    m_outer = conn.m_txDepth == 0;
    if (m_outer) {
        conn.ensureLink();
        QSqlQuery q(conn.db());
        bool begun = q.exec(conn.dialect().beginWrite());
        // A link lost while the program stood idle shows only now; nothing has been done yet,
        // so the transaction starts again on a new link.
        if (!begun && isConnectionLost(conn.statementError(q.lastError()))) {
            conn.ensureLink();
            q = QSqlQuery(conn.db());
            begun = q.exec(conn.dialect().beginWrite());
        }
        if (!begun)
            throw SqlError(QStringLiteral("begin transaction"), conn.statementError(q.lastError()));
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
        m_conn.beforeStatement();
        QSqlQuery q(m_conn.db());
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QSqlError err = m_conn.statementError(q.lastError());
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
        return Result::failure(failureMessage(e.error(), failMessage), e.text());
    }
}

Result runTransaction(Connection &conn, const std::function<void()> &body,
                      const QString &failMessage)
{
    const bool nested = conn.transactionDepth() > 0;
    QElapsedTimer waited;
    waited.start();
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
            // The embedded engine's busy timeout is the lock wait: tried again only within it.
            if (attempt < 8 && conn.dialect().isRetryable(e.error()) &&
                !(isLockWait(e.error()) && waited.elapsed() >= conn.lockTimeoutMs())) {
                QThread::msleep(20 * (attempt + 1));
                continue;
            }
            // A unique conflict is often drawn again by the caller (bill numbers, ledger rows
            // created meanwhile): not a warning; the detail travels with the result.
            if (conn.dialect().isUniqueViolation(e.error()))
                qCDebug(lcDb).noquote() << e.text();
            else
                qCWarning(lcDb).noquote() << e.text();
            return Result::failure(failureMessage(e.error(), failMessage), e.text());
        }
    }
}

} // namespace varelo
