#pragma once

#include "vault/KeyringStore.h"

namespace brivane::host {

// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret. Items live in the
// default collection as generic secrets with the attributes "service" and "account".
class SecretServiceStore final : public KeyringStore
{
public:
    Result<void> init() override;
    Result<std::unique_ptr<KeyringItem>> open(const QString &service, const QString &account,
                                              const KeyringModifiers &modifiers) override;
};

} // namespace brivane::host
