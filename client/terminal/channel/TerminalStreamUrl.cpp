/*
 * Turns the configured service URL into the WebSocket address of the terminal stream, and fails
 * only when that URL is blank after trimming.
 */
#include "channel/TerminalStreamUrl.h"

#include <QUrlQuery>

namespace brivane::client {

Result<QUrl> terminalStreamUrl(const QString &serviceBaseUrl, const QString &connectionId, int cols, int rows)
{
    const QString base = serviceBaseUrl.trimmed();
    if (base.isEmpty())
        return Error {QStringLiteral("Brivane server URL is not configured")};
    QUrl url(base);
    // The case of the scheme is ignored, so "HTTPS" also gives "wss"; http, any other scheme or
    // none gives "ws".
    url.setScheme(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                          : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws/terminal"));
    url.setFragment({});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("connectionId"), connectionId);
    query.addQueryItem(QStringLiteral("cols"), QString::number(cols));
    query.addQueryItem(QStringLiteral("rows"), QString::number(rows));
    url.setQuery(query);
    return url;
}

} // namespace brivane::client
