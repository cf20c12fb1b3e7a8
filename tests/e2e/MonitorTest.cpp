// The service monitor and the command assistant beside a real terminal, against the real brivane-server and
// a real sshd: while a busy loop runs on the host, the monitor's polls show the load moving and the loop
// among the busiest processes; a catalogue command is typed into the shell with sudo in front.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "WorkbenchSuite.h"
#include "bridge/HostBridge.h"
#include "commands/CategoryButton.h"
#include "commands/CommandAssistantPanel.h"
#include "commands/CommandCatalogue.h"
#include "commands/CommandRow.h"
#include "panel/MonitorPanel.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "store/ConnectionStore.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "terminalview/TerminalView.h"
#include "view/TerminalWidget.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using namespace std::chrono_literals;

namespace {

// Builds on WorkbenchSuite, which supplies openWorkbench, addConnected, registry(), window and the
// suite's sshd used here.
class MonitorE2E : public test::WorkbenchSuite
{
protected:
    // Started once for the suite under this account.
    static void SetUpTestSuite() { startService("monitor@example.com"); }
    void SetUp() override
    {
        if (!serviceReady())
            return;
        // Polls a few seconds apart, so that the load is seen to move within the test.
        WorkspaceSlots parts;
        // Two-second polls give several snapshots within the 40 s wait below.
        parts.monitorPollInterval = 2000ms;
        // The window is larger than the default so that the terminal, monitor and assistant fit
        // side by side.
        openWorkbench(QStringLiteral("monitor@example.com"), QSize(1440, 860), workspaceSlots(parts));
    }

    ConnectionStore &store() const { return services->connections(); }
    // The first TerminalView found anywhere under root; terminal() is null until it has a current
    // terminal.
    TerminalView *view() const { return root->findChild<TerminalView *>(); }
    TerminalWidget *terminal() const { return view() ? view()->currentTerminal() : nullptr; }
    // Finds a child by object name inside the terminal view only, not in the whole window.
    template<typename T> T *child(const char *name) const
    {
        return view()->findChild<T *>(QString::fromLatin1(name));
    }
    // Clicks at the widget's centre, in the widget's own coordinates.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Adds a connected host, selects it and opens a terminal, then waits up to 20 s for the
    // registry's instance for that id to be live. It uses EXPECT, so the id is returned even after
    // a timeout, and callers check terminal() themselves.
    QString openConnectedTerminal(const QString &name)
    {
        const QString id = addConnected(name);
        store().selectConnection(id);
        workbench()->layout().openTerminal();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return terminal() && registry()->instance(id) && registry()->instance(id)->live(); },
            20000));
        // A fixed one-second pause, so that typed keys do not mix with the shell's start-up
        // output.
        QTest::qWait(1000); // the shell's greeting and prompt
        return id;
    }
    // Types the line and then presses Return, so the shell runs it.
    void run(const QString &line)
    {
        QTest::keyClicks(terminal(), line);
        QTest::keyClick(terminal(), Qt::Key_Return);
    }
    // Polls the terminal's visible text for a substring; the default wait is 10 s.
    bool shows(const QString &text, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return terminal() && terminal()->visibleText().contains(text); }, ms);
    }

};

} // namespace

TEST_F(MonitorE2E, TheLoadMovesWhileABusyLoopRunsAndTheLoopIsAmongTheBusiest)
{
    openConnectedTerminal(QStringLiteral("busy-host"));
    ASSERT_NE(terminal(), nullptr);
    // The loop runs in the background, so the shell prompt returns. The shell expands $((40+2)),
    // so "busy-42" shows only in the output and never in the echoed command, and seeing it proves
    // the line ran.
    run(QStringLiteral("sh -c 'while :; do :; done' & echo busy-$((40+2))"));
    ASSERT_TRUE(shows(QStringLiteral("busy-42")));

    // The monitor button's panel is created on click, so it is waited for before use.
    click(child<QPushButton>("terminalMonitor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->monitorPanel() != nullptr; }, 2000));
    // static_cast relies on the monitor panel being a MonitorPanel, and the store is read through
    // it.
    auto *panel = static_cast<MonitorPanel *>(view()->monitorPanel());
    const MonitorStore &monitor = panel->store();
    // The first poll may take up to 20 s; on failure the monitor's error is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.state().snapshot.has_value(); }, 20000))
        << monitor.state().error.toStdString();
    const MonitorSnapshot first = *monitor.state().snapshot;
    ASSERT_TRUE(first.loadAverage.has_value());
    EXPECT_TRUE(first.hostname.has_value());
    EXPECT_TRUE(first.memoryUsedPercent.has_value());
    // The load label reads "Load: " followed by the snapshot's load string exactly.
    EXPECT_EQ(child<QLabel>("monitorLoad")->text(), QStringLiteral("Load: ") + *first.loadAverage);

    // Later polls bring other load figures, and the loop shows among the busiest processes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &now = monitor.state().snapshot;
            // Needs a newer snapshot whose load string differs from the first, not just another
            // poll.
            return now && now->takenAt > first.takenAt && now->loadAverage != first.loadAverage;
        },
        40000))
        << "load stayed at " << first.loadAverage->toStdString();
    const MonitorSnapshot later = *monitor.state().snapshot;
    EXPECT_EQ(child<QLabel>("monitorLoad")->text(), QStringLiteral("Load: ") + *later.loadAverage);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &now = monitor.state().snapshot;
            if (!now)
                return false;
            // Looks for a process whose command is exactly "sh" and that has a CPU figure, which
            // is the backgrounded "sh -c" loop.
            for (const MonitorProcess &process : now->topProcesses)
                if (process.command == QLatin1String("sh") && process.cpuPercent.has_value())
                    return true;
            return false;
        },
        20000));
    // No poll left an error behind.
    EXPECT_TRUE(monitor.state().error.isEmpty()) << monitor.state().error.toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("e2e-monitor-busy"));

    // kill %1 ends the shell's first background job, the loop, and "stopped-43" uses the same
    // expansion trick as before.
    run(QStringLiteral("kill %1; echo stopped-$((40+3))"));
    EXPECT_TRUE(shows(QStringLiteral("stopped-43")));
}

TEST_F(MonitorE2E, ACatalogueCommandIsTypedIntoTheShellWithSudo)
{
    openConnectedTerminal(QStringLiteral("catalogue-host"));
    ASSERT_NE(terminal(), nullptr);
    // Whether the login user counts as root decides if the catalogue should put sudo in front.
    const bool root = commandCatalogue::isRoot(QString::fromStdString(s_sshd->username()));
    click(child<QPushButton>("terminalCommandAssistant"));
    auto *panel = view()->commandAssistantPanel();
    ASSERT_TRUE(panel->isVisible());
    // Opens the category that holds "df -h"; the row is looked for after that.
    click(child<CategoryButton>("commandCategory_systemInfo"));
    CommandRow *df = nullptr;
    // Keeps the last row whose command is exactly "df -h".
    for (CommandRow *row : panel->findChildren<CommandRow *>())
        if (row->command().command == QLatin1String("df -h"))
            df = row;
    ASSERT_NE(df, nullptr);
    ASSERT_TRUE(df->isVisible());
    // The row's badge shows only when the user is not root, in step with the sudo prefix.
    EXPECT_EQ(df->badgeShown(), !root);

    // Clicking the command text types it into the terminal and gives the terminal focus.
    click(df->findChild<QPushButton *>(QStringLiteral("commandText")));
    const QString typed = root ? QStringLiteral("df -h") : QStringLiteral("sudo df -h");
    // The prompt "$ " followed by the command shows that it landed on the shell's input line.
    ASSERT_TRUE(shows(QStringLiteral("$ ") + typed)) << terminal()->visibleText().toStdString();
    EXPECT_TRUE(terminal()->hasFocus());
    // Typed, not run: the shell is still on the same line.
    QTest::qWait(500);
    EXPECT_TRUE(terminal()->visibleText().trimmed().endsWith(typed))
        << terminal()->visibleText().toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("e2e-command-assistant"));

    // The user finishes the line and the shell runs it.
    QTest::keyClick(terminal(), Qt::Key_U, Qt::ControlModifier);
    run(QStringLiteral("echo done-$((40+4))"));
    EXPECT_TRUE(shows(QStringLiteral("done-44")));
}
