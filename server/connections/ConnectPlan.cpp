/*
 * Pulls SSH credentials out of a parsed JSON body and combines them with saved connection records
 * into an ssh::ConnectRequest. readConnectSecrets() and discardSecrets() move each secret field
 * out of the body, into a SecretString or to be wiped. planConnect() turns the target record, and
 * its jump host record found by findJumpHost(), into SshTarget values through targetFrom(), which
 * moves the matching credentials in. A jump host may not itself use a jump host.
 */
#include "ConnectPlan.h"

#include "ConnectionForm.h"

#include <algorithm>

namespace brivane::server {

namespace {

// Big enough for a 16384-bit RSA key in PEM.
constexpr std::size_t MaxPrivateKeyBytes = 64 * 1024;
constexpr std::size_t MaxPasswordBytes = 4096;

void takeSecret(JsonBody &body, std::string_view key, std::size_t maxBytes, ssh::SecretString &into)
{
    // An absent field leaves the secret empty; the taken copy is wiped once assigned.
    auto text = body.takeString(key, maxBytes);
    if (!text)
        return;
    into.assign(*text);
    ssh::wipeString(*text);
}

std::optional<int> optionalAuthType(JsonBody &body, std::string_view key)
{
    const auto &object = body.object();
    const auto found = object.find(key);
    // Absent or null means the record's own auth kind; any other value must be 1 or 2.
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return static_cast<int>(body.requiredInteger(key, 1, 2));
}

ssh::SshTarget targetFrom(const ConnectionRecord &record, LoginSecrets &secrets)
{
    ssh::SshTarget target;
    target.host = record.host;
    target.port = static_cast<std::uint16_t>(record.port);
    target.credentials.username = record.username;
    // Only the secrets for the chosen kind are moved into the target; the others stay in
    // `secrets`.
    target.credentials.authKind = ssh::authKindFromNumber(secrets.authType.value_or(record.authType));
    if (target.credentials.authKind == ssh::AuthKind::PrivateKey) {
        target.credentials.privateKey = std::move(secrets.privateKey);
        target.credentials.passphrase = std::move(secrets.passphrase);
    } else {
        target.credentials.password = std::move(secrets.password);
    }
    // Records saved while longer time-outs were accepted get the longest one allowed now.
    target.connectTimeout = std::chrono::seconds(std::min(record.connectTimeout, MaxConnectTimeoutSeconds));
    target.keepaliveInterval = std::chrono::seconds(record.keepaliveInterval);
    target.compression = record.compression;
    target.strictHostKeyCheck = record.strictHostKeyCheck;
    target.startupCommand = record.startupCommand;
    return target;
}

} // namespace

Expected<ConnectSecrets> readConnectSecrets(JsonBody &body)
{
    ConnectSecrets secrets;
    secrets.target.authType = optionalAuthType(body, "authType");
    secrets.jumpHost.authType = optionalAuthType(body, "jumpAuthType");
    // Taken even when another field is wrong, so that no copy stays in the body either way.
    takeSecret(body, "password", MaxPasswordBytes, secrets.target.password);
    takeSecret(body, "privateKey", MaxPrivateKeyBytes, secrets.target.privateKey);
    takeSecret(body, "jumpPassword", MaxPasswordBytes, secrets.jumpHost.password);
    takeSecret(body, "jumpPrivateKey", MaxPrivateKeyBytes, secrets.jumpHost.privateKey);
    takeSecret(body, "passphrase", MaxPasswordBytes, secrets.target.passphrase);
    takeSecret(body, "jumpPassphrase", MaxPasswordBytes, secrets.jumpHost.passphrase);
    if (const auto &problem = body.failure())
        return *problem;
    return secrets;
}

void discardSecrets(JsonBody &body)
{
    for (const char *key :
         {"password", "privateKey", "passphrase", "jumpPassword", "jumpPrivateKey", "jumpPassphrase"}) {
        const auto found = body.object().find(key);
        if (found == body.object().end() || !found->is_string())
            continue;
        // Using the string's own size as the limit means no length check can refuse, and so keep,
        // it; non-string values are skipped.
        auto text = body.takeString(key, found->get_ref<const std::string &>().size());
        if (text)
            ssh::wipeString(*text);
    }
}

Expected<ConnectionRecord> findJumpHost(ConnectionStore &records, const std::string &userId,
                                        const std::string &jumpConnectionId, const std::string &selfId)
{
    // An empty selfId is an unsaved form, which cannot name itself.
    if (!selfId.empty() && jumpConnectionId == selfId)
        return failure(InvalidJumpHost, "A connection cannot be its own jump host");
    auto jump = records.find(userId, jumpConnectionId);
    // A store error passes through; a found-nothing result becomes InvalidJumpHost.
    if (!jump)
        return jump.error();
    if (!*jump)
        return failure(InvalidJumpHost, "The jump host connection does not exist; choose another jump host");
    return std::move(**jump);
}

Expected<ssh::ConnectRequest> planConnect(ConnectionStore &records, const ConnectionRecord &target,
                                          ConnectSecrets secrets)
{
    ssh::ConnectRequest request;
    // Built first, so a record without a jump host needs no store lookup and its jump secrets go
    // unused.
    request.target = targetFrom(target, secrets.target);
    if (!target.jumpEnabled)
        return request;

    auto jump = findJumpHost(records, target.userId, target.jumpConnectionId, target.id);
    if (!jump)
        return jump.error();
    // Only one level of jump host is planned; a chain is refused with the jump record's name.
    if (jump->jumpEnabled) {
        return failure(InvalidJumpHost,
                       "The jump host \"" + jump->name +
                           "\" itself connects through a jump host; only one jump host "
                           "is supported");
    }
    // The jump host gets no startup command, whatever its record holds.
    jump->startupCommand.clear();
    request.jumpHost = targetFrom(*jump, secrets.jumpHost);
    return request;
}

} // namespace brivane::server
