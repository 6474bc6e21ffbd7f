#pragma once

#include <QString>

// Operator passwords are never stored as typed: the operator table keeps a
// salted, slow hash (libsodium's crypto_pwhash_str, Argon2id, interactive
// limits). The result is a self-describing ASCII text of at most
// PasswordHashMaxLength characters, so a later change of algorithm or limits
// still verifies the old rows.
namespace PasswordHash {

// Length of the stored text, including the algorithm prefix and parameters.
inline constexpr int PasswordHashMaxLength = 128;

// Empty when libsodium cannot run (out of memory); the caller then stores nothing.
QString hashPassword(const QString &password);

// True when password matches a text made by hashPassword. A text that is not
// such a hash (an empty column, a row written by hand) never matches.
bool verifyPassword(const QString &hash, const QString &password);

// True when the text looks like a stored hash (for tools that migrate rows).
bool isPasswordHash(const QString &text);

}  // namespace PasswordHash

using PasswordHash::hashPassword;
using PasswordHash::verifyPassword;
