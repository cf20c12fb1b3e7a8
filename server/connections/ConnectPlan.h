#pragma once

#include "http/JsonBody.h"
#include "ssh/SshTarget.h"
#include "store/ConnectionStore.h"

#include <optional>

namespace brivane::server {

// Room for a form with a long private key in it.
inline constexpr std::size_t MaxFormWithSecretsBytes = 256 * 1024;

// Failure code when a jump host setting cannot be used (missing record, the connection itself, a chain).
inline constexpr const char *InvalidJumpHost = "INVALID_JUMP_HOST";

// One login's credentials as a request sends them. They live in memory only, for the one call.
struct LoginSecrets
{
    std::optional<int> authType; // absent: the connection's own kind
    ssh::SecretString password;
    ssh::SecretString privateKey;
    ssh::SecretString passphrase; // of the private key, when it has one
};

struct ConnectSecrets
{
    LoginSecrets target;
    LoginSecrets jumpHost;
};

// Reads authType, password, privateKey, passphrase, jumpAuthType, jumpPassword, jumpPrivateKey and
// jumpPassphrase. The parsed body
// keeps no copy of a password or key afterwards.
Expected<ConnectSecrets> readConnectSecrets(JsonBody &body);

// Blanks the credentials a create or update form may carry (an import passes them along): they are not
// used there, and the parsed body keeps no copy of them.
void discardSecrets(JsonBody &body);

// The user's record named as jump host of the connection `selfId` ("" for a connection not saved yet).
// A record of another user counts as missing.
Expected<ConnectionRecord> findJumpHost(ConnectionStore &records, const std::string &userId,
                                        const std::string &jumpConnectionId, const std::string &selfId);

// What the SSH layer needs to reach `target` (a saved record or a form under test): its settings, and, when
// it goes through a jump host, the settings of the user's jump host record; the credentials of both come
// from `secrets`.
Expected<ssh::ConnectRequest> planConnect(ConnectionStore &records, const ConnectionRecord &target,
                                          ConnectSecrets secrets);

} // namespace brivane::server
