#include "ssh/SshLink.h"

#include "SshTestSupport.h"
#include "ssh/MemoryHostKeyStore.h"

#include <gtest/gtest.h>
#include <libssh/sftp.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

using namespace brivane::server::ssh;
using namespace brivane::server::ssh::testing;
using brivane::test::TestSshd;

namespace {

class SshLinkTest : public SharedSshdTest
{
protected:
    SshResult<std::shared_ptr<SshLink>> connect(const SshTarget &target,
                                                StartupCommand startup = StartupCommand::Run)
    {
        return SshLink::connect(ConnectRequest {target, std::nullopt}, HostKeyTrust(m_hostKeys, "user-1"),
                                startup);
    }
};

TEST_F(SshLinkTest, LogsInRunsCommandsAndDisconnects)
{
    struct Case
    {
        const char *name;
        Login login;
        bool compression;
        int keepaliveSeconds;
    };
    const Case cases[] = {
        {"password", Login::Password, false, 0},
        {"ed25519 key", Login::Ed25519Key, false, 0},
        {"RSA PEM key", Login::RsaPemKey, false, 0},
        {"compressed, with keep-alive", Login::Ed25519Key, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.login == Login::Password && !s_sshd->passwordLoginAvailable())
            continue;
        SshTarget target = targetFor(*s_sshd, c.login);
        target.compression = c.compression;
        target.keepaliveInterval = std::chrono::seconds(c.keepaliveSeconds);

        auto link = connect(target);
        ASSERT_TRUE(link) << link.error().message;
        ASSERT_TRUE(link.value()->isAlive());
        if (c.keepaliveSeconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a keep-alive goes out meanwhile

        auto whoami = link.value()->exec("whoami");
        ASSERT_TRUE(whoami) << whoami.error().message;
        EXPECT_EQ(whoami->standardOutput, s_sshd->username() + "\n");
        EXPECT_EQ(whoami->exitStatus, 0);

        link.value()->disconnect();
        EXPECT_FALSE(link.value()->isAlive());
        auto afterwards = link.value()->exec("true");
        ASSERT_FALSE(afterwards);
        EXPECT_EQ(afterwards.error().code, make_error_code(SshErrc::LinkClosed));
    }
}

TEST_F(SshLinkTest, PastedKeyWithWindowsLineEndsAndBlanksIsAccepted)
{
    std::string pasted = "  \r\n";
    for (char c : s_sshd->privateKeyText())
        pasted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    pasted += "\r\n\r\n";
    SshTarget target = targetFor(*s_sshd, Login::Ed25519Key);
    target.credentials.privateKey.assign(pasted);

    auto link = connect(target);
    EXPECT_TRUE(link) << link.error().message;
}

TEST_F(SshLinkTest, RefusedLoginsSayWhyWithoutTheSecret)
{
    struct Case
    {
        const char *name;
        Login login;
        std::string secret;
        SshErrc expected;
        const char *text;
    };
    const Case cases[] = {
        {"wrong password", Login::Password, "Wr0ng-Pa55word-xyz", SshErrc::AuthenticationFailed,
         "password was rejected"},
        {"unknown key", Login::Ed25519Key, unknownPrivateKey(), SshErrc::AuthenticationFailed,
         "private key was rejected"},
        {"not a key", Login::Ed25519Key, "-----BEGIN OPENSSH PRIVATE KEY-----\nbm90IGEga2V5\n",
         SshErrc::BadPrivateKey, "could not be read"},
        {"empty key", Login::Ed25519Key, "", SshErrc::BadPrivateKey, "No private key"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SshTarget target = targetFor(*s_sshd, c.login);
        if (c.login == Login::Password)
            target.credentials.password.assign(c.secret);
        else
            target.credentials.privateKey.assign(c.secret);

        auto link = connect(target);
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error().code, make_error_code(c.expected));
        EXPECT_NE(link.error().message.find(c.text), std::string::npos) << link.error().message;
        if (!c.secret.empty()) {
            EXPECT_EQ(link.error().message.find(c.secret.substr(0, 16)), std::string::npos);
        }
        if (c.expected == SshErrc::AuthenticationFailed) {
            EXPECT_NE(link.error().message.find(s_sshd->username() + "@127.0.0.1:"), std::string::npos);
        }
    }
}

TEST_F(SshLinkTest, UnreachableServersFailWithTheirReason)
{
    SshTarget refused = targetFor(*s_sshd, Login::Ed25519Key);
    refused.port = closedPort();
    auto refusedLink = connect(refused);
    ASSERT_FALSE(refusedLink);
    EXPECT_EQ(refusedLink.error().code, make_error_code(SshErrc::ConnectionRefused));
    EXPECT_EQ(refusedLink.error().message,
              "Connection to 127.0.0.1:" + std::to_string(refused.port) + " was refused");

    SilentListener silent;
    SshTarget mute = targetFor(*s_sshd, Login::Ed25519Key);
    mute.port = silent.port();
    mute.connectTimeout = std::chrono::seconds(1);
    const auto started = std::chrono::steady_clock::now();
    auto muteLink = connect(mute);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(muteLink);
    EXPECT_EQ(muteLink.error().code, make_error_code(SshErrc::TimedOut));
    EXPECT_EQ(muteLink.error().message,
              "Connection to 127.0.0.1:" + std::to_string(mute.port) + " timed out after 1 s");
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST_F(SshLinkTest, ExecReportsOutputStreamsStatusAndInput)
{
    auto link = connect(targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;

    auto mixed = link.value()->exec("echo out; echo err >&2; exit 7");
    ASSERT_TRUE(mixed) << mixed.error().message;
    EXPECT_EQ(mixed->standardOutput, "out\n");
    EXPECT_EQ(mixed->standardError, "err\n");
    EXPECT_EQ(mixed->exitStatus, 7);
    EXPECT_FALSE(mixed->succeeded());

    ExecOptions withInput;
    withInput.standardInput = std::string(300000, 'a') + "\n"; // larger than one channel window
    auto counted = link.value()->exec("wc -c", withInput);
    ASSERT_TRUE(counted) << counted.error().message;
    EXPECT_EQ(counted->standardOutput, "300001\n");

    // A command that ends without reading its input (a refused sudo) is an answer, not a broken link,
    // also when it is gone before any of the input was sent.
    for (const std::size_t size : {std::size_t {16}, std::size_t {4'000'000}}) {
        ExecOptions unread;
        unread.standardInput = std::string(size, 'u');
        for (int i = 0; i < 10; ++i) {
            auto ignored = link.value()->exec("exit 3", unread);
            ASSERT_TRUE(ignored) << size << " bytes, attempt " << i << ": " << ignored.error().message;
            EXPECT_EQ(ignored->exitStatus, 3);
        }
    }

    auto big = link.value()->exec("head -c 3000000 /dev/zero | tr '\\0' x");
    ASSERT_TRUE(big) << big.error().message;
    EXPECT_EQ(big->standardOutput.size(), 3000000u);
    EXPECT_EQ(big->standardOutput.find_first_not_of('x'), std::string::npos);

    ExecOptions capped;
    capped.maxOutputBytes = 1000;
    auto truncated = link.value()->exec("head -c 5000 /dev/zero", capped);
    ASSERT_TRUE(truncated) << truncated.error().message;
    EXPECT_EQ(truncated->standardOutput.size(), 1000u);
    EXPECT_TRUE(truncated->truncated);
    EXPECT_EQ(truncated->exitStatus, 0);
}

TEST_F(SshLinkTest, ExecStopsWaitingAtItsTimeout)
{
    auto link = connect(targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;

    ExecOptions quick;
    quick.timeout = std::chrono::milliseconds(500);
    const auto started = std::chrono::steady_clock::now();
    auto slow = link.value()->exec("echo started; sleep 20", quick);
    ASSERT_TRUE(slow) << slow.error().message;
    EXPECT_TRUE(slow->timedOut);
    EXPECT_EQ(slow->standardOutput, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    auto next = link.value()->exec("echo still usable");
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->standardOutput, "still usable\n");
}

TEST_F(SshLinkTest, CommandsFromManyThreadsShareOneLink)
{
    auto connected = connect(targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(connected) << connected.error().message;
    std::shared_ptr<SshLink> link = connected.value();

    std::vector<std::future<std::string>> outputs;
    for (int i = 0; i < 8; ++i) {
        outputs.push_back(std::async(std::launch::async, [link, i] {
            std::string all;
            for (int round = 0; round < 5; ++round) {
                auto result = link->exec("echo " + std::to_string(i) + "-" + std::to_string(round));
                all += result ? result->standardOutput : "failed: " + result.error().message + "\n";
            }
            return all;
        }));
    }
    for (int i = 0; i < 8; ++i) {
        std::string expected;
        for (int round = 0; round < 5; ++round)
            expected += std::to_string(i) + "-" + std::to_string(round) + "\n";
        EXPECT_EQ(outputs[i].get(), expected);
    }
}

TEST_F(SshLinkTest, StartupCommandRunsOnceAndItsFailureKeepsTheLink)
{
    const std::string marker = "~/.brivane-startup-" + std::to_string(::getpid());
    SshTarget target = targetFor(*s_sshd, Login::Ed25519Key);
    target.startupCommand = "echo ran >> " + marker;

    auto link = connect(target);
    ASSERT_TRUE(link) << link.error().message;
    ASSERT_TRUE(link.value()->startupResult().has_value());
    ASSERT_TRUE(*link.value()->startupResult());
    EXPECT_TRUE(link.value()->startupResult()->value().succeeded());
    auto count = link.value()->exec("cat " + marker + "; rm -f " + marker);
    ASSERT_TRUE(count) << count.error().message;
    EXPECT_EQ(count->standardOutput, "ran\n");

    auto skipped = connect(target, StartupCommand::Skip);
    ASSERT_TRUE(skipped) << skipped.error().message;
    EXPECT_FALSE(skipped.value()->startupResult().has_value());
    auto none = skipped.value()->exec("test -e " + marker + " && echo exists || echo absent");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(none->standardOutput, "absent\n");

    target.startupCommand = "echo broken >&2; exit 3";
    auto failing = connect(target);
    ASSERT_TRUE(failing) << failing.error().message;
    ASSERT_TRUE(*failing.value()->startupResult());
    EXPECT_EQ(failing.value()->startupResult()->value().exitStatus, 3);
    EXPECT_EQ(failing.value()->startupResult()->value().standardError, "broken\n");
    EXPECT_TRUE(failing.value()->isAlive());
}

TEST_F(SshLinkTest, DroppedConnectionIsNoticedByTheLinkItself)
{
    auto link = connect(targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(link) << link.error().message;
    bool closedSeen = false;
    std::mutex seenMutex;
    link.value()->addWatch(LinkWatch {[](ssh_session) { return true; },
                                      [&] {
                                          std::lock_guard lock(seenMutex);
                                          closedSeen = true;
                                      }});

    s_sshd->kickAllSessions();
    EXPECT_TRUE(eventually([&] { return !link.value()->isAlive(); }));
    std::lock_guard lock(seenMutex);
    EXPECT_TRUE(closedSeen);
}

// The way terminals and file operations use a link: channels opened on the link's thread through `call`,
// output read by a watch as it arrives, input written through `post`.
TEST_F(SshLinkTest, ShellChannelAndSftpRunOnTheLinkThread)
{
    auto connected = connect(targetFor(*s_sshd, Login::Ed25519Key));
    ASSERT_TRUE(connected) << connected.error().message;
    std::shared_ptr<SshLink> link = connected.value();

    // An sshd run by an ordinary user cannot hand out terminals; the shell then runs without one.
    const bool withPty = ::geteuid() == 0;
    auto opened = link->call([withPty](ssh_session session) -> ssh_channel {
        ssh_channel channel = ssh_channel_new(session);
        if (ssh_channel_open_session(channel) != SSH_OK ||
            (withPty && ssh_channel_request_pty_size(channel, "xterm", 80, 24) != SSH_OK) ||
            ssh_channel_request_shell(channel) != SSH_OK) {
            ssh_channel_free(channel);
            return nullptr;
        }
        return channel;
    });
    ASSERT_TRUE(opened);
    ASSERT_NE(*opened, nullptr);
    ssh_channel shell = *opened;

    struct Screen
    {
        std::mutex mutex;
        std::string text;
        bool linkClosed = false;
    };
    auto screen = std::make_shared<Screen>();
    link->addWatch(
        LinkWatch {[screen, shell](ssh_session) {
                       char buffer[4096];
                       int count = 0;
                       while ((count = ssh_channel_read_nonblocking(shell, buffer, sizeof buffer, 0)) > 0) {
                           std::lock_guard lock(screen->mutex);
                           screen->text.append(buffer, static_cast<std::size_t>(count));
                       }
                       return count != SSH_ERROR;
                   },
                   [screen] {
                       std::lock_guard lock(screen->mutex);
                       screen->linkClosed = true;
                   }});
    const std::string typed = "echo $((6*7))-$TERM\n";
    const std::string expected = withPty ? "42-xterm" : "42-";
    ASSERT_TRUE(
        link->post([shell, typed](ssh_session) { ssh_channel_write(shell, typed.data(), typed.size()); }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(screen->mutex);
        return screen->text.find(expected) != std::string::npos;
    })) << screen->text;

    auto rootType = link->call([](ssh_session session) {
        sftp_session sftp = sftp_new(session);
        std::string type = "no sftp";
        if (sftp && sftp_init(sftp) == SSH_OK) {
            sftp_attributes attributes = sftp_stat(sftp, "/");
            type = attributes && attributes->type == SSH_FILEXFER_TYPE_DIRECTORY ? "directory" : "other";
            sftp_attributes_free(attributes);
        }
        sftp_free(sftp);
        return type;
    });
    ASSERT_TRUE(rootType);
    EXPECT_EQ(*rootType, "directory");

    link->disconnect();
    std::lock_guard lock(screen->mutex);
    EXPECT_TRUE(screen->linkClosed) << "a watch still registered hears that the link closed";
    EXPECT_FALSE(link->call([](ssh_session) { return 1; })) << "nothing runs on a closed link";
}

TEST(SshLinkKeyboardInteractiveTest, PasswordAnswersKeyboardInteractivePrompt)
{
    TestSshd sshd({"PasswordAuthentication no\nKbdInteractiveAuthentication yes\n"});
    ASSERT_TRUE(sshd.running()) << sshd.error();
    if (!sshd.passwordLoginAvailable())
        GTEST_SKIP() << "password login needs root to create the test account";
    MemoryHostKeyStore hostKeys;

    auto link = SshLink::connect(ConnectRequest {targetFor(sshd, Login::Password), std::nullopt},
                                 HostKeyTrust(hostKeys, "user-1"));
    ASSERT_TRUE(link) << link.error().message;

    SshTarget wrong = targetFor(sshd, Login::Password);
    wrong.credentials.password.assign("not-the-password");
    auto refused = SshLink::connect(ConnectRequest {wrong, std::nullopt}, HostKeyTrust(hostKeys, "user-1"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, make_error_code(SshErrc::AuthenticationFailed));
}

} // namespace
