/*
 * Holds the access token in memory for the run. When a bridge exists, the token is also stored
 * through the host's keychain commands, and a plain copy under the legacy key is moved across.
 * Loading happens lazily, at most once, on the first getAccessToken. Each set or clear increases
 * the generation. expireSession runs the handler at most once until setAccessToken re-arms it.
 */
#include "api/ServiceSession.h"

#include "bridge/HostBridge.h"
#include "storage/KeyValueStorage.h"

#include <QtDebug>

namespace brivane::client {

ServiceSession::ServiceSession(host::HostBridge *bridge, KeyValueStorage &storage)
    : m_bridge(bridge), m_storage(storage)
{
}

void ServiceSession::loadPersistedToken()
{
    // Marked loaded first, so a failed or empty load is not retried on each later read.
    m_loaded = true;
    if (m_bridge) {
        auto stored = m_bridge->invoke(QStringLiteral("session_token_load"));
        if (stored && stored->isString() && !stored->toString().isEmpty()) {
            m_token = stored->toString();
            return;
        }
        // A read that succeeds but is empty stays silent and falls through to the legacy key.
        if (!stored)
            qWarning().noquote() << "[session] could not read the stored sign-in:" << stored.error();
    }

    const auto legacy = m_storage.get(LEGACY_TOKEN_KEY);
    if (!legacy || legacy->isEmpty())
        return;
    m_token = *legacy;
    // The plain copy goes only once the keychain holds the token; otherwise it would be lost.
    if (m_bridge && m_bridge->invoke(QStringLiteral("session_token_save"), {{QStringLiteral("token"), *legacy}}))
        (void)m_storage.remove(LEGACY_TOKEN_KEY);
}

std::optional<QString> ServiceSession::getAccessToken()
{
    // After clearAccessToken, m_loaded stays true, so the cleared token is not loaded back from
    // the keychain.
    if (!m_token && !m_loaded)
        loadPersistedToken();
    return m_token;
}

void ServiceSession::setAccessToken(const QString &token)
{
    m_expiryHandled = false;
    m_token = token;
    m_loaded = true;
    ++m_generation;
    if (m_bridge) {
        // If the save fails, the token still works for this run but is gone after a restart.
        auto saved = m_bridge->invoke(QStringLiteral("session_token_save"), {{QStringLiteral("token"), token}});
        if (!saved)
            qWarning().noquote() << "[session] could not keep the sign-in for the next start:" << saved.error();
    }
}

void ServiceSession::clearAccessToken()
{
    m_token.reset();
    m_loaded = true;
    ++m_generation;
    if (m_bridge)
        (void)m_bridge->invoke(QStringLiteral("session_token_clear"));
    // The legacy copy is removed too, so the next start's load cannot bring back a cleared
    // sign-in.
    if (m_storage.get(LEGACY_TOKEN_KEY))
        (void)m_storage.remove(LEGACY_TOKEN_KEY);
}

HttpHeaders ServiceSession::authHeaders()
{
    const auto token = getAccessToken();
    if (!token || token->isEmpty())
        return {};
    return {{QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()}};
}

void ServiceSession::setSessionExpiredHandler(std::function<void()> handler)
{
    m_onExpired = std::move(handler);
}

void ServiceSession::expireSession()
{
    // The flag is set before the token is cleared and before the handler runs, so a call that
    // reaches here from inside the handler returns at once.
    if (m_expiryHandled)
        return;
    m_expiryHandled = true;
    clearAccessToken();
    if (m_onExpired)
        m_onExpired();
}

} // namespace brivane::client
