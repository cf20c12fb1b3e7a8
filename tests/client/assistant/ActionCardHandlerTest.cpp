// What an action card's buttons do: the terminal writes (to the run's own terminal, checked), the recorded
// answer, the follow-up texts, and the refusals.
#include "actions/ActionCardHandler.h"

#include "actions/FollowUpTexts.h"
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "conversation/AgentStore.h"
#include "conversation/MessageText.h"
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/client/ClientHarness.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Each case starts from one assistant message in a fresh draft conversation. The message holds one
// tool_call step that waits for a manual command. The handler gets fake operations that only
// record what they were asked to do, so tests can check writes, follow-ups and recorded
// resolutions.
class ActionCardHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = store.createLocalDraftSession(QStringLiteral("ssh_ops"));
        step.stepType = QStringLiteral("tool_call");
        step.stepIndex = 1;
        step.toolCallId = QStringLiteral("call-1");
        step.runId = QStringLiteral("run-1");
        step.connectionId = QStringLiteral("conn-web");
        // The step carries term-old, but the lookup returns term-live, and the expected writes go
        // to term-live. The terminal used is the one looked up, not the step's stored session id.
        step.terminalSessionId = QStringLiteral("term-old");
        request.mode = QStringLiteral("manual_command");
        request.command = QStringLiteral("rm /var/log/big.log");
        step.userActionRequired = request;
        store.addMessage(
            session,
            ChatMessage {QStringLiteral("a1"), QStringLiteral("assistant"), QString(), 0, {}, {step}});
    }

    // Built in aggregate order: a terminal lookup that records the connection id and returns
    // terminal, and a write that records "session <- input" and returns writeError, where empty
    // means success. Then come the follow-up sink, a no-argument callback counted in drops, and a
    // copy sink.
    ActionCardHandler::Operations operations()
    {
        return {[this](RunStep asked) -> QCoro::Task<std::optional<QString>> {
                    askedFor = asked.connectionId;
                    std::optional<QString> found = terminal;
                    co_return found;
                },
                [this](QString terminalSession, QString input) -> QCoro::Task<QString> {
                    writes << terminalSession + QStringLiteral(" <- ") + input;
                    QString error = writeError;
                    co_return error;
                },
                [this](const QString &text) { followUps << text; }, [this] { ++drops; },
                [this](const QString &text) { copied << text; }};
    }

    // Runs the event loop until the handler's task finishes and returns its outcome.
    ActionCardHandler::Outcome press(const QString &kind, const ActionRequest &asked)
    {
        return QCoro::waitFor(handler.handle(step, asked, kind));
    }
    QString resolution() const
    {
        // Reads the first step of the first message. It is empty while nothing has been recorded.
        return store.session(session)->messages[0].steps[0].userActionRequired->resolution;
    }

    test::ClientHarness harness {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2")};
    AgentApi api {*harness.api};
    MemoryKeyValueStorage storage;
    AgentStore store {api, storage};
    // operations() captures this, and its lambdas read terminal and writeError only when called.
    // Declaring those members after handler is therefore harmless.
    ActionCardHandler handler {store, operations()};
    QString session;
    RunStep step;
    ActionRequest request;

    std::optional<QString> terminal = QStringLiteral("term-live");
    QString writeError;
    std::optional<QString> askedFor;
    QStringList writes;
    QStringList followUps;
    QStringList copied;
    int drops = 0;
};

TEST_F(ActionCardHandlerTest, EachButtonWritesRecordsAndTellsTheAgent)
{
    struct Case
    {
        QString kind;
        // An empty field in a case means the handler must not do that part at all.
        QString write; // empty: nothing written
        QString resolution; // empty: nothing recorded
        QString followUp; // empty: nothing sent
    };
    const QString command = request.command;
    const QList<Case> cases = {
        {QStringLiteral("continue"), {}, QStringLiteral("confirmed"), followUpText::confirm(command)},
        {QStringLiteral("manual_done"), {}, QStringLiteral("manual_done"), followUpText::doneByHand(command)},
        {QStringLiteral("manual_execute"), QStringLiteral("term-live <- ") + command + QLatin1Char('\n'),
         QStringLiteral("manual_executed"), followUpText::sentToTerminal(command)},
        {QStringLiteral("stdin_yes"), QStringLiteral("term-live <- y\n"), QStringLiteral("stdin_sent"),
         QStringLiteral(
             "[CORVANE_ACTION_STDIN_SENT]\n已向当前 SSH 终端发送 y，请继续读取输出并判断下一步。")},
        {QStringLiteral("stdin_no"), QStringLiteral("term-live <- n\n"), QStringLiteral("stdin_sent"),
         followUpText::terminalInputSent(QStringLiteral("n"))},
        {QStringLiteral("stdin_enter"), QStringLiteral("term-live <- \n"), QStringLiteral("stdin_sent"),
         followUpText::terminalInputSent(QStringLiteral("Enter"))},
        {QStringLiteral("cancel"), {}, QStringLiteral("canceled"), {}},
        {QStringLiteral("copy"), {}, {}, {}},
    };
    for (const Case &c : cases) {
        // SetUp runs again to add a new draft with an unanswered card. writes and followUps are
        // cleared for each case. askedFor, drops and copied build up over all cases and are
        // checked after the loop.
        SetUp(); // a fresh pending card in a fresh conversation
        writes.clear();
        followUps.clear();
        const ActionCardHandler::Outcome outcome = press(c.kind, request);
        EXPECT_FALSE(outcome.error) << qPrintable(c.kind);
        EXPECT_EQ(writes, c.write.isEmpty() ? QStringList() : QStringList {c.write}) << qPrintable(c.kind);
        EXPECT_EQ(resolution(), c.resolution) << qPrintable(c.kind);
        EXPECT_EQ(followUps, c.followUp.isEmpty() ? QStringList() : QStringList {c.followUp})
            << qPrintable(c.kind);
    }
    EXPECT_EQ(askedFor, QStringLiteral("conn-web")) << "the terminal is looked up for the run's connection";
    // Exactly one of the eight kinds triggers the counted callback.
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(copied, QStringList {request.command});
    EXPECT_EQ(
        followUpText::confirm(QStringLiteral("ls")),
        QStringLiteral(
            "[CORVANE_ACTION_CONFIRM]"
            "\n我已选择继续执行这条命令。只允许执行下面这一条命令，不要扩大范围：\n\n```bash\nls\n```"));
    // The follow-ups read back as the answers they are.
    EXPECT_EQ(parseActionAnswer(followUpText::sentToTerminal(QStringLiteral("ls")))->resolution,
              QStringLiteral("manual_done"));
    EXPECT_EQ(parseActionAnswer(followUpText::confirm(QStringLiteral("ls")))->command, QStringLiteral("ls"));
}

TEST_F(ActionCardHandlerTest, AFailedOrImpossibleWriteIsShownAndNotReported)
{
    // A failed write returns an error that includes the write's message. Nothing is recorded and
    // no follow-up is sent.
    writeError = QStringLiteral("session closed");
    ActionCardHandler::Outcome outcome = press(QStringLiteral("manual_execute"), request);
    EXPECT_EQ(outcome.error,
              t(QStringLiteral("actionTerminalWriteFailed"),
                {{QStringLiteral("error"), QStringLiteral("session closed")}}));
    EXPECT_EQ(resolution(), QString());
    EXPECT_TRUE(followUps.isEmpty());

    writeError.clear();
    // With no terminal found, the handler reports that none is available. The one entry in writes
    // comes from the failed attempt above.
    terminal.reset();
    outcome = press(QStringLiteral("stdin_enter"), request);
    EXPECT_EQ(outcome.error, t(QStringLiteral("actionTerminalUnavailable")));
    EXPECT_TRUE(writes.size() == 1 && followUps.isEmpty() && resolution().isEmpty());

    // Reported through the cards' handler as well.
    QStringList shown;
    QObject::connect(&handler, &ActionCardHandler::failed, [&](const QString &message) { shown << message; });
    // handler() returns a callback that starts the work without waiting and reports failure
    // through the failed signal. qWaitFor spins the event loop until that signal arrives.
    handler.handler()(step, request, QStringLiteral("stdin_no"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 2000));
    EXPECT_EQ(shown, QStringList {t(QStringLiteral("actionTerminalUnavailable"))});
}

TEST_F(ActionCardHandlerTest, ControlCharactersAreNeverWritten)
{
    // Each command holds one control character: carriage return, escape, ETX, DEL, or the single
    // C1 character U+009B. Every one of them is refused before any write.
    for (const QString &bad : {QStringLiteral("ls\r"), QStringLiteral("echo \x1b[2J"),
                               QStringLiteral("cat\x03"), QStringLiteral("a\x7f"), QString(QChar(0x9b))}) {
        ActionRequest asked = request;
        asked.command = bad;
        const ActionCardHandler::Outcome outcome = press(QStringLiteral("manual_execute"), asked);
        EXPECT_EQ(outcome.error, t(QStringLiteral("actionCommandHasControlCharacters")));
    }
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(followUps.isEmpty());
    // A newline, a tab and non-ASCII letters are not refused, so multi-line scripts can still be
    // written.
    EXPECT_TRUE(isWritableCommand(QStringLiteral("for f in *; do\n\techo \"$f\" 磁盘\ndone")));
}

TEST_F(ActionCardHandlerTest, WithoutAConversationTheAgentIsStillTold)
{
    // With no current conversation, the follow-up is still sent, but there is no card in which to
    // record a resolution.
    store.setCurrentSession(std::nullopt);
    press(QStringLiteral("continue"), request);
    EXPECT_EQ(followUps.size(), 1);
    EXPECT_EQ(resolution(), QString());
}

} // namespace
