#pragma once

#include <QJsonObject>
#include <QString>

namespace brivane::client {

// The service's copy of the user's encrypted vault, as much of it as the client reads.
struct CloudVaultRecord
{
    QString id;
    QString salt;
    QString encryptedBlob;
    QString updatedAt; // ISO 8601
    qint64 revision = 0; // 0 when the service keeps no revision

    static CloudVaultRecord fromJson(const QJsonObject &object)
    {
        return {object.value(QStringLiteral("id")).toString(),
                object.value(QStringLiteral("salt")).toString(),
                object.value(QStringLiteral("encryptedBlob")).toString(),
                object.value(QStringLiteral("updatedAt")).toString(),
                qint64(object.value(QStringLiteral("revision")).toDouble())};
    }
};

} // namespace brivane::client
