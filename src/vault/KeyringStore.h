#pragma once

#include "Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace brivane::host {

// One secret in a keyring, addressed by its service and account attributes.
class KeyringItem
{
public:
    virtual ~KeyringItem() = default;
    // Nothing when the item does not exist; fails when it exists but cannot be read (locked
    // collection, refused unlock, a store that does not answer).
    virtual Result<std::optional<QByteArray>> readSecret() = 0;
    // Creates the item or replaces its secret.
    virtual Result<void> writeSecret(const QByteArray &secret) = 0;
    // Fails when the item does not exist.
    virtual Result<void> remove() = 0;
};

using KeyringModifiers = QMap<QString, QString>;

// A system secret store. Behind an interface so that other platforms' keychains and
// fault-injecting doubles can stand in for the Secret Service.
class KeyringStore
{
public:
    virtual ~KeyringStore() = default;
    // Checks that the store can be used now; the error text is the store's own.
    virtual Result<void> init() = 0;
    // Opens the item; fails for modifiers the store does not understand.
    virtual Result<std::unique_ptr<KeyringItem>> open(const QString &service, const QString &account,
                                                      const KeyringModifiers &modifiers) = 0;
};

} // namespace brivane::host
