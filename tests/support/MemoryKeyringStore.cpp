/*
 * Implements a keyring in memory whose items are handles back into one shared store, with fault
 * sets and counters that tests fill and read. open only builds a handle for the service and
 * account pair. Reads, writes and removes then act on the store's map under that pair.
 */
#include "support/MemoryKeyringStore.h"

namespace brivane::test {
namespace {

class MemoryItem final : public host::KeyringItem
{
public:
    // Holds a reference, so the store must outlive every item it opened.
    MemoryItem(MemoryKeyringStore &store, ItemKey key) : m_store(store), m_key(std::move(key)) {}

    Result<std::optional<QByteArray>> readSecret() override
    {
        // Reads are counted even when refused; a missing item is an empty optional, not an error.
        ++m_store.reads;
        if (m_store.unreadable.contains(m_key))
            return fail(QStringLiteral("access to the item was refused"));
        const auto it = m_store.items.constFind(m_key);
        if (it == m_store.items.cend())
            return std::optional<QByteArray>();
        return std::optional<QByteArray>(*it);
    }

    Result<void> writeSecret(const QByteArray &secret) override
    {
        if (m_store.failWrite.contains(m_key))
            return fail(QStringLiteral("the store refused to write the item"));
        // Writes and removes are counted only when they succeed.
        ++m_store.writes;
        m_store.items.insert(m_key, secret);
        return {};
    }

    Result<void> remove() override
    {
        if (m_store.failRemove.contains(m_key))
            return fail(QStringLiteral("the store refused to delete the item"));
        // Removing an item that is not there fails.
        if (!m_store.items.remove(m_key))
            return fail(QStringLiteral("No matching entry found in secure storage"));
        ++m_store.removes;
        return {};
    }

private:
    MemoryKeyringStore &m_store;
    ItemKey m_key;
};

} // namespace

Result<void> MemoryKeyringStore::init()
{
    if (!unavailable.isEmpty())
        return fail(unavailable);
    return {};
}

Result<std::unique_ptr<host::KeyringItem>> MemoryKeyringStore::open(const QString &service, const QString &account,
                                                                    const host::KeyringModifiers &modifiers)
{
    // Modifiers are checked before failOpen, so with both faults set the modifier message wins.
    if (rejectModifiers && !modifiers.isEmpty())
        return fail(QStringLiteral("modifiers are not supported"));
    const ItemKey key{service, account};
    if (failOpen.contains(key))
        return fail(QStringLiteral("the item cannot be opened"));
    return std::unique_ptr<host::KeyringItem>(std::make_unique<MemoryItem>(*this, key));
}

} // namespace brivane::test
