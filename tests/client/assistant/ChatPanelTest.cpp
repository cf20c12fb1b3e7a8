// The chat panel on real widgets against a scripted agent: sending and the streaming answer, the send keys,
// stopping, card buttons writing into the run's terminal, reopening a conversation from the history, the
// composer's images and context chips, and screenshots.
#include "panel/ChatPanel.h"

#include "RecordingAgentApi.h"
#include "actions/ActionCardHandler.h"
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "i18n/LanguageStore.h"
#include "panel/ComposerEdit.h"
#include "panel/ContextGauge.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/Screenshot.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/ActionCard.h"
#include "views/ConversationView.h"
#include "views/MarkdownText.h"
#include "views/MessageView.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

// Lets GoogleTest print QString values as quoted text in failure messages. It is found by
// argument-dependent lookup because it sits in the same global namespace as QString.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane;
using namespace brivane::client;
using brivane::client::fakes::RecordingAgentApi;
using brivane::client::fakes::kWeb;

namespace {

// Pumps the event loop in 20 ms slices until the predicate holds or the timeout passes. The fake
// agent's callbacks and the panel's coroutines only advance while events are processed. The result
// is the predicate checked one last time, so a condition that turns true just as time runs out
// still counts.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Builds an in-progress executeCommand step that needs approval and carries a manual_command
// request for the given command. An empty resolution leaves the request unanswered. The
// screenshots pass "confirmed" to draw a card that was already answered.
RunStep cardStep(int index, const QString &command, const QString &resolution = {})
{
    RunStep s;
    s.stepType = QStringLiteral("tool_call");
    s.stepIndex = index;
    s.toolName = QStringLiteral("executeCommand");
    s.status = QStringLiteral("in_progress");
    s.requiresApproval = true;
    ActionRequest request;
    request.mode = QStringLiteral("manual_command");
    request.command = command;
    request.reason = QStringLiteral("frees 38 GB");
    request.riskType = QStringLiteral("DELETE_FILE");
    request.resolution = resolution;
    s.userActionRequired = request;
    return s;
}

// A solid 80×60 picture, enough to give the paste path real image data.
QImage testImage(const QColor &colour)
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Builds the attachment the way a paste does: the image goes into mime data and through
// ComposerEdit::imagesOf, and only the first result is kept. The hue differs per n; for example, n
// = 2 gives hue 80 and n = 10 wraps to 40. The image-limit test relies on a second call with the
// same n giving an equal id.
ImageAttachment imageAttachment(int n)
{
    QMimeData data;
    data.setImageData(testImage(QColor::fromHsv(n * 40 % 360, 160, 220)));
    ImageAttachment image = ComposerEdit::imagesOf(data, 1000 + n).value(0);
    image.id += QString::number(n);
    return image;
}

// One successful terminal write: the terminal it went to and the exact input sent.
struct Written
{
    QString terminal;
    QString input;
};

// Wires real stores, controller, card handler and panel against a recording fake agent. Members
// initialise in declaration order, and several depend on that order. The controller and panel call
// targets(), whose lambdas read target and terminal. The card handler's operations capture
// written, writeError and the controller, so these must be declared first. The panel comes last
// because it takes every other piece.
class ChatPanelTest : public ::testing::Test
{
protected:
    // English is set so the asserted labels match. The agent list is fetched synchronously so the
    // ssh_ops agent exists before the local draft session is created for it. The panel is shown so
    // visibility checks mean something.
    ChatPanelTest()
    {
        client.language->setLanguage(QStringLiteral("en-US"));
        QCoro::waitFor(store.fetchAgents());
        store.createLocalDraftSession(QStringLiteral("ssh_ops"));
        panel.resize(420, 760);
        panel.show();
        QCoreApplication::processEvents();
    }

    // Stands in for the handler's side effects. The terminal is taken from the step itself, and
    // writes are recorded instead of reaching a terminal. Follow-ups are handed to the real
    // controller, so they become runs the fake records.
    ActionCardHandler::Operations cardOperations()
    {
        ActionCardHandler::Operations operations;
        // The run's own terminal, as the locator gives it while it is live.
        operations.terminalFor = [](RunStep step) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> terminal = step.terminalSessionId;
            co_return terminal;
        };
        // A non-empty writeError simulates a failed write: nothing is recorded and the error text
        // is returned to the handler.
        operations.writeTerminal = [this](QString terminal, QString input) -> QCoro::Task<QString> {
            QString error = writeError;
            if (error.isEmpty())
                written.append({terminal, input});
            co_return error;
        };
        // Both follow-up operations forward to the controller, so a queued follow-up really goes
        // out as a new run.
        operations.sendFollowUp = [this](const QString &text) { controller.sendFollowUp(text); };
        operations.dropQueuedFollowUps = [this] { controller.dropQueuedFollowUps(); };
        return operations;
    }

    // Four callbacks that read the fixture's fields at call time: the current server, its
    // terminal, a lookup that finds the server only when its connectionId matches, and a
    // connection lookup that answers "conn-web" for any input. Tests change target or terminal and
    // then call refreshTargets so the panel rereads them.
    ChatTargets targets()
    {
        return {[this] { return target; }, [this] { return terminal; },
                [this](const QString &id) {
                    std::optional<ServerFacts> found;
                    if (target && target->connectionId == id)
                        found = target;
                    return found;
                },
                [](const QString &) { return std::optional<QString>(QStringLiteral("conn-web")); }};
    }

    // Dereferences the current session unchecked, which works because the constructor makes a
    // draft session current. last() also assumes the session has at least one message.
    const ChatSession &current() const { return *store.currentSession(); }
    const ChatMessage &last() const { return current().messages.last(); }

    // Focuses the composer first so the simulated key clicks land in it.
    void type(const QString &text)
    {
        panel.composer()->setFocus();
        QTest::keyClicks(panel.composer(), text);
    }
    void pressEnter(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel.composer(), Qt::Key_Return, modifiers);
    }
    // The first pass delivers queued signals. The flush pushes the conversation's pending changes
    // into widgets. The second pass handles whatever that flush posted. Assertions on shown text
    // read stale widgets without all three steps.
    void settle()
    {
        QCoreApplication::processEvents();
        panel.conversation()->flushPendingChanges();
        QCoreApplication::processEvents();
    }
    // Finds a button by object name and returns null when none exists. Callers dereference it
    // directly, so a renamed control makes the test crash rather than fail softly.
    QPushButton *button(const char *name) const
    {
        return panel.findChild<QPushButton *>(QLatin1String(name));
    }
    // Collects the plain text of each visible message body, so rendered Markdown is compared
    // without its markup. For example, "Looking at **the logs**" reads back as "Looking at the
    // logs".
    QStringList shownTexts() const
    {
        QStringList list;
        for (const MarkdownText *text : panel.conversation()->findChildren<MarkdownText *>()) {
            if (text->isVisibleTo(&panel))
                list.append(text->toPlainText());
        }
        return list;
    }
    // The first action card in the conversation, or null while none has been shown.
    ActionCard *card() const { return panel.conversation()->findChild<ActionCard *>(); }
    RecordingAgentApi::Started &run(int i) { return api.runs[i]; }

    test::ClientHarness client {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9")};
    ThemeStore themes {client.storage};
    AppSettingsStore settings {client.storage};
    AppearanceController appearance {*qApp, themes, settings};
    WorkbenchLook look {*client.language, themes, settings};
    // The fake records each started run with its message, terminal, callbacks and cancel flag,
    // plus every cancel request. The tests drive runs by calling those callbacks.
    RecordingAgentApi api {*client.api};
    // This storage is shared by the agent store and the panel, so the send-key test can read the
    // saved choice from it.
    MemoryKeyValueStorage storage;
    AgentStore store {api, storage};
    ChatContextStore context;
    // The target server and its terminal start connected and bound. Tests mutate these two fields
    // to simulate switching, closing or disconnecting.
    std::optional<ServerFacts> target = kWeb;
    std::optional<QString> terminal = QStringLiteral("term-1");
    // The controller is given the sign-out reset so that a sign-out can abandon its run.
    ChatRunController controller {store, api, context, targets(), &client.api->signOutReset()};
    QList<Written> written;
    QString writeError;
    ActionCardHandler cards {store, cardOperations()};
    ChatPanel panel {{look, *client.profile, storage, store, context, controller, cards, targets(),
                      &client.api->signOutReset()}};
};

} // namespace

// Checks the size estimate and the level it maps to. Tag contents count in full, and each gap
// between two tags adds 7 characters, while the text adds none. Two tags with "hello" give 5 + 30
// + 7 = 42, and three tags give 30 + 14. The percent cases pin the boundaries: 64% is still Low,
// 65% becomes High, 85% is Critical, and 40000 characters cap at 100.
TEST(ContextUsageEstimate, CountsTextTagsAndSeparatorsAgainstTheLimit)
{
    // Only the content length of a tag matters here, so the other fields stay empty.
    auto tag = [](qsizetype size) { return InputTag {{}, {}, QString(size, QLatin1Char('x'))}; };
    struct Case
    {
        QString text;
        QList<InputTag> tags;
        int characters;
        int percent;
        ContextUsage::Level level;
    };
    const Case cases[] = {
        {{}, {}, 0, 0, ContextUsage::Level::Low},
        {QStringLiteral("hello"), {tag(10), tag(20)}, 5 + 30 + 7, 0, ContextUsage::Level::Low},
        {{}, {tag(10), tag(10), tag(10)}, 30 + 2 * 7, 0, ContextUsage::Level::Low},
        {QString(20480, QLatin1Char('a')), {}, 20480, 64, ContextUsage::Level::Low},
        {QString(20800, QLatin1Char('a')), {}, 20800, 65, ContextUsage::Level::High},
        {QString(27040, QLatin1Char('a')), {}, 27040, 85, ContextUsage::Level::Critical},
        {QString(40000, QLatin1Char('a')), {}, 40000, 100, ContextUsage::Level::Critical},
    };
    // Each failure message carries the text length, which tells the cases apart.
    for (const Case &c : cases) {
        const ContextUsage usage = estimateContextUsage(c.text, c.tags);
        EXPECT_EQ(usage.characters, c.characters) << c.text.size();
        EXPECT_EQ(usage.percent, c.percent) << c.text.size();
        EXPECT_EQ(usage.level, c.level) << c.text.size();
    }
}

// With sendOnEnter on, plain Enter sends, and Shift or Ctrl breaks the line. With it off, Ctrl or
// Meta sends and plain Enter breaks the line. A keypad Enter counts as plain Enter.
TEST(ComposerEditKeys, TheChosenKeySendsAndTheOthersBreakTheLine)
{
    struct Case
    {
        bool sendOnEnter;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    const Case cases[] = {
        {true, Qt::NoModifier, true},       {true, Qt::ShiftModifier, false},
        {true, Qt::ControlModifier, false}, {false, Qt::NoModifier, false},
        {false, Qt::ControlModifier, true}, {false, Qt::MetaModifier, true},
        {false, Qt::ShiftModifier, false},  {true, Qt::KeypadModifier, true},
    };
    for (const Case &c : cases) {
        // A fresh editor for each case keeps the send counter and the text from leaking between
        // cases.
        ComposerEdit edit;
        edit.setSendOnEnter(c.sendOnEnter);
        int sent = 0;
        QObject::connect(&edit, &ComposerEdit::sendRequested, [&sent] { ++sent; });
        QTest::keyClicks(&edit, QStringLiteral("df"));
        QTest::keyClick(&edit, Qt::Key_Return, c.modifiers);
        EXPECT_EQ(sent, c.sends ? 1 : 0) << c.sendOnEnter << " " << int(c.modifiers);
        // Sending leaves the editor's text as it was, since clearing is the panel's job. A line
        // break adds exactly one line feed.
        EXPECT_EQ(edit.messageText(), c.sends ? QStringLiteral("df") : QStringLiteral("df\n"))
            << "a line break is a plain line feed";
    }
}

// Pasting rich text inserts only its plain text. Pasting an image emits an attachment and inserts
// nothing, even when the clipboard also offers text.
TEST(ComposerEditPaste, ImagesBecomeAttachmentsAndTextArrivesPlain)
{
    ComposerEdit edit;
    QList<ImageAttachment> pasted;
    QObject::connect(&edit, &ComposerEdit::imagesPasted,
                     [&pasted](const QList<ImageAttachment> &images) { pasted.append(images); });

    // QClipboard takes ownership of the mime data it is given, so no delete is needed.
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<b>disk</b> full"));
    html->setText(QStringLiteral("disk full"));
    QApplication::clipboard()->setMimeData(html, QClipboard::Clipboard);
    edit.paste();
    EXPECT_EQ(edit.messageText(), QStringLiteral("disk full"));
    EXPECT_TRUE(pasted.isEmpty());

    auto *picture = new QMimeData;
    picture->setImageData(testImage(Qt::red));
    picture->setText(QStringLiteral("ignored"));
    QApplication::clipboard()->setMimeData(picture, QClipboard::Clipboard);
    edit.paste();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(edit.messageText(), QStringLiteral("disk full")) << "nothing else is pasted with an image";
    // The first pasted image in an editor is numbered 1.
    EXPECT_EQ(pasted[0].name, QStringLiteral("pasted-image-1.png"));
    EXPECT_EQ(pasted[0].mimeType, QStringLiteral("image/png"));
    EXPECT_TRUE(pasted[0].id.startsWith(QStringLiteral("pasted_image_")));
    EXPECT_TRUE(pasted[0].dataUrl.startsWith(QStringLiteral("data:image/png;base64,")));
    // The recorded size is the byte count of the decoded base64 payload after the comma, not the
    // length of the data URL.
    EXPECT_EQ(pasted[0].size,
              QByteArray::fromBase64(pasted[0].dataUrl.section(QLatin1Char(','), 1).toLatin1()).size());
}

TEST_F(ChatPanelTest, SendShowsTheQuestionThenTheStreamingAnswer)
{
    // A fresh draft has nothing to clear and nothing to send.
    EXPECT_FALSE(button("chatNewChat")->isEnabled()) << "the conversation is still empty";
    EXPECT_FALSE(button("chatSend")->isEnabled()) << "nothing to send yet";
    ASSERT_TRUE(context.state().activeBinding) << "the conversation follows the target terminal";
    EXPECT_EQ(context.state().activeBinding->terminalSessionId, QStringLiteral("term-1"));
    EXPECT_EQ(panel.terminalLineText(), QStringLiteral("The assistant works in the terminal of web"));

    // An empty conversation offers quick prompts; one fills the composer without sending.
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("chatStartHeading"))->text(),
              QStringLiteral("Brivane AI"));
    // The second quick prompt only fills the composer and puts the cursor at its end. The empty
    // run list proves that nothing was sent.
    QTest::mouseClick(panel.findChildren<QPushButton *>(QStringLiteral("chatQuickPrompt")).value(1),
                      Qt::LeftButton);
    EXPECT_EQ(panel.composer()->messageText(), QStringLiteral("Analyze log files"));
    EXPECT_EQ(panel.composer()->textCursor().position(), panel.composer()->messageText().size());
    EXPECT_TRUE(api.runs.isEmpty());
    panel.composer()->clear();

    type(QStringLiteral("why is the disk full?"));
    EXPECT_TRUE(button("chatSend")->isEnabled());
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    EXPECT_EQ(run(0).terminal, QStringLiteral("term-1"));
    // The agent receives the question prefixed with a line describing the target server built from
    // its facts. The history test shows that this line is hidden again when the message is
    // displayed.
    EXPECT_TRUE(run(0).message.startsWith(
        QStringLiteral("Current server：web (me@10.0.0.5:2222)\n\nwhy is the disk full?")));
    EXPECT_TRUE(panel.composer()->messageText().isEmpty());
    // While a run is active, the composer is read-only and Stop replaces Send.
    EXPECT_TRUE(panel.composer()->isReadOnly()) << "no typing while the run goes on";
    EXPECT_TRUE(button("chatStop")->isVisible());
    EXPECT_FALSE(button("chatSend")->isVisible());

    // Streaming text is batched by the conversation view, so settle() is needed before the
    // rendered text can be read.
    run(0).callbacks.onText(QStringLiteral("Looking at **the logs**"));
    settle();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("why is the disk full?")))
        << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Looking at the logs")))
        << shownTexts().join(u'|').toStdString();

    // The final answer replaces the streamed text, returns the composer to typing, and enables New
    // chat.
    run(0).callbacks.onDone(QStringLiteral("Old logs take 38 GB."));
    settle();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Old logs take 38 GB.")));
    EXPECT_FALSE(panel.composer()->isReadOnly());
    EXPECT_TRUE(button("chatSend")->isVisible());
    EXPECT_TRUE(button("chatNewChat")->isEnabled());

    // A new chat empties the current session, and the panel swaps the conversation for the start
    // screen.
    QTest::mouseClick(button("chatNewChat"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(current().messages.isEmpty());
    EXPECT_FALSE(panel.conversation()->isVisible()) << "an empty conversation shows the start screen";
}

TEST_F(ChatPanelTest, TheConversationFollowsTheTargetTerminal)
{
    auto boundTerminal = [&]() -> std::optional<QString> {
        if (!context.state().activeBinding)
            return std::nullopt;
        return context.state().activeBinding->terminalSessionId;
    };
    ASSERT_EQ(boundTerminal(), QStringLiteral("term-1"));

    // Without a terminal for the server, the conversation loses its binding and the banner asks
    // for one.
    terminal.reset();
    panel.refreshTargets();
    EXPECT_EQ(boundTerminal(), std::nullopt) << "no terminal: the conversation is unbound";
    EXPECT_EQ(panel.terminalLineText(),
              QStringLiteral("No terminal bound: open an SSH terminal for the assistant to work in"));

    // Another conversation's binding is left alone.
    context.bindTerminal(QStringLiteral("srv-other"), QStringLiteral("term-other"), {});
    EXPECT_EQ(boundTerminal(), QStringLiteral("term-other"));

    // The host terminal is used because the server currently offers none.
    panel.setHostTerminal(QStringLiteral("term-host"));
    EXPECT_EQ(boundTerminal(), QStringLiteral("term-host"))
        << "the workbench's terminal when the server has none";

    // The server offers term-3 but is disconnected, so the binding stays on the host terminal. The
    // connection line reports the disconnected state.
    target->connected = false;
    terminal = QStringLiteral("term-3");
    panel.refreshTargets();
    EXPECT_EQ(boundTerminal(), QStringLiteral("term-host")) << "never bound to a disconnected server";
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("chatConnectionText"))
                    ->text()
                    .endsWith(QStringLiteral("web · me · SSH 2222 · Disconnected")));

    // Once the server is connected again, its own terminal takes over the binding.
    target->connected = true;
    panel.refreshTargets();
    EXPECT_EQ(boundTerminal(), QStringLiteral("term-3"));
}

TEST_F(ChatPanelTest, TheSendKeyChoiceIsKeptAndFollowedByTheComposer)
{
    EXPECT_TRUE(panel.sendOnEnter());
    // aboutToShow is fired directly so the menu is in the state it would have when opened, without
    // showing a popup.
    panel.findChild<QToolButton *>(QStringLiteral("chatSendKey"))->menu()->aboutToShow();
    const QList<QAction *> choices =
        panel.findChild<QToolButton *>(QStringLiteral("chatSendKey"))->menu()->actions();
    ASSERT_EQ(choices.size(), 2);
    // The second choice switches to Ctrl+Enter sending. It is saved as "false" under the panel's
    // key, and the composer hint changes to match.
    choices[1]->trigger();
    EXPECT_EQ(storage.get(ChatPanel::SEND_ON_ENTER_KEY), QStringLiteral("false"));
    EXPECT_EQ(panel.composer()->placeholderText(),
              QStringLiteral("Ask Brivane... (Ctrl + Enter to send · Enter for newline)"));

    type(QStringLiteral("df -h"));
    // Plain Enter now only breaks the line, so no run starts.
    pressEnter();
    QCoreApplication::processEvents();
    EXPECT_TRUE(api.runs.isEmpty());
    pressEnter(Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    // The line feed from the first Enter is trimmed before sending.
    EXPECT_TRUE(run(0).message.endsWith(QStringLiteral("df -h"))) << "the line break is trimmed away";

    // A new panel on the same storage starts from the saved choice and passes it to its composer.
    ChatPanel reopened {{look, *client.profile, storage, store, context, controller, cards, targets()}};
    EXPECT_FALSE(reopened.sendOnEnter());
    EXPECT_FALSE(reopened.composer()->sendOnEnter());
}

TEST_F(ChatPanelTest, StopEndsTheRunBeforeOrAfterOutput)
{
    type(QStringLiteral("tail the logs"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    QTest::mouseClick(button("chatStop"), Qt::LeftButton);
    // Stopping cancels the fake run, sends one cancel request, and marks the answer "Cancelled"
    // without waiting for the agent.
    ASSERT_TRUE(waitUntil([&] { return *run(0).cancelled; }));
    EXPECT_EQ(api.cancelRequests, QStringList {QStringLiteral("srv-1")});
    EXPECT_EQ(last().content, QStringLiteral("Cancelled"));
    EXPECT_FALSE(store.state().isLoading);
    EXPECT_TRUE(button("chatSend")->isVisible());
    EXPECT_FALSE(panel.composer()->isReadOnly());
    // Output arriving after the stop is ignored.
    run(0).callbacks.onText(QStringLiteral("late words"));
    EXPECT_EQ(last().content, QStringLiteral("Cancelled")) << "a stopped run changes nothing";

    type(QStringLiteral("again"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 2; }));
    run(1).callbacks.onText(QStringLiteral("Partial answer"));
    // Stopping after some output keeps that output instead of replacing it with "Cancelled".
    panel.stop();
    ASSERT_TRUE(waitUntil([&] { return *run(1).cancelled; }));
    EXPECT_EQ(last().content, QStringLiteral("Partial answer")) << "output so far stays";
}

TEST_F(ChatPanelTest, ACardButtonWritesIntoTheRunsTerminalAndTellsTheAgent)
{
    type(QStringLiteral("free some space"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    run(0).callbacks.onStep(cardStep(1, QStringLiteral("rm -f /var/log/big.log")));
    // The user moves to another terminal before answering: the card still writes where the run worked.
    terminal = QStringLiteral("term-2");
    panel.setHostTerminal(QStringLiteral("term-2"));
    settle();
    ASSERT_NE(card(), nullptr);

    // The first click fails in the terminal. The error shows in the status line and the request
    // stays unanswered, so the same button can be tried again.
    writeError = QStringLiteral("session closed");
    QTest::mouseClick(card()->button(QStringLiteral("manual_execute")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.statusText().isEmpty(); }));
    EXPECT_TRUE(panel.statusText().contains(QStringLiteral("session closed")))
        << panel.statusText().toStdString();
    EXPECT_TRUE(last().steps[0].userActionRequired->resolution.isEmpty()) << "a failed write records nothing";

    writeError.clear();
    QTest::mouseClick(card()->button(QStringLiteral("manual_execute")), Qt::LeftButton);
    // The write goes to term-1, where the run worked, although term-2 is current now. The command
    // gets a trailing line feed so the shell runs it, and the request is marked manual_executed.
    ASSERT_TRUE(waitUntil([&] { return written.size() == 1; }));
    EXPECT_EQ(written[0].terminal, QStringLiteral("term-1"));
    EXPECT_EQ(written[0].input, QStringLiteral("rm -f /var/log/big.log\n"));
    EXPECT_EQ(last().steps[0].userActionRequired->resolution, QStringLiteral("manual_executed"));

    // The follow-up telling the agent about the command is queued during the run and starts as a
    // second run only after onDone.
    run(0).callbacks.onDone(QStringLiteral("Waiting for the command."));
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 2; }))
        << "the follow-up goes out when the run ends";
    EXPECT_TRUE(run(1).message.contains(QStringLiteral("rm -f /var/log/big.log")));
}

TEST_F(ChatPanelTest, ReopeningAConversationFromTheHistoryShowsItsSteps)
{
    // A stored conversation the fake lists, with a question, an answer and one stored user-action
    // event.
    ChatSessionSummary old;
    old.id = QStringLiteral("srv-old");
    old.agentId = old.agentType = QStringLiteral("ssh_ops");
    old.title = QStringLiteral("disk");
    old.messageCount = 2;
    old.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    api.listed = {old};
    HistoryMessage question;
    question.id = QStringLiteral("1");
    question.role = QStringLiteral("user");
    // The stored question keeps its server line, as sent messages do.
    question.content = QStringLiteral("Current server：web (me@10.0.0.5:2222)\n\nwhy is the disk full?");
    HistoryMessage answer;
    answer.id = QStringLiteral("2");
    answer.role = QStringLiteral("assistant");
    answer.content = QStringLiteral("Old logs fill the disk.");
    answer.runId = QStringLiteral("run-old");
    // The stored event is a user_action_required with a manual command, which is enough to rebuild
    // a card.
    const QJsonObject ask {
        {QStringLiteral("event"), QStringLiteral("user_action_required")},
        {QStringLiteral("toolCallId"), QStringLiteral("c1")},
        {QStringLiteral("userActionRequired"),
         QJsonObject {{QStringLiteral("mode"), QStringLiteral("manual_command")},
                      {QStringLiteral("command"), QStringLiteral("rm -f /var/log/old.log")}}}};
    answer.steps = {{1, QStringLiteral("react_event"), 1, ask}};
    api.history.insert(old.id, {question, answer});

    // Opening the history menu starts the listing asynchronously, so the test waits until the
    // stored entry appears.
    QMenu *menu = panel.historyMenu();
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(waitUntil([&] {
        for (const QAction *action : menu->actions()) {
            if (action->data().toString() == QStringLiteral("srv-old"))
                return true;
        }
        return false;
    }));
    QAction *entry = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->data().toString() == QStringLiteral("srv-old"))
            entry = action;
    }
    // Choosing the entry loads its history and makes it current. The wait covers both the switch
    // and the two messages arriving.
    entry->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return store.state().currentSessionId == QStringLiteral("srv-old") && current().messages.size() == 2;
    }));
    settle();
    EXPECT_EQ(panel.conversation()->messageCount(), 2);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("why is the disk full?")))
        << "shown without the server line";
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Old logs fill the disk.")));
    // The card is rebuilt from the stored event and still offers its execute button.
    ASSERT_NE(card(), nullptr) << "the stored action is shown again";
    EXPECT_NE(card()->button(QStringLiteral("manual_execute")), nullptr);

    // On reopening, the menu labels each entry with its first question, without the server line,
    // and marks the open one as current.
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(waitUntil([&] {
        for (const QAction *action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("why is the disk full?  [current]")))
                return true;
        }
        return false;
    })) << "the entry names the first question and marks the open conversation";
}

TEST_F(ChatPanelTest, ImagesAndContextChipsGoWithTheMessageAndStayLocal)
{
    QList<ImageAttachment> five;
    for (int i = 0; i < 5; ++i)
        five.append(imageAttachment(i));
    // Eight images are offered in two batches. The panel keeps the first six, so the last one kept
    // is image 5 and there are six remove buttons.
    panel.addImages(five);
    panel.addImages({imageAttachment(5), imageAttachment(6), imageAttachment(7)});
    ASSERT_EQ(panel.images().size(), ChatPanel::MAX_IMAGES);
    EXPECT_EQ(panel.images().last().id, imageAttachment(5).id) << "the first six are kept";
    auto removers = panel.findChildren<QToolButton *>(QStringLiteral("chatImageRemove"));
    ASSERT_EQ(removers.size(), 6);
    EXPECT_EQ(removers[0]->toolTip(), QStringLiteral("Remove attachment"));
    // Each remove button drops its own image, leaving five.
    QTest::mouseClick(removers[0], Qt::LeftButton);
    ASSERT_EQ(panel.images().size(), 5);

    context.addInputTag(QStringLiteral("nginx.conf"), QStringLiteral("worker_processes 4;\nevents {}"),
                        InputTagType::File);
    context.addInputTag(QStringLiteral("scratch"), QStringLiteral("temporary"), InputTagType::Custom);
    QCoreApplication::processEvents();
    auto tagRemovers = panel.findChildren<QToolButton *>(QStringLiteral("chatTagRemove"));
    ASSERT_EQ(tagRemovers.size(), 2);
    // The second tag remover removes the Custom "scratch" tag and leaves the file tag.
    EXPECT_EQ(tagRemovers[1]->accessibleName(), QStringLiteral("Remove context: scratch"));
    QTest::mouseClick(tagRemovers[1], Qt::LeftButton);
    ASSERT_EQ(context.state().inputTags.size(), 1);
    QCoreApplication::processEvents();

    // With only attachments, Send is enabled. The message gets a default request, followed by the
    // tag's content quoted line by line.
    EXPECT_TRUE(button("chatSend")->isEnabled()) << "images alone can be sent";
    QTest::mouseClick(button("chatSend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    const QString sent = run(0).message;
    EXPECT_TRUE(sent.contains(QStringLiteral(
        "Please review this image\n\n**Reference context：**\n> worker_processes 4;\n> events {}")))
        << sent.toStdString();
    // Images are described by name and type only; their data is never sent to the agent.
    EXPECT_TRUE(
        sent.contains(QStringLiteral("**Image attachments：**\n> 1. pasted-image-1.png (image/png, ")));
    EXPECT_FALSE(sent.contains(QStringLiteral("base64"))) << "the images stay local";
    // The stored question keeps all five attachments locally and names the file tag. Sending then
    // clears the tags, the images and their remove buttons.
    const ChatMessage &question = current().messages.first();
    EXPECT_EQ(question.attachments.size(), 5);
    EXPECT_TRUE(question.content.contains(QStringLiteral("> **nginx.conf**")));
    EXPECT_TRUE(context.state().inputTags.isEmpty());
    EXPECT_TRUE(panel.images().isEmpty());
    EXPECT_TRUE(panel.findChildren<QToolButton *>(QStringLiteral("chatImageRemove")).isEmpty());
}

TEST_F(ChatPanelTest, ASignOutAbandonsTheRunAndEmptiesTheComposer)
{
    type(QStringLiteral("first"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    run(0).callbacks.onText(QStringLiteral("partial"));
    QCoreApplication::processEvents();
    panel.addImages({imageAttachment(1)});
    // An expired session runs the sign-out reset while a run is streaming and an image waits in
    // the composer. Afterwards the run is cancelled, loading has ended, the images are gone, and
    // Send is available again.
    client.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    QCoreApplication::processEvents();
    EXPECT_TRUE(*run(0).cancelled);
    EXPECT_FALSE(store.state().isLoading);
    EXPECT_TRUE(panel.images().isEmpty());
    EXPECT_FALSE(panel.composer()->isReadOnly());
    EXPECT_TRUE(button("chatSend")->isVisible());
}

TEST_F(ChatPanelTest, EveryControlHasANameAndARealRole)
{
    // A tag and an image are added first, so their remove buttons are among the controls checked.
    context.addInputTag(QStringLiteral("df"), QStringLiteral("/ 97%"), InputTagType::TerminalSelection);
    panel.addImages({imageAttachment(1)});
    QCoreApplication::processEvents();
    for (QAbstractButton *control : panel.findChildren<QAbstractButton *>()) {
        if (control->isVisibleTo(&panel)) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
    EXPECT_FALSE(panel.composer()->accessibleName().isEmpty());
}

// Builds a busy panel for the pictures: a finished command step, an answered card, an open card,
// and a Markdown answer with code. It then adds a 9000-character terminal selection to fill the
// context gauge, plus more images.
TEST_F(ChatPanelTest, Screenshots)
{
    context.addInputTag(QStringLiteral("nginx.conf"), QStringLiteral("worker_processes 4;"),
                        InputTagType::File);
    panel.addImages({imageAttachment(2)});
    panel.resize(420, 900);
    type(QStringLiteral("why is the disk full?"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return api.runs.size() == 1; }));
    RunStep df;
    df.stepType = QStringLiteral("tool_call");
    df.stepIndex = 1;
    df.toolName = QStringLiteral("executeCommand");
    df.content = QStringLiteral("du -sh /var/log/* | sort -h | tail -3");
    df.toolResult = QStringLiteral("38G\t/var/log/big.log");
    df.status = QStringLiteral("success");
    run(0).callbacks.onStep(df);
    run(0).callbacks.onStep(
        cardStep(2, QStringLiteral("journalctl --vacuum-size=200M"), QStringLiteral("confirmed")));
    run(0).callbacks.onStep(cardStep(3, QStringLiteral("rm -f /var/log/big.log")));
    run(0).callbacks.onText(QStringLiteral("## Diagnosis\n\n`/var/log/big.log` takes **38 "
                                           "GB**.\n\n```bash\ndu -sh /var/log/* | sort -h\n```\n"));
    context.addInputTag(QStringLiteral("Terminal output"), QString(9000, QLatin1Char('x')),
                        InputTagType::TerminalSelection);
    panel.addImages({imageAttachment(3), imageAttachment(4)});
    // Two themes times two languages give four screenshots. The view is scrolled to its end
    // between two settles, so the latest content is laid out before capture.
    for (const char *theme : {"dark", "light"}) {
        for (const char *language : {"en-US", "zh-CN"}) {
            themes.setTheme(QString::fromLatin1(theme));
            client.language->setLanguage(QString::fromLatin1(language));
            settle();
            panel.conversation()->scrollToEnd();
            settle();
            test::saveScreenshot(&panel, QStringLiteral("chat-panel-%1-%2").arg(theme, language));
        }
    }
    // The run is ended before starting a new conversation. Clearing the current session then shows
    // the start screen with its four quick prompts.
    run(0).callbacks.onDone(QString());
    store.newConversation(QStringLiteral("ssh_ops"));
    store.setCurrentSession(std::nullopt);
    themes.setTheme(QStringLiteral("dark"));
    client.language->setLanguage(QStringLiteral("en-US"));
    settle();
    EXPECT_EQ(panel.findChildren<QPushButton *>(QStringLiteral("chatQuickPrompt")).size(), 4);
    test::saveScreenshot(&panel, QStringLiteral("chat-panel-start-dark-en-US"));
}
