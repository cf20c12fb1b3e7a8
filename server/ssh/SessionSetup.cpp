/*
 * Opens one libssh session to a target. It validates and applies the options, connects, reads the
 * server's SHA-256 host key fingerprint and has HostKeyTrust judge it, and only then
 * authenticates. Each failure becomes an SshError with a message for the user; connect failures
 * are sorted by matching libssh's error text. From creation on, the session is held by a
 * SessionPtr, so every early return disconnects and frees it. A given transport descriptor is
 * closed here only when no session could be made or the options were refused.
 */
#include "ssh/SessionSetup.h"

#include "ssh/Authentication.h"

#include <libssh/callbacks.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace brivane::server::ssh {

namespace {

using Clock = std::chrono::steady_clock;

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// Checks libssh's error text by substring in a fixed order: refused, then an unresolvable name,
// then unreachable, then time-out. Anything unmatched keeps libssh's own text under
// ConnectionFailed.
SshError connectFailure(ssh_session session, const SshTarget &target, Clock::duration elapsed)
{
    const std::string reason = ssh_get_error(session);
    const std::string label = endpointLabel(target.host, target.port);
    const auto timeout = effectiveConnectTimeout(target);

    if (contains(reason, "Connection refused"))
        return sshError(SshErrc::ConnectionRefused, "Connection to " + label + " was refused");
    if (contains(reason, "resolve hostname"))
        return sshError(SshErrc::HostUnreachable, "Host name " + target.host + " could not be resolved");
    if (contains(reason, "unreachable") || contains(reason, "No route to host"))
        return sshError(SshErrc::HostUnreachable, "Host " + label + " is unreachable");
    // A connect that lasted at least the effective timeout counts as TimedOut even without such
    // text. For example, a 30 s timeout and an unrecognised error after 31 s give "Connection to
    // h:22 timed out after 30 s".
    if (contains(reason, "Timeout") || contains(reason, "timed out") || elapsed >= timeout) {
        return sshError(SshErrc::TimedOut,
                        "Connection to " + label + " timed out after " + std::to_string(timeout.count()) +
                            " s");
    }
    return sshError(SshErrc::ConnectionFailed, "Could not connect to " + label + ": " + reason);
}

// Rejects an empty host, port 0 or an empty user name before libssh sees them. The && chain stops
// at the first option libssh refuses, and that refusal is reported as InvalidRequest with libssh's
// error text.
SshStatus applyOptions(ssh_session session, const SshTarget &target, int transportFd)
{
    if (target.host.empty())
        return sshError(SshErrc::InvalidRequest, "No host was given");
    if (target.port == 0)
        return sshError(SshErrc::InvalidRequest, "The port must be between 1 and 65535");
    if (target.credentials.username.empty())
        return sshError(SshErrc::InvalidRequest, "No user name was given");

    const int verbosity = SSH_LOG_NOLOG;
    const unsigned int port = target.port;
    // Whole seconds, since SSH_OPTIONS_TIMEOUT takes a long.
    const long timeout = static_cast<long>(effectiveConnectTimeout(target).count());
    const bool processConfig = false;
    const int noDelay = 1;

    // The host first: libssh takes a "user@" prefix from it, which the user name set after it overrides.
    bool ok = ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_HOST, target.host.c_str()) == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_USER, target.credentials.username.c_str()) == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_PORT, &port) == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK
        // The service's own ~/.ssh must not influence a user's link: no config file, no known_hosts
        // (host keys are judged by HostKeyTrust alone).
        && ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_COMPRESSION, target.compression ? "yes" : "no") == SSH_OK &&
        ssh_options_set(session, SSH_OPTIONS_NODELAY, &noDelay) == SSH_OK;
    // Set only for a tunnel descriptor; with -1, libssh opens its own socket to host and port.
    if (ok && transportFd >= 0) {
        socket_t fd = transportFd;
        ok = ssh_options_set(session, SSH_OPTIONS_FD, &fd) == SSH_OK;
    }
    if (!ok) {
        return sshError(SshErrc::InvalidRequest,
                        "The connection settings for " + endpointLabel(target.host, target.port) +
                            " were not accepted: " + ssh_get_error(session));
    }
    return {};
}

} // namespace

// Disconnects before freeing. SessionPtr runs this on every exit from openSession and again
// wherever the session ends later.
void SessionDeleter::operator()(ssh_session session) const
{
    ssh_disconnect(session);
    ssh_free(session);
}

// Each libssh buffer is released as soon as the next step has what it needs. Any failing step
// gives an empty string, which openSession treats as an unreadable host key.
std::string serverFingerprint(ssh_session session)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK)
        return {};
    unsigned char *hash = nullptr;
    size_t length = 0;
    const int rc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    ssh_key_free(key);
    if (rc != SSH_OK)
        return {};
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (!text)
        return {};
    std::string fingerprint(text);
    ssh_string_free_char(text);
    return fingerprint;
}

SshResult<OpenedSession> openSession(const SshTarget &target, const HostKeyTrust &trust, int transportFd)
{
    static std::once_flag initialised;
    // Runs ssh_init once per process, even when several threads open sessions at the same moment.
    std::call_once(initialised, [] { ssh_init(); });

    ssh_session raw = ssh_new();
    if (!raw) {
        if (transportFd >= 0)
            ::close(transportFd);
        return sshError(SshErrc::ConnectionFailed, "Could not create an SSH session");
    }
    SessionPtr session(raw);
    // raw is already owned by session, so returning here frees it.
    if (auto applied = applyOptions(raw, target, transportFd); !applied) {
        if (transportFd >= 0)
            ::close(transportFd);
        return applied.error();
    }

    // Timed so that connectFailure can recognise a time-out that libssh described in other words.
    const auto started = Clock::now();
    if (ssh_connect(raw) != SSH_OK)
        return connectFailure(raw, target, Clock::now() - started);

    const std::string fingerprint = serverFingerprint(raw);
    if (fingerprint.empty()) {
        return sshError(SshErrc::ConnectionFailed,
                        "The host key of " + endpointLabel(target.host, target.port) + " could not be read");
    }
    // Judged before authenticate, so no credential is sent to a server whose key was refused.
    auto trusted = trust.verify(target.host, target.port, fingerprint, target.strictHostKeyCheck);
    if (!trusted)
        return trusted.error();

    if (auto loggedIn = authenticate(raw, target); !loggedIn)
        return loggedIn.error();
    return OpenedSession {std::move(session), std::move(trusted.value())};
}

} // namespace brivane::server::ssh
