/*
 * Runs a private OpenSSH server on a loopback port for tests, with its keys, config, pid file and
 * log in a temporary folder. As root it creates a throwaway account with a random password and
 * optional passwordless sudo; otherwise it logs in as the current user. The constructor prepares
 * everything and starts sshd in the foreground, so the tracked pid is the listener. The destructor
 * stops it, deletes the account and removes the folder, and session control acts on the listener's
 * descendants found through /proc.
 */
#include "sshd/TestSshd.h"

#include "sshd/ProcessTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace brivane::test {

namespace {

namespace fs = std::filesystem;

const char *const sshdProgram = "/usr/sbin/sshd";
const char *const keygenProgram = "/usr/bin/ssh-keygen";

std::string randomText(std::size_t length, const std::string &alphabet)
{
    std::random_device random;
    // The alphabet must not be empty: its size minus one bounds the distribution.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(alphabet[pick(random)]);
    return text;
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::uint16_t freeLoopbackPort()
{
    // Binding to port 0 makes the kernel pick a port; the socket is closed again, so the port is
    // only a hint, and 0 means none was found.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool portAccepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool accepted = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

bool generateKey(const std::string &path, const std::vector<std::string> &typeArguments)
{
    // Old key files are removed first so ssh-keygen never meets an existing file.
    fs::remove(path);
    fs::remove(path + ".pub");
    std::vector<std::string> argv {keygenProgram, "-q", "-N", "", "-C", "brivane-test", "-f", path};
    // The type arguments go right after the program, e.g. {"-t", "ed25519"} gives ssh-keygen -t
    // ed25519 -q ...
    argv.insert(argv.begin() + 1, typeArguments.begin(), typeArguments.end());
    return runProgram(argv) == 0;
}

} // namespace

TestSshd::TestSshd() : TestSshd(Options {})
{
}

TestSshd::TestSshd(Options options) : m_options(std::move(options))
{
    if (!prepare())
        return;
    // The free port was only free when we looked: another test may take it before sshd binds it.
    for (int attempt = 0; attempt < 3 && !start(); ++attempt) {
        if (logText().find("Address already in use") == std::string::npos)
            return;
        m_port = freeLoopbackPort();
        if (!writeConfig())
            return;
    }
}

TestSshd::~TestSshd()
{
    stop();
    removeAccount();
    if (!m_directory.empty()) {
        // Errors are ignored through the error code so the destructor cannot throw.
        std::error_code ignored;
        fs::remove_all(m_directory, ignored);
    }
}

bool TestSshd::fail(std::string message)
{
    // Returns false so callers can write return fail(...) or ok || fail(...).
    m_error = std::move(message);
    return false;
}

bool TestSshd::prepare()
{
    char pattern[] = "/tmp/brivane-sshd-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, which then holds the folder name.
    if (!mkdtemp(pattern))
        return fail("cannot create a temporary folder");
    m_directory = pattern;
    // sshd reads the authorised keys as the logging-in user, who must be able to pass through.
    chmod(m_directory.c_str(), 0711);

    m_port = freeLoopbackPort();
    if (m_port == 0)
        return fail("no free loopback port");
    // The steps run in order and stop at the first failure, whose message is left in m_error.
    return createAccount() && generateKeys() && generateHostKey() && writeConfig();
}

bool TestSshd::createAccount()
{
    // Without root no account can be made, so the current user is used and no password is set.
    if (geteuid() != 0) {
        const passwd *self = getpwuid(geteuid());
        if (!self)
            return fail("cannot tell the current user");
        m_username = self->pw_name;
        m_uid = self->pw_uid;
        return true;
    }
    std::string output;
    // A random name may clash, so up to three names are tried.
    for (int attempt = 0; attempt < 3 && !m_ownAccount; ++attempt) {
        m_username = "brivane-t" + randomText(8, "0123456789abcdef");
        m_ownAccount =
            runProgram({"/usr/sbin/useradd", "-m", "-s", m_options.loginShell, m_username}, {}, &output) == 0;
    }
    if (!m_ownAccount)
        return fail("useradd failed: " + output);
    const passwd *account = getpwnam(m_username.c_str());
    if (!account)
        return fail("the new account cannot be found");
    m_uid = account->pw_uid;
    m_password = randomText(20, "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    if (runProgram({"/usr/sbin/chpasswd"}, m_username + ":" + m_password + "\n") != 0)
        return fail("chpasswd failed");
    return !m_options.passwordlessSudo || allowSudo();
}

bool TestSshd::allowSudo()
{
    // sudo skips files in sudoers.d whose name holds a ".", and refuses any that others may write.
    const std::string file = "/etc/sudoers.d/" + m_username;
    std::ofstream(file) << m_username << " ALL=(ALL) NOPASSWD: ALL\n";
    // The path is stored before the checks, so removeAccount deletes the file even when a check
    // fails.
    m_sudoersFile = file;
    if (chmod(file.c_str(), 0440) != 0)
        return fail("cannot set the mode of " + file);
    std::string output;
    if (runProgram({"/usr/sbin/visudo", "-c", "-f", file}, {}, &output) != 0)
        return fail("the sudoers entry does not parse: " + output);
    return true;
}

bool TestSshd::generateKeys()
{
    const std::string ed25519 = m_directory + "/user_ed25519";
    const std::string rsa = m_directory + "/user_rsa";
    // The RSA key is written in PEM form; both public keys go into authorized_keys, so either key
    // logs in.
    if (!generateKey(ed25519, {"-t", "ed25519"}) ||
        !generateKey(rsa, {"-t", "rsa", "-b", "2048", "-m", "PEM"}))
        return fail("ssh-keygen failed for the user keys");
    m_ed25519Key = readFile(ed25519);
    m_rsaKey = readFile(rsa);

    const std::string authorized = m_directory + "/authorized_keys";
    std::ofstream(authorized) << readFile(ed25519 + ".pub") << readFile(rsa + ".pub");
    chmod(authorized.c_str(), 0644);
    return true;
}

std::string TestSshd::addProtectedKey(const std::string &passphrase)
{
    const std::string path = m_directory + "/user_protected_ed25519";
    fs::remove(path);
    fs::remove(path + ".pub");
    if (runProgram(
            {keygenProgram, "-q", "-t", "ed25519", "-N", passphrase, "-C", "brivane-test", "-f", path}) != 0)
        return {};
    // Appending keeps the other keys authorised; sshd reads this file at each login, so a running
    // server accepts the new key.
    std::ofstream(m_directory + "/authorized_keys", std::ios::app) << readFile(path + ".pub");
    return readFile(path);
}

bool TestSshd::generateHostKey()
{
    if (!generateKey(m_directory + "/ssh_host_ed25519_key", {"-t", "ed25519"}))
        return fail("ssh-keygen failed for the host key");
    return true;
}

bool TestSshd::writeConfig()
{
    const bool root = geteuid() == 0;
    std::ofstream config(m_directory + "/sshd_config");
    // extraConfig comes first because sshd keeps the first value it reads for most keywords, so
    // options can override the lines below.
    config << m_options.extraConfig << "\n"
           << "ListenAddress 127.0.0.1\n"
           << "Port " << m_port << "\n"
           << "HostKey " << m_directory << "/ssh_host_ed25519_key\n"
           << "PidFile " << m_directory << "/sshd.pid\n"
           << "AuthorizedKeysFile " << m_directory << "/authorized_keys\n"
           << "UsePAM " << (root ? "yes" : "no") << "\n"
           << "PasswordAuthentication yes\n"
           << "KbdInteractiveAuthentication no\n"
           << "PubkeyAuthentication yes\n"
           << "PermitRootLogin no\n"
           << "AllowTcpForwarding yes\n"
           << "StrictModes no\n"
           << "LogLevel VERBOSE\n"
           << "Subsystem sftp internal-sftp\n"
           << "MaxSessions 100\n"
           << "MaxStartups 100:30:200\n"
           << "MaxAuthTries 20\n"
           << "PrintMotd no\n";
    return config.good() || fail("cannot write sshd_config");
}

bool TestSshd::start()
{
    if (running())
        return true;
    // An empty folder means prepare failed, so there is no config to start from.
    if (m_directory.empty())
        return false;
    // Privilege separation needs this folder; a fresh container lacks it.
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);

    const std::string log = m_directory + "/sshd.log";
    // -D keeps sshd in the foreground, so m_pid is the listener itself and can be waited for; -e
    // sends its log to standard error, which goes to the log file.
    m_pid = spawnProgram({sshdProgram, "-D", "-e", "-f", m_directory + "/sshd_config"}, log);
    if (m_pid <= 0)
        return fail("cannot start sshd");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (portAccepts(m_port))
            return true;
        // If sshd already exited, it is reaped and its log becomes the error.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return fail("sshd ended at start:\n" + logText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the still running sshd is killed before failing.
    stop();
    return fail("sshd did not accept connections:\n" + logText());
}

void TestSshd::stop()
{
    if (!running())
        return;
    // SIGTERM below goes only to the listener, so the children serving connections are killed
    // first.
    kickAllSessions();
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Waits up to three seconds for it to exit, then kills and reaps it.
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

void TestSshd::kickAllSessions()
{
    if (running())
        killAndWait(descendantsOf(m_pid), SIGKILL, 3000);
}

void TestSshd::freezeAllSessions()
{
    if (!running())
        return;
    // SIGSTOP halts the sessions while their connections stay open; the SIGKILL in kickAllSessions
    // still ends them.
    for (pid_t pid : descendantsOf(m_pid))
        kill(pid, SIGSTOP);
}

int TestSshd::liveSessionCount() const
{
    // Each connection is served by a child of the listener (with the session's own processes below it).
    return running() ? static_cast<int>(childrenOf(m_pid).size()) : 0;
}

bool TestSshd::regenerateHostKey()
{
    // sshd reads its host key at start, so it is stopped, given a new key, and started again on
    // the same port.
    stop();
    return generateHostKey() && start();
}

std::string TestSshd::hostKeyFingerprint() const
{
    std::string output;
    if (runProgram({keygenProgram, "-l", "-E", "sha256", "-f", m_directory + "/ssh_host_ed25519_key.pub"}, {},
                   &output) != 0)
        return {};
    std::istringstream fields(output);
    std::string bits;
    std::string fingerprint;
    // ssh-keygen -l prints the bit count first, then the fingerprint, e.g. "256 SHA256:... comment
    // (ED25519)"; only the second field is kept.
    fields >> bits >> fingerprint;
    return fingerprint;
}

std::string TestSshd::logText() const
{
    return readFile(m_directory + "/sshd.log");
}

void TestSshd::removeAccount()
{
    if (!m_sudoersFile.empty()) {
        std::error_code ignored;
        fs::remove(m_sudoersFile, ignored);
        m_sudoersFile.clear();
    }
    if (!m_ownAccount)
        return;
    // Whatever the account still runs (a command left behind by a session) goes first, by its pid.
    killAndWait(processesOfUser(m_uid), SIGKILL, 3000);
    // -r also deletes the home folder, and -f removes the account even while it is logged in.
    runProgram({"/usr/sbin/userdel", "-r", "-f", m_username});
    m_ownAccount = false;
}

} // namespace brivane::test
