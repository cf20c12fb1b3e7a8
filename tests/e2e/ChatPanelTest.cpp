// The chat panel in the real window against the real brivane-server (built-in engine) and a real sshd: the
// panel binds to the terminal on screen, a question about the disk shows its steps and a diagnosis, a
// deletion waits on a card until the user approves it and then runs on that terminal's host, a root command
// goes into that terminal and the agent reads it, a run can be stopped, and the conversation comes back from
// the run history.
#include "panel/ChatPanel.h"

#include "ClientBuild.h"
#include "KeychainHost.h"
#include "WorkbenchSuite.h"
#include "actions/RunTerminal.h"
#include "conversation/AgentStore.h"
#include "panel/AssistantServices.h"
#include "panel/ComposerEdit.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "theme/ThemeStore.h"
#include "views/ActionCard.h"
#include "views/ConversationView.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace brivane;
using namespace brivane::client;

namespace {

class ChatPanelE2E : public test::WorkbenchSuite
{
protected:
    static void SetUpTestSuite() { startService("chat-panel@example.com"); }
    void SetUp() override
    {
        if (!serviceReady())
            return;
        openWorkbench(QStringLiteral("chat-panel@example.com"), QSize(1400, 860));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->findChild<ChatPanel *>() != nullptr; }, 5000));
        panel = root->findChild<ChatPanel *>();
    }

    ConnectionStore &connections() const { return services->connections(); }
    AgentStore &agents() const { return connections().findChild<AssistantServices *>()->store(); }

    QPushButton *button(const char *name) const
    {
        return panel->findChild<QPushButton *>(QLatin1String(name));
    }
    bool ask(const QString &text)
    {
        if (!QTest::qWaitFor(
                [&] { return button("chatSend")->isVisible() && !panel->composer()->isReadOnly(); }, 30000))
            return false;
        panel->composer()->setFocus();
        QTest::keyClicks(panel->composer(), text);
        QTest::mouseClick(button("chatSend"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return button("chatStop")->isVisible(); }, 10000);
    }
    bool runEnds() const
    {
        return QTest::qWaitFor([&] { return button("chatSend")->isVisible() && !agents().state().isLoading; },
                               90000);
    }
    const ChatMessage &last() const { return agents().currentSession()->messages.last(); }

    ActionCard *cardWith(const QString &kind) const
    {
        panel->conversation()->flushPendingChanges();
        for (ActionCard *card : panel->conversation()->findChildren<ActionCard *>()) {
            if (card->button(kind))
                return card;
        }
        return nullptr;
    }

    ChatPanel *panel = nullptr;
};

TEST_F(ChatPanelE2E, AskApproveStopAndReopen)
{
    const QString alpha = addConnected(QStringLiteral("alpha"));
    ASSERT_TRUE(showLive(alpha));
    const QString alphaTerminal = *registry()->liveSession(alpha);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->terminalLineText().contains(QStringLiteral("alpha")); }, 5000))
        << panel->terminalLineText().toStdString();
    QTest::qWait(1000); // the shell's greeting and prompt

    // A diagnosis: the steps arrive while the run goes on, then the answer.
    ASSERT_TRUE(ask(QStringLiteral("why is the disk full?")));
    ASSERT_TRUE(runEnds());
    const QString diagnosed = agents().state().currentSessionId.value_or(QString());
    EXPECT_FALSE(last().steps.isEmpty());
    EXPECT_FALSE(last().content.isEmpty());
    EXPECT_EQ(last().steps.first().terminalSessionId, alphaTerminal);

    // A deletion waits on its card; approving it lets the agent run the command on the bound terminal's host.
    const QString victim = QStringLiteral("/tmp/brivane-panel-%1.log").arg(::getpid());
    // Made by the server's user, who may delete it again.
    ASSERT_EQ(QCoro::waitFor(writeToTerminal(services->api(), alphaTerminal,
                                             QStringLiteral("touch ") + victim + QLatin1Char('\n'))),
              QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(victim); }, 10000));
    ASSERT_TRUE(ask(QStringLiteral("delete ") + victim));
    ASSERT_TRUE(runEnds());
    ActionCard *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = cardWith(QStringLiteral("continue"))) != nullptr; }, 5000))
        << last().content.toStdString();
    EXPECT_TRUE(QFile::exists(victim)) << "nothing is deleted before the user agrees";
    for (const char *theme : {"dark", "light"}) {
        services->themes().setTheme(QString::fromLatin1(theme));
        QTest::qWait(200);
        test::saveScreenshot(window.get(),
                             QStringLiteral("chat-panel-e2e-card-%1").arg(QLatin1String(theme)));
    }
    // A new look rebuilds the cards.
    card = cardWith(QStringLiteral("continue"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->button(QStringLiteral("continue")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(victim); }, 90000))
        << last().content.toStdString();
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(last().content.contains(QStringLiteral("rm -r -- '") + victim))
        << last().content.toStdString();
    panel->conversation()->flushPendingChanges();
    QTest::qWait(300);
    test::saveScreenshot(window.get(), QStringLiteral("chat-panel-e2e-approved"));

    // Stopping a run midway ends it; the panel can send again.
    ASSERT_TRUE(ask(QStringLiteral("why is the disk full?")));
    QTest::mouseClick(button("chatStop"), Qt::LeftButton);
    ASSERT_TRUE(runEnds());
    EXPECT_FALSE(panel->composer()->isReadOnly());

    // The conversation comes back from the run history with its steps.
    QTest::mouseClick(button("chatNewChat"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agents().currentSession()->messages.isEmpty(); }, 2000));
    QMenu *menu = panel->historyMenu();
    QAction *entry = nullptr;
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QAction *action : menu->actions()) {
                if (action->data().toString() == diagnosed)
                    entry = action;
            }
            return entry != nullptr;
        },
        10000));
    entry->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return agents().state().currentSessionId == diagnosed &&
                agents().currentSession()->messages.size() >= 4;
        },
        10000));
    bool stepsBack = false;
    for (const ChatMessage &message : agents().currentSession()->messages)
        stepsBack = stepsBack || !message.steps.isEmpty();
    EXPECT_TRUE(stepsBack);
    EXPECT_GE(panel->conversation()->messageCount(), 4);
}

} // namespace

namespace {

// A command the agent may not release itself (it needs root) goes into the bound terminal when the user
// clicks "Run in terminal"; the agent is told and continues by reading that terminal.
TEST_F(ChatPanelE2E, HandsOnCommandRunsInTheBoundTerminalAndTheAgentReadsIt)
{
    const QString beta = addConnected(QStringLiteral("beta"));
    ASSERT_TRUE(showLive(beta));
    const QString betaTerminal = *registry()->liveSession(beta);
    QTest::qWait(1000); // the shell's greeting and prompt

    // No such package exists, so whatever the account may do, nothing is installed.
    ASSERT_TRUE(ask(QStringLiteral("install brivane-no-such-package")));
    ASSERT_TRUE(runEnds());
    ActionCard *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = cardWith(QStringLiteral("manual_execute"))) != nullptr; },
                                5000))
        << last().content.toStdString();
    EXPECT_EQ(card->button(QStringLiteral("continue")), nullptr) << "a root command is never released";
    QTest::mouseClick(card->button(QStringLiteral("manual_execute")), Qt::LeftButton);

    // The follow-up starts a run of its own, which reads the terminal the command was written to.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto *session = agents().currentSession();
            if (!session || session->messages.isEmpty())
                return false;
            for (const RunStep &step : session->messages.last().steps) {
                if (step.toolName.value_or(QString()) == QStringLiteral("readTerminal") &&
                    step.toolResult.value_or(QString()).contains(QStringLiteral("brivane-no-such-package")))
                    return true;
            }
            return false;
        },
        90000))
        << last().content.toStdString();
    ASSERT_TRUE(runEnds());
    for (const RunStep &step : last().steps)
        EXPECT_EQ(step.terminalSessionId.value_or(betaTerminal), betaTerminal);
    panel->conversation()->flushPendingChanges();
    QTest::qWait(300);
    test::saveScreenshot(window.get(), QStringLiteral("chat-panel-e2e-run-in-terminal"));
}

} // namespace
