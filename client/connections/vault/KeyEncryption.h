#pragma once

#include <QByteArray>
#include <QString>

namespace brivane::client {

enum class PrivateKeyForm { NotAPrivateKey, Plain, Encrypted };

// Whether the text is a private key in one of the forms ssh tools write (OpenSSH, PEM, PKCS#8), and whether
// a passphrase protects it: an OpenSSH key whose cipher is not "none", a PEM key with "Proc-Type:
// 4,ENCRYPTED", or a PKCS#8 "ENCRYPTED PRIVATE KEY". Only the armour and headers are read, nothing is
// decrypted.
PrivateKeyForm classifyPrivateKeyText(const QByteArray &text);

// For pasted keys: anything unrecognised counts as not encrypted, and the service reports what it cannot use.
inline bool isEncryptedPrivateKey(const QString &key)
{
    return classifyPrivateKeyText(key.toUtf8()) == PrivateKeyForm::Encrypted;
}

} // namespace brivane::client
