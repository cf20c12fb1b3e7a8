#pragma once

#include <QJsonValue>
#include <QString>

namespace brivane::client {

// The answer of every request-and-response call to the service.
struct ApiEnvelope
{
    static inline const QString SUCCESS = QStringLiteral("0000");
    static inline const QString TIMEOUT = QStringLiteral("TIMEOUT");
    static inline const QString NETWORK_ERROR = QStringLiteral("NETWORK_ERROR");
    static inline const QString CANCELLED = QStringLiteral("CANCELLED");

    QString code;
    QString info;
    QJsonValue data = QJsonValue::Null;
    // The service's whole answer as it was sent (null for envelopes the client makes itself).
    QJsonValue body = QJsonValue::Null;

    bool ok() const { return code == SUCCESS; }
    bool hasData() const { return ok() && !data.isNull() && !data.isUndefined(); }
};

} // namespace brivane::client
