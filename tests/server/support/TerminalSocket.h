#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brivane::server::testing {

// A WebSocket client for the terminal stream: it keeps reading on a thread of its own, so frames are
// collected while the test sends or waits.
class TerminalSocket
{
public:
    // Connects to ws://127.0.0.1:port{target}; null (with a test failure) when the upgrade fails.
    static std::unique_ptr<TerminalSocket> open(std::uint16_t port, const std::string &target);
    ~TerminalSocket(); // drops the connection without a closing handshake
    TerminalSocket(const TerminalSocket &) = delete;
    TerminalSocket &operator=(const TerminalSocket &) = delete;

    void send(const nlohmann::json &frame);
    void sendText(const std::string &text);
    // The next frame from the server (parsed; a text that is not JSON comes as a discarded value), or
    // nullopt when the socket closed or nothing came in time.
    std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the server closed the connection; false when it did not in time.
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Goes away without a closing handshake, as a client whose network dropped.
    void drop();
    // Stops taking frames from the connection, as a client that cannot keep up, until resumed.
    void holdReading();
    void resumeReading();

private:
    struct Impl;
    explicit TerminalSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace brivane::server::testing
