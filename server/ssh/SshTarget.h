#pragma once

#include "ssh/SecretString.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brivane::server::ssh {

// Connection status codes, with the numbers the client uses.
enum class LinkStatus : int {
    Disconnected = 0,
    Connected = 1,
    Connecting = 2,
    Failed = 3,
};

// Authentication kinds, with the numbers the client uses.
enum class AuthKind : int {
    Password = 1,
    PrivateKey = 2,
};

// Any number other than 2 means a password, as on the client.
inline AuthKind authKindFromNumber(int value)
{
    return value == static_cast<int>(AuthKind::PrivateKey) ? AuthKind::PrivateKey : AuthKind::Password;
}

// Who logs in and with what. Only the secret that matches `authKind` is used.
struct SshCredentials
{
    std::string username;
    AuthKind authKind = AuthKind::Password;
    SecretString password;
    SecretString privateKey; // OpenSSH or PEM text as pasted
    SecretString passphrase; // opens privateKey when it is protected by one; empty: none
};

// One SSH server and how to reach it.
struct SshTarget
{
    std::string host;
    std::uint16_t port = 22;
    SshCredentials credentials;
    std::chrono::seconds connectTimeout {30}; // also bounds each blocking step on the live link
    std::chrono::seconds keepaliveInterval {0}; // 0 = off
    bool compression = false;
    bool strictHostKeyCheck = true;
    std::string startupCommand; // empty = none
};

// Everything one connect needs: the target and, when it is reached through one, the jump host.
struct ConnectRequest
{
    SshTarget target;
    std::optional<SshTarget> jumpHost;
};

// The connect time-out in force: 30 s when none (or a negative one) was given.
std::chrono::seconds effectiveConnectTimeout(const SshTarget &target);

// "host:port", with IPv6 addresses in brackets.
std::string endpointLabel(const std::string &host, std::uint16_t port);

} // namespace brivane::server::ssh
