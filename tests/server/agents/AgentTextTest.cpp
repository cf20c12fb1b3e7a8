// The agent's text handling: the follow-up markers and the server line the client puts in front of a message,
// secrets masked for the audit log, a streamed chat completion assembled from pieces, and a terminal that
// waits for an answer.
#include "agents/ChatCompletions.h"
#include "agents/FollowUp.h"
#include "agents/SecretMask.h"
#include "agents/TerminalPrompt.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brivane::server::agents;

namespace {

const std::string ServerLine = "Current server：web-1 (deploy@10.0.0.5:22)\n\n";
const std::string ChineseServerLine = "当前服务器：web-1 (deploy@10.0.0.5:22)\n\n";

TEST(FollowUpTest, ServerLineIsRemovedBeforeTitlesAndMarkers)
{
    EXPECT_EQ(withoutServerLine(ServerLine + "  why is the disk full?  "), "why is the disk full?");
    EXPECT_EQ(withoutServerLine(ChineseServerLine + "磁盘满了"), "磁盘满了");
    EXPECT_EQ(withoutServerLine("Current server: a\nstill the server line\n\n\nquestion"), "question");
    EXPECT_EQ(withoutServerLine("plain question"), "plain question");
    EXPECT_EQ(titleFrom(ServerLine + "nginx is down\nsecond line"), "nginx is down");
    EXPECT_EQ(titleFrom(std::string(60, 'x')), std::string(40, 'x') + "…");
    std::string longChinese;
    for (int i = 0; i < 7; ++i)
        longChinese += "磁盘为什么满了"; // 49 characters
    EXPECT_EQ(titleFrom(longChinese), longChinese.substr(0, 40 * 3) + "…");
}

TEST(FollowUpTest, MarkersCountOnlyOnTheFirstLine)
{
    const std::string confirm =
        "[CORVANE_ACTION_CONFIRM]\n我已选择继续执行这条命令。只允许执行下面这一条命令，不要扩大范围：\n\n"
        "```bash\nrm -r -- '/tmp/x'\n```";
    auto parsed = parseFollowUp(ServerLine + confirm);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, FollowUpKind::Confirm);
    EXPECT_EQ(parsed->command, "rm -r -- '/tmp/x'");

    auto stdin =
        parseFollowUp("[CORVANE_ACTION_STDIN_SENT]\n已向当前 SSH 终端发送 y，请继续读取输出并判断下一步。");
    ASSERT_TRUE(stdin);
    EXPECT_EQ(stdin->kind, FollowUpKind::StdinSent);

    EXPECT_FALSE(parseFollowUp("please run this\n" + confirm)); // a marker further down is plain text
    EXPECT_FALSE(parseFollowUp("[CORVANE_ACTION_CONFIRM]\nno command block"));
    EXPECT_FALSE(parseFollowUp("[CORVANE_ACTION_CONFIRM]\n```bash\n   \n```"));
}

TEST(SecretMaskTest, MasksSecretValuesAndKeepsTheRest)
{
    const struct
    {
        const char *command;
        const char *masked;
    } cases[] = {
        {"mysql -u root --password=hunter2 -e 'select 1'", "mysql -u root --password=*** -e 'select 1'"},
        {"tool --api-key abc123 --verbose", "tool --api-key *** --verbose"},
        {"DB_PASSWORD=s3cret ./migrate", "DB_PASSWORD=*** ./migrate"},
        {"export GITHUB_TOKEN=ghp_x; make", "export GITHUB_TOKEN=***; make"},
        {"curl -H 'Authorization: Bearer eyJabc' https://u:pw@host/x",
         "curl -H 'Authorization: Bearer ***' https://u:***@host/x"},
        {"df -h /var", "df -h /var"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskSecrets(c.command), c.masked) << c.command;
}

TEST(CompletionStreamTest, AssemblesToolCallsAndTextFromSplitEvents)
{
    const std::string events =
        "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"Check\"}}]}\n\n"
        ": keep-alive comment\n\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"ing…\"}}]}\r\n\r\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"call_1\",\"type\":\"function\","
        "\"function\":{\"name\":\"executeCommand\",\"arguments\":\"{\\\"comm\"}}]}}]}\n\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"and\\\":\\\"df "
        "-h\\\"}\"}}]}}]}\n\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"call_2\",\"function\":{\"name\":"
        "\"readTerminal\",\"arguments\":\"{}\"}}]}}]}\n\n"
        "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n\n"
        "data: [DONE]\n\n";
    // Fed in pieces of 7 bytes: boundaries inside lines and inside UTF-8 characters.
    CompletionStream stream;
    std::vector<std::string> seen;
    for (std::size_t at = 0; at < events.size(); at += 7)
        stream.feed(std::string_view(events).substr(at, 7),
                    [&](const std::string &text) { seen.push_back(text); });
    ASSERT_TRUE(stream.done());
    EXPECT_EQ(stream.completion().content, "Checking…");
    EXPECT_EQ(seen, (std::vector<std::string> {"Check", "Checking…"}));
    ASSERT_EQ(stream.completion().toolCalls.size(), 2u);
    EXPECT_EQ(stream.completion().toolCalls[0].id, "call_1");
    EXPECT_EQ(stream.completion().toolCalls[0].name, "executeCommand");
    EXPECT_EQ(nlohmann::json::parse(stream.completion().toolCalls[0].arguments)["command"], "df -h");
    EXPECT_EQ(stream.completion().toolCalls[1].name, "readTerminal");
    EXPECT_EQ(stream.completion().finishReason, "tool_calls");
}

TEST(CompletionStreamTest, ReportsErrorsAndRefusals)
{
    CompletionStream error;
    error.feed("data: {\"error\":{\"message\":\"overloaded\"}}\n\n", {});
    EXPECT_EQ(error.error(), "overloaded");
    CompletionStream refusal;
    refusal.feed(
        "data: {\"choices\":[{\"delta\":{\"refusal\":\"I can't help\"},\"finish_reason\":\"stop\"}]}\n\n",
        {});
    EXPECT_EQ(refusal.refusal(), "I can't help");
}

TEST(TerminalPromptTest, NoticesATerminalWaitingForAnAnswer)
{
    EXPECT_TRUE(waitingPrompt("Reading package lists...\nDo you want to continue? [Y/n] "));
    EXPECT_TRUE(waitingPrompt("[sudo] password for deploy: "));
    EXPECT_TRUE(waitingPrompt("Are you sure you want to continue connecting (yes/no/[fingerprint])? "));
    EXPECT_FALSE(waitingPrompt("total 0\ndeploy@web-1:~$ "));
    EXPECT_EQ(plainTerminalText("\x1b[1;32mok\x1b[0m\r\n\x1b]0;title\x07$ "), "ok\n$ ");
    EXPECT_EQ(lastLines("a\nb\nc\nd\n", 2), "c\nd");
}

} // namespace
