// The send flow without widgets: the composed message, a draft becoming a service session, the terminal
// binding, a run's updates, stopping (each run with its own token) and follow-ups queued in order.
#include "chat/ChatRunController.h"

#include "RecordingAgentApi.h"
#include "actions/FollowUpTexts.h"
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/client/ClientHarness.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::client::fakes::RecordingAgentApi;
using brivane::client::fakes::kWeb;

namespace {

// Builds a step shaped like a live tool call that is still in progress. Steps that share an index
// are expected to merge into one card, so a second report for index 1 adds to the first step and
// does not add a new one.
RunStep step(int index, const QString &content)
{
    RunStep s;
    s.stepType = QStringLiteral("tool_call");
    s.stepIndex = index;
    s.content = content;
    s.status = QStringLiteral("in_progress");
    return s;
}

// Every member refers to members declared above it, and C++ builds members in declaration order.
// Harness, api, store and context must therefore stay ahead of the controller.
class ChatRunControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loads the fake's single agent and opens a local draft, so each case's first send has to
        // turn the draft into service session "srv-1".
        QCoro::waitFor(store.fetchAgents());
        store.createLocalDraftSession(QStringLiteral("ssh_ops"));
    }

    // Dereferences without a check. These helpers rely on SetUp having made a current session, and
    // `last()` also needs at least one message.
    const ChatSession &current() const { return *store.currentSession(); }
    const ChatMessage &last() const { return current().messages.last(); }
    // Blocks on the send coroutine and reports only whether a run started. It is false while
    // another run is still going.
    bool sendNow(const QString &text) { return QCoro::waitFor(controller.send(text)).started; }

    test::ClientHarness harness {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2")};
    RecordingAgentApi api {*harness.api};
    MemoryKeyValueStorage storage;
    AgentStore store {api, storage};
    ChatContextStore context;
    std::optional<ServerFacts> target = kWeb;
    std::optional<QString> terminal = QStringLiteral("term-1");
    // Maps a terminal session id to the connection that owns it. `value()` yields nullopt for
    // terminals that are not listed.
    QHash<QString, std::optional<QString>> terminalOwners;
    // The targets are lambdas that read the fixture's fields on every call, so a case can switch
    // the selected server or terminal between sends without rebuilding the controller. The
    // sign-out reset is passed so that a sign-out reaches this controller.
    ChatRunController controller {store, api, context,
                                  ChatTargets {[this] { return target; }, [this] { return terminal; },
                                               [this](const QString &id) {
                                                   // The server lookup knows only the selected target.
                                                   // For "conn-web" it returns kWeb, and for any other
                                                   // id, such as "conn-db", it returns nullopt.
                                                   return target && target->connectionId == id ? target
                                                                                               : std::nullopt;
                                               },
                                               [this](const QString &session) { return terminalOwners.value(session); }},
                                  &harness.api->signOutReset()};
};

} // namespace

// `sent` is what goes to the agent and `displayed` is what the chat shows. The sent text starts
// with a server line built from kWeb's name, user, host and port. It quotes every context body in
// full, with "---" between bodies. The displayed text shows each tag title, the terminal selection
// cut to three lines joined by spaces, and the file body cut to 80 characters plus "...".
TEST(ComposedMessage, ContextImagesAndTheServerLine)
{
    // The line is 100 characters long, so the cut to 80 in the displayed text is visible while the
    // sent text keeps all 100.
    const QString longLine = QString(100, QLatin1Char('x'));
    ComposeInput input {QStringLiteral("why is the disk full?"),
                        {{QStringLiteral("Terminal output"), QStringLiteral("line 1\nline 2\nline 3\nline 4"),
                          InputTagType::TerminalSelection},
                         {QStringLiteral("app.conf"), longLine, InputTagType::File}},
                        {},
                        kWeb};
    const ComposedMessage message = composeMessage(input);
    EXPECT_EQ(
        message.sent,
        QStringLiteral("Current server：web (me@10.0.0.5:2222)\n\nwhy is the disk full?\n\n"
                       "**Reference context：**\n> line 1\n> line 2\n> line 3\n> line 4\n> \n> ---\n> \n> ") +
            longLine);
    EXPECT_EQ(message.displayed,
              QStringLiteral("why is the disk full?\n\n> **Terminal output**\n> line 1 line 2 line 3\n>\n"
                             "> **app.conf**\n> ") +
                  QString(80, QLatin1Char('x')) + QStringLiteral("..."));

    ImageAttachment image;
    image.name = QStringLiteral("disk.png");
    image.mimeType = QStringLiteral("image/png");
    image.size = 1536;
    // An empty text with no target falls back to a fixed request and sends no server line.
    // Attachments are listed only in the sent text, and 1536 bytes shows as "1.5 KB".
    const ComposedMessage picture = composeMessage({QString(), {}, {image}, std::nullopt});
    EXPECT_EQ(picture.sent,
              QStringLiteral(
                  "Please review this image\n\n**Image attachments：**\n> 1. disk.png (image/png, 1.5 KB)"));
    EXPECT_EQ(picture.displayed, QStringLiteral("Please review this image"));

    // A follow-up answer still carries the server line when it is sent. The chat shows it in a
    // readable form with the command in a bash block.
    const ComposedMessage answer =
        composeMessage({followUpText::confirm(QStringLiteral("rm a.log")), {}, {}, kWeb});
    EXPECT_TRUE(answer.sent.startsWith(QStringLiteral("Current server：web")));
    EXPECT_EQ(answer.displayed, QStringLiteral("Continue selected\n\n```bash\nrm a.log\n```"));
    // With no target the displayed text is only the readable form of the manual-done answer.
    EXPECT_EQ(composeMessage({followUpText::doneByHand(QStringLiteral("x")), {}, {}, {}}).displayed,
              QStringLiteral("Manual action completed, continue checks"));
    EXPECT_EQ(formatByteSize(512), QStringLiteral("512 B"));
    // 3 * 1024 * 1024 / 2 is 1572864 bytes, which is 1.5 MiB and is shown as "1.5 MB".
    EXPECT_EQ(formatByteSize(3 * 1024 * 1024 / 2), QStringLiteral("1.5 MB"));
}

TEST_F(ChatRunControllerTest, ASendStartsARunInTheTargetTerminalAndFillsTheAnswer)
{
    // A tag already held by the context is merged with the chips passed to `send`. The surrounding
    // spaces of the typed text are trimmed away.
    context.addInputTag(QStringLiteral("nginx.conf"), QStringLiteral("worker_processes 4;"),
                        InputTagType::File);
    ASSERT_TRUE(QCoro::waitFor(
                    controller.send(QStringLiteral("  why is the disk full?  "),
                                    {{QStringLiteral("df"), QStringLiteral("/ 97%"), InputTagType::Custom}}))
                    .started);
    EXPECT_EQ(current().id, QStringLiteral("srv-1")) << "the draft became a service session";
    ASSERT_EQ(api.runs.size(), 1);
    const auto &run = api.runs[0];
    EXPECT_EQ(run.session, QStringLiteral("srv-1"));
    EXPECT_EQ(run.terminal, QStringLiteral("term-1"));
    EXPECT_TRUE(run.message.startsWith(
        QStringLiteral("Current server：web (me@10.0.0.5:2222)\n\nwhy is the disk full?")));
    EXPECT_TRUE(run.message.contains(QStringLiteral("> worker_processes 4;\n> \n> ---\n> \n> / 97%")))
        << "chips go with the tags";
    // Sending uses up the input tags and binds the new service session to the terminal the run
    // used.
    EXPECT_TRUE(context.state().inputTags.isEmpty());
    ASSERT_TRUE(context.state().activeBinding);
    EXPECT_EQ(context.state().activeBinding->chatSessionId, QStringLiteral("srv-1"));
    EXPECT_EQ(context.state().activeBinding->terminalSessionId, QStringLiteral("term-1"));

    // Two messages: the user's displayed text, then the assistant message that the run fills in.
    ASSERT_EQ(current().messages.size(), 2);
    EXPECT_TRUE(current().messages[0].content.startsWith(
        QStringLiteral("why is the disk full?\n\n> **nginx.conf**")));
    EXPECT_TRUE(store.state().isLoading);
    EXPECT_TRUE(controller.busy());
    EXPECT_FALSE(sendNow(QStringLiteral("second"))) << "one run at a time";

    // The second report for index 1 has no content, only a tool result. The controller merges it
    // into the existing step, keeping "df -h" and adding the result.
    run.callbacks.onStep(step(1, QStringLiteral("df -h")));
    RunStep result = step(1, QString());
    result.content.reset();
    result.toolResult = QStringLiteral("/ 97%");
    run.callbacks.onStep(result);
    run.callbacks.onText(QStringLiteral("Logs"));
    ASSERT_EQ(last().steps.size(), 1);
    EXPECT_EQ(last().steps[0].content, QStringLiteral("df -h"));
    EXPECT_EQ(last().steps[0].toolResult, QStringLiteral("/ 97%"));
    EXPECT_EQ(last().steps[0].connectionId, QStringLiteral("conn-web"))
        << "a card of this run writes to its server";
    EXPECT_EQ(last().steps[0].terminalSessionId, QStringLiteral("term-1"));
    EXPECT_EQ(last().content, QStringLiteral("Logs"));
    // The final answer replaces the streamed text and clears both loading and busy.
    run.callbacks.onDone(QStringLiteral("Logs fill the disk."));
    EXPECT_EQ(last().content, QStringLiteral("Logs fill the disk."));
    EXPECT_FALSE(store.state().isLoading);
    EXPECT_FALSE(controller.busy());

    // The terminal on screen belongs to another server than the selected one: the run acts on its owner.
    terminal = QStringLiteral("term-db");
    terminalOwners.insert(QStringLiteral("term-db"), QStringLiteral("conn-db"));
    ASSERT_TRUE(sendNow(QStringLiteral("and now?")));
    api.runs.last().callbacks.onStep(step(1, QStringLiteral("uptime")));
    EXPECT_EQ(last().steps[0].connectionId, QStringLiteral("conn-db"));
    EXPECT_EQ(last().steps[0].terminalSessionId, QStringLiteral("term-db"));
    // An error ends the run, and the assistant message shows it with a "Request failed: " prefix.
    api.runs.last().callbacks.onError(QStringLiteral("Network error"));
    EXPECT_EQ(last().content, QStringLiteral("Request failed: Network error"));
    // The second send reused "srv-1", so the fake's session counter is still 1.
    EXPECT_EQ(api.sessions, 1) << "a service session is made once";
}

TEST_F(ChatRunControllerTest, AStoppedRunChangesNothingAndCannotStopTheNextOne)
{
    ASSERT_TRUE(sendNow(QStringLiteral("first")));
    // Queued because a run is in progress.
    controller.sendFollowUp(QStringLiteral("waiting"));
    // Stopping marks the answer "Cancelled", asks the service to cancel "srv-1" and calls the
    // run's local Cancel closure, which sets its flag.
    QCoro::waitFor(controller.stop());
    EXPECT_EQ(last().content, QStringLiteral("Cancelled"));
    EXPECT_EQ(api.cancelRequests, QStringList {QStringLiteral("srv-1")});
    EXPECT_TRUE(*api.runs[0].cancelled);
    EXPECT_TRUE(controller.queuedFollowUps().isEmpty()) << "stopping drops the waiting follow-ups";
    EXPECT_FALSE(controller.busy());

    // Late reports of the stopped run go nowhere.
    api.runs[0].callbacks.onText(QStringLiteral("late text"));
    api.runs[0].callbacks.onStep(step(1, QStringLiteral("late step")));
    api.runs[0].callbacks.onDone(QStringLiteral("late answer"));
    EXPECT_EQ(last().content, QStringLiteral("Cancelled"));
    EXPECT_TRUE(last().steps.isEmpty());

    ASSERT_TRUE(sendNow(QStringLiteral("second")));
    // A late error from the first run must not end the second one.
    api.runs[0].callbacks.onError(QStringLiteral("stopped run failing late"));
    EXPECT_TRUE(controller.busy()) << "the old run's end does not end the new one";
    // Waits past any delayed local abort that the stop scheduled, with a 200 ms margin, to show
    // that such an abort never reaches the second run's Cancel closure.
    QTest::qWait(ChatRunController::LOCAL_ABORT_DELAY_MS + 200);
    EXPECT_FALSE(*api.runs[1].cancelled);
    api.runs[1].callbacks.onText(QStringLiteral("second answer"));
    EXPECT_EQ(last().content, QStringLiteral("second answer"));
}

TEST_F(ChatRunControllerTest, FollowUpsWaitInOrderAndGoOneAfterAnother)
{
    ASSERT_TRUE(sendNow(QStringLiteral("delete the big log")));
    controller.sendFollowUp(followUpText::confirm(QStringLiteral("rm big.log")));
    controller.sendFollowUp(followUpText::terminalInputSent(QStringLiteral("y")));
    // Lets the event loop turn. The queued follow-ups must still wait, because the first run has
    // not ended.
    QTest::qWait(20);
    EXPECT_EQ(api.runs.size(), 1);

    // An empty final answer still ends the run. The next follow-up starts asynchronously, so the
    // case polls for up to 2000 ms.
    api.runs[0].callbacks.onDone(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.runs.size() == 2; }, 2000));
    // The sent text carries the action marker, while message index 2 (after the first user and
    // assistant pair) shows the readable form.
    EXPECT_TRUE(api.runs[1].message.contains(QStringLiteral("[CORVANE_ACTION_CONFIRM]")));
    EXPECT_EQ(current().messages[2].content, QStringLiteral("Continue selected\n\n```bash\nrm big.log\n```"));
    QTest::qWait(20);
    EXPECT_EQ(api.runs.size(), 2) << "the next waits for this run";

    api.runs[1].callbacks.onDone(QStringLiteral("Deleted."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.runs.size() == 3; }, 2000));
    EXPECT_TRUE(api.runs[2].message.contains(QStringLiteral("[CORVANE_ACTION_STDIN_SENT]")));

    // Idle: a follow-up goes on the next turn.
    api.runs[2].callbacks.onDone(QString());
    controller.sendFollowUp(QStringLiteral("one more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.runs.size() == 4; }, 2000));
}

TEST_F(ChatRunControllerTest, SignOutAbandonsTheRunAndItsFollowUps)
{
    ASSERT_TRUE(sendNow(QStringLiteral("first")));
    controller.sendFollowUp(QStringLiteral("waiting"));
    // Sign-out with cause EXPIRED aborts the run locally and drops the queue, but sends no cancel
    // request to the service.
    harness.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    EXPECT_TRUE(*api.runs[0].cancelled);
    EXPECT_FALSE(controller.busy());
    EXPECT_TRUE(controller.queuedFollowUps().isEmpty());
    EXPECT_TRUE(api.cancelRequests.isEmpty()) << "nothing is asked of the service for a signed-out user";
}
