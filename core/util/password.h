#pragma once

#include <QString>

namespace varelo {

// Salted password hashes (argon2id). The stored text never holds the password itself.
QString hashPassword(const QString &password);
// True when `password` matches the stored hash.
bool verifyPassword(const QString &storedHash, const QString &password);

} // namespace varelo
