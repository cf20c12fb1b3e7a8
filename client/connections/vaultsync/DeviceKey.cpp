/*
 * Generates this device's P-256 key pair with OpenSSL and keeps it in two places: the public half
 * as a compact JWK text in key-value storage, the private half as PEM through the credential
 * vault. publicKey returns the stored JWK when it parses as an object and generates a pair only
 * otherwise. In that case the private half is saved first and the public record is written only
 * after that succeeds. Failures in generating or encoding the key abort the process with qFatal,
 * while failures to store come back as errors.
 */
#include "DeviceKey.h"

#include "storage/KeyValueStorage.h"
#include "vault/ClientCredentialVault.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace brivane::client {

namespace {

// Base64url without padding, the form JWK coordinates use; a 32-byte coordinate gives 43
// characters.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray coordinate(const EVP_PKEY *key, const char *name)
{
    BIGNUM *number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        qFatal("reading the device key failed");
    // Left-pads with zero bytes to the fixed 32-byte width of a P-256 coordinate, so a value with
    // leading zero bytes still encodes to the same length.
    QByteArray bytes(32, Qt::Uninitialized);
    BN_bn2binpad(number, reinterpret_cast<unsigned char *>(bytes.data()), 32);
    // EVP_PKEY_get_bn_param allocates a new BIGNUM that the caller owns.
    BN_free(number);
    return bytes;
}

} // namespace

DeviceKeyPair generateDeviceKeyPair()
{
    // The unique_ptr frees the key on every return path, including after the PEM is written.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key)
        qFatal("generating the device key failed");
    DeviceKeyPair pair;
    // The members WebCrypto exports for an ECDH public key.
    pair.publicJwk = {{QStringLiteral("kty"), QStringLiteral("EC")},
                      {QStringLiteral("crv"), QStringLiteral("P-256")},
                      {QStringLiteral("x"), base64Url(coordinate(key.get(), OSSL_PKEY_PARAM_EC_PUB_X))},
                      {QStringLiteral("y"), base64Url(coordinate(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y))},
                      {QStringLiteral("ext"), true},
                      {QStringLiteral("key_ops"), QJsonArray()}};
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        qFatal("writing the device key failed");
    char *text = nullptr;
    // The text points into the memory BIO's own buffer, so it is copied into the QString before
    // `out` frees the BIO.
    const long length = BIO_get_mem_data(out.get(), &text);
    pair.privatePem = QString::fromLatin1(text, length);
    return pair;
}

DeviceKeyStore::DeviceKeyStore(KeyValueStorage &storage, ClientCredentialVault &vault)
    : m_storage(storage), m_vault(vault)
{
}

Result<QJsonObject> DeviceKeyStore::publicKey()
{
    // A stored value that is not a JSON object falls through and a new pair replaces both records.
    if (const std::optional<QString> stored = m_storage.get(PUBLIC_RECORD_KEY)) {
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
        if (document.isObject())
            return document.object();
    }
    DeviceKeyPair pair = generateDeviceKeyPair();
    CredentialForm form;
    form.authType = 2;
    form.privateKey = pair.privatePem;
    // If this save fails nothing reaches storage, so the next call generates a fresh pair again.
    if (auto saved = m_vault.saveConnectionCredential(PRIVATE_KEYCHAIN_ID, form); !saved)
        return std::move(saved).takeError();
    if (auto kept =
            m_storage.set(PUBLIC_RECORD_KEY,
                          QString::fromUtf8(QJsonDocument(pair.publicJwk).toJson(QJsonDocument::Compact)));
        !kept)
        return std::move(kept).takeError();
    return pair.publicJwk;
}

} // namespace brivane::client
