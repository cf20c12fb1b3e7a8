/*
 * Asks the service for one connection's monitor snapshot with a single GET that carries the
 * connection id as a query parameter.
 */
#include "store/MonitorSource.h"

#include "api/ApiClient.h"

namespace brivane::client {

QCoro::Task<ApiEnvelope> ServiceMonitorSource::snapshot(QString connectionId)
{
    QueryMap query;
    query.append({QStringLiteral("connectionId"), QJsonValue(connectionId)});
    return m_api.apiGet(PATH, query);
}

} // namespace brivane::client
