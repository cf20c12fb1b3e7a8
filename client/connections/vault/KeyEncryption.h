#pragma once

#include <QString>

namespace brivane::client {

// Whether a pasted private key is protected by a passphrase: an OpenSSH key whose cipher is not "none",
// a PEM key with "Proc-Type: 4,ENCRYPTED", or a PKCS#8 "ENCRYPTED PRIVATE KEY". Only the headers are
// read; anything unrecognised counts as not encrypted, and the service reports what it cannot use.
bool isEncryptedPrivateKey(const QString &key);

} // namespace brivane::client
