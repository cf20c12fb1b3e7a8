#pragma once

#include "Result.h"

#include <QString>
#include <QUrl>

namespace brivane::client {

// The terminal stream's address: "/ws/terminal" on the service's host and port (any path of the base
// URL is replaced), "wss" for an https service and "ws" otherwise, with the connection and the size in
// the query. The access token never goes into it.
Result<QUrl> terminalStreamUrl(const QString &serviceBaseUrl, const QString &connectionId, int cols = 120,
                               int rows = 24);

} // namespace brivane::client
