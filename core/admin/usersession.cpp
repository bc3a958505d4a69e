/*
 * Reads and updates the operators and passwords of 用户表 and drives the attempts of a login dialog.
 * LoginSession::load fills the list once, and attempt() checks the chosen row's password and reads
 * the role only on success. changeOwnPassword chains the comparison of the new entries, the old
 * password check and changePassword.
 */
#include "usersession.h"

#include "data/connection.h"
#include "data/log.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "util/password.h"

namespace varelo {

QList<OperatorEntry> operatorList(Connection &conn)
{
    QList<OperatorEntry> list;
    QSqlQuery q = sql::select(conn, QStringLiteral("select ID,用户名 from 用户表 order by ID"));
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

bool checkPassword(Connection &conn, int userId, const QString &password)
{
    QSqlQuery q = sql::select(conn, QStringLiteral("select 密码 from 用户表 where ID=?"), {userId});
    if (!q.next())
        return false;
    const QString stored = q.value(0).toString();
    // An empty stored text matches only an empty password and is never passed to verifyPassword.
    if (stored.isEmpty())
        return password.isEmpty();
    return verifyPassword(stored, password);
}

Result changePassword(Connection &conn, int userId, const QString &newPassword)
{
    // The hash is made before the transaction; an empty hash counts as failure and nothing is
    // written.
    const QString hash = hashPassword(newPassword);
    if (hash.isEmpty())
        return Result::failure(QStringLiteral("密码修改失败！"), QStringLiteral("hash failed"));
    return runTransaction(
        conn,
        [&] {
            // Exactly one row must change; an unknown userId changes none and is refused.
            if (sql::execute(conn, QStringLiteral("update 用户表 set 密码=? where ID=?"),
                             {hash, userId}) != 1)
                throw Refusal(QStringLiteral("密码修改失败！"));
        },
        QStringLiteral("密码修改失败！"));
}

LoginSession::LoginSession(TDM &dm)
    : m_dm(dm)
{
}

bool LoginSession::load()
{
    const Result r = runGuarded([&] { m_operators = operatorList(m_dm.conn()); },
                                QStringLiteral("读取用户表出现错误！"));
    m_error = r.ok ? QString() : r.message;
    return r.ok;
}

LoginSession::Outcome LoginSession::attempt(int index, const QString &password)
{
    // An index of -1, as when nothing is chosen, gives NoOperator without touching the failure
    // count.
    if (index < 0 || index >= m_operators.size())
        return Outcome::NoOperator;
    const OperatorEntry &op = m_operators.at(index);
    bool ok = false;
    int role = 0;
    const Result r = runGuarded(
        [&] {
            ok = checkPassword(m_dm.conn(), op.id, password);
            if (ok)
                role = m_dm.getUserRole(op.id);
        },
        QStringLiteral("读取用户表出现错误！"));
    if (!r.ok) {
        m_error = r.message;
        return Outcome::Error;
    }
    if (!ok) {
        // Only wrong passwords count, not database errors: the first and second give
        // WrongPassword, the third reaches kMaxFailures 3 and gives TooManyFailures.
        ++m_failures;
        return m_failures >= kMaxFailures ? Outcome::TooManyFailures : Outcome::WrongPassword;
    }
    m_user.id = op.id;
    m_user.name = op.name;
    m_user.roleId = role;
    return Outcome::LoggedIn;
}

PasswordChange changeOwnPassword(Connection &conn, int userId, const QString &oldPassword,
                                 const QString &newPassword1, const QString &newPassword2)
{
    if (newPassword1 != newPassword2)
        return PasswordChange::Mismatch;
    bool oldOk = false;
    // The empty message means the guarded error text is dropped; the caller only sees Failed.
    if (!runGuarded([&] { oldOk = checkPassword(conn, userId, oldPassword); }, QString()).ok)
        return PasswordChange::Failed;
    if (!oldOk)
        return PasswordChange::WrongOldPassword;
    return changePassword(conn, userId, newPassword1).ok ? PasswordChange::Changed
                                                         : PasswordChange::Failed;
}

} // namespace varelo
