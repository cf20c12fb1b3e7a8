#pragma once

#include <string_view>

namespace brivane::server::ssh {

// Whether pasted private key text is protected by a passphrase: an OpenSSH key with a cipher other than
// "none", or an encrypted PEM key (PKCS#8 "ENCRYPTED PRIVATE KEY" or a "Proc-Type: 4,ENCRYPTED" header).
// Only the key's public header is looked at; text of any other kind counts as not protected.
bool isPassphraseProtected(std::string_view keyText);

} // namespace brivane::server::ssh
