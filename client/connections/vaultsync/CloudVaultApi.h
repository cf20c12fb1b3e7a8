#pragma once

#include "CloudVaultRecord.h"
#include "Result.h"

#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <optional>

namespace brivane::client {

class ApiClient;
class LanguageStore;

// The three calls of the cloud vault. A failure carries the service's info, else a fixed message.
class CloudVaultApi
{
public:
    static inline const QString VAULT_PATH = QStringLiteral("/api/v1/credential_vault");
    static inline const QString KEYS_PATH = QStringLiteral("/api/v1/credential_vault/keys/me");
    static inline const QString CONFLICT_CODE = QStringLiteral("VAULT_CONFLICT");

    struct Stored
    {
        // Set when the service refused because another copy was stored since `expectedRevision`.
        bool conflict = false;
        CloudVaultRecord record;
    };

    CloudVaultApi(ApiClient &api, LanguageStore &language);

    QCoro::Task<Result<std::optional<CloudVaultRecord>>> fetch();
    // The record body plus "expectedRevision".
    QCoro::Task<Result<Stored>> store(QJsonObject record, qint64 expectedRevision);
    QCoro::Task<Result<void>> publishKey(QJsonObject body);

private:
    Error failure(const QString &info, const QString &messageKey) const;

    ApiClient &m_api;
    LanguageStore &m_language;
};

} // namespace brivane::client
