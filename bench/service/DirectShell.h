#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brivane::bench {

// An interactive shell straight over SSH (libssh, a PTY of 120 × 24), without the service in between: the
// path the service's terminal stream is measured against.
class DirectShell
{
public:
    // Logs in with the private key (OpenSSH text) and starts the shell; null when any step fails, with the
    // reason in `error`. Only for the benchmark's own sshd on loopback: the host key is not checked.
    static std::unique_ptr<DirectShell> open(std::uint16_t port, const std::string &username,
                                             const std::string &privateKey, std::string &error);
    ~DirectShell();
    DirectShell(const DirectShell &) = delete;
    DirectShell &operator=(const DirectShell &) = delete;

    bool send(const std::string &input);
    // What the shell printed next, waiting up to `timeout`; nothing on time-out or when the shell ended.
    std::optional<std::string> next(std::chrono::milliseconds timeout);

private:
    struct Handles;
    explicit DirectShell(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
};

} // namespace brivane::bench
