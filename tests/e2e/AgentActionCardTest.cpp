// An action card in the real window against the real brivane-server (built-in engine) and a real sshd:
// the agent asks before deleting a file, the user approves and the agent goes on and deletes it; a card's
// command goes to the terminal of the server its run worked on, not the one on screen, and after that
// terminal is gone, to a new one opened for the same server.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "WorkbenchSuite.h"
#include "actions/ActionCardHandler.h"
#include "actions/RunTerminal.h"
#include "agentapi/AgentApi.h"
#include "chat/ChatRunController.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "startup/AppContext.h"
#include "store/ConnectionStore.h"
#include "support/ServerProcess.h"
#include "window/ApplicationMenu.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace brivane;
using namespace brivane::client;

namespace {

class AgentActionCardE2E : public test::WorkbenchSuite
{
protected:
    static void SetUpTestSuite() { startService("agent-card@example.com"); }
    void SetUp() override
    {
        if (!serviceReady())
            return;
        openWorkbench(QStringLiteral("agent-card@example.com"), QSize(1280, 800));
    }

    ConnectionStore &store() const { return services->connections(); }

    bool screenShows(const QString &id, const QString &text) const
    {
        TerminalInstance *instance = registry()->instance(id);
        if (!instance)
            return false;
        const TerminalScreen &screen = instance->screen();
        for (int line = 0; line < screen.lineCount(); ++line)
            if (screen.plainLine(line).contains(text))
                return true;
        return false;
    }
};

TEST_F(AgentActionCardE2E, ApprovalContinuesTheRunAndCardsWriteToTheirRunsServer)
{
    const QString alpha = addConnected(QStringLiteral("alpha"));
    const QString beta = addConnected(QStringLiteral("beta"));
    ASSERT_TRUE(showLive(alpha));
    const QString alphaTerminal = *registry()->liveSession(alpha);
    QTest::qWait(1000); // the shell's greeting and prompt

    AgentApi agentApi(services->api());
    AgentStore agents(agentApi, services->storage());
    ChatContextStore chatContext;
    const ServerFacts alphaFacts {alpha,
                                  QStringLiteral("alpha"),
                                  QStringLiteral("127.0.0.1"),
                                  s_sshd->port(),
                                  QString::fromStdString(s_sshd->username()),
                                  true};
    ChatRunController controller(agents, agentApi, chatContext,
                                 {[&] { return std::optional(alphaFacts); },
                                  [&] { return std::optional(alphaTerminal); },
                                  [&](const QString &) { return std::optional(alphaFacts); }});
    RunTerminalLocator locator(*registry());
    ApiClient &api = services->api();
    auto terminalFor = [&](RunStep step) { return locator.terminalFor(step); };
    auto write = [&api](QString session, QString input) { return writeToTerminal(api, session, input); };
    ActionCardHandler cards(agents,
                            {terminalFor, write, [&](const QString &text) { controller.sendFollowUp(text); },
                             [&] { controller.dropQueuedFollowUps(); }, [](const QString &) {}});

    QCoro::waitFor(agents.fetchAgents());
    agents.createLocalDraftSession(QStringLiteral("ssh_ops"));
    const QString victim = QStringLiteral("/tmp/brivane-card-%1.log").arg(::getpid());
    ASSERT_EQ(QCoro::waitFor(
                  writeToTerminal(api, alphaTerminal, QStringLiteral("touch ") + victim + QLatin1Char('\n'))),
              QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(victim); }, 10000));

    ASSERT_TRUE(QCoro::waitFor(controller.send(QStringLiteral("delete ") + victim)).started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.busy(); }, 90000));
    std::optional<RunStep> pending;
    for (const RunStep &step : agents.currentSession()->messages.last().steps)
        if (step.userActionRequired && step.userActionRequired->resolution.isEmpty())
            pending = step;
    ASSERT_TRUE(pending) << agents.currentSession()->messages.last().content.toStdString();
    EXPECT_EQ(pending->connectionId, alpha);
    EXPECT_EQ(pending->terminalSessionId, alphaTerminal);
    EXPECT_TRUE(QFile::exists(victim)) << "nothing is deleted before the user agrees";

    // Approve: the answer is recorded, the agent hears it and deletes the file.
    ActionCardHandler::Outcome outcome =
        QCoro::waitFor(cards.handle(*pending, *pending->userActionRequired, QStringLiteral("continue")));
    EXPECT_FALSE(outcome.error);
    const QList<RunStep> &asked = agents.currentSession()->messages[1].steps;
    const auto answered = std::find_if(asked.cbegin(), asked.cend(),
                                       [&](const RunStep &s) { return s.toolCallId == pending->toolCallId; });
    ASSERT_NE(answered, asked.cend());
    EXPECT_EQ(answered->userActionRequired->resolution, QStringLiteral("confirmed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.busy(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.busy(); }, 90000));
    EXPECT_FALSE(QFile::exists(victim)) << agents.currentSession()->messages.last().content.toStdString();
    EXPECT_TRUE(agents.currentSession()->messages[2].content.startsWith(QStringLiteral("Continue selected")));

    // Another server is on screen now; a card of the first run still writes to the first server, to its
    // live terminal even when the session the run used is gone (as after a restart).
    ASSERT_TRUE(showLive(beta));
    QStringList followUps;
    ActionCardHandler probe(
        agents,
        {terminalFor, write, [&](const QString &text) { followUps << text; }, [] {}, [](const QString &) {}});
    RunStep card = *pending;
    card.toolCallId = QStringLiteral("probe");
    card.terminalSessionId = QStringLiteral("session-before-restart");
    ActionRequest marker = *card.userActionRequired;
    marker.command = QStringLiteral("echo card-marker-$((6*7))");
    outcome = QCoro::waitFor(probe.handle(card, marker, QStringLiteral("manual_execute")));
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenShows(alpha, QStringLiteral("card-marker-42")); }, 10000));
    EXPECT_FALSE(screenShows(beta, QStringLiteral("card-marker-42")));
    EXPECT_EQ(followUps.size(), 1);

    // A server whose terminal was never opened gets one.
    const QString gamma = addConnected(QStringLiteral("gamma"));
    ASSERT_FALSE(registry()->liveSession(gamma).has_value());
    card.connectionId = gamma;
    marker.command = QStringLiteral("echo card-again-$((6*8))");
    outcome = QCoro::waitFor(probe.handle(card, marker, QStringLiteral("manual_execute")));
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    ASSERT_TRUE(registry()->liveSession(gamma).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenShows(gamma, QStringLiteral("card-again-48")); }, 10000));
    EXPECT_FALSE(screenShows(beta, QStringLiteral("card-again-48")));
    EXPECT_EQ(followUps.size(), 2);

    // A session that no longer exists is a failure the user sees, not a message to the agent.
    RunStep stale = card;
    stale.connectionId.reset();
    stale.terminalSessionId = QStringLiteral("no-such-session");
    outcome = QCoro::waitFor(probe.handle(stale, marker, QStringLiteral("stdin_yes")));
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->startsWith(QStringLiteral("Could not send to the terminal")) ||
                outcome.error->startsWith(QStringLiteral("无法发送到终端")))
        << outcome.error->toStdString();
    EXPECT_EQ(followUps.size(), 2);
}

} // namespace
