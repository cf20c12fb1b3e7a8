#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivane::server::testing {

// A temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A real brivane-server process on free loopback ports with its own data folder; stopped (SIGTERM) when the
// object goes.
class ServerProcess
{
public:
    // Starts the server and waits for its "event=listening" line. `dataDir` empty: a fresh temporary folder.
    // Fails the current test (and gives null) when the server does not come up.
    static std::unique_ptr<ServerProcess> start(std::vector<std::string> extraArguments = {},
                                                std::filesystem::path dataDir = {});
    ~ServerProcess();

    std::uint16_t apiPort() const { return m_apiPort; }
    std::uint16_t webPort() const { return m_webPort; }
    const std::filesystem::path &dataDir() const { return m_dataDir; }
    std::string apiUrl() const { return "http://127.0.0.1:" + std::to_string(m_apiPort); }
    pid_t pid() const { return m_pid; }

    // Sends SIGTERM and waits; gives the exit status (-1 when it had to be killed or did not exit normally).
    int stop();
    // Sends SIGTERM without waiting; stop() then waits.
    void terminate();
    // Everything the server wrote to standard error so far.
    std::string log() const;

private:
    ServerProcess() = default;
    void readErrors(int fd);

    std::unique_ptr<TempDir> m_ownDir;
    std::filesystem::path m_dataDir;
    pid_t m_pid = -1;
    std::uint16_t m_apiPort = 0;
    std::uint16_t m_webPort = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_log;
    bool m_errorsClosed = false;
    std::thread m_reader;
    int m_exitStatus = -1;
};

struct CommandResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs brivane-server with the arguments, feeding `input` to its standard input, and waits for it.
CommandResult runServerCommand(const std::vector<std::string> &arguments, const std::string &input = {});

// `brivane-server --data-dir DIR user add --email … [--display-name …]` with the password on standard input.
CommandResult addUser(const std::filesystem::path &dataDir, const std::string &email,
                      const std::string &password, const std::string &displayName = {});

} // namespace brivane::server::testing
