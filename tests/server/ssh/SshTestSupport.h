#pragma once

#include "ssh/MemoryHostKeyStore.h"
#include "ssh/SshTarget.h"
#include "sshd/TestSshd.h"

#include <gtest/gtest.h>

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

// A fixture whose tests share one test sshd, started once for the whole suite, and an empty store of
// trusted host keys for each test.
class SharedSshdTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    inline static test::TestSshd *s_sshd = nullptr;
    MemoryHostKeyStore m_hostKeys;
};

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
