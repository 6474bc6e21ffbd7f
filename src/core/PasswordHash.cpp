/*
 * Wraps libsodium's Argon2id string hashing. sodiumReady initialises the library once per process,
 * and hashPassword and verifyPassword check it before anything else. hashPassword produces the
 * self-describing text. verifyPassword first lets isPasswordHash reject any text that cannot be
 * such a hash.
 */
#include "core/PasswordHash.h"

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init is idempotent and thread-safe; it fails only when no
    // randomness source can be opened.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

namespace PasswordHash {

static_assert(crypto_pwhash_STRBYTES <= PasswordHashMaxLength, "stored hash column too narrow");

QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    if (!sodiumReady() || !isPasswordHash(hash))
        return false;
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

bool isPasswordHash(const QString &text)
{
    // A text of STRBYTES characters or more cannot come from crypto_pwhash_str, whose output and
    // its terminating null fit in that many bytes.
    return text.size() < crypto_pwhash_STRBYTES && text.startsWith(QLatin1String("$argon2"));
}

}  // namespace PasswordHash
