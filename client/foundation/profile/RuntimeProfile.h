#pragma once

#include "Result.h"
#include "profile/BuildSettings.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

class KeyValueStorage;

// Where the client runs and whom it talks to: the build settings, the service and web base URLs, the
// stored override of the service base URL, the service's web pages, and opening pages outside the client.
class RuntimeProfile
{
public:
    // Opens a URL in the system browser; false when the system refuses.
    using BrowserOpener = std::function<bool(const QUrl &url)>;

    static constexpr const char *ServerUrlKey = "corvane_server_url";

    // A non-null bridge means the client runs inside the Desktop host. Without an opener the system
    // browser is reached through QDesktopServices. The storage and bridge must outlive the profile.
    RuntimeProfile(const BuildSettings &settings, KeyValueStorage &storage,
                   host::HostBridge *bridge = nullptr, BrowserOpener openInBrowser = {});

    QString serviceBaseUrl() const;
    // The current service base URL changes even when storing the override fails; the error is returned.
    Result<void> setServiceBaseUrl(const QString &url);
    QString defaultServiceBaseUrl() const { return m_defaultServiceBaseUrl; }
    QString webBaseUrl() const { return m_webBaseUrl; }

    // With a request id, its S256 proof-key challenge goes along as `code_challenge`.
    QString desktopAuthPageUrl(const QString &language, const QString &requestId = {},
                               const QString &codeChallenge = {}) const;
    QString webPageUrl(const QString &language, const QString &path) const;
    static QString authCallbackUrl() { return QStringLiteral("corvane://auth/callback"); }

    bool isDesktopHost() const { return m_bridge != nullptr; }
    bool isInternationalEdition() const { return m_internationalEdition; }
    bool inAppUpdatesAvailable() const;
    host::HostBridge *hostBridge() const { return m_bridge; }

    // Never fails to its caller: refusals end as console warnings.
    void openExternalUrl(const QString &url) const;

private:
    QString webUrl(const QString &path, const QList<std::pair<QString, QString>> &query) const;
    void openInSystemBrowser(const QString &url) const;

    BuildSettings m_settings;
    KeyValueStorage &m_storage;
    host::HostBridge *m_bridge;
    BrowserOpener m_openInBrowser;
    QString m_defaultServiceBaseUrl;
    QString m_webBaseUrl;
    bool m_internationalEdition;
    QString m_serviceBaseUrl;
};

} // namespace brivane::client
