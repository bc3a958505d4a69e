#pragma once

#include "result.h"

#include <functional>

namespace varelo {

class Connection;

// RAII guard: begins a writing transaction, rolls back in its destructor unless committed.
// Nested guards on one connection join the outer transaction.
class Transaction
{
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit(); // throws SqlError when the commit fails
    void rollback();

private:
    Connection &m_conn;
    bool m_outer = false;
    bool m_done = false;
};

// Runs `body` in one writing transaction and commits it. A Refusal becomes a failure with its
// own message; a database error becomes `failMessage` with the detail. Transactions that the
// engine aborted for a serialisation conflict or a deadlock are tried again from the start.
Result runTransaction(Connection &conn, const std::function<void()> &body,
                      const QString &failMessage);

// Same without a transaction: converts the exceptions of `body` into a Result.
Result runGuarded(const std::function<void()> &body, const QString &failMessage);

} // namespace varelo
