/*
 * Picks the first usable keychain store from an ordered list and opens items in it. The items ask
 * for the "after first unlock, this device only" access policy, and the open is retried with no
 * modifiers if the store refuses that policy. Store selection runs again on every keyringEntry
 * call.
 */
#include "vault/KeyringAccess.h"

namespace brivane::host {
namespace {

const KeyringModifiers kAccessPolicy{{QStringLiteral("access-policy"),
                                      QStringLiteral("after-first-unlock-this-device-only")}};

} // namespace

KeyringAccess::KeyringAccess(std::vector<std::shared_ptr<KeyringStore>> stores) : m_stores(std::move(stores)) {}

Result<KeyringStore *> KeyringAccess::initKeyringStore()
{
    // The fixed text is returned only when the list is empty. Otherwise the error is the last
    // store's own init text.
    QString lastError = QStringLiteral("no keychain store is configured");
    for (const auto &store : m_stores) {
        auto ready = store->init();
        // The returned raw pointer stays valid as long as m_stores holds the shared_ptr.
        if (ready)
            return store.get();
        lastError = ready.error();
    }
    return fail(lastError);
}

Result<std::unique_ptr<KeyringItem>> KeyringAccess::keyringEntry(const QString &service, const QString &account)
{
    auto store = initKeyringStore();
    if (!store)
        return std::move(store).takeError();
    auto withPolicy = (*store)->open(service, account, kAccessPolicy);
    if (withPolicy)
        return withPolicy;
    // The error from the policy open is discarded. A failure here reports only the plain open's
    // error.
    return (*store)->open(service, account, {});
}

} // namespace brivane::host
