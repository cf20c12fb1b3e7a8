/*
 * Keeps one access token in a single keychain item through KeyringAccess. It also exposes load,
 * save and clear as bridge commands. Each call opens the item anew. The only shared state is the
 * store list. The commands hold a reference to the store, so the store must outlive their use.
 */
#include "vault/SessionTokenStore.h"

#include "bridge/HostBridge.h"
#include "vault/AggregateVaultCodec.h"

namespace brivane::host {

SessionTokenStore::SessionTokenStore(std::vector<std::shared_ptr<KeyringStore>> stores)
    : m_keyring(std::move(stores))
{
}

Result<std::optional<QString>> SessionTokenStore::load()
{
    // A failure to open the item, for example because no store initialises, is an error. Failures
    // after that point degrade to "nothing".
    auto item = m_keyring.keyringEntry(SERVICE, ACCOUNT);
    if (!item)
        return std::move(item).takeError();
    auto secret = (*item)->readSecret();
    // A read failure, an absent item and an empty secret all give no token. Saving an empty token
    // therefore loads back as nothing.
    if (!secret || !*secret || (*secret)->isEmpty())
        return std::optional<QString>();
    // Stored bytes that are not valid UTF-8 are an error rather than being replaced with
    // substitute characters.
    auto text = decodeUtf8(**secret);
    if (!text)
        return std::move(text).takeError();
    return std::optional<QString>(*text);
}

Result<void> SessionTokenStore::save(const QString &token)
{
    auto item = m_keyring.keyringEntry(SERVICE, ACCOUNT);
    if (!item)
        return std::move(item).takeError();
    return (*item)->writeSecret(token.toUtf8());
}

Result<void> SessionTokenStore::clear()
{
    auto item = m_keyring.keyringEntry(SERVICE, ACCOUNT);
    if (!item)
        return std::move(item).takeError();
    (void)(*item)->remove();
    return {};
}

void registerSessionTokenCommands(HostBridge &bridge, SessionTokenStore &store)
{
    // The save and clear commands reply with JSON null on success or with the error.
    const auto nullOrError = [](Result<void> result) -> Result<QJsonValue> {
        if (!result)
            return std::move(result).takeError();
        return QJsonValue(QJsonValue::Null);
    };
    bridge.registerCommand({QStringLiteral("session_token_load"), {}, [&store](const QJsonObject &) -> Result<QJsonValue> {
                                auto token = store.load();
                                if (!token)
                                    return std::move(token).takeError();
                                // The token is a JSON string when one is stored, and null
                                // otherwise.
                                return *token ? QJsonValue(**token) : QJsonValue(QJsonValue::Null);
                            }});
    bridge.registerCommand({QStringLiteral("session_token_save"),
                            {{QStringLiteral("token"), ArgType::String}},
                            [&store, nullOrError](const QJsonObject &args) {
                                return nullOrError(store.save(args[QStringLiteral("token")].toString()));
                            }});
    bridge.registerCommand({QStringLiteral("session_token_clear"), {}, [&store, nullOrError](const QJsonObject &) {
                                return nullOrError(store.clear());
                            }});
}

} // namespace brivane::host
