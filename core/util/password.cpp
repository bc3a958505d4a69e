/*
 * Hashes and checks passwords in libsodium's crypto_pwhash string format; both functions first
 * initialise the library once per process through a function-local static.
 */
#include "password.h"

#include <sodium.h>

namespace varelo {

namespace {
bool ensureSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive work factor with a quarter of the interactive memory limit; on failure the
    // caller gets an empty string.
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE / 4)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &storedHash, const QString &password)
{
    ensureSodium();
    const QByteArray h = storedHash.toLatin1();
    // The hash is copied into a zero-filled buffer so it ends in a NUL; an empty hash, or one
    // leaving no room for that NUL, is refused.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    memcpy(buf, h.constData(), size_t(h.size()));
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(buf, pw.constData(), quint64(pw.size())) == 0;
}

} // namespace varelo
