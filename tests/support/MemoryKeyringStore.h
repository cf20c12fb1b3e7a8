#pragma once

#include "vault/KeyringStore.h"

#include <QMap>
#include <QPair>
#include <QSet>

namespace brivane::test {

using ItemKey = QPair<QString, QString>; // service, account

// An in-memory keyring with injectable faults, shared so tests can inspect it after the vault used it.
class MemoryKeyringStore final : public host::KeyringStore
{
public:
    QMap<ItemKey, QByteArray> items;

    // Faults.
    QString unavailable;           // non-empty: init() fails with this text
    bool rejectModifiers = false;  // opening with modifiers fails (the vault must retry without)
    QSet<ItemKey> failOpen;        // opening this item fails
    QSet<ItemKey> unreadable;      // reading fails although the item exists
    QSet<ItemKey> failWrite;       // writing fails
    QSet<ItemKey> failRemove;      // deleting fails

    // What happened.
    int reads = 0;
    int writes = 0;
    int removes = 0;

    Result<void> init() override;
    Result<std::unique_ptr<host::KeyringItem>> open(const QString &service, const QString &account,
                                                    const host::KeyringModifiers &modifiers) override;
};

} // namespace brivane::test
