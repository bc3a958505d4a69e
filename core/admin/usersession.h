#pragma once

#include "data/result.h"
#include "data/tdm.h"

#include <QList>
#include <QString>

namespace varelo {

class Connection;

// An operator as offered by the login list. The password hash never leaves the database.
struct OperatorEntry
{
    int id = 0;
    QString name;
};

// Operators in the order of the login list (by ID). Throws SqlError.
QList<OperatorEntry> operatorList(Connection &conn);

// True when `password` is the password of operator `userId`. An empty stored text stands for
// the empty password of a freshly seeded operator. Throws SqlError.
bool checkPassword(Connection &conn, int userId, const QString &password);

// Stores a salted hash of `newPassword` for operator `userId`.
Result changePassword(Connection &conn, int userId, const QString &newPassword);

// The attempts of one login dialog: three wrong passwords end the program. Each dialog starts
// its own session, so the count starts again at every login.
class LoginSession
{
public:
    enum class Outcome {
        NoOperator,      // nothing chosen: "请输入用户名！"
        WrongPassword,   // "密码不正确！", the dialog stays
        TooManyFailures, // the third wrong password: the program ends
        LoggedIn,
        Error, // the database could not be read; see errorText()
    };

    explicit LoginSession(TDM &dm);

    // Reads the operator list; false (with errorText()) when the database cannot be read.
    bool load();
    const QList<OperatorEntry> &operators() const { return m_operators; }

    // Tries the operator at `index` of operators() with `password`. The operator is the chosen
    // row itself, so two operators of the same name each log in with their own password and
    // their own role.
    Outcome attempt(int index, const QString &password);

    int failures() const { return m_failures; }
    static constexpr int kMaxFailures = 3;

    // The operator after LoggedIn, with the role looked up.
    const TUser &user() const { return m_user; }
    const QString &errorText() const { return m_error; }

private:
    TDM &m_dm;
    QList<OperatorEntry> m_operators;
    int m_failures = 0;
    TUser m_user;
    QString m_error;
};

// Change of the own password: new entries first, then the old password, then the store.
enum class PasswordChange {
    Mismatch,         // "新密码不一致，请重新输入"
    WrongOldPassword, // "旧密码不正确，请重新输入"
    Failed,           // nothing shown, the old password stays
    Changed,          // "密码修改成功！"
};
PasswordChange changeOwnPassword(Connection &conn, int userId, const QString &oldPassword,
                                 const QString &newPassword1, const QString &newPassword2);

} // namespace varelo
