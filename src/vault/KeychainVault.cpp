#include "vault/KeychainVault.h"

namespace brivane::host {
namespace {

// Decodes and parses the secret of an aggregate item.
Result<CredentialMap> decodeAggregate(const QByteArray &secret)
{
    auto text = decodeUtf8(secret);
    if (!text)
        return std::move(text).takeError();
    return parseAggregateVault(secret);
}

} // namespace

KeychainVault::KeychainVault(std::vector<std::shared_ptr<KeyringStore>> stores) : m_keyring(std::move(stores)) {}

Result<KeyringStore *> KeychainVault::initKeyringStore()
{
    return m_keyring.initKeyringStore();
}

Result<std::unique_ptr<KeyringItem>> KeychainVault::keyringEntry(const QString &service, const QString &account)
{
    return m_keyring.keyringEntry(service, account);
}

Result<CredentialMap> KeychainVault::readAggregateVault()
{
    {
        std::lock_guard guard(m_cache.lock);
        if (m_cache.map)
            return *m_cache.map;
    }
    auto item = keyringEntry(VAULT_SERVICE, VAULT_ACCOUNT);
    if (!item)
        return std::move(item).takeError();

    // Only an item that is truly absent falls back to what earlier versions wrote. Any other read
    // failure (a locked collection, a dismissed unlock prompt, a store that does not answer) fails the
    // command and caches nothing: a map cached now would be written over the real item by the next
    // save, or delete it at the next removal.
    auto secret = (*item)->readSecret();
    if (!secret)
        return std::move(secret).takeError();
    CredentialMap result;
    if (*secret) {
        auto parsed = decodeAggregate(**secret);
        if (!parsed)
            return std::move(parsed).takeError();
        result = std::move(parsed).value();
    } else {
        // Earlier versions kept the same object under other services; take the first non-empty one,
        // but do not move it.
        for (const QString &service : LEGACY_SERVICES) {
            auto legacy = keyringEntry(service, VAULT_ACCOUNT);
            if (!legacy)
                return std::move(legacy).takeError();
            auto legacySecret = (*legacy)->readSecret();
            if (!legacySecret)
                return std::move(legacySecret).takeError();
            if (!*legacySecret)
                continue;
            auto parsed = decodeAggregate(**legacySecret);
            if (!parsed)
                return std::move(parsed).takeError();
            if (!parsed->isEmpty()) {
                result = std::move(parsed).value();
                break;
            }
        }
    }

    std::lock_guard guard(m_cache.lock);
    m_cache.map = result;
    return result;
}

Result<void> KeychainVault::writeAggregateVault(const CredentialMap &map)
{
    auto item = keyringEntry(VAULT_SERVICE, VAULT_ACCOUNT);
    if (!item)
        return std::move(item).takeError();
    auto written = (*item)->writeSecret(serializeAggregateVault(map));
    if (!written)
        return written;
    std::lock_guard guard(m_cache.lock);
    m_cache.map = map;
    return {};
}

void KeychainVault::deleteLegacyCredential(const QString &connectionId)
{
    for (const QString &service : LEGACY_SERVICES) {
        auto item = keyringEntry(service, connectionId);
        if (item)
            (void)(*item)->remove();
    }
}

Result<void> KeychainVault::saveCredential(const QString &connectionId, const QString &credentialJson)
{
    auto map = readAggregateVault();
    if (!map)
        return std::move(map).takeError();
    map->insert(connectionId, credentialJson);
    return writeAggregateVault(*map);
}

Result<std::optional<QString>> KeychainVault::loadCredential(const QString &connectionId)
{
    auto map = readAggregateVault();
    if (!map)
        return std::move(map).takeError();
    const auto it = map->constFind(connectionId);
    if (it == map->cend())
        return std::optional<QString>();
    return std::optional<QString>(*it);
}

Result<void> KeychainVault::removeCredential(const QString &connectionId)
{
    auto map = readAggregateVault();
    if (!map)
        return std::move(map).takeError();
    map->remove(connectionId);
    if (!map->isEmpty()) {
        auto written = writeAggregateVault(*map);
        if (!written)
            return written;
    } else {
        auto item = keyringEntry(VAULT_SERVICE, VAULT_ACCOUNT);
        if (!item)
            return std::move(item).takeError();
        (void)(*item)->remove();
        std::lock_guard guard(m_cache.lock);
        m_cache.map = CredentialMap();
    }
    deleteLegacyCredential(connectionId);
    return {};
}

Result<quint32> KeychainVault::migrateLegacyCredentials(const QStringList &connectionIds)
{
    auto read = readAggregateVault();
    if (!read)
        return std::move(read).takeError();
    CredentialMap map = std::move(read).value();

    QStringList migrated;
    for (const QString &id : connectionIds) {
        // A repeated id was handled the first time; its legacy items must outlive the write below.
        if (migrated.contains(id))
            continue;
        if (map.contains(id)) {
            deleteLegacyCredential(id); // leftovers of an earlier migration
            continue;
        }
        std::optional<QByteArray> secret;
        for (const QString &service : LEGACY_SERVICES) {
            auto item = keyringEntry(service, id);
            if (!item)
                return std::move(item).takeError();
            // An item that cannot be read is left where it is, like one that is absent.
            auto value = (*item)->readSecret();
            if (value && *value) {
                secret = std::move(**value);
                break;
            }
        }
        if (!secret)
            continue;
        auto text = decodeUtf8(*secret);
        if (!text)
            return std::move(text).takeError();
        map.insert(id, *text);
        migrated.append(id);
    }

    if (!migrated.isEmpty()) {
        auto written = writeAggregateVault(map);
        if (!written)
            return std::move(written).takeError();
        for (const QString &id : migrated)
            deleteLegacyCredential(id);
    }
    return quint32(migrated.size());
}

} // namespace brivane::host
