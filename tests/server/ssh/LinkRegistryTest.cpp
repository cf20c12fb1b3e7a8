#include "ssh/LinkRegistry.h"

#include "SshTestSupport.h"
#include "ssh/LivenessMonitor.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace brivane::server::ssh;
using namespace brivane::server::ssh::testing;

namespace {

class LinkRegistryTest : public SharedSshdTest
{
protected:
    void TearDown() override { s_sshd->kickAllSessions(); }

    static ConnectRequest requestFor(Login login = Login::Ed25519Key)
    {
        return ConnectRequest {targetFor(*s_sshd, login), std::nullopt};
    }

    static ConnectRequest silentRequest(const SilentListener &silent)
    {
        ConnectRequest request = requestFor();
        request.target.port = silent.port();
        request.target.connectTimeout = std::chrono::seconds(1);
        return request;
    }

    LinkRegistry m_registry {m_hostKeys};
};

TEST_F(LinkRegistryTest, LinksBelongToOneUserOnly)
{
    const LinkKey alice {"alice", "conn-1"};
    const LinkKey mallory {"mallory", "conn-1"};
    ASSERT_TRUE(m_registry.connect(alice, requestFor()));

    EXPECT_EQ(m_registry.status(alice), LinkStatus::Connected);
    EXPECT_EQ(m_registry.status(mallory), LinkStatus::Disconnected);
    EXPECT_EQ(m_registry.find(mallory), nullptr);
    m_registry.disconnect(mallory);
    EXPECT_EQ(m_registry.status(alice), LinkStatus::Connected);

    auto link = m_registry.find(alice);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->exec("true"));

    m_registry.disconnect(alice);
    EXPECT_EQ(m_registry.status(alice), LinkStatus::Disconnected);
    EXPECT_EQ(m_registry.find(alice), nullptr);
    EXPECT_FALSE(link->isAlive());
}

TEST_F(LinkRegistryTest, StatusFollowsFailuresReconnectsAndTests)
{
    const LinkKey key {"alice", "conn-1"};
    ConnectRequest refused = requestFor();
    refused.target.port = closedPort();
    EXPECT_FALSE(m_registry.connect(key, refused));
    EXPECT_EQ(m_registry.status(key), LinkStatus::Failed);
    EXPECT_EQ(m_registry.lastError(key),
              "Connection to 127.0.0.1:" + std::to_string(refused.target.port) + " was refused");

    auto first = m_registry.connect(key, requestFor());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(m_registry.status(key), LinkStatus::Connected);
    EXPECT_EQ(m_registry.lastError(key), "");

    auto second = m_registry.connect(key, requestFor());
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(first.value()->isAlive()) << "a new connect replaces the old link";
    EXPECT_EQ(m_registry.find(key), second.value());

    const LinkKey tested {"alice", "conn-2"};
    EXPECT_TRUE(m_registry.test(tested.userId, requestFor()));
    EXPECT_EQ(m_registry.status(tested), LinkStatus::Disconnected);
    EXPECT_EQ(m_registry.find(tested), nullptr);
    ConnectRequest wrongKey = requestFor();
    wrongKey.target.credentials.privateKey.assign(unknownPrivateKey());
    EXPECT_FALSE(m_registry.test(tested.userId, wrongKey));
}

TEST_F(LinkRegistryTest, ConcurrentConnectsShareOneAttempt)
{
    SilentListener silent;
    const LinkKey key {"alice", "conn-1"};
    auto first =
        std::async(std::launch::async, [&] { return m_registry.connect(key, silentRequest(silent)); });
    ASSERT_TRUE(eventually([&] { return m_registry.status(key) == LinkStatus::Connecting; }));
    auto second =
        std::async(std::launch::async, [&] { return m_registry.connect(key, silentRequest(silent)); });

    const auto firstResult = first.get();
    const auto secondResult = second.get();
    ASSERT_FALSE(firstResult);
    ASSERT_FALSE(secondResult);
    EXPECT_EQ(firstResult.error().code, make_error_code(SshErrc::TimedOut));
    EXPECT_EQ(secondResult.error().message, firstResult.error().message);
    EXPECT_EQ(silent.acceptedCount(), 1);
    EXPECT_EQ(m_registry.status(key), LinkStatus::Failed);
}

TEST_F(LinkRegistryTest, DisconnectDuringConnectLeavesNothingBehind)
{
    SilentListener silent;
    const LinkKey key {"alice", "conn-1"};
    auto attempt =
        std::async(std::launch::async, [&] { return m_registry.connect(key, silentRequest(silent)); });
    ASSERT_TRUE(eventually([&] { return m_registry.status(key) == LinkStatus::Connecting; }));

    m_registry.disconnect(key);
    EXPECT_EQ(m_registry.status(key), LinkStatus::Disconnected);
    EXPECT_FALSE(attempt.get());
    EXPECT_EQ(m_registry.status(key), LinkStatus::Disconnected) << "the late failure does not come back";
}

TEST_F(LinkRegistryTest, DisconnectAllEndsWhatStillRunsOnTheLinks)
{
    const LinkKey alice {"alice", "conn-1"};
    const LinkKey bob {"bob", "conn-1"};
    auto link = m_registry.connect(alice, requestFor());
    ASSERT_TRUE(link);
    ASSERT_TRUE(m_registry.connect(bob, requestFor()));
    const auto started = std::chrono::steady_clock::now();
    auto command = std::async(std::launch::async, [&] { return (*link)->exec("sleep 30"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    m_registry.disconnectAll();
    EXPECT_FALSE(command.get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(m_registry.status(alice), LinkStatus::Disconnected);
    EXPECT_EQ(m_registry.status(bob), LinkStatus::Disconnected);
}

TEST_F(LinkRegistryTest, LivenessCheckMarksDroppedLinksDisconnected)
{
    const LinkKey key {"alice", "conn-1"};
    ASSERT_TRUE(m_registry.connect(key, requestFor()));
    m_registry.checkLiveness();
    EXPECT_EQ(m_registry.status(key), LinkStatus::Connected);

    s_sshd->kickAllSessions();
    ASSERT_TRUE(eventually([&] {
        m_registry.checkLiveness();
        return m_registry.status(key) == LinkStatus::Disconnected;
    }));
    EXPECT_EQ(m_registry.lastError(key),
              "The SSH link to 127.0.0.1:" + std::to_string(s_sshd->port()) + " was lost");
    EXPECT_EQ(m_registry.find(key), nullptr);
}

TEST_F(LinkRegistryTest, MonitorNoticesAServerThatStoppedAnswering)
{
    const LinkKey key {"alice", "conn-1"};
    ConnectRequest request = requestFor();
    request.target.connectTimeout = std::chrono::seconds(1); // bounds the probe's wait for an answer
    auto link = m_registry.connect(key, request);
    ASSERT_TRUE(link) << link.error().message;
    LivenessMonitor monitor(m_registry, std::chrono::milliseconds(200), std::chrono::seconds(3));

    s_sshd->freezeAllSessions(); // the connection stays open; nothing answers on it any more
    EXPECT_TRUE(eventually([&] { return m_registry.status(key) == LinkStatus::Disconnected; },
                           std::chrono::seconds(8)));
    EXPECT_FALSE(link.value()->isAlive());
}

} // namespace
