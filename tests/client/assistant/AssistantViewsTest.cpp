// The message, step and card views and the conversation list on real widgets, with a recording action
// handler and clipboard.
#include "support/Screenshot.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/ActionCard.h"
#include "views/AssistantViewContext.h"
#include "views/CodeBlock.h"
#include "views/ConversationView.h"
#include "views/CopyIconButton.h"
#include "views/MarkdownCache.h"
#include "views/MarkdownText.h"
#include "views/MarkdownView.h"
#include "views/MessageView.h"
#include "views/StepView.h"
#include "views/ThinkingDots.h"
#include "widgets/WorkbenchLook.h"
#include "widgets/WrappingText.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

// gtest uses this overload to print QString values in failed assertions, so they show as quoted
// UTF-8 text instead of its default byte dump.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane;
using namespace brivane::client;

namespace {

// Polls the predicate and runs queued events in slices of up to 20 ms until it holds or timeoutMs
// passes. Timers and deferred redraws only fire inside processEvents. The final call to done()
// means a condition that becomes true on the last pass still counts.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One record per call into the fixture's action handler, so a test can check which step, request
// and button kind reached it.
struct Pressed
{
    RunStep step;
    ActionRequest request;
    QString kind;
};

// The command, reason and risk type are fixed and the tests assert on them. An empty resolution
// leaves a card pending with its buttons, while a set one settles it.
ActionRequest action(const QString &mode, const QString &resolution = {})
{
    ActionRequest r;
    r.mode = mode;
    r.command = QStringLiteral("rm -f /var/log/big.log");
    r.reason = QStringLiteral("frees 4 GB");
    r.riskType = QStringLiteral("DELETE_FILE");
    r.canContinue = true;
    r.resolution = resolution;
    return r;
}

RunStep toolStep(int index, const QString &tool, const QString &status)
{
    RunStep s;
    s.stepType = QStringLiteral("tool_call");
    s.stepIndex = index;
    s.toolName = tool;
    s.status = status;
    return s;
}

// Uses a fixed local timestamp so the time labels checked later render the same text on every run.
ChatMessage message(const QString &id, const QString &role, const QString &content, QList<RunStep> steps = {})
{
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    m.timestamp = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
    m.steps = std::move(steps);
    return m;
}

// Holds a heading, inline code, bold text, a link, a fenced block tagged bash, a table, an
// untagged fence and raw HTML. The tests count its two code blocks, click its link and check that
// the script tag shows as literal text.
const QString kReplyWithCode = QStringLiteral(
    "## Diagnosis\n\n`/var/log/big.log` takes **38 GB**. See [the "
    "runbook](https://docs.example.com/disk).\n\n"
    "```bash\ndu -sh /var/log/* | sort -h | tail -5\n```\n\n| Mount | Use |\n|---|---|\n| / | 97% |\n\n"
    "```\njournalctl --vacuum-size=200M\n```\n\n<script>alert(1)</script>\n");

// Members are built in declaration order. The stores need client.storage, appearance needs the
// stores and look needs the language. The context is last because its callbacks write into pressed
// and copied.
struct ViewsFixture : ::testing::Test
{
    test::ClientHarness client {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9")};
    ThemeStore themes {client.storage};
    AppSettingsStore settings {client.storage};
    AppearanceController appearance {*qApp, themes, settings};
    WorkbenchLook look {*client.language, themes, settings};
    MarkdownCache cache;
    QList<Pressed> pressed;
    QStringList copied;
    bool clipboardWorks = true;
    // The action handler only records presses. The copy callback records text and reports success
    // only while clipboardWorks is true, so a test can make the clipboard fail by clearing that
    // flag.
    AssistantViewContext context {
        look, *client.profile, cache,
        [this](const RunStep &step, const ActionRequest &request, const QString &kind) {
            pressed.append({step, request, kind});
        },
        [this](const QString &text) {
            if (clipboardWorks)
                copied.append(text);
            return clipboardWorks;
        }};

    // English is set up front because most label assertions compare English strings.
    ViewsFixture() { client.language->setLanguage(QStringLiteral("en-US")); }

    // Collects text() from every child of type T with that object name. Qt's findChildren matches
    // any name when the name is empty.
    template<typename T> static QStringList texts(const QWidget *root, const QString &name = {})
    {
        QStringList list;
        for (const T *widget : root->findChildren<T *>(name))
            list.append(widget->text());
        return list;
    }

    // Only MarkdownText children visible relative to root count, so hidden copies of a reply are
    // not counted. The plain text has markup such as ** removed.
    static QStringList visibleMarkdown(const QWidget *root)
    {
        QStringList list;
        for (const MarkdownText *text : root->findChildren<MarkdownText *>()) {
            if (text->isVisibleTo(root))
                list.append(text->toPlainText());
        }
        return list;
    }
};

TEST_F(ViewsFixture, ActionCardButtonsTellTheHandlerTheirKind)
{
    RunStep s = toolStep(2, QStringLiteral("executeCommand"), QStringLiteral("in_progress"));
    s.requiresApproval = true;
    s.userActionRequired = action(QStringLiteral("manual_command"));
    // Takes the title and the context's action handler, and passes the step and its request back
    // on each press.
    ActionCard card(look, s, QStringLiteral("Approval required"), context.actionHandler);

    QStringList names;
    for (const QPushButton *button : card.findChildren<QPushButton *>())
        names.append(button->accessibleName());
    // The manual_command mode yields these four buttons in this order. The detail line joins the
    // title, the risk type and the reason with " · ".
    EXPECT_EQ(names, (QStringList {"Copy command", "Run in terminal", "Done, continue checks", "Cancel"}));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("actionCardDetail"))->text(),
              QStringLiteral("Approval required · DELETE_FILE · frees 4 GB"));

    // Buttons are found by kind. Each click must reach the handler with that kind, the step's
    // request and the step itself, in click order.
    QTest::mouseClick(card.button(QStringLiteral("manual_execute")), Qt::LeftButton);
    QTest::mouseClick(card.button(QStringLiteral("copy")), Qt::LeftButton);
    ASSERT_EQ(pressed.size(), 2);
    EXPECT_EQ(pressed[0].kind, QStringLiteral("manual_execute"));
    EXPECT_EQ(pressed[0].request, *s.userActionRequired);
    EXPECT_EQ(pressed[0].step, s);
    EXPECT_EQ(pressed[1].kind, QStringLiteral("copy"));
    EXPECT_TRUE(copied.isEmpty()) << "what copy does is the handler's";

    // A manual_executed resolution settles the card. Its accessible name states the outcome, and
    // copy is the only button kept.
    s.userActionRequired->resolution = QStringLiteral("manual_executed");
    ActionCard settled(look, s, {}, context.actionHandler);
    EXPECT_EQ(settled.accessibleName(), QStringLiteral("Sent to terminal"));
    EXPECT_EQ(settled.findChildren<QPushButton *>().size(), 1);
    EXPECT_NE(settled.button(QStringLiteral("copy")), nullptr);
}

// Covers titles and badges for manual actions, the details toggle, and policy blocks.
TEST_F(ViewsFixture, StepViewTitlesBadgesAndDetails)
{
    RunStep s = toolStep(4, QStringLiteral("executeCommand"), QStringLiteral("in_progress"));
    s.userActionRequired = action(QStringLiteral("manual_command"));
    // A 2500-character result is used to show that the details text is cut to 2000 characters plus
    // "...".
    s.toolResult = QString(2500, QLatin1Char('x'));
    {
        StepView view(context, s);
        EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("stepToolTitle")),
                  QStringList {"Manual action required"});
        EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("stepBadge")), QStringList {"running"});
        EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("stepIndex")), QStringList {"#4"});
        auto *toggle = view.findChild<QPushButton *>(QStringLiteral("stepDetailsToggle"));
        auto *details = view.findChild<WrappingText *>(QStringLiteral("stepDetails"));
        ASSERT_TRUE(toggle && details);
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show details"));
        // Details start hidden, and each toggle click flips both visibility and the button's
        // accessible name.
        EXPECT_FALSE(details->isVisibleTo(&view));
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Hide details"));
        EXPECT_TRUE(details->isVisibleTo(&view));
        EXPECT_EQ(details->text(), QString(2000, QLatin1Char('x')) + QStringLiteral("..."));
    }

    // The resolution alone changes the title and the badge to done, even though the status is
    // still in_progress.
    s.userActionRequired->resolution = QStringLiteral("manual_done");
    StepView done(context, s);
    EXPECT_EQ(texts<QLabel>(&done, QStringLiteral("stepToolTitle")),
              QStringList {"Manual action completed, continue checks"});
    EXPECT_EQ(texts<QLabel>(&done, QStringLiteral("stepBadge")), QStringList {"done"});

    // An approval step whose request has an empty mode gets a card whose detail starts with the
    // policy-block wording.
    RunStep blocked = toolStep(5, QStringLiteral("executeCommand"), QStringLiteral("in_progress"));
    blocked.requiresApproval = true;
    blocked.riskType = QStringLiteral("FORMAT_DISK");
    blocked.userActionRequired = action(QString());
    StepView policy(context, blocked);
    EXPECT_TRUE(policy.findChild<QLabel *>(QStringLiteral("actionCardDetail"))
                    ->text()
                    .startsWith(QStringLiteral("Blocked by security policy · ")))
        << policy.findChild<QLabel *>(QStringLiteral("actionCardDetail"))->text().toStdString();
}

// A step with no tool shows its content, result and error in separate named widgets.
TEST_F(ViewsFixture, StepViewOutputsOfStepsWithoutTool)
{
    RunStep thinking;
    thinking.stepType = QStringLiteral("thinking");
    thinking.stepIndex = 1;
    thinking.content = QString(400, QLatin1Char('p'));
    thinking.toolResult = QString(600, QLatin1Char('r'));
    thinking.error = QStringLiteral("Provider timed out");
    StepView plain(context, thinking);
    // The 400-character content comes out as 303 characters and the 600-character result as 503.
    // That is 300 and 500 characters plus three, matching the "..." suffix seen for details.
    EXPECT_EQ(plain.findChild<WrappingText *>(QStringLiteral("stepContent"))->text().size(), 303);
    EXPECT_EQ(plain.findChild<WrappingText *>(QStringLiteral("stepToolResult"))->text().size(), 503);
    EXPECT_NE(plain.findChild<QFrame *>(QStringLiteral("stepError")), nullptr);

    // A tabular command result, with a header row, a separator and one data row, must produce a
    // stepSummary frame. Its text names the user and database taken from the data row.
    RunStep check = toolStep(2, QStringLiteral("executeCommand"), QStringLiteral("success"));
    check.toolResult = QStringLiteral(" current_user | current_database\n---+---\n app | shop\n(1 row)\n");
    StepView summary(context, check);
    ASSERT_NE(summary.findChild<QFrame *>(QStringLiteral("stepSummary")), nullptr);
    EXPECT_TRUE(summary.findChild<QFrame *>(QStringLiteral("stepSummary"))
                    ->findChild<WrappingText *>()
                    ->text()
                    .contains(QStringLiteral("当前数据库用户为 app，当前数据库为 shop")));

    // A result step renders its content as markdown, so the bold markers are gone from the visible
    // text.
    RunStep result;
    result.stepType = QStringLiteral("result");
    result.stepIndex = 3;
    result.status = QStringLiteral("success");
    result.content = QStringLiteral("**Done**: freed 38 GB");
    StepView answer(context, result);
    EXPECT_EQ(visibleMarkdown(&answer), QStringList {"Done: freed 38 GB"});
}

// The message content is the result step's content plus a newline. The view must show the reply
// only once, inside the result step.
TEST_F(ViewsFixture, AssistantMessageShowsTheResultOnceAndCodeBlocksCopy)
{
    RunStep result;
    result.stepType = QStringLiteral("result");
    result.stepIndex = 2;
    result.status = QStringLiteral("success");
    result.content = kReplyWithCode;
    ChatMessage m = message(QStringLiteral("msg_1"), QStringLiteral("assistant"), kReplyWithCode + "\n",
                            {toolStep(1, QStringLiteral("webSearch"), QStringLiteral("success")), result});
    MessageView view(context, m);
    view.resize(700, 900);
    view.show();

    const QList<CodeBlock *> blocks = view.findChildren<CodeBlock *>();
    ASSERT_EQ(blocks.size(), 2) << "inside the result step only, not again below it";
    // The bash fence is labelled bash and tagged EXEC. The untagged fence is labelled terminal.
    EXPECT_EQ(texts<QLabel>(blocks[0], QStringLiteral("codeBlockLanguage")), QStringList {"bash"});
    EXPECT_EQ(texts<QLabel>(blocks[1], QStringLiteral("codeBlockLanguage")), QStringList {"terminal"});
    EXPECT_EQ(texts<QLabel>(blocks[0], QStringLiteral("codeBlockTag")), QStringList {"EXEC"});

    // Copying goes through the context's clipboard callback. The button shows Copied and then,
    // within four seconds, goes back to its label.
    QPushButton *copy = blocks[0]->copyButton();
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy command"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copied, QStringList {"du -sh /var/log/* | sort -h | tail -5"});
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitUntil([&] { return copy->text() == QStringLiteral("Copy command"); }, 4000))
        << "the label returns after a moment";

    // When the clipboard callback returns false, the button shows the failure text instead.
    clipboardWorks = false;
    QTest::mouseClick(blocks[1]->copyButton(), Qt::LeftButton);
    EXPECT_EQ(blocks[1]->copyButton()->text(), QStringLiteral("Copy failed"));

    const QString shown = visibleMarkdown(&view).join(QLatin1Char('\n'));
    // A count of exactly one proves the reply was not drawn a second time below the steps.
    EXPECT_EQ(shown.count(QStringLiteral("takes 38 GB")), 1);
    EXPECT_TRUE(shown.contains(QLatin1String("<script>alert(1)</script>"))) << "raw HTML shows as text";
}

// Clicking a link must hand the URL to the client's opener, recorded in openedUrls, and must not
// change the document.
TEST_F(ViewsFixture, LinksOpenThroughTheOpenerOnly)
{
    MessageView view(context, message(QStringLiteral("msg_2"), QStringLiteral("assistant"), kReplyWithCode));
    view.resize(700, 900);
    view.show();
    // The window must be exposed before cursorRect gives usable coordinates for a simulated click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    MarkdownText *text = view.findChildren<MarkdownText *>().first();
    const QTextCursor link = text->document()->find(QStringLiteral("the runbook"));
    ASSERT_FALSE(link.isNull());
    QTextCursor middle = link;
    // The click lands three characters into the link text, so it is clearly inside the anchor.
    middle.setPosition(link.selectionStart() + 3);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->cursorRect(middle).center());
    ASSERT_EQ(client.openedUrls.size(), 1);
    EXPECT_EQ(client.openedUrls.first(), QUrl(QStringLiteral("https://docs.example.com/disk")));
    EXPECT_EQ(text->toPlainText().count(QStringLiteral("the runbook")), 1) << "the view did not navigate";
}

// Covers the user message footer, copying raw content, the thinking placeholder, image attachments
// and time formats per language.
TEST_F(ViewsFixture, MessageFooterCopyAndThinkingAndImages)
{
    ChatMessage user =
        message(QStringLiteral("msg_3"), QStringLiteral("user"), QStringLiteral("why is the **disk** full?"));
    // A 4×4 red image is encoded as PNG into a data URL, so the attachment has real image bytes to
    // show.
    QImage pixel(4, 4, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    pixel.save(&buffer, "PNG");
    // The declared size is 1536 bytes, and 1536 / 1024 = 1.5, which gives the "1.5 KB" caption.
    user.attachments.append({QStringLiteral("pasted_image_1_0"), QStringLiteral("image"),
                             QStringLiteral("df.png"), QStringLiteral("image/png"), 1536,
                             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())});
    MessageView view(context, user);
    EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("messageRole")), QStringList {"You"});
    EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("messageImageCaption")), QStringList {"df.png · 1.5 KB"});
    EXPECT_EQ(texts<QLabel>(&view, QStringLiteral("messageTime")), QStringList {"03/05, 2:07 PM"});

    CopyIconButton *copy = view.copyButton();
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy message"));
    QTest::mouseClick(copy, Qt::LeftButton);
    // The copy button copies the raw markdown, not the rendered text.
    EXPECT_EQ(copied, QStringList {"why is the **disk** full?"}) << "the raw content";
    EXPECT_TRUE(copy->done());
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitUntil([&] { return !copy->done(); }, 4000));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy message"));

    // An assistant message with empty content shows ThinkingDots and hides the copy button. Once
    // setMessage brings content, the dots are removed and copy reappears.
    ChatMessage pending = message(QStringLiteral("msg_4"), QStringLiteral("assistant"), {});
    MessageView thinking(context, pending);
    EXPECT_NE(thinking.findChild<ThinkingDots *>(), nullptr);
    EXPECT_TRUE(thinking.copyButton()->isHidden()) << "nothing to copy yet";
    pending.content = QStringLiteral("The disk");
    thinking.setMessage(pending);
    EXPECT_EQ(thinking.findChild<ThinkingDots *>(), nullptr);
    EXPECT_EQ(visibleMarkdown(&thinking), QStringList {"The disk"});
    EXPECT_FALSE(thinking.copyButton()->isHidden());

    // In zh-CN the same time shows in 24-hour form with no comma.
    client.language->setLanguage(QStringLiteral("zh-CN"));
    MessageView chinese(context, user);
    EXPECT_EQ(texts<QLabel>(&chinese, QStringLiteral("messageTime")), QStringList {"03/05 14:07"});
}

TEST_F(ViewsFixture, ThinkingDotsPulseOneAfterAnother)
{
    // Each dot peaks 150 ms after the one before it, and again 1.4 s later.
    EXPECT_NEAR(ThinkingDots::dotStrength(0, 280), 1.0, 0.01);
    EXPECT_NEAR(ThinkingDots::dotStrength(1, 430), 1.0, 0.01);
    EXPECT_NEAR(ThinkingDots::dotStrength(2, 580), 1.0, 0.01);
    EXPECT_NEAR(ThinkingDots::dotStrength(0, 280 + 1400), 1.0, 0.01);
    // At dot 0's peak, dot 1 is still below 0.7.
    EXPECT_LT(ThinkingDots::dotStrength(1, 280), 0.7);
    // At 1000 ms dot 0 is exactly zero, so between pulses a dot is fully off.
    EXPECT_EQ(ThinkingDots::dotStrength(0, 1000), 0.0);
}

// Even indices are user messages and odd ones assistant replies with a bash block. Each text
// includes its index, so every markdown string is distinct and gets its own cache entry.
QList<ChatMessage> longHistory(int count)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        messages.append(message(
            QStringLiteral("history_%1").arg(i), user ? QStringLiteral("user") : QStringLiteral("assistant"),
            user ? QStringLiteral("Question %1: what fills /var?").arg(i)
                 : QStringLiteral("Answer %1\n\n```bash\ndu -sh /var/* # %1\n```\n").arg(i)));
    }
    return messages;
}

// With 300 rows, the view must build rows only while shown and only near the viewport. It must
// open scrolled to the end.
TEST_F(ViewsFixture, ConversationBuildsOnlyTheRowsInView)
{
    ConversationView view(look, *client.profile, context.actionHandler);
    view.setMessages(longHistory(300));
    // The messages are set while the view is hidden, and nothing may be built until it is shown.
    EXPECT_EQ(view.builtViewCount(), 0) << "nothing is built while hidden";
    view.resize(720, 600);
    view.show();
    EXPECT_EQ(view.messageCount(), 300);
    EXPECT_LT(view.builtViewCount(), 30);
    MessageView *last = view.messageView(QStringLiteral("history_299"));
    ASSERT_NE(last, nullptr) << "opens at the end";
    EXPECT_TRUE(last->isVisible());
    EXPECT_LE(last->geometry().bottom(), view.viewport()->height());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // The first row is far above a 600-pixel viewport, so it must not be built.
    EXPECT_EQ(view.messageView(QStringLiteral("history_0")), nullptr);

    // scrollToMessage builds the target row and places its top within 40 pixels of the viewport
    // top. Moving away from the end turns off followsEnd.
    MessageView *first = view.scrollToMessage(QStringLiteral("history_0"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_GE(first->geometry().top(), 0);
    EXPECT_LT(first->geometry().top(), 40);
    EXPECT_FALSE(view.followsEnd());

    // Scrolling the whole way down step by step keeps the built rows few and the scroll position steady.
    QScrollBar *bar = view.verticalScrollBar();
    // Each step moves the scroll bar down 300 pixels. It must always advance, and the number of
    // built rows must stay at or below 68.
    while (bar->value() < bar->maximum()) {
        const int before = bar->value();
        bar->setValue(before + 300);
        ASSERT_GT(bar->value(), before);
        ASSERT_LE(view.builtViewCount(), 48 + 20);
    }
    EXPECT_TRUE(view.followsEnd());
    // Parse count equal to cache size means no text was parsed twice, so rows built again while
    // scrolling took their markdown from the cache.
    EXPECT_EQ(view.markdownCache().parseCount(), view.markdownCache().size());
}

// Four quick updates to the last message must collapse into one redraw on the next frame. That
// redraw reuses the same row and leaves the other rows alone.
TEST_F(ViewsFixture, StreamingRedrawsOnlyTheChangedMessageOncePerFrame)
{
    ConversationView view(look, *client.profile, context.actionHandler);
    view.resize(720, 600);
    view.show();
    QList<ChatMessage> messages = longHistory(6);
    messages.append(message(QStringLiteral("msg_stream"), QStringLiteral("assistant"), {}));
    view.setMessages(messages);
    MessageView *streaming = view.messageView(QStringLiteral("msg_stream"));
    MessageView *above = view.messageView(QStringLiteral("history_5"));
    ASSERT_TRUE(streaming && above);
    const MarkdownText *aboveText = above->findChild<MarkdownText *>();

    for (const char *piece : {"The", " disk", " is", " full"}) {
        messages.last().content += QString::fromLatin1(piece);
        view.setMessages(messages);
    }
    // No event loop has run yet, so the streaming row still holds the first, empty content.
    EXPECT_TRUE(streaming->message().content.isEmpty()) << "nothing redrawn before the frame";
    EXPECT_TRUE(
        waitUntil([&] { return streaming->message().content == QStringLiteral("The disk is full"); }, 1000));
    // Only the final text may reach the markdown cache. The partial texts were never rendered.
    for (const char *partial : {"The", "The disk", "The disk is"})
        EXPECT_FALSE(view.markdownCache().contains(QString::fromLatin1(partial))) << "rendered: " << partial;
    EXPECT_TRUE(view.markdownCache().contains(QStringLiteral("The disk is full")));
    EXPECT_EQ(view.messageView(QStringLiteral("msg_stream")), streaming) << "updated in place";
    EXPECT_EQ(view.messageView(QStringLiteral("history_5")), above);
    EXPECT_EQ(above->findChild<MarkdownText *>(), aboveText) << "the other messages were not touched";
    EXPECT_TRUE(view.followsEnd());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

    // A new message appears at once; a removed one goes.
    messages.append(message(QStringLiteral("msg_next"), QStringLiteral("user"), QStringLiteral("delete it")));
    messages.removeFirst();
    view.setMessages(messages);
    EXPECT_NE(view.messageView(QStringLiteral("msg_next")), nullptr);
    EXPECT_EQ(view.messageCount(), 7);

    // Another theme draws the rows anew; the end stays in view.
    QPointer<MessageView> before = view.messageView(QStringLiteral("msg_next"));
    themes.setTheme(QStringLiteral("light"));
    EXPECT_TRUE(before.isNull());
    MessageView *redrawn = view.messageView(QStringLiteral("msg_next"));
    ASSERT_NE(redrawn, nullptr);
    EXPECT_TRUE(redrawn->isVisible());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

// A run as a person sees it: a question, a run with a running timeline and a pending card, a settled card,
// and an answer with code blocks.
QList<ChatMessage> screenshotConversation()
{
    RunStep thinking;
    thinking.stepType = QStringLiteral("thinking");
    thinking.stepIndex = 1;
    thinking.status = QStringLiteral("success");
    thinking.content = QStringLiteral("Check which directories grew, then the largest files under /var/log.");
    RunStep search = toolStep(2, QStringLiteral("executeCommand"), QStringLiteral("success"));
    search.toolResult = QStringLiteral("38G\t/var/log/big.log\n1.2G\t/var/log/journal");
    // Requires approval with an empty-mode request, so it draws a pending card.
    RunStep pending = toolStep(3, QStringLiteral("executeCommand"), QStringLiteral("in_progress"));
    pending.requiresApproval = true;
    pending.userActionRequired = action(QString());
    // A second in_progress step, so the timeline shows a step still running.
    RunStep running = toolStep(4, QStringLiteral("serverPreflight"), QStringLiteral("in_progress"));

    RunStep settled = toolStep(1, QStringLiteral("executeCommand"), QStringLiteral("success"));
    // Already resolved as manual_executed, so this step draws a settled card.
    settled.userActionRequired = action(QStringLiteral("manual_command"), QStringLiteral("manual_executed"));
    RunStep result;
    result.stepType = QStringLiteral("result");
    result.stepIndex = 2;
    result.status = QStringLiteral("success");
    result.content = kReplyWithCode;

    return {
        message(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("why is the disk full?")),
        message(QStringLiteral("a1"), QStringLiteral("assistant"), {}, {thinking, search, pending, running}),
        message(QStringLiteral("u2"), QStringLiteral("user"), QStringLiteral("Delete it, please.")),
        message(QStringLiteral("a2"), QStringLiteral("assistant"), kReplyWithCode, {settled, result}),
        message(QStringLiteral("a3"), QStringLiteral("assistant"), {}),
    };
}

// Saves one screenshot for each of the two themes and two languages, four in all. Theme and
// language are set before each view is built.
TEST_F(ViewsFixture, Screenshots)
{
    for (const char *theme : {"dark", "light"}) {
        for (const char *language : {"en-US", "zh-CN"}) {
            themes.setTheme(QString::fromLatin1(theme));
            client.language->setLanguage(QString::fromLatin1(language));
            ConversationView view(look, *client.profile, context.actionHandler);
            // A height of 2200 pixels is meant to let all five messages be built at once. The
            // assertion on a3 checks this.
            view.resize(760, 2200);
            view.show();
            view.setMessages(screenshotConversation());
            view.scrollToMessage(QStringLiteral("u1"));
            QCoreApplication::processEvents();
            // processEvents runs queued work first, then flushPendingChanges applies whatever
            // updates are still waiting, so the capture shows the final state.
            view.flushPendingChanges();
            EXPECT_NE(view.messageView(QStringLiteral("a3")), nullptr) << "the whole run fits";
            test::saveScreenshot(&view, QStringLiteral("assistant-conversation-%1-%2").arg(theme, language));
        }
    }
}

} // namespace
