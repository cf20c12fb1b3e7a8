// How a run's events become steps and reply text, live and replayed; how provider failures are worded; how
// tool output and newline-delimited chunks are read.
#include "agentapi/RunEvents.h"

#include "agentapi/AgentErrors.h"
#include "agentapi/NdjsonLines.h"
#include "agentapi/ToolOutput.h"
#include "i18n/LanguageStore.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// Parses one event from JSON text; text that fails to parse or is not an object gives an empty
// QJsonObject rather than an error.
QJsonObject event(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Runs events through a live translator the way the reader does: updates merged into the shown steps.
struct LiveRun
{
    RunEventTranslator translator;
    // Steps as a view would hold them after mergeSteps folds in each output; the size checks below
    // count this merged list, so a call and its later result appear as one entry.
    QList<RunStep> steps;
    // Reply texts in the order the translator emitted them; outputs that carry no text add
    // nothing.
    QStringList texts;

    void feed(const QJsonObject &e) { take(translator.handle(e)); }
    void finish(const QString &language) { take(translator.finish(language)); }
    // Shared by feed and finish, so the per-event outputs and the final cut-off notice are merged
    // the same way.
    void take(const RunEventTranslator::Output &output)
    {
        mergeSteps(steps, output.steps);
        if (output.text)
            texts.append(*output.text);
    }
};

// Event template whose %1 is filled with a toolCallId through QString::arg; its content is a JSON
// string holding the tool output, and the approval fields inside that string are what make the
// step wait.
const char *kApprovalOutput =
    R"({"event":"tool_result","toolCallId":"%1","status":"error","content":"{\"output\":\"needs approval\",\"requiresApproval\":true,\"riskType\":\"DELETE\",\"reason\":\"removes a file\",\"userActionRequired\":{\"mode\":\"approval\",\"command\":\"rm /tmp/x\",\"canContinue\":true}}"})";

} // namespace

TEST(RunEvents, ToolResultUpdatesTheStepItsCallOpenedOrOpensANewOne)
{
    LiveRun run;
    // A heartbeat yields no step, so the one step counted after these three events comes from the
    // call and its result.
    run.feed(event(R"({"event":"heartbeat"})"));
    // With toolInput given, the step's content is the command itself; a call without toolInput
    // gets a "Calling <tool>" text instead, as the next test checks.
    run.feed(
        event(R"({"event":"tool_call","toolCallId":"c1","toolName":"executeCommand","toolInput":"df -h"})"));
    // No status field is sent here, yet the step ends as success; the content is a JSON object
    // whose output field becomes toolResult.
    run.feed(event(R"({"event":"tool_result","toolCallId":"c1","content":"{\"output\":\"/ 91%\"}"})"));
    ASSERT_EQ(run.steps.size(), 1);
    // stepCount agrees with the merged list: the result reused the call's step instead of counting
    // a new one.
    EXPECT_EQ(run.translator.stepCount(), 1);
    EXPECT_EQ(run.steps[0].content, QStringLiteral("df -h"));
    EXPECT_EQ(run.steps[0].toolResult, QStringLiteral("/ 91%"));
    EXPECT_EQ(run.steps[0].status, QStringLiteral("success"));
    EXPECT_EQ(run.steps[0].toolName, QStringLiteral("executeCommand"));

    // A result for a call never announced: a new step at the next index, named by what it carries. Its
    // approval keeps it running even though the event says "error".
    run.feed(event(QString::fromUtf8(kApprovalOutput).arg(QStringLiteral("c9")).toUtf8().constData()));
    ASSERT_EQ(run.steps.size(), 2);
    const RunStep &asked = run.steps[1];
    // The index is 2 because the announced call took 1; an unknown call id takes the next number.
    EXPECT_EQ(asked.stepIndex, 2);
    EXPECT_EQ(asked.stepType, QStringLiteral("tool_call"));
    EXPECT_EQ(asked.toolName, QStringLiteral("executeCommand"));
    EXPECT_EQ(asked.status, QStringLiteral("in_progress"));
    EXPECT_EQ(asked.error, std::nullopt);
    EXPECT_EQ(asked.requiresApproval, true);
    EXPECT_EQ(asked.riskType, QStringLiteral("DELETE"));
    ASSERT_TRUE(asked.userActionRequired);
    // The command comes from the userActionRequired object nested inside the tool output's JSON
    // string, two levels below the event.
    EXPECT_EQ(asked.userActionRequired->command, QStringLiteral("rm /tmp/x"));

    // A plain failed result names no tool and carries its text as the error.
    run.feed(event(R"({"event":"tool_result","toolCallId":"c10","status":"error","content":"  boom  "})"));
    EXPECT_EQ(run.steps[2].toolName, std::nullopt);
    EXPECT_EQ(run.steps[2].status, QStringLiteral("failure"));
    // The surrounding blanks of "  boom  " are trimmed before the text becomes the error.
    EXPECT_EQ(run.steps[2].error, QStringLiteral("boom"));
}

TEST(RunEvents, AnActionRequestMarksItsCallsStepOrBecomesOne)
{
    LiveRun run;
    // No toolInput here, so the content falls back to "Calling " followed by the tool name.
    run.feed(event(R"({"event":"tool_call","toolCallId":"c1","toolName":"executeCommand"})"));
    EXPECT_EQ(run.steps[0].content, QStringLiteral("Calling executeCommand"));
    run.feed(event(R"({"event":"user_action_required","toolCallId":"c1",
        "userActionRequired":{"mode":"manual_command","command":"sudo reboot","riskType":"PRIVILEGE_CHANGE"}})"));
    // Still one step: the request matched c1's step by toolCallId and updated it.
    ASSERT_EQ(run.steps.size(), 1);
    EXPECT_EQ(run.steps[0].content, QStringLiteral("Calling executeCommand")); // a known step keeps its text
    EXPECT_EQ(run.steps[0].requiresApproval, true);
    // The risk type sits inside userActionRequired in the event, yet it lands on the step itself.
    EXPECT_EQ(run.steps[0].riskType, QStringLiteral("PRIVILEGE_CHANGE"));
    EXPECT_EQ(run.steps[0].userActionRequired->mode, QStringLiteral("manual_command"));

    // c2 was never announced but carries a mode, so it opens a new step titled from the request's
    // title and attributed to executeCommand.
    run.feed(event(
        R"({"event":"user_action_required","toolCallId":"c2","userActionRequired":{"mode":"terminal_input","title":"Waiting"}})"));
    // c3 has no mode and is dropped entirely, which keeps the count at two below.
    run.feed(event(
        R"({"event":"user_action_required","toolCallId":"c3","userActionRequired":{"command":"no mode"}})"));
    ASSERT_EQ(run.steps.size(), 2);
    EXPECT_EQ(run.steps[1].content, QStringLiteral("Waiting"));
    EXPECT_EQ(run.steps[1].toolName, QStringLiteral("executeCommand"));
}

TEST(RunEvents, RoundsAnswersAndFailures)
{
    LiveRun run;
    // Of the four events fed here, only the first round_end yields a step: the text event, the
    // round_end without stepInfo and the unknown event add none.
    run.feed(event(R"({"event":"text","fullText":"Look","content":"ignored"})"));
    run.feed(event(
        R"({"event":"round_end","stepInfo":{"currentStep":1,"maxSteps":8,"totalToolCalls":2,"shouldContinue":true}})"));
    run.feed(event(R"({"event":"round_end"})"));
    run.feed(event(R"({"event":"something_new","content":"x"})"));
    ASSERT_EQ(run.steps.size(), 1);
    EXPECT_EQ(run.steps[0].stepType, QStringLiteral("thinking"));
    // Built from stepInfo as current step over max steps and total tool calls; the round step
    // stays in progress.
    EXPECT_EQ(run.steps[0].content, QStringLiteral("Step 1/8 · 2 tool calls"));
    EXPECT_EQ(run.steps[0].status, QStringLiteral("in_progress"));

    struct DoneCase
    {
        const char *content;
        QString answer; // empty: no step
    };
    // A done event's content may be a JSON object, where assistantContent outranks content, or
    // plain text kept as is, markdown included; empty content gives neither a step nor text.
    const QList<DoneCase> cases = {
        {R"({"assistantContent":"A","content":"B"})", QStringLiteral("A")},
        {R"({"content":"B"})", QStringLiteral("B")},
        {"plain **answer**", QStringLiteral("plain **answer**")},
        {"", QString()},
    };
    for (const DoneCase &c : cases) {
        // A fresh translator per case, so no step index or done state carries over between cases.
        RunEventTranslator translator;
        // The done event is built as a QJsonObject directly so its content can hold any text,
        // including the JSON of the first two cases, without escaping.
        QJsonObject done {{QStringLiteral("event"), QStringLiteral("done")},
                          {QStringLiteral("content"), QString::fromUtf8(c.content)}};
        const auto output = translator.handle(done);
        if (c.answer.isEmpty()) {
            EXPECT_TRUE(output.steps.isEmpty()) << c.content;
            EXPECT_FALSE(output.text) << c.content;
            EXPECT_TRUE(translator.finish(QStringLiteral("en-US")).steps.isEmpty())
                << "a done run is not cut off";
            continue;
        }
        ASSERT_EQ(output.steps.size(), 1) << c.content;
        EXPECT_EQ(output.steps[0].stepType, QStringLiteral("result"));
        EXPECT_EQ(output.steps[0].content, c.answer);
        EXPECT_EQ(output.text, c.answer);
    }

    // The errorCode picks the localized message even though the text mentions 401, and the action
    // follows on its own line.
    RunEventTranslator failing;
    const auto failed = failing.handle(event(
        R"({"event":"error","content":"HTTP 401 from upstream","errorCode":"provider_rate_limited","action":"Wait a minute."})"));
    // The same worded message is both the reply text and the failed step's error.
    const QString expected = t(QStringLiteral("providerRateLimited")) + QStringLiteral("\nWait a minute.");
    EXPECT_EQ(failed.text, expected);
    ASSERT_EQ(failed.steps.size(), 1);
    EXPECT_EQ(failed.steps[0].error, expected);
    EXPECT_EQ(failed.steps[0].status, QStringLiteral("failure"));
    EXPECT_TRUE(failing.finish(QStringLiteral("en-US")).steps.isEmpty())
        << "a failure is not an interruption";
}

TEST(RunEvents, ARunCutOffAfterItsStepsSaysSoInTheRequestsLanguage)
{
    // Each language gets a fresh run; two open calls followed by finish, with no done or error, is
    // what counts as cut off.
    for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("zh-CN")}) {
        LiveRun run;
        run.feed(event(R"({"event":"tool_call","toolCallId":"a","toolName":"executeCommand"})"));
        run.feed(event(R"({"event":"tool_call","toolCallId":"b","toolName":"executeCommand"})"));
        run.finish(language);
        // Two call steps plus one appended result step marked as failure.
        ASSERT_EQ(run.steps.size(), 3);
        EXPECT_EQ(run.steps[2].stepType, QStringLiteral("result"));
        EXPECT_EQ(run.steps[2].status, QStringLiteral("failure"));
        EXPECT_EQ(run.steps[2].content, RunEventTranslator::interruptionNotice(language));
        // replyText holds the notice as well, so the reply of a cut-off run is the notice alone.
        EXPECT_EQ(run.translator.replyText(), RunEventTranslator::interruptionNotice(language));
    }
    // The zh-CN notice begins with a fixed prefix, which shows the language argument really picks
    // the text.
    EXPECT_TRUE(RunEventTranslator::interruptionNotice(QStringLiteral("zh-CN"))
                    .startsWith(QStringLiteral("AI 流式连接")));

    // A run with no events gets no notice on finish, since there is no step to have been cut off.
    LiveRun empty;
    empty.finish(QStringLiteral("en-US"));
    EXPECT_TRUE(empty.steps.isEmpty());
    EXPECT_TRUE(empty.texts.isEmpty());
}

TEST(RunEvents, ReplayMergesUpdatesAndNamesEveryActionsCommand)
{
    const QList<QJsonObject> events = {
        event(R"({"event":"text","fullText":"ignored in replay"})"),
        event(
            R"({"event":"tool_call","toolCallId":"c1","toolName":"executeCommand","toolInput":"du -sh /var"})"),
        event(R"({"event":"tool_result","toolCallId":"c1","content":"4G /var"})"),
        event(
            R"({"event":"user_action_required","toolCallId":"c1","userActionRequired":{"mode":"approval","command":"rm -rf /var/tmp/big"}})"),
        event(R"({"event":"done","content":"{\"assistantContent\":\"Disk is full of logs.\"}"})"),
    };
    // replayRunEvents takes the whole list at once and returns the merged steps; the text event
    // adds nothing.
    const QList<RunStep> steps = replayRunEvents(events);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].stepIndex, 1);
    EXPECT_EQ(steps[0].toolResult, QStringLiteral("4G /var"));
    // Unlike a live run, where a known step keeps its text on a later action request, replay
    // replaces the content with the request's command.
    EXPECT_EQ(steps[0].content, QStringLiteral("rm -rf /var/tmp/big"));
    // The pending request keeps the step in progress even after its successful result.
    EXPECT_EQ(steps[0].status, QStringLiteral("in_progress"));
    EXPECT_EQ(steps[1].stepType, QStringLiteral("result"));
    EXPECT_EQ(steps[1].content, QStringLiteral("Disk is full of logs."));
    // One unanswered call in, one step out: replay appends no result step for an unfinished run.
    EXPECT_TRUE(replayRunEvents({event(R"({"event":"tool_call","toolCallId":"x"})")}).size() == 1)
        << "a replay is never cut off";
}

// classifyAgentError returns the localized message for a known code or a recognized phrase in the
// text, or else the text itself.
TEST(AgentErrors, TheServicesCodeDecidesBeforeTheWords)
{
    struct Case
    {
        QString text;
        QString code;
        QString key; // empty: the text as it stands
    };
    // Without a code the words decide: an authentication phrase, a 404, a 429, a content-filter
    // mark or a timeout each map to one message, and anything else passes through unchanged.
    const QList<Case> cases = {
        {QStringLiteral("Authentication failed for model"), {}, QStringLiteral("providerAuthFailed")},
        {QStringLiteral("HTTP 404: Not Found"), {}, QStringLiteral("providerNotFound")},
        {QStringLiteral("upstream said 429"), {}, QStringLiteral("providerRateLimited")},
        {QStringLiteral("blocked by CONTENT_FILTER"), {}, QStringLiteral("providerRejected")},
        {QStringLiteral("socket timed out"), {}, QStringLiteral("providerTimeout")},
        {QStringLiteral("bad parameter"), {}, QString()},
        // A code wins over words that point elsewhere; a code alone says bad request.
        {QStringLiteral("read timed out after 401 retries"), QStringLiteral("provider_not_found"),
         QStringLiteral("providerNotFound")},
        {QStringLiteral("something"), QStringLiteral("provider_bad_request"),
         QStringLiteral("providerBadRequest")},
        {QStringLiteral("a 404 in a message of an unknown code"), QStringLiteral("engine_busy"), QString()},
    };
    // The expected value is the localized text for the case's key, or the input unchanged when
    // there is no key; the last case shows an unknown code does not fall back to the words, since
    // its 404 is left unread.
    for (const Case &c : cases)
        EXPECT_EQ(classifyAgentError(c.text, c.code), c.key.isEmpty() ? c.text : t(c.key))
            << qPrintable(c.text);
    // The optional third argument is appended after a newline, also when the text itself passes
    // through unworded.
    EXPECT_EQ(classifyAgentError(QStringLiteral("odd"), {}, QStringLiteral("Retry.")),
              QStringLiteral("odd\nRetry."));
}

TEST(ToolOutput, JsonObjectsGiveTextAndApprovalPlainTextStaysText)
{
    // Blank input gives empty text.
    EXPECT_EQ(parseToolOutput(QStringLiteral("  ")).text, QString());
    // Non-object JSON is kept as trimmed text and reports no approval value at all, nullopt rather
    // than false.
    EXPECT_EQ(parseToolOutput(QStringLiteral(" [1,2] ")).text, QStringLiteral("[1,2]"));
    EXPECT_EQ(parseToolOutput(QStringLiteral(" [1,2] ")).requiresApproval, std::nullopt);
    // In an object, message outranks content.
    EXPECT_EQ(parseToolOutput(QStringLiteral(R"({"message":"m","content":"c"})")).text, QStringLiteral("m"));
    // A non-string output is skipped and content is used.
    EXPECT_EQ(parseToolOutput(QStringLiteral(R"({"output":5,"content":"c"})")).text, QStringLiteral("c"));
    // An object with none of the text fields is shown whole, and being an object it reports
    // requiresApproval as false rather than unset.
    const ToolOutput whole = parseToolOutput(QStringLiteral(R"({"exitCode":0})"));
    EXPECT_EQ(whole.text, QStringLiteral(R"({"exitCode":0})"));
    EXPECT_EQ(whole.requiresApproval, false);
    const ToolOutput noMode =
        parseToolOutput(QStringLiteral(R"({"output":"x","userActionRequired":{"command":"ls"}})"));
    // A request without a mode is dropped, as a mode-less user_action_required event is ignored in
    // the translator.
    EXPECT_EQ(noMode.userActionRequired, std::nullopt);
}

TEST(NdjsonLines, ChunksMaySplitCharactersAndLinesAnywhere)
{
    // Seven lines: a text event with multi-byte characters, a "data: " prefixed line, a blank CRLF
    // line, non-JSON, a padded done line ending in CRLF, a JSON array and a last line with no
    // newline; only the first and the padded done line become objects.
    const QByteArray stream = QByteArrayLiteral("{\"event\":\"text\",\"fullText\":\"磁盘已满 ✓\"}\n"
                                                "data: {\"event\":\"heartbeat\"}\n"
                                                "\r\n"
                                                "not json\n"
                                                "  {\"event\":\"done\",\"content\":\"ok\"}  \r\n"
                                                "[1]\n"
                                                "{\"event\":\"unterminated\"}");
    // Every way of cutting the bytes in two or three gives the same two events; the last piece never counts.
    for (qsizetype first = 0; first <= stream.size(); ++first) {
        // The second cut sits at the first, one or three bytes past it, or at the end, so pieces
        // may be empty and cuts may land inside a multi-byte character.
        for (qsizetype second : {first, first + 1, first + 3, stream.size()}) {
            // first + 3 can pass the end when first is near it; clamping keeps the mid calls
            // within the stream.
            second = std::min(second, stream.size());
            NdjsonLines lines;
            QList<QJsonObject> objects;
            // A line split across feeds is emitted only by the feed that brings its newline.
            objects += lines.feed(stream.left(first)).objects;
            objects += lines.feed(stream.mid(first, second - first)).objects;
            objects += lines.feed(stream.mid(second)).objects;
            // The unterminated last line is never emitted, because no further bytes end it.
            ASSERT_EQ(objects.size(), 2) << first << " " << second;
            EXPECT_EQ(objects[0].value(QStringLiteral("fullText")).toString(), QStringLiteral("磁盘已满 ✓"));
            EXPECT_EQ(objects[1].value(QStringLiteral("event")).toString(), QStringLiteral("done"));
        }
    }
}
