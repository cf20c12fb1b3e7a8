#pragma once

#include "profile/BuildSettings.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace brivane::client {

// The origins the client may send HTTP and WebSocket requests to: the service API origin and the web site
// origin fixed at build time. The network layer asks it before every request, so a service base URL that
// points anywhere else fails before a byte is sent.
//
// A secure origin admits only its secure schemes (API: https and wss; web: https); a plain origin (the
// development service) admits the plain schemes and their secure counterparts. Hosts compare without
// regard to case, ports with the scheme's default filled in.
class OriginAllowList
{
public:
    OriginAllowList(const QString &serviceBaseUrl, const QString &webBaseUrl);

    static OriginAllowList fromSettings(const BuildSettings &settings);
    static OriginAllowList fromBuild();

    bool allows(const QUrl &url) const;

private:
    struct Origin
    {
        QString scheme;
        QString host;
        int port;
    };

    void add(const QUrl &base, bool withWebSockets);

    QList<Origin> m_origins;
};

} // namespace brivane::client
