/*
 * Expands two base URLs into allowed scheme, host and port triples and matches request URLs
 * against them. allows compares the lowercased scheme, the host without regard to case, and the
 * port with the scheme's default filled in. Path and query are not looked at.
 */
#include "net/OriginAllowList.h"

#include "profile/BuildEndpoints.h"

namespace brivane::client {
namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    // Other schemes have no default, so url.port(-1) gives -1 when such a URL has no explicit
    // port.
    return -1;
}

int effectivePort(const QUrl &url, const QString &scheme)
{
    return url.port(defaultPort(scheme));
}

} // namespace

OriginAllowList::OriginAllowList(const QString &serviceBaseUrl, const QString &webBaseUrl)
{
    add(QUrl(serviceBaseUrl), true);
    add(QUrl(webBaseUrl), false);
}

OriginAllowList OriginAllowList::fromSettings(const BuildSettings &settings)
{
    return OriginAllowList(defaultServiceBaseUrl(settings), buildWebBaseUrl(settings));
}

OriginAllowList OriginAllowList::fromBuild()
{
    return fromSettings(BuildSettings::fromBuild());
}

void OriginAllowList::add(const QUrl &base, bool withWebSockets)
{
    const QString scheme = base.scheme().toLower();
    // A base that is invalid, has no host, or is not http or https adds nothing, so every URL on
    // it is refused.
    if (!base.isValid() || base.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return;
    const int port = effectivePort(base, scheme);
    const QString host = base.host().toLower();
    QStringList schemes {QStringLiteral("https")};
    if (withWebSockets)
        schemes << QStringLiteral("wss");
    if (scheme == u"http") {
        schemes << QStringLiteral("http");
        if (withWebSockets)
            schemes << QStringLiteral("ws");
    }
    for (const QString &allowed : schemes)
        m_origins.append({allowed, host, port});
}

bool OriginAllowList::allows(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    const int port = effectivePort(url, scheme);
    const QString host = url.host();
    for (const Origin &origin : m_origins) {
        if (origin.scheme == scheme && origin.port == port &&
            origin.host.compare(host, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace brivane::client
