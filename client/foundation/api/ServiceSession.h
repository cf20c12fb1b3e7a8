#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

class KeyValueStorage;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The signed-in user's access token and the end of an expired sign-in.
//
// The token is kept in the keychain through the host's session_token_* commands, so it survives a
// restart without resting in plain storage, and held in memory for the run. A plain copy left under
// "corvane_access_token" by earlier versions is moved into the keychain the first time it is read.
class ServiceSession
{
public:
    static inline const QString LEGACY_TOKEN_KEY = QStringLiteral("corvane_access_token");

    // Without a bridge (outside the desktop host) the token lives in memory only.
    ServiceSession(host::HostBridge *bridge, KeyValueStorage &storage);

    std::optional<QString> getAccessToken();
    void setAccessToken(const QString &token);
    void clearAccessToken();
    // "Authorization: Bearer <token>" when a token exists, otherwise nothing.
    HttpHeaders authHeaders();

    // One handler, replaced by a second call.
    void setSessionExpiredHandler(std::function<void()> handler);
    // Clears the token and runs the handler, once per token: later calls do nothing until
    // setAccessToken re-arms it.
    void expireSession();
    bool expiryHandled() const { return m_expiryHandled; }
    // A sign-out has begun: nothing expires again until the next sign-in.
    void disarmExpiry() { m_expiryHandled = true; }

    // Changes whenever the token is set or cleared; an answer to a request made under an older
    // generation belongs to another sign-in.
    quint64 generation() const { return m_generation; }

private:
    void loadPersistedToken();

    host::HostBridge *m_bridge;
    KeyValueStorage &m_storage;
    std::optional<QString> m_token;
    bool m_loaded = false;
    bool m_expiryHandled = false;
    quint64 m_generation = 0;
    std::function<void()> m_onExpired;
};

} // namespace brivane::client
