/*
 * Tests the JSON frames exchanged over the terminal socket. decodeClientFrame turns client text
 * into a variant holding an AuthFrame, InputFrame or ResizeFrame, or into a failure with a code
 * and a message. A set of helpers builds the server's frames as JSON strings. The refusal table
 * pairs each bad input with its expected code and with a piece of text the message must contain.
 * The encoding table parses each built string back and compares it as a json value, so key order
 * and escaping style do not matter.
 */
#include "terminal/TerminalFrames.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brivane::server;
using namespace brivane::server::terminal;
using nlohmann::json;

namespace {

TEST(TerminalFramesTest, DecodesTheClientsFrames)
{
    auto auth = decodeClientFrame(R"({"type":"auth","token":"t0k3n"})");
    ASSERT_TRUE(auth) << auth.error().message;
    EXPECT_EQ(std::get<AuthFrame>(auth.value()).token, "t0k3n");

    auto input = decodeClientFrame(R"({"type":"input","input":"ls -l\r\u001b[A中"})");
    ASSERT_TRUE(input) << input.error().message;
    EXPECT_EQ(std::get<InputFrame>(input.value()).input, "ls -l\r\x1b[A中");

    // Unknown keys such as "extra" are ignored, and TerminalSize is compared as {cols, rows}, here
    // {132, 40}.
    auto resize = decodeClientFrame(R"({"type":"resize","cols":132,"rows":40,"extra":true})");
    ASSERT_TRUE(resize) << resize.error().message;
    EXPECT_EQ(std::get<ResizeFrame>(resize.value()).size, (TerminalSize {132, 40}));
}

TEST(TerminalFramesTest, RefusesWhatIsNotAKnownFrameOfTheRightShape)
{
    struct Case
    {
        const char *text;
        const char *code;
        const char *mentions;
    };
    // Text that is not JSON is the only case coded InvalidJson. Type names are matched
    // case-sensitively, so "AUTH" is refused, and "output", a server frame, is refused from a
    // client. An empty token is refused. Cols must be an integer, so a string, 80.5 or a bool all
    // fail, while 0, -3 and 100000 fail the range check.
    const Case cases[] = {
        {"not json", codes::InvalidJson, "JSON"},
        {R"(["auth","t"])", codes::InvalidArgument, "object"},
        {R"({"token":"t"})", codes::InvalidArgument, "\"type\""},
        {R"({"type":7})", codes::InvalidArgument, "\"type\""},
        {R"({"type":"ping"})", codes::InvalidArgument, "Unknown frame type \"ping\""},
        {R"({"type":"output","output":"x"})", codes::InvalidArgument, "Unknown frame type"},
        {R"({"type":"AUTH","token":"t"})", codes::InvalidArgument, "Unknown frame type"},
        {R"({"type":"auth"})", codes::InvalidArgument, "\"token\""},
        {R"({"type":"auth","token":12345})", codes::InvalidArgument, "\"token\""},
        {R"({"type":"auth","token":""})", codes::InvalidArgument, "\"token\""},
        {R"({"type":"input"})", codes::InvalidArgument, "\"input\""},
        {R"({"type":"input","input":["ls"]})", codes::InvalidArgument, "\"input\""},
        {R"({"type":"resize","cols":"80","rows":24})", codes::InvalidArgument, "\"cols\""},
        {R"({"type":"resize","cols":80.5,"rows":24})", codes::InvalidArgument, "\"cols\""},
        {R"({"type":"resize","cols":true,"rows":24})", codes::InvalidArgument, "\"cols\""},
        {R"({"type":"resize","cols":80})", codes::InvalidArgument, "\"rows\""},
        {R"({"type":"resize","cols":0,"rows":24})", codes::InvalidArgument, "between"},
        {R"({"type":"resize","cols":80,"rows":-3})", codes::InvalidArgument, "between"},
        {R"({"type":"resize","cols":80,"rows":100000})", codes::InvalidArgument, "between"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto frame = decodeClientFrame(c.text);
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().code, c.code);
        // Only a substring is checked, so the wording around the field name can change without
        // breaking the test.
        EXPECT_NE(frame.error().message.find(c.mentions), std::string::npos) << frame.error().message;
    }
}

TEST(TerminalFramesTest, EncodesTheServicesFrames)
{
    struct Case
    {
        std::string frame;
        json expected;
    };
    const Case cases[] = {
        {authRequiredFrame(), {{"type", "auth_required"}}},
        {readyFrame("abc-123"), {{"type", "ready"}, {"sessionId", "abc-123"}}},
        {outputFrame("\x1b[32mok\x1b[0m\r\n\"中\""),
         {{"type", "output"}, {"output", "\x1b[32mok\x1b[0m\r\n\"中\""}}},
        {outputFrame("bad \xFF byte"), {{"type", "output"}, {"output", "bad \xEF\xBF\xBD byte"}}},
        {outputFrame(DisconnectNotice), {{"type", "output"}, {"output", "\r\n[连接已断开]\r\n"}}},
        {errorFrame("SSH connection is not connected"),
         {{"type", "error"}, {"message", "SSH connection is not connected"}}},
        {closedFrame(EndReason::IdleTimeout), {{"type", "closed"}, {"reason", "idle_timeout"}}},
        {closedFrame(EndReason::Closed), {{"type", "closed"}, {"reason", "closed"}}},
        {closedFrame(EndReason::LinkDropped), {{"type", "closed"}, {"reason", "link_closed"}}},
        {closedFrame(EndReason::ShellExited), {{"type", "closed"}, {"reason", "exited"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(json::parse(c.frame), c.expected);
    }
}

} // namespace
