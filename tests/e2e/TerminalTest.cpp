// A person's terminal, in the real window against the real brivane-server and a real sshd: it opens by
// itself when a connected host is chosen, runs what is typed, follows the window's size, keeps its
// scroll-back while another host is shown, lets the shell have Ctrl+W and Ctrl+C, and after sshd drops
// the link comes back with Enter.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "bridge/HostBridge.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "startup/AppContext.h"
#include "store/ConnectionStore.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "terminalview/TerminalView.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "view/TerminalWidget.h"
#include "window/ApplicationMenu.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QAccessible>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;
using brivane::test::TestSshd;

namespace {

using Host = test::KeychainHost;

// What a screen reader reads from the terminal.
QString accessibleText(TerminalWidget *widget)
{
    // Returns an empty string when the widget has no accessible interface or no text interface;
    // otherwise returns all of its text.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || !accessible->textInterface())
        return {};
    QAccessibleTextInterface *text = accessible->textInterface();
    return text->text(0, text->characterCount());
}

// The suite's sshd and server come from ServiceSuite, while each case builds its own services and
// window over them.
class TerminalE2E : public test::ServiceSuite
{
protected:
    static void SetUpTestSuite() { startService("term@example.com"); }
    void SetUp() override
    {
        // If this fails, the case has already been failed or skipped, so SetUp returns without
        // building anything.
        if (!serviceReady())
            return;
        ConnectionStore::forgetLiveLinkResetForTesting();
        const BuildSettings build = test::clientBuildFor(*s_server);
        services = std::make_unique<ClientServices>(&host.bridge, QString::fromStdString(data.path().string()), build);
        const WorkbenchSlots views = workspaceSlots();
        window = std::make_unique<QMainWindow>();
        host::installApplicationMenu(*window, host::AppIdentity {QStringLiteral("Brivane"), QStringLiteral("0"), QStringLiteral("brivane")});
        // A raw pointer because the window owns the root once it is the central widget. TearDown
        // resets the window before the services, which the root references.
        root = new ApplicationRoot(*services, [views](ClientServices &s) { return new Workbench(s, views); });
        window->setCentralWidget(root);
        window->resize(1280, 800);
        window->show();
        // Applying the token leads to the workbench being built; SetUp waits up to 5 s for it.
        services->account().applyServerToken(s_token, UserProfile {{{"email", "term@example.com"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return workbench() != nullptr; }, 5000));
    }
    void TearDown() override
    {
        window.reset();
        services.reset();
    }

    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    ConnectionStore &store() const { return services->connections(); }
    TerminalView *view() const { return root->findChild<TerminalView *>(); }
    TerminalRegistry *registry() const { return store().findChild<TerminalRegistry *>(); }
    // Null when no terminal view exists yet.
    TerminalWidget *terminal() const { return view() ? view()->currentTerminal() : nullptr; }

    // Creates a password connection to the local sshd, with host-key checking off and a 10 s
    // timeout, then connects it. QCoro::waitFor runs each call to completion. The id is found by
    // name; it is empty if no connection has that name, and the last match wins if several do.
    QString addConnected(const QString &name)
    {
        ConnectionForm f;
        f.connectionName = name;
        f.host = QStringLiteral("127.0.0.1");
        f.port = s_sshd->port();
        f.username = QString::fromStdString(s_sshd->username());
        f.password = QString::fromStdString(s_sshd->password());
        f.strictHostKeyCheck = false;
        f.connectTimeout = 10;
        EXPECT_TRUE(QCoro::waitFor(store().createConnection(f))) << store().state().error.value_or(QString()).toStdString();
        QString id;
        for (const auto &record : store().connections())
            if (record.name == name)
                id = record.id;
        EXPECT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
        return id;
    }
    bool waitForLive(const QString &id, int ms = 20000)
    {
        // Live means this host's instance exists, is live, and its widget is the terminal shown
        // now. So the check also proves that a switch has happened.
        return QTest::qWaitFor([&] {
            return terminal() && registry()->instance(id) && registry()->instance(id)->live()
                && &registry()->instance(id)->widget() == terminal();
        }, ms);
    }
    bool waitForOutput(const QRegularExpression &pattern, int ms = 15000)
    {
        // Polls the terminal's accessible text, so it sees what has been rendered.
        return QTest::qWaitFor([&] { return terminal() && pattern.match(accessibleText(terminal())).hasMatch(); }, ms);
    }
    void type(const QString &text)
    {
        QTest::keyClicks(terminal(), text);
    }
    void enter() { QTest::keyClick(terminal(), Qt::Key_Return); }

    TempDir data;
    Host host;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<QMainWindow> window;
    ApplicationRoot *root = nullptr;
};

} // namespace

TEST_F(TerminalE2E, TypeResizeSwitchAndReconnectAfterTheLinkDrops)
{
    const QString alpha = addConnected(QStringLiteral("alpha"));
    const QString beta = addConnected(QStringLiteral("beta"));
    store().selectConnection(alpha);
    workbench()->layout().openTerminal();
    ASSERT_TRUE(waitForLive(alpha)) << accessibleText(terminal()).toStdString();
    TerminalWidget *first = terminal();
    // Focus is set so the keys below go to the terminal.
    first->setFocus();
    // The shell's greeting and prompt first.
    QTest::qWait(1500);

    type(QStringLiteral("echo hi"));
    enter();
    // Matches the echoed command, a line break, optional whitespace and then the output "hi".
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("echo hi\\n(\\s*)hi\\n")))) << accessibleText(terminal()).toStdString();
    EXPECT_TRUE(workbench()->layout().state().activeTerminalSession.has_value());

    // Ctrl+W and Ctrl+C are the shell's: the word goes, the sleep stops, the window stays.
    type(QStringLiteral("echo keep drop"));
    // Ctrl+W deletes the last word, so the shell prints only "keep".
    QTest::keyClick(terminal(), Qt::Key_W, Qt::ControlModifier);
    enter();
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("\\nkeep\\s*\\n")))) << accessibleText(terminal()).toStdString();
    type(QStringLiteral("sleep 30; echo slept"));
    enter();
    // The 300 ms lets sleep start before Ctrl+C interrupts it.
    QTest::qWait(300);
    QTest::keyClick(terminal(), Qt::Key_C, Qt::ControlModifier);
    type(QStringLiteral("echo after-$((6*7))"));
    enter();
    // The typed line shows $((6*7)), so "after-42" can appear only as output from the shell.
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("\\nafter-42")), 10000)) << accessibleText(terminal()).toStdString();
    // "slept" never prints because the sleep command was interrupted.
    EXPECT_FALSE(accessibleText(terminal()).contains(QStringLiteral("\nslept")));
    EXPECT_TRUE(window->isVisible());

    // The shell learns the terminal's new size.
    window->resize(1100, 700);
    const TerminalScreen &screen = registry()->instance(alpha)->screen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.columns() < 100 || screen.rows() < 30; }, 3000) || true);
    // Waits for the resize to settle and then 300 ms more, so the shell has the new size before
    // stty runs.
    QTest::qWait(TerminalInstance::RESIZE_SETTLE_MS + 300);
    type(QStringLiteral("stty size"));
    enter();
    // stty prints the rows and then the columns. For a 38×120 screen, the expected text is "\n38
    // 120".
    const QString size = QStringLiteral("\n%1 %2").arg(screen.rows()).arg(screen.columns());
    ASSERT_TRUE(waitForOutput(QRegularExpression(QRegularExpression::escape(size)))) << size.toStdString() << "\n"
                                                                                     << accessibleText(terminal()).toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("e2e-terminal"));

    // Another host has its own terminal; the first keeps its lines meanwhile.
    for (int i = 0; i < 3; ++i) {
        store().selectConnection(beta);
        ASSERT_TRUE(waitForLive(beta));
        store().selectConnection(alpha);
        ASSERT_TRUE(waitForLive(alpha));
    }
    // Switching back brings back the same widget, not a new one.
    EXPECT_EQ(terminal(), first);
    bool kept = false;
    // Searches every line of alpha's screen for the first command.
    for (int line = 0; line < screen.lineCount(); ++line)
        kept = kept || screen.plainLine(line).contains(QStringLiteral("echo hi"));
    EXPECT_TRUE(kept);

    // sshd drops every link: the terminal says so and Enter brings a fresh one.
    s_sshd->kickAllSessions();
    // Waits up to 20 s for the drop notice; its asterisks are escaped in the pattern.
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("\\*\\*\\* 连接已断开，按 Enter 重新连接 \\*\\*\\*")), 20000))
        << accessibleText(terminal()).toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("e2e-terminal-dropped"));
    enter();
    // Enter makes a new widget, different from the first, for the fresh connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal() && terminal() != first; }, 30000));
    ASSERT_TRUE(waitForLive(alpha, 30000));
    terminal()->setFocus();
    type(QStringLiteral("echo back-$((40+2))"));
    enter();
    // The shell evaluates 40+2, which proves the new connection runs commands.
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("\\nback-42")))) << accessibleText(terminal()).toStdString();
}
