#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace brivane::client::vaultcrypto {

inline constexpr int PBKDF2_ITERATIONS = 250000;
inline constexpr int SALT_BYTES = 16;
inline constexpr int IV_BYTES = 12;
inline constexpr int TAG_BYTES = 16;
inline constexpr int KEY_BYTES = 32;

// Bytes from the system's cryptographic random source.
QByteArray randomBytes(int count);

// PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes. Slow on purpose: call it off the UI thread.
QByteArray deriveKey(const QString &password, const QByteArray &salt);

// AES-256-GCM under a fresh random IV; the text is the compact JSON {"iv", "data"} with the tag appended
// to the ciphertext in "data", both standard Base64 — what WebCrypto's AES-GCM gives for the same input.
QString sealBlob(const QByteArray &key, const QByteArray &plaintext);
// Fails when the text is not such a blob or the tag does not verify (a wrong key).
Result<QByteArray> openBlob(const QByteArray &key, const QString &blob);

// Standard Base64 of the SHA-256 digest of the text's UTF-8 bytes.
QString sha256Base64(const QString &text);

// Overwrites the bytes in place before they are released.
void wipe(QByteArray &bytes);

} // namespace brivane::client::vaultcrypto
