#pragma once

#include "Result.h"

#include <QJsonObject>
#include <QString>

namespace brivane::client {

class ClientCredentialVault;
class KeyValueStorage;

inline const QString DEVICE_KEY_ID = QStringLiteral("primary-device-key");
inline const QString DEVICE_KEY_ALGORITHM = QStringLiteral("P-256-ECDH-A256GCM");

// A freshly generated ECDH P-256 key pair: the public half as a JWK, the private half as PKCS#8 PEM.
struct DeviceKeyPair
{
    QJsonObject publicJwk;
    QString privatePem;
};
DeviceKeyPair generateDeviceKeyPair();

// The device's key pair, created once per installation. Only the public JWK is kept in the client's
// storage ("corvane-cloud-vault-keys", store "device-keys"); the private key goes to the keychain through
// the credential vault, under an id no connection can have.
class DeviceKeyStore
{
public:
    static inline const QString PUBLIC_RECORD_KEY =
        QStringLiteral("corvane-cloud-vault-keys/device-keys/primary-device-key:public");
    static inline const QString PRIVATE_KEYCHAIN_ID =
        QStringLiteral("corvane-cloud-vault-keys/device-keys/primary-device-key:private");

    DeviceKeyStore(KeyValueStorage &storage, ClientCredentialVault &vault);

    // The stored public key, or a new pair whose private half is saved first.
    Result<QJsonObject> publicKey();

private:
    KeyValueStorage &m_storage;
    ClientCredentialVault &m_vault;
};

} // namespace brivane::client
