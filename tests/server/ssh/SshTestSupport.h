#pragma once

#include "ssh/SshTarget.h"
#include "sshd/TestSshd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace brivane::server::ssh::testing {

// A target on the test sshd that logs in with a password (kind Password) or one of its keys.
enum class Login { Password, Ed25519Key, RsaPemKey };

SshTarget targetFor(const test::TestSshd &sshd, Login login);

// A private key the test sshd has never seen, in OpenSSH format.
std::string unknownPrivateKey();

// A loopback port on which nothing listens.
std::uint16_t closedPort();

// Accepts TCP connections and never says a word: an SSH client waits for a banner that never comes.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    std::uint16_t port() const { return m_port; }
    int acceptedCount() const { return m_accepted.load(); }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_accepted {0};
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

// Polls `condition` until it holds or `timeout` passes.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace brivane::server::ssh::testing
