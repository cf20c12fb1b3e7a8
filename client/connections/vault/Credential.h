#pragma once

#include "Result.h"

#include <QString>

#include <optional>

namespace brivane::client {

// What the user types to authenticate one connection; never leaves the device except in the
// calls that need it.
struct Credential
{
    int authType = 1;
    std::optional<QString> password;
    std::optional<QString> privateKey;
    std::optional<QString> passphrase; // of an encrypted private key

    // Compact JSON with the members in the order authType, password, privateKey, passphrase; absent ones
    // omitted.
    QString toText() const;
    static Result<Credential> fromText(const QString &text);

    bool operator==(const Credential &) const = default;
};

// The editor's or the prompt's answer.
struct CredentialForm
{
    int authType = 1;
    QString password;
    QString privateKey;
    QString passphrase; // kept only with a private key
    std::optional<bool> rememberCredential; // absent counts as on

    static CredentialForm from(const Credential &credential, bool remember);
};

} // namespace brivane::client
