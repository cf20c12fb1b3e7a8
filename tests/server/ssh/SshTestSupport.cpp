/*
 * Helpers for SSH tests against a local test sshd. targetFor builds an SshTarget that points at
 * the daemon's loopback port, using its user name and one of its three credentials. SharedSshdTest
 * starts one daemon for a whole suite and stops each test before its body when that daemon is not
 * running. The socket helpers give either a port with nothing behind it or a listener that accepts
 * connections and never speaks, and eventually polls a condition every 20 ms until a deadline.
 */
#include "SshTestSupport.h"

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace brivane::server::ssh::testing {

SshTarget targetFor(const test::TestSshd &sshd, Login login)
{
    SshTarget target;
    target.host = "127.0.0.1";
    target.port = sshd.port();
    target.credentials.username = sshd.username();
    // A 5 s connect time-out bounds how long a test can hang when the daemon does not answer.
    target.connectTimeout = std::chrono::seconds(5);
    switch (login) {
    case Login::Password:
        target.credentials.authKind = AuthKind::Password;
        target.credentials.password.assign(sshd.password());
        break;
    case Login::Ed25519Key:
        target.credentials.authKind = AuthKind::PrivateKey;
        target.credentials.privateKey.assign(sshd.privateKeyText());
        break;
    case Login::RsaPemKey:
        target.credentials.authKind = AuthKind::PrivateKey;
        target.credentials.privateKey.assign(sshd.rsaPrivateKeyText());
        break;
    }
    return target;
}

void SharedSshdTest::SetUpTestSuite()
{
    // The daemon lives from SetUpTestSuite to TearDownTestSuite, so every test of the suite shares
    // it, and SetUp only ever runs between those two calls.
    s_sshd = new test::TestSshd();
}

void SharedSshdTest::TearDownTestSuite()
{
    delete s_sshd;
    s_sshd = nullptr;
}

void SharedSshdTest::SetUp()
{
    // ASSERT_TRUE inside SetUp ends the test before its body runs and prints the daemon's own
    // error text.
    ASSERT_TRUE(s_sshd->running()) << s_sshd->error();
}

std::string unknownPrivateKey()
{
    ssh_key key = nullptr;
    // The key is freshly generated, so the daemon holds no authorized entry for it, and it is
    // exported without a passphrase; when the export gives no text the result is empty.
    ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
    char *text = nullptr;
    ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text);
    std::string result = text ? text : "";
    ssh_string_free_char(text);
    ssh_key_free(key);
    return result;
}

namespace {

int boundLoopbackSocket(std::uint16_t &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 asks the kernel for any free port, and getsockname then reads back which port it
    // chose.
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

std::uint16_t closedPort()
{
    std::uint16_t port = 0;
    // The socket is bound but never listens, and it is closed at once, so the port was free a
    // moment ago and nothing listens on it.
    close(boundLoopbackSocket(port));
    return port;
}

SilentListener::SilentListener()
{
    m_fd = boundLoopbackSocket(m_port);
    listen(m_fd, 16);
    m_thread = std::thread([this] {
        std::vector<int> accepted;
        while (!m_stopping.load()) {
            pollfd wait {m_fd, POLLIN, 0};
            // A 50 ms poll replaces a blocking accept so that the loop sees m_stopping within
            // about 50 ms, which the destructor's join relies on.
            if (poll(&wait, 1, 50) <= 0)
                continue;
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Accepted sockets stay open and are never read or written until the thread ends,
                // so a client holds a live connection that never gets a banner.
                accepted.push_back(client);
                m_accepted.fetch_add(1);
            }
        }
        for (int client : accepted)
            close(client);
    });
}

SilentListener::~SilentListener()
{
    // Setting the flag, then joining, then closing the listening socket means the thread can never
    // poll a descriptor that is already closed.
    m_stopping.store(true);
    m_thread.join();
    close(m_fd);
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The condition is tested before the deadline, so one that already holds returns without
        // sleeping; the default 5 s at 20 ms per round allows about 250 checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace brivane::server::ssh::testing
