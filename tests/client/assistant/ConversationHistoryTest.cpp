// A conversation rebuilt from the service's stored history: server lines, tool groups, replayed steps,
// follow-up answers (only on their first line, only for exactly their command) and kept answers.
#include "conversation/HistoryRebuild.h"
#include "conversation/MessageText.h"
#include "i18n/LanguageStore.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// A fixed clock for rebuildHistory. A message without createdAt takes this value as its timestamp.
constexpr qint64 kNow = 1'800'000'000'000;

// An `at` of 0 leaves createdAt unset, so the rebuilt message falls back to kNow.
HistoryMessage message(const QString &id, const QString &role, const QString &content, qint64 at = 0)
{
    HistoryMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    if (at)
        m.createdAt = at;
    return m;
}

// Parses the event JSON into a step's object. Qt returns an empty object for text that does not
// parse.
HistoryStep stored(qint64 id, int index, const char *json)
{
    return {id, QStringLiteral("react_event"), index, QJsonDocument::fromJson(QByteArray(json)).object()};
}

// An assistant message whose run asked to approve `command` (tool call "c1" of run "r1").
HistoryMessage askingRun(const QString &id, const QString &command,
                         const QString &runId = QStringLiteral("r1"))
{
    HistoryMessage m = message(id, QStringLiteral("assistant"), QStringLiteral("Needs your approval."));
    m.runId = runId;
    // The metadata gives every rebuilt step of this run its connection and terminal.
    m.metadataJson = QStringLiteral(R"({"connectionId":"conn-9","terminalSessionId":"term-3"})");
    // The event that asks the user to act: tool call "c1" waits for approval of exactly `command`.
    QJsonObject ask {{QStringLiteral("event"), QStringLiteral("user_action_required")},
                     {QStringLiteral("toolCallId"), QStringLiteral("c1")},
                     {QStringLiteral("userActionRequired"),
                      QJsonObject {{QStringLiteral("mode"), QStringLiteral("approval")},
                                   {QStringLiteral("command"), command}}}};
    m.steps = {{1, QStringLiteral("react_event"), 1, ask}};
    return m;
}

// The lead text goes between the server line and the marker. A non-empty lead therefore pushes the
// marker off the first line, which the first-line case uses.
QString confirmation(const QString &command, const QString &lead = QString())
{
    return QStringLiteral("Current server：web (me@10.0.0.1:22)\n\n") + lead +
        QStringLiteral("[CORVANE_ACTION_CONFIRM]\n"
                       "我已选择继续执行这条命令。只允许执行下面这一条命令，不要扩大范围：\n\n```bash\n") +
        command + QStringLiteral("\n```");
}

} // namespace

TEST(MessageText, PlainTextAndServerLine)
{
    // Tags are removed and `<BR/>` becomes a space. Entities are decoded once, so "&amp;lt;" ends
    // as "&lt;" and not "<". Runs of whitespace collapse.
    EXPECT_EQ(plainText(QStringLiteral("<p>a&amp;b</p><BR/>  c&nbsp;&lt;d&gt; &amp;lt;")),
              QStringLiteral("a&b c <d> &lt;"));
    // The server line is removed only at the very start and only when a blank line follows. The
    // Chinese label and the English label are both accepted, with either colon and with spaces
    // before it. The rest is trimmed.
    EXPECT_EQ(withoutServerPrefix(QStringLiteral("当前服务器：web (me@h:22)\n\n\n  why?  ")),
              QStringLiteral("why?"));
    EXPECT_EQ(withoutServerPrefix(QStringLiteral("Current server : web\n\nwhy?")), QStringLiteral("why?"));
    EXPECT_EQ(withoutServerPrefix(QStringLiteral("Current server: web\nwhy?")),
              QStringLiteral("Current server: web\nwhy?"));
    EXPECT_EQ(withoutServerPrefix(QStringLiteral("Tell me about Current server: x\n\ny")),
              QStringLiteral("Tell me about Current server: x\n\ny"));
}

// Roles are matched without regard to case, and the unknown "bot" role is dropped. Tool messages
// of run r7 become numbered steps of one group message. The second step takes its tool name from
// the metadata because its toolName field is empty.
TEST(ConversationHistory, ToolMessagesGroupUnderTheRunsAnswer)
{
    HistoryMessage firstTool =
        message(QStringLiteral("2"), QStringLiteral("tool"), QStringLiteral("/ 97%"), 1000);
    firstTool.runId = QStringLiteral("r7");
    firstTool.toolName = QStringLiteral("executeCommand");
    HistoryMessage secondTool =
        message(QStringLiteral("3"), QStringLiteral("TOOL"), QStringLiteral("big.log"), 2000);
    secondTool.runId = QStringLiteral("r7");
    secondTool.metadataJson = QStringLiteral(R"({"toolName":"webSearch"})");
    const QList<HistoryMessage> history = {
        message(QStringLiteral("1"), QStringLiteral("user"),
                QStringLiteral("当前服务器：web (me@10.0.0.1:22)\n\nwhy is the disk full?")),
        firstTool,
        secondTool,
        message(QStringLiteral("4"), QStringLiteral("Assistant"), QStringLiteral("Logs fill it."), 3000),
        message(QStringLiteral("5"), QStringLiteral("assistant"), QStringLiteral("Also the cache."), 4000),
        message(QStringLiteral("6"), QStringLiteral("bot"), QStringLiteral("skipped")),
    };
    const RebuiltHistory rebuilt = rebuildHistory(history, {}, kNow);
    ASSERT_EQ(rebuilt.messages.size(), 3);
    EXPECT_EQ(rebuilt.messages[0].content, QStringLiteral("why is the disk full?"));
    // This user message has no createdAt, so it takes kNow.
    EXPECT_EQ(rebuilt.messages[0].timestamp, kNow);
    const ChatMessage &group = rebuilt.messages[1];
    EXPECT_EQ(group.id, QStringLiteral("history_assistant_group_r7"));
    EXPECT_EQ(group.content, QStringLiteral("Logs fill it."))
        << "a group with steps is not merged with a plain answer";
    ASSERT_EQ(group.steps.size(), 2);
    EXPECT_EQ(group.steps[1].stepIndex, 2);
    EXPECT_EQ(group.steps[1].toolName, QStringLiteral("webSearch"));
    EXPECT_EQ(group.steps[1].toolResult, QStringLiteral("big.log"));
    // The group takes the id derived from the run, and the content and timestamp of the answer
    // that follows it.
    EXPECT_EQ(group.timestamp, 3000);
    EXPECT_EQ(rebuilt.messages[2].content, QStringLiteral("Also the cache."));

    // Without the tool group in between, two plain answers become one.
    const RebuiltHistory plain = rebuildHistory({history[3], history[4]}, {}, kNow);
    ASSERT_EQ(plain.messages.size(), 1);
    EXPECT_EQ(plain.messages[0].content, QStringLiteral("Logs fill it.\n\nAlso the cache."));
    EXPECT_EQ(plain.messages[0].timestamp, 4000);
}

TEST(ConversationHistory, StoredEventsReplayInOrderAndTheAnswerShowsOnce)
{
    HistoryMessage answer =
        message(QStringLiteral("8"), QStringLiteral("assistant"), QStringLiteral(" Disk is  full. "));
    answer.runId = QStringLiteral("r2");
    answer.metadataJson = QStringLiteral(R"({"connectionId":"conn-9","terminalSessionId":"term-3"})");
    // The stored steps arrive out of order. Replay sorts them by index, and the tool_result for
    // "c1" fills in the call's step, which becomes one step with status "success". The step of
    // type "note" and the object with no event add nothing. The "done" event becomes the second
    // step.
    answer.steps = {
        stored(2, 2, R"({"event":"tool_result","toolCallId":"c1","content":"90%"})"),
        stored(1, 1,
               R"({"event":"tool_call","toolCallId":"c1","toolName":"executeCommand","toolInput":"df"})"),
        {3, QStringLiteral("note"), 3, QJsonObject {{QStringLiteral("event"), QStringLiteral("done")}}},
        stored(4, 3, R"({"event":"done","content":"Disk is full."})"),
        stored(5, 4, R"({"noEvent":true})"),
    };
    const RebuiltHistory rebuilt = rebuildHistory({answer}, {}, kNow);
    ASSERT_EQ(rebuilt.messages.size(), 1);
    const ChatMessage &shown = rebuilt.messages[0];
    // The answer already shows as the done step, so the message text stays empty rather than
    // showing the answer twice.
    EXPECT_EQ(shown.content, QString());
    ASSERT_EQ(shown.steps.size(), 2);
    EXPECT_EQ(shown.steps[0].toolResult, QStringLiteral("90%"));
    EXPECT_EQ(shown.steps[0].status, QStringLiteral("success"));
    EXPECT_EQ(shown.steps[0].runId, QStringLiteral("r2"));
    EXPECT_EQ(shown.steps[0].connectionId, QStringLiteral("conn-9"));
    EXPECT_EQ(shown.steps[0].terminalSessionId, QStringLiteral("term-3"));
    EXPECT_EQ(shown.steps[1].content, QStringLiteral("Disk is full."));
}

// The first run's command only contains "ls". The confirmation names "ls", so only the second run,
// whose command is exactly "ls", is resolved.
TEST(ConversationHistory, AFollowUpAnswersExactlyItsCommand)
{
    const QList<HistoryMessage> history = {
        askingRun(QStringLiteral("1"), QStringLiteral("rm -rf /srv/cache; ls")),
        askingRun(QStringLiteral("2"), QStringLiteral("ls"), QStringLiteral("r2")),
        message(QStringLiteral("3"), QStringLiteral("user"), confirmation(QStringLiteral("ls")), 5000),
    };
    const RebuiltHistory rebuilt = rebuildHistory(history, {}, kNow);
    ASSERT_EQ(rebuilt.messages.size(), 3);
    const RunStep &wider = rebuilt.messages[0].steps[0];
    const RunStep &exact = rebuilt.messages[1].steps[0];
    EXPECT_EQ(wider.userActionRequired->resolution, QString())
        << "a command that merely contains the answered one";
    EXPECT_EQ(exact.userActionRequired->resolution, QStringLiteral("confirmed"));
    // The resolution time is taken from the answering user message's createdAt.
    EXPECT_EQ(exact.userActionRequired->resolvedAt, 5000);
    EXPECT_EQ(exact.status, QStringLiteral("success"));
    EXPECT_EQ(rebuilt.messages[2].content,
              t(QStringLiteral("confirmedActionContinue")) + QStringLiteral("\n\n```bash\nls\n```"));
    // Each matched answer is reported by its command and by its (run, tool call) identity.
    ASSERT_EQ(rebuilt.answersFound.size(), 1);
    EXPECT_EQ(rebuilt.answersFound[0].command, QStringLiteral("ls"));
    EXPECT_EQ(rebuilt.answersFound[0].identity, (StepIdentity {QStringLiteral("r2"), QStringLiteral("c1")}));
}

TEST(ConversationHistory, OnlyAFirstLineMarkerIsAnAnswer)
{
    struct Case
    {
        QString text;
        QString resolution; // empty: not an answer
    };
    // The marker counts only on the first line once the server line is removed, and a leading "> "
    // still counts. The command is trimmed, so " ls " matches, and a blank command is no answer.
    // The stdin text here has no command block, so it resolves nothing.
    const QList<Case> cases = {
        {confirmation(QStringLiteral("ls")), QStringLiteral("confirmed")},
        {QStringLiteral("[CORVANE_ACTION_CANCEL]\n```bash\nls\n```"), QStringLiteral("canceled")},
        {QStringLiteral("[CORVANE_ACTION_MANUAL_DONE]\ndone\n\n```bash\n ls \n```"),
         QStringLiteral("manual_done")},
        {QStringLiteral("[CORVANE_ACTION_STDIN_SENT]\n已向当前 SSH 终端发送 y，请继续读取输出并判断下一步。"),
         QString()},
        {confirmation(QStringLiteral("ls"), QStringLiteral("Here is a log I saw:\n")), QString()},
        {QStringLiteral("> [CORVANE_ACTION_CONFIRM]\n```bash\nls\n```"), QStringLiteral("confirmed")},
        {QStringLiteral("[CORVANE_ACTION_CONFIRM]\n```bash\n   \n```"), QString()},
    };
    for (const Case &c : cases) {
        // The parser and the rebuild must agree on every case.
        const std::optional<ActionAnswerText> answer = parseActionAnswer(withoutServerPrefix(c.text));
        EXPECT_EQ(answer ? answer->resolution : QString(), c.resolution) << qPrintable(c.text);
        const RebuiltHistory rebuilt =
            rebuildHistory({askingRun(QStringLiteral("1"), QStringLiteral("ls")),
                            message(QStringLiteral("2"), QStringLiteral("user"), c.text)},
                           {}, kNow);
        EXPECT_EQ(rebuilt.messages[0].steps[0].userActionRequired->resolution, c.resolution)
            << qPrintable(c.text);
        // A text that is not an answer stays a plain user message, with only its server line
        // removed.
        if (c.resolution.isEmpty())
            EXPECT_EQ(rebuilt.messages[1].content, withoutServerPrefix(c.text));
    }
}

TEST(ConversationHistory, KeptAnswersApplyByCommandOrByIdentity)
{
    HistoryMessage commandless = askingRun(QStringLiteral("2"), QString(), QStringLiteral("r5"));
    const QList<HistoryMessage> history = {
        askingRun(QStringLiteral("1"), QStringLiteral("systemctl restart nginx")), commandless};
    // "systemctl restart" is only a prefix of the step's command, so it does not apply. The exact
    // command gives "canceled", which marks the step "failure". A step with an empty command is
    // matched through its identity r5/c1.
    const QList<ActionAnswer> kept = {
        {QStringLiteral("systemctl restart"), std::nullopt, QStringLiteral("confirmed"), 10},
        {QStringLiteral("systemctl restart nginx"), std::nullopt, QStringLiteral("canceled"), 20},
        {QString(), StepIdentity {QStringLiteral("r5"), QStringLiteral("c1")}, QStringLiteral("stdin_sent"),
         30},
    };
    const RebuiltHistory rebuilt = rebuildHistory(history, kept, kNow);
    EXPECT_EQ(rebuilt.messages[0].steps[0].userActionRequired->resolution, QStringLiteral("canceled"));
    EXPECT_EQ(rebuilt.messages[0].steps[0].status, QStringLiteral("failure"));
    EXPECT_EQ(rebuilt.messages[1].steps[0].userActionRequired->resolution, QStringLiteral("stdin_sent"));

    // Carried over from the messages held before a reload, for the same action only.
    QList<ChatMessage> reloaded = rebuildHistory(history, {}, kNow).messages;
    carryOverAnswers(reloaded, rebuilt.messages);
    EXPECT_EQ(reloaded[0].steps[0].userActionRequired->resolution, QStringLiteral("canceled"));
}
