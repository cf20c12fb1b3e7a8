#pragma once

#include "api/ApiEnvelope.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace brivane::client {

class ApiClient;

// Where the monitor gets a host's figures from.
class MonitorSource
{
public:
    virtual ~MonitorSource() = default;
    // The figures of the connection's host, collected now; the snapshot is the envelope's `data`.
    virtual QCoro::Task<ApiEnvelope> snapshot(QString connectionId) = 0;
};

// The service's monitor call.
class ServiceMonitorSource : public MonitorSource
{
public:
    static inline const QString PATH = QStringLiteral("/api/v1/ssh/monitor/snapshot");

    explicit ServiceMonitorSource(ApiClient &api) : m_api(api) { }
    QCoro::Task<ApiEnvelope> snapshot(QString connectionId) override;

private:
    ApiClient &m_api;
};

} // namespace brivane::client
