/*
 * Derives the client's endpoints and edition from the build settings and storage, then builds and
 * opens web URLs. The constructor fixes the default service URL, the web base URL and the edition,
 * then reads the stored service URL override, which setServiceBaseUrl later replaces or removes.
 * Page URLs are built on the web origin with a form-encoded query. External URLs go to the host's
 * opener first and to the system browser second.
 */
#include "profile/RuntimeProfile.h"

#include "bridge/HostBridge.h"
#include "profile/BuildEndpoints.h"
#include "profile/ExternalUrlScope.h"
#include "storage/KeyValueStorage.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonObject>

namespace brivane::client {
namespace {

const QString ChineseLanguage = QStringLiteral("zh-CN");

bool editionRule(const BuildSettings &settings, const QString &webBaseUrl,
                 const QString &defaultServiceBaseUrl)
{
    const QString edition = settings.edition.trimmed().toLower();
    // Example: an edition of " Intl " counts. So does either base URL that contains the public
    // domain or the API host anywhere in its text.
    return edition == u"international" || edition == u"intl" ||
        webBaseUrl.contains(QLatin1String(PublicWebDomain)) ||
        defaultServiceBaseUrl.contains(QLatin1String(PublicApiHost));
}

// application/x-www-form-urlencoded, as a browser's URLSearchParams writes it.
QString formEncoded(const QList<std::pair<QString, QString>> &parameters)
{
    const auto encode = [](const QString &text) {
        // Spaces and "*" stay unencoded, "~" is encoded, and then spaces become "+". For example,
        // "a b~" gives "a+b%7E".
        QByteArray encoded = QUrl::toPercentEncoding(text, "* ", "~");
        encoded.replace(' ', '+');
        return QString::fromLatin1(encoded);
    };
    QStringList pairs;
    for (const auto &[name, value] : parameters)
        pairs << encode(name) + u'=' + encode(value);
    return pairs.join(u'&');
}

} // namespace

// The edition rule reads m_webBaseUrl and m_defaultServiceBaseUrl. The class declares both before
// m_internationalEdition, so both are already set when the rule runs.
RuntimeProfile::RuntimeProfile(const BuildSettings &settings, KeyValueStorage &storage,
                               host::HostBridge *bridge, BrowserOpener openInBrowser)
    : m_settings(settings), m_storage(storage), m_bridge(bridge), m_openInBrowser(std::move(openInBrowser)),
      m_defaultServiceBaseUrl(client::defaultServiceBaseUrl(settings)),
      m_webBaseUrl(buildWebBaseUrl(settings)),
      m_internationalEdition(editionRule(settings, m_webBaseUrl, m_defaultServiceBaseUrl))
{
    if (!m_openInBrowser)
        m_openInBrowser = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The stored override is used exactly as it was stored.
    m_serviceBaseUrl = m_storage.get(QLatin1String(ServerUrlKey)).value_or(QString());
}

QString RuntimeProfile::serviceBaseUrl() const
{
    return m_serviceBaseUrl.isEmpty() ? m_defaultServiceBaseUrl : m_serviceBaseUrl;
}

Result<void> RuntimeProfile::setServiceBaseUrl(const QString &url)
{
    const QString normalized = withoutTrailingSlashes(url.trimmed());
    m_serviceBaseUrl = normalized.isEmpty() ? m_defaultServiceBaseUrl : normalized;
    if (!normalized.isEmpty() && normalized != m_defaultServiceBaseUrl)
        return m_storage.set(QLatin1String(ServerUrlKey), normalized);
    return m_storage.remove(QLatin1String(ServerUrlKey));
}

QString RuntimeProfile::desktopAuthPageUrl(const QString &language, const QString &requestId,
                                           const QString &codeChallenge) const
{
    QList<std::pair<QString, QString>> query {{QStringLiteral("redirect"), authCallbackUrl()}};
    // The challenge goes along only with a request id, and its method is always S256.
    if (!requestId.isEmpty()) {
        query.append({QStringLiteral("request_id"), requestId});
        if (!codeChallenge.isEmpty()) {
            query.append({QStringLiteral("code_challenge"), codeChallenge});
            query.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
        }
    }
    const QString path =
        language == ChineseLanguage ? QStringLiteral("/zh/desktop-auth") : QStringLiteral("/desktop-auth");
    // Example: zh-CN with no request id gives the web origin plus
    // "/zh/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback".
    return webUrl(path, query);
}

QString RuntimeProfile::webPageUrl(const QString &language, const QString &path) const
{
    // Example: "terms" in zh-CN becomes "/zh/terms?source=corvane-client".
    QString absolutePath = path.startsWith(u'/') ? path : u'/' + path;
    if (language == ChineseLanguage)
        absolutePath.prepend(QStringLiteral("/zh"));
    return webUrl(absolutePath, {{QStringLiteral("source"), QStringLiteral("corvane-client")}});
}

// The absolute path on the web site's origin: a path part of the web base URL does not carry over.
QString RuntimeProfile::webUrl(const QString &path, const QList<std::pair<QString, QString>> &query) const
{
    // Any query or fragment of the base is also dropped below.
    const QUrl page = QUrl(m_webBaseUrl).resolved(QUrl(path));
    // Appended as text: QUrl would rewrite parts of the encoding.
    return page.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment) + u'?' +
        formEncoded(query);
}

bool RuntimeProfile::inAppUpdatesAvailable() const
{
    // The updater setting is compared as trimmed lowercase text, so " TRUE " also enables it.
    return isDesktopHost() && m_settings.updaterEnabled.trimmed().toLower() == u"true" &&
        m_settings.distribution.trimmed().toLower() != u"mac_app_store";
}

void RuntimeProfile::openExternalUrl(const QString &url) const
{
    if (m_bridge) {
        const auto opened =
            m_bridge->invoke(QStringLiteral("opener.open_url"), {{QStringLiteral("url"), url}});
        // A failed host call falls back to the browser. Without a bridge, the browser is used
        // directly.
        if (opened)
            return;
        qWarning().noquote() << "[external] host opener failed, falling back to the browser:"
                             << opened.error();
    }
    openInSystemBrowser(url);
}

void RuntimeProfile::openInSystemBrowser(const QString &url) const
{
    // The same scope as the host's opener: other schemes could start local programs or open files.
    const QUrl target(url, QUrl::StrictMode);
    if (!isExternalUrl(target) || !m_openInBrowser(target))
        qWarning().noquote() << "[external] browser blocked opening external URL:" << url;
}

} // namespace brivane::client
