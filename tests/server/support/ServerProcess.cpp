/*
 * Runs the server executable as a child process with pipes on its standard streams. It works
 * either as a long-running server, whose standard error a thread gathers until the server
 * announces its ports, or as a one-shot command whose output is read to the end. spawnServer does
 * the fork and exec. start reads the ports under m_mutex while readErrors appends to m_log and
 * signals m_changed, and stop sends SIGTERM, waits with a limit and joins the reader. TempDir
 * gives a throwaway data folder when the caller names none.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <regex>

// execve gets this environment, so the child inherits the test's variables.
extern char **environ;

namespace brivane::server::testing {

namespace {

// Start waits up to 20 s for the listening line; stopping waits up to 15 s before the child is
// killed.
constexpr auto StartTimeout = std::chrono::seconds(20);
constexpr auto StopTimeout = std::chrono::seconds(15);

struct Spawned
{
    pid_t pid = -1;
    int input = -1; // our end of the child's standard input, or -1
    int output = -1; // our end of the child's standard output
    int errors = -1; // our end of the child's standard error
};

Spawned spawnServer(const std::vector<std::string> &arguments, bool withInput)
{
    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    // The pipes are O_CLOEXEC, so the child's extra copies close on exec. dup2 onto 0, 1 and 2
    // gives descriptors without that flag, and those survive exec. When a pipe cannot be made, the
    // result has pid -1.
    if ((withInput && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};

    // A benchmark may point at another build of the server.
    const char *executable = std::getenv("BRIVANE_SERVER_EXECUTABLE");
    // A set, non-empty environment variable takes the place of the compiled-in executable path.
    std::vector<std::string> all {executable && *executable ? executable : BRIVANE_SERVER_EXECUTABLE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into `all`, which has to stay alive until execve.
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Spawned spawned;
    // The parent's pid is taken before fork so the child can tell whether its parent died before
    // prctl took effect.
    const pid_t parent = getpid();
    spawned.pid = fork();
    if (spawned.pid == 0) {
        // A test that crashes takes its server with it instead of leaving it running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal will never come, so the
        // child exits at once with 127.
        if (getppid() != parent)
            _exit(127);
        // Without input, standard input reads /dev/null, so the server never waits on the test's
        // own input.
        const int input = withInput ? in[0] : open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(argv[0], argv.data(), environ);
        // Reached only when execve fails; 127 is the exit code.
        _exit(127);
    }
    // errno is saved right after fork, before the close calls below can change it.
    const int rc = spawned.pid < 0 ? errno : 0;
    if (withInput)
        close(in[0]);
    // The parent closes the child's ends so that its reads see end-of-file once the child exits.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        spawned.pid = -1;
        return spawned;
    }
    spawned.input = withInput ? in[1] : -1;
    spawned.output = out[0];
    spawned.errors = err[0];
    return spawned;
}

std::uint16_t portAfter(const std::string &line, const std::string &key)
{
    std::smatch match;
    if (std::regex_search(line, match, std::regex(" " + key + "=https?://[^ ]*:([0-9]+)")))
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    return 0;
}

int waitForExit(pid_t pid, std::chrono::steady_clock::duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // The loop checks with WNOHANG every 20 ms. After the deadline the child gets SIGKILL and a
    // blocking waitpid reaps it. An exit by signal also gives -1.
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Reads stop at end-of-file or on the first error.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brivane-server-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure the path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::unique_ptr<ServerProcess> ServerProcess::start(std::vector<std::string> extraArguments,
                                                    std::filesystem::path dataDir)
{
    std::unique_ptr<ServerProcess> server(new ServerProcess());
    if (dataDir.empty()) {
        // The object owns its own TempDir, so the folder lasts as long as the server and is
        // removed after it.
        server->m_ownDir = std::make_unique<TempDir>();
        dataDir = server->m_ownDir->path();
    }
    server->m_dataDir = dataDir;

    std::vector<std::string> arguments {"--data-dir",  dataDir.string(), "--listen",
                                        "127.0.0.1:0", "--web-listen",   "127.0.0.1:0"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    const Spawned spawned = spawnServer(arguments, false);
    if (spawned.pid < 0) {
        ADD_FAILURE() << "cannot start " << BRIVANE_SERVER_EXECUTABLE;
        return nullptr;
    }
    close(spawned.output);
    server->m_pid = spawned.pid;
    // The thread holds a raw pointer; stop joins it, and the destructor calls stop before the
    // object goes.
    server->m_reader = std::thread([raw = server.get(), fd = spawned.errors] { raw->readErrors(fd); });

    std::unique_lock lock(server->m_mutex);
    // The wait ends when the listening line appears, when standard error closes (the server
    // exited), or after 20 s.
    const bool up = server->m_changed.wait_for(lock, StartTimeout, [&] {
        return server->m_errorsClosed || server->m_log.find("event=listening") != std::string::npos;
    });
    const std::size_t at = server->m_log.find("event=listening");
    // Returning null destroys the object, and its destructor sends SIGTERM and joins the reader.
    if (!up || at == std::string::npos) {
        const std::string log = server->m_log;
        lock.unlock();
        ADD_FAILURE() << "brivane-server did not start; it wrote:\n" << log;
        return nullptr;
    }
    // The line runs from "event=listening" to the next newline; with no newline, npos - at takes
    // the rest of the log.
    const std::string line = server->m_log.substr(at, server->m_log.find('\n', at) - at);
    server->m_apiPort = portAfter(line, "api");
    server->m_webPort = portAfter(line, "web");
    lock.unlock();
    if (server->m_apiPort == 0 || server->m_webPort == 0) {
        ADD_FAILURE() << "cannot read the ports from: " << line;
        return nullptr;
    }
    return server;
}

void ServerProcess::readErrors(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // The lock is taken for each chunk so that log() and start can read m_log between chunks.
        std::lock_guard lock(m_mutex);
        m_log.append(buffer, static_cast<std::size_t>(n));
        m_changed.notify_all();
    }
    close(fd);
    std::lock_guard lock(m_mutex);
    // Setting this after the pipe ends lets start stop waiting when the server dies before it
    // listens.
    m_errorsClosed = true;
    m_changed.notify_all();
}

void ServerProcess::terminate()
{
    // m_pid is kept, so a later stop() still waits for and reaps the process.
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

int ServerProcess::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        m_exitStatus = waitForExit(m_pid, StopTimeout);
        // Resetting the pid means a second stop, or the destructor, sends no signal and only
        // returns the stored status.
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
    return m_exitStatus;
}

ServerProcess::~ServerProcess()
{
    stop();
}

std::string ServerProcess::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

CommandResult runServerCommand(const std::vector<std::string> &arguments, const std::string &input)
{
    const Spawned spawned = spawnServer(arguments, true);
    if (spawned.pid < 0)
        return {};
    // Standard error on its own thread so that neither pipe can fill up and block the child.
    std::string errors;
    std::thread errorReader([&] { errors = readAll(spawned.errors); });
    // Ignoring SIGPIPE for the whole process means a write to a child that exited without reading
    // gives an error instead of ending the tests.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty())
        (void)!write(spawned.input, input.data(), input.size());
    // Closing standard input gives the child end-of-file after the input.
    close(spawned.input);
    CommandResult result;
    // Standard output is read on this thread while the other thread drains standard error.
    result.out = readAll(spawned.output);
    errorReader.join();
    close(spawned.output);
    close(spawned.errors);
    result.err = errors;
    result.exitCode = waitForExit(spawned.pid, StopTimeout);
    return result;
}

CommandResult addUser(const std::filesystem::path &dataDir, const std::string &email,
                      const std::string &password, const std::string &displayName)
{
    std::vector<std::string> arguments {"--data-dir", dataDir.string(), "user", "add", "--email", email};
    if (!displayName.empty()) {
        arguments.push_back("--display-name");
        arguments.push_back(displayName);
    }
    // The password goes on standard input, followed by a newline.
    return runServerCommand(arguments, password + "\n");
}

} // namespace brivane::server::testing
