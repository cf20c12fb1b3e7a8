/*
 * Wraps the ApiClient calls for the cloud vault. fetch reads the stored record, store writes a
 * record guarded by an expected revision, and publishKey uploads the device's key. An unsuccessful
 * envelope becomes an Error through failure.
 */
#include "CloudVaultApi.h"

#include "api/ApiClient.h"
#include "i18n/LanguageStore.h"

namespace brivane::client {

CloudVaultApi::CloudVaultApi(ApiClient &api, LanguageStore &language) : m_api(api), m_language(language)
{
}

QCoro::Task<Result<std::optional<CloudVaultRecord>>> CloudVaultApi::fetch()
{
    const ApiEnvelope answer = co_await m_api.apiGet(VAULT_PATH);
    if (!answer.ok())
        co_return failure(answer.info, QStringLiteral("vaultLoadFailed"));
    // A successful answer whose data is not an object means no vault is stored, which is not an
    // error.
    if (!answer.data.isObject())
        co_return std::optional<CloudVaultRecord>();
    co_return std::optional<CloudVaultRecord>(CloudVaultRecord::fromJson(answer.data.toObject()));
}

QCoro::Task<Result<CloudVaultApi::Stored>> CloudVaultApi::store(QJsonObject record, qint64 expectedRevision)
{
    // The revision travels as a JSON number, hence the double; callers pass 0 when they know of no
    // stored copy.
    record.insert(QStringLiteral("expectedRevision"), double(expectedRevision));
    const ApiEnvelope answer = co_await m_api.apiPut(VAULT_PATH, record);
    // The conflict code is checked before ok(): the refusal carries the service's current record,
    // which is returned as data with conflict set.
    if (answer.code == CONFLICT_CODE)
        co_return Stored {true, CloudVaultRecord::fromJson(answer.data.toObject())};
    if (!answer.ok() || !answer.data.isObject())
        co_return failure(answer.info, QStringLiteral("vaultSaveFailed"));
    co_return Stored {false, CloudVaultRecord::fromJson(answer.data.toObject())};
}

QCoro::Task<Result<void>> CloudVaultApi::publishKey(QJsonObject body)
{
    const ApiEnvelope answer = co_await m_api.apiPut(KEYS_PATH, body);
    if (!answer.ok())
        co_return failure(answer.info, QStringLiteral("vaultKeyPublishFailed"));
    co_return Result<void>();
}

Error CloudVaultApi::failure(const QString &info, const QString &messageKey) const
{
    // The service's own info takes precedence; the translated message serves only when info is
    // empty.
    return fail(info.isEmpty() ? m_language.t(messageKey) : info);
}

} // namespace brivane::client
