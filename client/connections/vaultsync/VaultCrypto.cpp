/*
 * Password-based encryption for the cloud vault on OpenSSL. deriveKey stretches a password and
 * salt with PBKDF2-HMAC-SHA256 into a KEY_BYTES key. sealBlob encrypts with AES-256-GCM and wraps
 * the IV and the ciphertext-plus-tag in a JSON text; openBlob reverses this. Failures of the
 * random source or of encryption abort the process, while a malformed blob or a tag that does not
 * verify comes back as a Result error. wipe clears secret bytes in place once they are no longer
 * needed.
 */
#include "VaultCrypto.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace brivane::client::vaultcrypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    // EVP_CIPHER_CTX_new can return null; both callers test the context before any use.
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const auto BASE64 = QByteArray::Base64Encoding;

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        qFatal("the system's random source failed");
    return bytes;
}

QByteArray deriveKey(const QString &password, const QByteArray &salt)
{
    QByteArray secret = password.toUtf8();
    QByteArray key(KEY_BYTES, Qt::Uninitialized);
    const int done = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                       reinterpret_cast<const unsigned char *>(salt.constData()),
                                       int(salt.size()), PBKDF2_ITERATIONS, EVP_sha256(), KEY_BYTES,
                                       reinterpret_cast<unsigned char *>(key.data()));
    // The UTF-8 copy of the password is wiped whether or not the derivation succeeded, before the
    // result is checked.
    wipe(secret);
    if (done != 1)
        qFatal("PBKDF2 failed");
    return key;
}

QString sealBlob(const QByteArray &key, const QByteArray &plaintext)
{
    const QByteArray iv = randomBytes(IV_BYTES);
    // GCM output is as long as its input, and the tag is appended after it: a 100-byte plaintext
    // gives 116 bytes here.
    QByteArray sealed(plaintext.size() + TAG_BYTES, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    CipherContext context = newContext();
    int written = 0;
    int finalWritten = 0;
    // Order matters: the first init only selects the cipher, the ctrl sets the 12-byte IV length,
    // and the second init supplies the key and IV. The && chain stops at the first step that
    // fails.
    const bool ok = context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, IV_BYTES, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) == 1 &&
        EVP_EncryptUpdate(context.get(), out, &written,
                          reinterpret_cast<const unsigned char *>(plaintext.constData()),
                          int(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, out + written + finalWritten) ==
            1;
    // Any failing step, or a key not exactly KEY_BYTES long, aborts the process.
    if (!ok || key.size() != KEY_BYTES)
        qFatal("AES-GCM encryption failed");
    const QJsonObject blob {{QStringLiteral("iv"), QString::fromLatin1(iv.toBase64(BASE64))},
                            {QStringLiteral("data"), QString::fromLatin1(sealed.toBase64(BASE64))}};
    return QString::fromUtf8(QJsonDocument(blob).toJson(QJsonDocument::Compact));
}

Result<QByteArray> openBlob(const QByteArray &key, const QString &blob)
{
    // A text that is not a JSON object yields an empty object here; its fields then decode to
    // empty arrays, and the check below rejects them.
    const QJsonDocument document = QJsonDocument::fromJson(blob.toUtf8());
    const QJsonObject object = document.object();
    const auto ivDecoded = QByteArray::fromBase64Encoding(
        object.value(QStringLiteral("iv")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto sealedDecoded = QByteArray::fromBase64Encoding(
        object.value(QStringLiteral("data")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray *iv = &ivDecoded.decoded;
    const QByteArray *sealed = &sealedDecoded.decoded;
    // Requiring at least TAG_BYTES keeps cipherSize from going negative; exactly 16 bytes is
    // accepted and opens to an empty plaintext.
    if (!document.isObject() || !ivDecoded || !sealedDecoded || iv->size() != IV_BYTES ||
        sealed->size() < TAG_BYTES)
        return fail(QStringLiteral("The cloud vault is damaged"));
    if (key.size() != KEY_BYTES)
        return fail(QStringLiteral("The vault key has the wrong length"));

    // For 116 sealed bytes, the first 100 are ciphertext and the last 16 are the tag.
    const qsizetype cipherSize = sealed->size() - TAG_BYTES;
    QByteArray plaintext(cipherSize, Qt::Uninitialized);
    QByteArray tag = sealed->right(TAG_BYTES);
    CipherContext context = newContext();
    int written = 0;
    int finalWritten = 0;
    // The expected tag is set after the update and before the final step; DecryptFinal_ex fails
    // when the tag does not match, which is what a key derived from the wrong password produces.
    const bool ok = context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, IV_BYTES, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv->constData())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plaintext.data()), &written,
                          reinterpret_cast<const unsigned char *>(sealed->constData()),
                          int(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plaintext.data()) + written,
                            &finalWritten) == 1;
    if (!ok) {
        // GCM writes the decrypted bytes before the tag is checked, so output from a failed open
        // is cleansed rather than left in memory.
        wipe(plaintext);
        return fail(QStringLiteral("The vault password does not open the cloud vault"));
    }
    plaintext.resize(written + finalWritten);
    return plaintext;
}

QString sha256Base64(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64(BASE64));
}

void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is used so the overwrite is not optimised away; clear then releases the
    // buffer.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace brivane::client::vaultcrypto
