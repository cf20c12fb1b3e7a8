/*
 * Serves the authenticated credential-vault endpoints: each handler parses the JSON body, checks
 * field lengths, writes through the VaultStore and answers in the shared envelope. Records and
 * keys are always keyed by the caller's user id, never by a field of the body. A revision conflict
 * on PUT is answered with the current record so the client can merge and retry, and only a
 * successful upload is written to the audit log.
 */
#include "VaultRoutes.h"

#include "core/Time.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace brivane::server {

namespace {

// Length limits passed to requiredString for short identifiers, the wrapped vault key and a device
// public key; the blob uses MaxVaultBlobBytes instead.
constexpr std::size_t MaxShortField = 256;
constexpr std::size_t MaxWrappedKey = 4096;
constexpr std::size_t MaxPublicKey = 8192;

// Times are kept as microseconds and sent as ISO text; the encrypted fields go out exactly as they
// were stored.
nlohmann::json vaultJson(const VaultRecord &record)
{
    return {{"id", record.id},
            {"scopeType", record.scopeType},
            {"vaultVersion", record.vaultVersion},
            {"salt", record.salt},
            {"encryptedVaultKey", record.encryptedVaultKey},
            {"encryptedBlob", record.encryptedBlob},
            {"blobSha256", record.blobSha256},
            {"deviceId", record.deviceId},
            {"revision", record.revision},
            {"createdAt", isoTimeFromMicros(record.createdAt)},
            {"updatedAt", isoTimeFromMicros(record.updatedAt)}};
}

nlohmann::json deviceKeyJson(const DeviceKeyRecord &key)
{
    return {{"keyId", key.keyId},
            {"publicKey", key.publicKey},
            {"algorithm", key.algorithm},
            {"deviceId", key.deviceId},
            {"createdAt", isoTimeFromMicros(key.createdAt)},
            {"updatedAt", isoTimeFromMicros(key.updatedAt)}};
}

HttpResponse fetchVault(VaultStore &vaults, const Caller &caller)
{
    // A store failure comes back as an error, while a user with no vault gets an empty optional,
    // which answers data null rather than an error.
    auto record = vaults.find(caller.userId);
    if (!record)
        return failureResponse(record.error());
    return envelopeOk(*record ? vaultJson(**record) : nlohmann::json(nullptr));
}

HttpResponse storeVault(VaultStore &vaults, AuditLog &auditLog, const HttpRequest &request,
                        const Caller &caller)
{
    // The fields are read one after another without checking each; failure() below reports any
    // that was missing or out of range, so the record is only used after that single check.
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    VaultRecord record;
    record.userId = caller.userId;
    record.scopeType = body->requiredString("scopeType", MaxShortField);
    record.vaultVersion = body->requiredInteger("vaultVersion", 1, 1'000'000);
    record.salt = body->requiredString("salt", MaxShortField);
    record.encryptedVaultKey = body->requiredString("encryptedVaultKey", MaxWrappedKey);
    record.encryptedBlob = body->requiredString("encryptedBlob", MaxVaultBlobBytes);
    record.blobSha256 = body->requiredString("blobSha256", MaxShortField);
    record.deviceId = body->requiredString("deviceId", MaxShortField);
    // -1 lies outside the accepted range 0..max, so it can only mean the field was absent; it then
    // becomes nullopt, a save with no revision condition.
    constexpr std::int64_t NoExpectation = -1;
    const std::int64_t expected =
        body->optionalInteger("expectedRevision", 0, std::numeric_limits<std::int64_t>::max(), NoExpectation);
    if (const auto &problem = body->failure())
        return failureResponse(*problem);
    // Only the user scope is accepted, and it is checked after the size checks have passed.
    if (record.scopeType != "user")
        return failureResponse(failure(codes::InvalidArgument, "scopeType: only \"user\" is supported"));
    record.updatedAt = nowMicros();

    auto saved = vaults.save(record, expected == NoExpectation ? std::nullopt : std::optional(expected));
    // A conflict answers HTTP 200 with VaultConflictCode in the envelope and the current record as
    // data; if re-reading it fails, data is null rather than a second error.
    if (!saved && saved.error().code == VaultConflictCode) {
        // The caller merges with the copy it has not seen yet and stores again on top of it.
        auto current = vaults.find(caller.userId);
        return jsonResponse(200, {{"code", VaultConflictCode},
                                  {"info", saved.error().message},
                                  {"data", current && *current ? vaultJson(**current) : nlohmann::json(nullptr)}});
    }
    if (!saved)
        return failureResponse(saved.error());
    // Reached only after a successful save; conflicts and store failures have returned above and
    // are not audited.
    auditLog.record({audit::VaultUpload,
                     audit::Success,
                     caller.userId,
                     {},
                     request.clientAddress,
                     "encrypted credential vault uploaded from device " + record.deviceId});
    return envelopeOk(vaultJson(*saved));
}

HttpResponse publishDeviceKey(VaultStore &vaults, const HttpRequest &request, const Caller &caller)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    DeviceKeyRecord key;
    key.userId = caller.userId;
    key.keyId = body->requiredString("keyId", MaxShortField);
    key.publicKey = body->requiredString("publicKey", MaxPublicKey);
    key.algorithm = body->requiredString("algorithm", MaxShortField);
    key.deviceId = body->requiredString("deviceId", MaxShortField);
    if (const auto &problem = body->failure())
        return failureResponse(*problem);
    key.updatedAt = nowMicros();

    // The per-user key cap is handed to the store, and whatever it refuses is returned as is; on
    // success the answer is the caller's whole key list, not just the key just saved.
    if (auto saved = vaults.saveDeviceKey(key, MaxDeviceKeysPerUser); !saved)
        return failureResponse(saved.error());
    auto keys = vaults.deviceKeys(caller.userId);
    if (!keys)
        return failureResponse(keys.error());
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceKeyRecord &each : *keys)
        list.push_back(deviceKeyJson(each));
    return envelopeOk(list);
}

} // namespace

void addVaultRoutes(Router &router, VaultStore &vaults, AuditLog &auditLog)
{
    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/credential_vault",
        [&vaults](const HttpRequest &, const Caller &caller) { return fetchVault(vaults, caller); });
    // The body limit is the blob cap plus 64 KiB (65536 bytes), leaving room for the other fields
    // and the JSON around a maximal blob.
    router.addAuthenticated(
        HttpMethod::Put, "/api/v1/credential_vault",
        [&vaults, &auditLog](const HttpRequest &request, const Caller &caller) {
            return storeVault(vaults, auditLog, request, caller);
        },
        RouteOptions {MaxVaultBlobBytes + 64 * 1024});
    // No RouteOptions are passed, so this route keeps the router's default body limit.
    router.addAuthenticated(HttpMethod::Put, "/api/v1/credential_vault/keys/me",
                            [&vaults](const HttpRequest &request, const Caller &caller) {
                                return publishDeviceKey(vaults, request, caller);
                            });
}

} // namespace brivane::server
