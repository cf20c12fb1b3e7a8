/*
 * Tests TerminalRegistry, which keeps terminal sessions per user under ids it generates, on top of
 * SSH links found through a lookup callback given at construction. The fixture's callback answers
 * the shared test link only for alice's "c1", so any other user or connection looks like a link
 * that is down. The tests follow open, write, read, exec and close. They check that ids are long
 * and URL-safe and that another user's id fails exactly like an unknown one. They also check that
 * the per-user limit counts live sessions and frees a slot on close, and that a dropped link
 * delivers the disconnect notice before the session disappears.
 */
#include "terminal/TerminalRegistry.h"

#include "TerminalTestSupport.h"
#include "connections/SshFailure.h"
#include "terminal/TerminalErrors.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace brivane::server;
using namespace brivane::server::terminal;
using namespace brivane::server::terminal::testing;
using namespace std::chrono_literals;

namespace {

// Alice's connection "c1" is live on the test link; nothing else is.
class TerminalRegistryTest : public SshdTest
{
protected:
    // Default options are used unless a test passes its own; the callback returns nullptr for
    // everything but alice and c1.
    TerminalRegistry makeRegistry(TerminalRegistryOptions options = {})
    {
        return TerminalRegistry(
            [this](const std::string &userId,
                   const std::string &connectionId) -> std::shared_ptr<ssh::SshLink> {
                return userId == "alice" && connectionId == "c1" ? m_link : nullptr;
            },
            options);
    }

    // Absent sessions fail with IllegalParameter and a fixed text. That failure is shared by
    // unknown ids and other users' ids, so a caller cannot learn whether an id exists.
    static void expectMissing(const Failure &failure)
    {
        EXPECT_EQ(failure.code, terminal::codes::IllegalParameter);
        EXPECT_NE(failure.message.find("不存在"), std::string::npos) << failure.message;
    }
};

TEST_F(TerminalRegistryTest, OpenAnswersAnUnguessableIdAndThePromptAndTheSessionWorksThroughIt)
{
    TerminalRegistry registry = makeRegistry();
    // The size is {cols, rows}. By default, open also reads the shell's first output, which is
    // where the prompt in initialOutput comes from.
    auto first = registry.open("alice", "c1", {120, 32});
    ASSERT_TRUE(first) << first.error().message;
    auto second = registry.open("alice", "c1", {80, 24});
    ASSERT_TRUE(second) << second.error().message;

    EXPECT_FALSE(first->initialOutput.empty()) << "the shell's prompt";
    EXPECT_NE(first->sessionId, second->sessionId);
    EXPECT_GE(first->sessionId.size(), 32u);
    // At least 32 characters drawn only from letters, digits, '_' and '-'.
    EXPECT_TRUE(std::regex_match(first->sessionId, std::regex("[A-Za-z0-9_-]+"))) << first->sessionId;
    EXPECT_EQ(registry.liveSessionCount("alice"), 2u);

    const std::string id = first->sessionId;
    // stty size prints rows before cols, hence "32 120". $((2+3)) makes the shell compute
    // "done-5", so the marker cannot match the echo of the typed text.
    ASSERT_TRUE(registry.write("alice", id, "stty size; echo done-$((2+3))\n"));
    const std::string output = readUntil([&] { return registry.read("alice", id).value(); }, "done-5");
    EXPECT_NE(output.find("32 120\r\n"), std::string::npos) << output;

    // exec returns only the command's own output, "a b", not the interactive stream.
    auto exec = registry.exec("alice", id, "printf 'a b'");
    ASSERT_TRUE(exec);
    EXPECT_EQ(exec->output, "a b");

    ASSERT_TRUE(registry.close("alice", id));
    // After close the id fails as missing, and the count drops from 2 to 1.
    expectMissing(registry.read("alice", id).error());
    EXPECT_EQ(registry.liveSessionCount("alice"), 1u);
}

TEST_F(TerminalRegistryTest, AnotherUsersSessionIdAnswersAsAbsentAndLeavesTheSessionAlone)
{
    TerminalRegistry registry = makeRegistry();
    // InitialOutput::Leave skips reading the prompt, so open returns sooner.
    auto opened = registry.open("alice", "c1", {}, InitialOutput::Leave);
    ASSERT_TRUE(opened) << opened.error().message;
    const std::string id = opened->sessionId;

    expectMissing(registry.read("bob", id).error());
    expectMissing(registry.write("bob", id, "echo hijacked\n").error());
    expectMissing(registry.resize("bob", id, {10, 10}).error());
    expectMissing(registry.exec("bob", id, "id").error());
    expectMissing(registry.close("bob", id).error());
    EXPECT_EQ(registry.find("bob", id), nullptr);
    expectMissing(registry.read("alice", "no-such-session").error());
    // closeConnection returns how many sessions it closed: none of bob's exist.
    EXPECT_EQ(registry.closeConnection("bob", "c1"), 0u);

    ASSERT_NE(registry.find("alice", id), nullptr);
    EXPECT_FALSE(registry.find("alice", id)->ended());
    ASSERT_TRUE(registry.write("alice", id, "echo still-$((1+2))\n"));
    EXPECT_NE(readUntil([&] { return registry.read("alice", id).value(); }, "still-3").find("still-3"),
              std::string::npos);
}

TEST_F(TerminalRegistryTest, OpeningNeedsALiveLinkAValidSizeAndRoomUnderTheUsersLimit)
{
    TerminalRegistryOptions options;
    options.maxSessionsPerUser = 2;
    TerminalRegistry registry = makeRegistry(options);

    auto noLink = registry.open("bob", "c1", {});
    ASSERT_FALSE(noLink);
    EXPECT_EQ(noLink.error().code, sshcodes::NotConnected);
    // The client tells a link that is down by this form of the text.
    EXPECT_TRUE(
        std::regex_search(noLink.error().message, std::regex("ssh.*not connected", std::regex::icase)));
    // A zero column count is refused even though the link is live.
    EXPECT_FALSE(registry.open("alice", "c1", {0, 24}));

    auto first = registry.open("alice", "c1", {}, InitialOutput::Leave);
    auto second = registry.open("alice", "c1", {}, InitialOutput::Leave);
    ASSERT_TRUE(first && second);
    // With maxSessionsPerUser at 2, the third open fails with LimitExceeded, and closing one frees
    // room for another.
    auto third = registry.open("alice", "c1", {}, InitialOutput::Leave);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().code, brivane::server::codes::LimitExceeded);

    ASSERT_TRUE(registry.close("alice", first->sessionId));
    EXPECT_TRUE(registry.open("alice", "c1", {}, InitialOutput::Leave));
}

TEST_F(TerminalRegistryTest, SessionOnADroppedLinkGivesTheNoticeOnceThenIsGone)
{
    TerminalRegistry registry = makeRegistry();
    auto opened = registry.open("alice", "c1", {});
    ASSERT_TRUE(opened) << opened.error().message;
    const std::string id = opened->sessionId;

    // Dropping every sshd session takes the test link down under the open terminal.
    s_sshd->kickAllSessions();
    const std::string output = readUntil(
        [&] {
            // Once the session is gone read fails, so the loop treats that as no new output.
            auto read = registry.read("alice", id);
            return read ? read.value() : std::string();
        },
        DisconnectMarker);
    EXPECT_NE(output.find(DisconnectMarker), std::string::npos);
    // After the notice has been read, the session is removed and alice has none left.
    expectMissing(registry.read("alice", id).error());
    EXPECT_EQ(registry.liveSessionCount("alice"), 0u);
}

} // namespace
