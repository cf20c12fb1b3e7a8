// The terminal view in the workbench as the application builds it, against a fake service whose terminal
// sessions echo what is typed: following the current connection, switching and coming back, the end of a
// session and Enter to reconnect, the selection menu, live font changes, the monitor toggle and sign-out.
#include "bridge/HostBridge.h"
#include "context/ChatContextStore.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "terminalview/TerminalFooter.h"
#include "terminalview/TerminalHeader.h"
#include "terminalview/TerminalOverlay.h"
#include "terminalview/TerminalView.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemeStore.h"
#include "vault/KeychainVault.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "view/TerminalWidget.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"
#include "support/client/DevelopmentBuild.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Connections a and b report status 1 and c reports 0. The fixture waits for a to read as
// CONNECTED, and selecting c shows the Disconnected overlay.
const QByteArray kConnections = R"({"code":"0000","data":[
  {"connectionId":"a","connectionName":"web-prod","host":"10.0.0.5","port":22,"username":"deploy","authType":1,"status":1},
  {"connectionId":"b","connectionName":"db","host":"10.0.0.6","port":2222,"username":"root","authType":1,"status":1},
  {"connectionId":"c","connectionName":"cold","host":"10.0.0.7","port":22,"username":"ops","authType":1,"status":0}]})";

// Wraps the given data in the service's reply envelope with code "0000", as compact JSON.
QByteArray ok(const QJsonObject &data = {})
{
    return QJsonDocument(QJsonObject {{"code", "0000"}, {"info", "ok"}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// Terminal sessions that echo their input, as a shell with echo on would.
struct EchoSessions
{
    // Output each session has still to deliver, by session id; a read takes it, so it is returned
    // only once.
    QHash<QString, QString> pending;
    // Session ids whose reads report "ended": "link_closed" from then on.
    QSet<QString> ended;
    // Counts opened sessions and numbers their ids, so the first open for a is s-a-1 and a later
    // open for b is s-b-2.
    int opened = 0;
    QList<QString> closed;
    QList<QString> writes;
    QList<QJsonObject> resizes;

    // Write, resize and close requests carry the session id in the JSON body; the GET read carries
    // it in the query string, so the body is checked first.
    static QString sessionOf(const test::RecordedRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        return body.contains("sessionId") ? body.value("sessionId").toString()
                                          : QUrlQuery(request.query).queryItemValue("sessionId");
    }
    void install(test::FakeService &service)
    {
        service.on("POST", "/api/v1/ssh/terminal/open", [this](const test::RecordedRequest &request) {
            const QString id = QStringLiteral("s-%1-%2")
                                   .arg(QJsonDocument::fromJson(request.body).object().value("connectionId").toString())
                                   .arg(++opened);
            // Every new session starts with the prompt "$ ", which openTerminalOf waits for before
            // a test goes on.
            pending[id] = QStringLiteral("$ ");
            return test::FakeService::Reply {200, ok({{"sessionId", id}})};
        });
        service.on("POST", "/api/v1/ssh/terminal/write", [this](const test::RecordedRequest &request) {
            const QString input = QJsonDocument::fromJson(request.body).object().value("input").toString();
            writes << input;
            QString echoed = input;
            // Each carriage return becomes a line break plus a new prompt, so "echo hi" and Return
            // come back as "echo hi\r\n$ ".
            echoed.replace(QLatin1Char('\r'), QStringLiteral("\r\n$ "));
            pending[sessionOf(request)] += echoed;
            return test::FakeService::Reply {200, ok()};
        });
        service.on("GET", "/api/v1/ssh/terminal/read", [this](const test::RecordedRequest &request) {
            const QString id = sessionOf(request);
            // take() empties the pending output, so a second read with no new input returns an
            // empty string.
            QJsonObject data {{"output", pending.take(id)}};
            // The ended mark is never removed, so every later read of that session reports it
            // again.
            if (ended.contains(id))
                data["ended"] = "link_closed";
            return test::FakeService::Reply {200, ok(data)};
        });
        service.on("POST", "/api/v1/ssh/terminal/resize", [this](const test::RecordedRequest &request) {
            resizes << QJsonDocument::fromJson(request.body).object();
            return test::FakeService::Reply {200, ok()};
        });
        service.on("POST", "/api/v1/ssh/terminal/close", [this](const test::RecordedRequest &request) {
            closed << sessionOf(request);
            return test::FakeService::Reply {200, ok()};
        });
    }
};

// Counts how often it is asked and always answers nullopt, as a user cancelling would; the test on
// connection c relies on the count.
struct CancellingPrompt : CredentialPrompt
{
    int asked = 0;
    QCoro::Task<std::optional<QString>> ask(QString, AuthType, CredentialKeeping) override
    {
        ++asked;
        co_return std::nullopt;
    }
};

struct TerminalViewFixture : ::testing::Test
{
    test::FakeService service;
    EchoSessions sessions;
    QTemporaryDir data;
    // One in-memory keyring backs both the session tokens and the vault.
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    host::SessionTokenStore tokens {{keyring}};
    host::KeychainVault vault {{keyring}};
    host::HostBridge bridge;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
    std::shared_ptr<CancellingPrompt> prompt = std::make_shared<CancellingPrompt>();

    TerminalViewFixture()
    {
        // Runs before anything loads; the wait for two disconnect calls below needs this fixture's
        // first load to act as the first of a run.
        ConnectionStore::forgetLiveLinkResetForTesting();
        service.on("GET", "/api/v1/auth/me",
                   {200, R"({"code":"0000","data":{"id":"u1","email":"ada@example.org","displayName":"Ada"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, kConnections});
        service.on("POST", "/api/v1/ssh/connect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/ssh/disconnect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/auth/logout", {200, R"({"code":"0000"})"});
        sessions.install(service);
        // The bridge commands are registered before ClientServices is built on that bridge.
        host::registerSessionTokenCommands(bridge, tokens);
        host::registerVaultCommands(bridge, vault);
        // Both service addresses of the development build point at the fake service, and the data
        // directory is a temporary one.
        services = std::make_unique<ClientServices>(&bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));
        const WorkbenchSlots views = workspaceSlots();
        root = std::make_unique<ApplicationRoot>(*services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 760);
        root->show();
        // Set before signing in, so any connect that needs a credential goes to the cancelling
        // prompt.
        services->connections().setCredentialPrompt(prompt);
        services->account().applyServerToken(QStringLiteral("tok"),
                                             UserProfile {{{"email", "ada@example.org"}, {"displayName", "Ada"}}});
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return services->connections().connections().size() == 3; }, 5000));
        // The first load of a run closes the links an earlier run left open; the next one shows them live.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.hits("POST", "/api/v1/ssh/disconnect") == 2; }, 5000));
        // After the first load closed the old links, a second fetch is what shows connection a as
        // live.
        services->connections().fetchConnections();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto a = services->connections().connection(QStringLiteral("a"));
            return a && a->status == ConnectionStatus::CONNECTED;
        }, 5000));
        // No connection is selected yet, which is why the first test finds the overlay saying "No
        // Connection".
        workbench()->layout().openTerminal();
        QCoreApplication::processEvents();
    }
    // Root goes first: the workbench it built holds a reference to the services.
    ~TerminalViewFixture() override
    {
        root.reset();
        services.reset();
    }

    // These lookups run on every call, so they follow terminals and views that replace one
    // another; terminal() is null while no view exists.
    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    TerminalView *view() const { return root->findChild<TerminalView *>(); }
    TerminalRegistry *registry() const { return services->connections().findChild<TerminalRegistry *>(); }
    TerminalWidget *terminal() const { return view() ? view()->currentTerminal() : nullptr; }
    void select(const QString &id) { services->connections().selectConnection(id); }
    bool waitForText(const QString &needle)
    {
        // Polls for up to five seconds, since terminal output arrives through the asynchronous
        // reads of the fake service.
        return QTest::qWaitFor([&] { return terminal() && terminal()->visibleText().contains(needle); }, 5000);
    }
    // Selects the connection, waits until its registry instance is live and shown, then waits for
    // the "$ " its session opens with.
    TerminalWidget *openTerminalOf(const QString &id)
    {
        select(id);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return terminal() && registry()->instance(id) && registry()->instance(id)->live();
        }, 5000));
        EXPECT_TRUE(waitForText(QStringLiteral("$ ")));
        return terminal();
    }
    template<typename T>
    T *child(const char *name) const
    {
        // Finds a widget by its object name anywhere under the terminal view.
        return view()->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(TerminalViewFixture, ATerminalFollowsItsConnectionAndSurvivesSwitching)
{
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(child<TerminalOverlay>("terminalOverlay")->content().title, QStringLiteral("No Connection"));
    // With no connection selected, the overlay stands in for a terminal and the header is hidden.
    EXPECT_FALSE(child<TerminalHeader>("terminalHeader")->isVisible());

    TerminalWidget *first = openTerminalOf(QStringLiteral("a"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(workbench()->layout().state().activeTerminalSession, QStringLiteral("s-a-1"));
    EXPECT_EQ(registry()->liveSession(QStringLiteral("a")), QStringLiteral("s-a-1"));
    // Username and SSH port come from connection a in the list.
    EXPECT_EQ(child<QLabel>("terminalEndpoint")->text(), QStringLiteral("deploy · SSH 22"));
    (void)QTest::qWaitFor([&] { return first->hasFocus(); }, 1000); // keys are sent to the widget either way
    QTest::keyClicks(first, QStringLiteral("echo hi"));
    QTest::keyClick(first, Qt::Key_Return);
    // The echo returns "$ echo hi", a line break and a new "$ " prompt.
    ASSERT_TRUE(waitForText(QStringLiteral("$ echo hi\n$")));
    test::saveScreenshot(root.get(), QStringLiteral("terminal-view-dark"));

    // Another connection gets its own terminal; coming back shows the first with what it held.
    TerminalWidget *second = openTerminalOf(QStringLiteral("b"));
    EXPECT_NE(second, first);
    EXPECT_EQ(workbench()->layout().state().activeTerminalSession, QStringLiteral("s-b-2"));
    // The first terminal is only hidden, not closed, while b's terminal is shown.
    EXPECT_FALSE(first->isVisible());
    select(QStringLiteral("a"));
    ASSERT_EQ(terminal(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->visibleText().contains(QStringLiteral("echo hi")));
    EXPECT_EQ(workbench()->layout().state().activeTerminalSession, QStringLiteral("s-a-1"));
    EXPECT_TRUE(sessions.closed.isEmpty()) << "switching closes nothing";
    EXPECT_EQ(sessions.opened, 2);

    // The same terminal goes along when the workbench moves the view into the files arrangement.
    workbench()->layout().setActiveTab(ActivityTab::Files);
    workbench()->layout().chooseTerminalTab();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal(), first);
    EXPECT_EQ(registry()->instance(QStringLiteral("a"))->sessionId(), QStringLiteral("s-a-1"));

    // Clear empties the screen and sends nothing.
    const qsizetype writes = sessions.writes.size();
    QTest::mouseClick(child<QPushButton>("terminalClear"), Qt::LeftButton);
    EXPECT_FALSE(first->visibleText().contains(QStringLiteral("echo hi")));
    EXPECT_EQ(sessions.writes.size(), writes);
}

TEST_F(TerminalViewFixture, AnEndedSessionIsReplacedByAFreshTerminalOnEnter)
{
    TerminalWidget *old = openTerminalOf(QStringLiteral("a"));
    // The next read reports the session as ended, and the terminal prints its reconnect notice.
    sessions.ended.insert(QStringLiteral("s-a-1"));
    ASSERT_TRUE(waitForText(QStringLiteral("*** 连接已断开，按 Enter 重新连接 ***")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<TerminalFooter>("terminalFooter")->isVisible(); }, 2000));
    EXPECT_TRUE(child<QLabel>("terminalDisconnectedBadge")->isVisible());
    EXPECT_TRUE(child<QPushButton>("terminalReconnect")->isVisible());
    EXPECT_FALSE(child<QPushButton>("terminalClear")->isVisible());
    // The ended session no longer counts as the layout's active one.
    EXPECT_EQ(workbench()->layout().state().activeTerminalSession, std::nullopt);
    test::saveScreenshot(root.get(), QStringLiteral("terminal-view-disconnected-dark"));

    // Typing goes nowhere; Enter reconnects and a new terminal asks for a new session.
    const qsizetype writes = sessions.writes.size();
    QTest::keyClicks(old, QStringLiteral("ls"));
    QTest::keyClick(old, Qt::Key_Return);
    // Enter on the ended terminal brings a different terminal for a, waited on until it is live;
    // the typed "ls" is sent nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal() && terminal() != old && registry()->instance("a")->live(); }, 5000));
    EXPECT_EQ(sessions.writes.size(), writes);
    // One open for the old session and one for its replacement; the counter makes the new id
    // s-a-2.
    EXPECT_EQ(sessions.opened, 2);
    // The new terminal replaces the old one under connection a instead of being added beside it.
    EXPECT_EQ(registry()->connectionIds().size(), 1);
    EXPECT_EQ(workbench()->layout().state().activeTerminalSession, QStringLiteral("s-a-2"));
    EXPECT_FALSE(terminal()->visibleText().contains(QStringLiteral("连接已断开")));
    EXPECT_FALSE(child<TerminalFooter>("terminalFooter")->isVisible());
    // The old session was closed on the service, though it had ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.closed.contains(QStringLiteral("s-a-1")); }, 5000));
}

TEST_F(TerminalViewFixture, ADisconnectedConnectionIsConnectedOnceByItself)
{
    // Connection c is not live, so selecting it asks once for a credential; the prompt cancels and
    // the overlay offers Connect.
    select(QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->asked == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return child<TerminalOverlay>("terminalOverlay")->content().action == QStringLiteral("Connect");
    }, 5000));
    EXPECT_EQ(child<TerminalOverlay>("terminalOverlay")->content().title, QStringLiteral("Disconnected"));
    // Switching away and back after a pause must not start a second connect attempt.
    QTest::qWait(100);
    select(QStringLiteral("a"));
    select(QStringLiteral("c"));
    QTest::qWait(100);
    EXPECT_EQ(prompt->asked, 1) << "the view does not try again by itself";
    // No terminal instance exists for c, since it never connected.
    EXPECT_EQ(registry()->instance(QStringLiteral("c")), nullptr);
    test::saveScreenshot(root.get(), QStringLiteral("terminal-view-overlay-dark"));

    QTest::mouseClick(child<QPushButton>("terminalOverlayAction"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->asked == 2; }, 5000)) << "the user's Connect does";
}

TEST_F(TerminalViewFixture, TheSelectionMenuCopiesAndAddsToTheConversation)
{
    TerminalWidget *widget = openTerminalOf(QStringLiteral("a"));
    // Typed without Return, the 25 letters are echoed after "$ " on the first row, in columns
    // 2–26.
    QTest::keyClicks(widget, QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    ASSERT_TRUE(waitForText(QStringLiteral("$ abcdefghijklmnopqrstuvwxy")));
    const QPoint from = widget->cellRect(0, 2).center();
    // The drag ends on column 27, and the end cell is not included, so exactly columns 2–26 are
    // selected.
    const QPoint to = widget->cellRect(0, 27).center();
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // This hand-built move event carries the held left button, which the drag needs.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    ASSERT_EQ(widget->selectedText(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    QMenu *menu = view()->selectionMenu();
    // The menu opens by itself after a mouse release that leaves a selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    test::saveScreenshot(root.get(), QStringLiteral("terminal-selection-menu-dark"));

    menu->findChild<QAction *>(QStringLiteral("terminalAddToConversation"))->trigger();
    const auto &tags = services->context().state().inputTags;
    ASSERT_EQ(tags.size(), 1);
    // The label keeps the first 20 letters and adds "..."; the full text is kept in fullContent.
    EXPECT_EQ(tags[0].label, QStringLiteral("abcdefghijklmnopqrst..."));
    EXPECT_EQ(tags[0].fullContent, QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(tags[0].type, InputTagType::TerminalSelection);

    menu->findChild<QAction *>(QStringLiteral("terminalCopySelection"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));

    // A click without a selection closes it.
    menu->popup(widget->mapToGlobal(to));
    widget->clearSelection();
    QTest::mouseClick(widget, Qt::LeftButton, {}, from);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
}

TEST_F(TerminalViewFixture, KeysOfTheShellReachItAndDoNotCloseTheWindow)
{
    TerminalWidget *widget = openTerminalOf(QStringLiteral("a"));
    widget->setFocus();
    // Ctrl with W, C, D and Z is sent to the shell as control bytes 0x17, 0x03, 0x04 and 0x1a: the
    // letter's place in the alphabet, W being the 23rd.
    for (Qt::Key key : {Qt::Key_W, Qt::Key_C, Qt::Key_D, Qt::Key_Z})
        QTest::keyClick(widget, key, Qt::ControlModifier);
    // The writes are joined because the keys may reach the service across several write requests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.writes.join(QString()).contains(QStringLiteral("\x17\x03\x04\x1a")); }, 5000))
        << sessions.writes.join(QStringLiteral("|")).toStdString();
    // Ctrl+W went to the shell, so the window is still open.
    EXPECT_TRUE(root->isVisible());
}

TEST_F(TerminalViewFixture, FontChangesReachEveryTerminalAndTheService)
{
    TerminalWidget *a = openTerminalOf(QStringLiteral("a"));
    TerminalWidget *b = openTerminalOf(QStringLiteral("b"));
    const int columns = registry()->instance(QStringLiteral("a"))->screen().columns();
    // Waiting out the settle time lets the resizes from opening reach the service before the list
    // is cleared.
    QTest::qWait(TerminalInstance::RESIZE_SETTLE_MS + 100);
    sessions.resizes.clear();
    AppSettingsPatch patch;
    patch.terminalFontSize = 20;
    ASSERT_TRUE(services->settings().updateSettings(patch).ok());
    EXPECT_EQ(a->terminalFont().pixelSize(), 20);
    EXPECT_EQ(b->terminalFont().pixelSize(), 20);
    // A larger font fits fewer columns into the same width of b's visible terminal.
    EXPECT_LT(registry()->instance(QStringLiteral("b"))->screen().columns(), columns);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions.resizes.isEmpty(); }, 5000));
    EXPECT_EQ(sessions.resizes.last().value("sessionId").toString(), QStringLiteral("s-b-2"));
    // Only the visible terminal reports the new size, with the column count its screen now has.
    EXPECT_EQ(sessions.resizes.last().value("cols").toInt(), registry()->instance(QStringLiteral("b"))->screen().columns());
    // The hidden terminal fits, and tells the service, once it is shown again.
    select(QStringLiteral("a"));
    // The hidden terminal of a sends its resize only once it is shown again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.resizes.last().value("sessionId").toString() == QStringLiteral("s-a-1"); }, 5000));
    EXPECT_EQ(sessions.resizes.last().value("cols").toInt(), registry()->instance(QStringLiteral("a"))->screen().columns());

    // Theme changes too, on the terminals already open.
    b->setFocus();
    // Coloured, bold, reversed and wide text is fed straight into a's screen so the theme
    // screenshots show all of it.
    registry()->instance(QStringLiteral("a"))->screen().feed(
        "ls\r\n\x1b[31mred \x1b[32mgreen \x1b[33myellow \x1b[34mblue \x1b[35mmagenta \x1b[36mcyan "
        "\x1b[1;37mbold\x1b[0m \x1b[7mreverse\x1b[0m \xe4\xbd\xa0\xe5\xa5\xbd\r\n$ ");
    for (const char *theme : {"light", "midnight", "forest", "dark"}) {
        ASSERT_TRUE(services->themes().setTheme(QLatin1String(theme)));
        // Both the shown and the hidden terminal take the new theme's primary background.
        EXPECT_EQ(b->colors().background, services->themes().colors().bgPrimary.color) << theme;
        EXPECT_EQ(a->colors().background, services->themes().colors().bgPrimary.color) << theme;
        QCoreApplication::processEvents();
        test::saveScreenshot(root.get(), QStringLiteral("terminal-view-theme-") + QLatin1String(theme));
    }
}

TEST_F(TerminalViewFixture, TheCompactPresentationSwitchesLive)
{
    TerminalWidget *a = openTerminalOf(QStringLiteral("a"));
    const int size = services->settings().state().terminalFontSize;
    view()->setMobile(true);
    QCoreApplication::processEvents();
    // The compact view shrinks the font by one with a floor of 10: size 14 becomes 13, and size 10
    // stays 10.
    EXPECT_EQ(a->terminalFont().pixelSize(), std::max(10, size - 1));
    EXPECT_TRUE(child<QPushButton>("terminalPaste")->isVisible());
    EXPECT_FALSE(child<QPushButton>("terminalMonitor")->isVisible());
    test::saveScreenshot(root.get(), QStringLiteral("terminal-view-compact"));

    view()->setMobile(false);
    QCoreApplication::processEvents();
    // Leaving the compact view brings back the size from the settings.
    EXPECT_EQ(a->terminalFont().pixelSize(), size);
    EXPECT_FALSE(child<QPushButton>("terminalPaste")->isVisible());
    EXPECT_TRUE(child<QPushButton>("terminalMonitor")->isVisible());
}

TEST_F(TerminalViewFixture, TheMonitorAndTheCommandAssistantTakeTurns)
{
    openTerminalOf(QStringLiteral("a"));
    auto *monitor = child<QPushButton>("terminalMonitor");
    auto *assistant = child<QPushButton>("terminalCommandAssistant");
    ASSERT_TRUE(monitor->isVisible());
    // The monitor and the command assistant exclude each other: opening either one closes the
    // other.
    QTest::mouseClick(monitor, Qt::LeftButton);
    EXPECT_TRUE(workbench()->layout().state().monitorOpen);
    EXPECT_TRUE(monitor->isChecked());
    QTest::mouseClick(assistant, Qt::LeftButton);
    EXPECT_FALSE(workbench()->layout().state().monitorOpen);
    EXPECT_TRUE(view()->commandAssistantShown());
    QTest::mouseClick(monitor, Qt::LeftButton);
    EXPECT_TRUE(workbench()->layout().state().monitorOpen);
    EXPECT_FALSE(view()->commandAssistantShown());
}

TEST_F(TerminalViewFixture, SigningOutClosesEverySessionAndEmptiesTheRegistry)
{
    openTerminalOf(QStringLiteral("a"));
    openTerminalOf(QStringLiteral("b"));
    // Session b is marked ended before sign-out, so the test covers closing an ended session too.
    sessions.ended.insert(QStringLiteral("s-b-2"));
    ASSERT_TRUE(waitForText(QStringLiteral("连接已断开")));
    // The registry is kept from before sign-out so it can still be checked once signing out has
    // run.
    TerminalRegistry *terminals = registry();
    services->account().logout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.closed.size() == 2; }, 5000));
    EXPECT_TRUE(sessions.closed.contains(QStringLiteral("s-a-1")));
    EXPECT_TRUE(sessions.closed.contains(QStringLiteral("s-b-2")));
    EXPECT_TRUE(terminals->connectionIds().isEmpty());
    // After a short wait the count is still 2, so neither session was closed twice.
    QTest::qWait(100);
    EXPECT_EQ(sessions.closed.size(), 2) << "each session is closed once";
}
