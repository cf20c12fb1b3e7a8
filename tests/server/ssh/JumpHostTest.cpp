#include "SshTestSupport.h"
#include "ssh/MemoryHostKeyStore.h"
#include "ssh/SshLink.h"

#include <gtest/gtest.h>

#include <future>

using namespace brivane::server::ssh;
using namespace brivane::server::ssh::testing;
using brivane::test::TestSshd;

namespace {

// The jump host is the test sshd itself: the target 127.0.0.1:port is reached through a direct-tcpip
// channel of a link to that same sshd.
class JumpHostTest : public SharedSshdTest
{
protected:
    SshResult<std::shared_ptr<SshLink>> connectThroughJump(const SshTarget &target, const SshTarget &jump)
    {
        return SshLink::connect(ConnectRequest {target, jump}, HostKeyTrust(m_hostKeys, "user-1"));
    }
};

TEST_F(JumpHostTest, TargetIsReachedAndUsedThroughTheJumpHost)
{
    SshTarget target = targetFor(*s_sshd, Login::RsaPemKey);
    target.startupCommand = "true";
    auto link = connectThroughJump(target, targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;
    EXPECT_TRUE(link.value()->viaJumpHost());

    // sshd names the connection's origin: through the tunnel it is the jump host's sshd, not our socket.
    auto origin = link.value()->exec("echo $SSH_CONNECTION");
    ASSERT_TRUE(origin) << origin.error().message;
    EXPECT_NE(origin->standardOutput.find(" " + std::to_string(s_sshd->port()) + "\n"), std::string::npos);

    // Enough data both ways to fill the channel windows and the socket pair several times over.
    ExecOptions upload;
    upload.standardInput = std::string(2'000'000, 'u');
    auto echoed = link.value()->exec("cat", upload);
    ASSERT_TRUE(echoed) << echoed.error().message;
    EXPECT_EQ(echoed->standardOutput.size(), 2'000'000u);
    EXPECT_EQ(echoed->standardOutput, upload.standardInput);
}

TEST_F(JumpHostTest, FailuresAtTheJumpHostSaySo)
{
    const SshTarget target = targetFor(*s_sshd, Login::Ed25519Key);
    const std::string jumpLabel = "Jump host 127.0.0.1:";

    SshTarget badJumpKey = targetFor(*s_sshd, Login::Ed25519Key);
    badJumpKey.credentials.privateKey.assign(unknownPrivateKey());
    auto refused = connectThroughJump(target, badJumpKey);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().atJumpHost);
    EXPECT_EQ(refused.error().code, make_error_code(SshErrc::AuthenticationFailed));
    EXPECT_EQ(refused.error().message.rfind(jumpLabel, 0), 0u) << refused.error().message;

    SshTarget unreachableTarget = target;
    unreachableTarget.port = closedPort();
    auto noRoute = connectThroughJump(unreachableTarget, targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_FALSE(noRoute);
    EXPECT_TRUE(noRoute.error().atJumpHost);
    EXPECT_EQ(noRoute.error().message.rfind(jumpLabel, 0), 0u) << noRoute.error().message;
    EXPECT_NE(
        noRoute.error().message.find("could not reach 127.0.0.1:" + std::to_string(unreachableTarget.port)),
        std::string::npos)
        << noRoute.error().message;

    SshTarget badTargetKey = target;
    badTargetKey.credentials.privateKey.assign(unknownPrivateKey());
    auto targetRefused = connectThroughJump(badTargetKey, targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_FALSE(targetRefused);
    EXPECT_FALSE(targetRefused.error().atJumpHost);
    EXPECT_EQ(targetRefused.error().code, make_error_code(SshErrc::AuthenticationFailed));
}

TEST_F(JumpHostTest, LosingTheJumpHostDropsTheTunnelledLink)
{
    // The target is a second sshd, so only the jump host's side of the path breaks.
    TestSshd target;
    ASSERT_TRUE(target.running()) << target.error();
    auto link =
        connectThroughJump(targetFor(target, Login::Ed25519Key), targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;
    ASSERT_TRUE(link.value()->isAlive());

    // Mid-transfer, so that both the tunnel and the target session are writing when the path breaks.
    ExecOptions upload;
    upload.standardInput = std::string(100'000'000, 'u');
    upload.timeout = std::chrono::seconds(30);
    auto transfer = std::make_shared<std::promise<SshResult<ExecResult>>>();
    link.value()->execAsync("cat > /dev/null", upload, [transfer](SshResult<ExecResult> result) {
        transfer->set_value(std::move(result));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // 100 MB through two SSH layers takes longer

    s_sshd->kickAllSessions();
    EXPECT_TRUE(eventually([&] { return !link.value()->isAlive(); }));
    auto outcome = transfer->get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto transferred = outcome.get();
    ASSERT_FALSE(transferred) << "the transfer was over before the jump host went away";
    EXPECT_EQ(transferred.error().code, make_error_code(SshErrc::LinkClosed));
    EXPECT_FALSE(link.value()->exec("true"));
    EXPECT_TRUE(eventually([&] { return target.liveSessionCount() == 0; }))
        << "the target session was closed";
}

TEST_F(JumpHostTest, ClosingTheLinkClosesItsJumpHostLinkToo)
{
    TestSshd target;
    ASSERT_TRUE(target.running()) << target.error();
    ASSERT_TRUE(eventually([&] { return s_sshd->liveSessionCount() == 0; }));
    auto link =
        connectThroughJump(targetFor(target, Login::Ed25519Key), targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;
    EXPECT_EQ(s_sshd->liveSessionCount(), 1);

    link.value()->disconnect();
    EXPECT_TRUE(eventually([&] { return s_sshd->liveSessionCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return target.liveSessionCount() == 0; }));
}

} // namespace
