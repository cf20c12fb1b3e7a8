#pragma once

#include "core/Expected.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

struct HostPort
{
    std::string host; // without brackets
    std::uint16_t port = 0;
};

inline constexpr std::size_t DefaultMaxConnectionsTotal = 4096;
inline constexpr std::size_t DefaultMaxConnectionsFromOneAddress = 512;

struct ServeOptions
{
    std::filesystem::path dataDir;
    HostPort listen {"127.0.0.1", 8091};
    HostPort webListen {"127.0.0.1", 3000};
    std::string publicUrl; // empty: derived from the API listener
    std::string webUrl; // empty: derived from the web listener
    std::optional<bool> allowSignUp; // unset: allowed while the web site listens on loopback only
    std::chrono::seconds terminalIdleTimeout {1800}; // a terminal session with no traffic for this long ends

    std::size_t maxConnections = DefaultMaxConnectionsTotal;
    std::size_t maxConnectionsPerAddress = DefaultMaxConnectionsFromOneAddress;
    std::chrono::seconds headerTimeout {10}; // a request's header, from its first byte
    std::chrono::seconds idleTimeout {60}; // a kept-alive connection between requests
    std::vector<std::string> trustedProxies; // canonical addresses
    std::filesystem::path tlsCertificate; // PEM chain; empty: plain HTTP
    std::filesystem::path tlsKey; // PEM private key
    bool insecureHttp = false; // plain HTTP on an address other machines can reach
};

struct UserAddOptions
{
    std::string email;
    std::string displayName;
};

struct CommandLine
{
    enum class Command { Serve, UserAdd, Help };
    Command command = Command::Serve;
    ServeOptions serve;
    UserAddOptions userAdd;
};

// Arguments without the program name. Options may come before or after the "user add" words.
Expected<CommandLine> parseCommandLine(const std::vector<std::string> &arguments);
std::string usageText();

// "127.0.0.1:8091", "[::1]:8091", "localhost:0".
Expected<HostPort> parseHostPort(std::string_view text);

// $XDG_DATA_HOME/brivane-server, else ~/.local/share/brivane-server.
Expected<std::filesystem::path> defaultDataDir();

} // namespace brivane::server
