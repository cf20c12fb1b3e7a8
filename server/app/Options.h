#pragma once

#include "core/Expected.h"

#include <chrono>
#include <cstddef>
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

// What one user may hold or run at once, so that nobody starves the others.
struct UserLimits
{
    std::size_t liveLinks = 64;
    std::size_t connections = 10000; // saved connection records
    std::size_t terminals = 16; // open terminal sessions
    std::size_t connectAttempts = 4; // connects and tests in progress
    std::size_t terminalCommands = 4; // terminal opens and commands in progress
    std::size_t fileOperations = 2; // short file operations in progress; more wait their turn
    std::size_t transfers = 4; // uploads and downloads in progress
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
    std::size_t passwordThreads = 2; // threads that check and hash passwords, 64 MiB each while they do
    std::size_t passwordQueue = 16; // password checks that may wait for one of them
    // An upload or download slower than this on average over the window ends (0: never).
    std::uint64_t transferMinRate = 1024; // bytes per second
    std::chrono::seconds transferRateWindow {30};
    UserLimits limits;

    std::size_t maxConnections = DefaultMaxConnectionsTotal;
    std::size_t maxConnectionsPerAddress = DefaultMaxConnectionsFromOneAddress;
    std::chrono::seconds headerTimeout {10}; // a request's header, from its first byte
    std::chrono::seconds idleTimeout {60}; // a kept-alive connection between requests
    std::vector<std::string> trustedProxies; // canonical addresses
    std::filesystem::path tlsCertificate; // PEM chain; empty: plain HTTP
    std::filesystem::path tlsKey; // PEM private key
    bool insecureHttp = false; // plain HTTP on an address other machines can reach

    // The agent's model provider (a chat-completions endpoint); none: the built-in engine answers.
    std::string modelBaseUrl; // the prefix "/chat/completions" is appended to
    std::string modelName;
    std::filesystem::path modelApiKeyFile; // empty: BRIVANE_MODEL_API_KEY, else no key
    std::size_t agentMaxRounds = 8;
    std::chrono::seconds modelTimeout {120};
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
