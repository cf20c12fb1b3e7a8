// The service monitor and the command assistant beside the terminal, in the workbench the application
// builds, against a fake service whose terminals echo what is typed: what the monitor shows of a host
// (and of one that leaves figures out), and commands typed with sudo where it is due, or copied.
#include "bridge/HostBridge.h"
#include "commands/CategoryButton.h"
#include "commands/CommandAssistantPanel.h"
#include "commands/CommandRow.h"
#include "panel/MonitorGauge.h"
#include "panel/MonitorPanel.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "snapshot/MonitorFormat.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "store/MonitorSource.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "terminalview/TerminalHeader.h"
#include "terminalview/TerminalView.h"
#include "theme/ThemeStore.h"
#include "vault/KeychainVault.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "view/TerminalWidget.h"
#include "widgets/IconButton.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"
#include "support/client/DevelopmentBuild.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// The two connections the fake service lists: a logs in as deploy on port 22, b as root on 2222;
// the user and port show in the monitor subtitle and decide sudo.
const QByteArray kConnections = R"({"code":"0000","data":[
  {"connectionId":"a","connectionName":"web-prod","host":"10.0.0.5","port":22,"username":"deploy","authType":1,"status":1},
  {"connectionId":"b","connectionName":"db","host":"10.0.0.6","port":2222,"username":"root","authType":1,"status":1}]})";

// Wraps data in the envelope shape with code 0000 that the client reads as success.
QByteArray ok(const QJsonValue &data = QJsonObject {})
{
    return QJsonDocument(QJsonObject {{"code", "0000"}, {"info", "ok"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// A busy web server, and a database host whose shell gave little away.
const QJsonObject kWebFigures {
    {"hostname", "web-prod-01"},
    {"os", "Ubuntu 24.04.1 LTS"},
    {"uptime", "12 days, 4:05"},
    {"loadAverage", "1.52, 0.91, 0.40"},
    {"cpuCores", 4},
    {"memoryUsedPercent", 72.4},
    {"memoryUsedMb", 5930},
    {"memoryTotalMb", 8192},
    {"memoryAvailableMb", 2262},
    {"diskMount", "/"},
    {"diskUsedPercent", 88},
    {"diskUsedGb", 70.4},
    {"diskTotalGb", 80},
    {"diskAvailableGb", 9.6},
    {"topProcesses",
     QJsonArray {
         QJsonObject {{"pid", 2211},
                      {"command", "node /srv/app/server.js"},
                      {"cpuPercent", 38.5},
                      {"memoryPercent", 12.1}},
         QJsonObject {
             {"pid", 812}, {"command", "nginx: worker process"}, {"cpuPercent", 6.2}, {"memoryPercent", 1.4}},
         QJsonObject {{"pid", 1}, {"command", "/sbin/init"}, {"cpuPercent", 0}, {"memoryPercent", 0.2}}}},
};
// Only uptime and disk figures, so the panel's wording for a missing hostname, OS, load, memory
// and process list can be checked.
const QJsonObject kSparseFigures {
    {"uptime", "3 min"}, {"diskUsedPercent", 41}, {"diskUsedGb", 20.5}, {"diskTotalGb", 50}};

// Terminal sessions that echo their input, as a shell with echo on would.
struct EchoSessions
{
    // Output per session id not yet read; a read takes it, so each echo is returned once.
    QHash<QString, QString> pending;
    // Session ids whose next read reports ended, after which the client treats that terminal as no
    // longer live.
    QSet<QString> ended;
    // Counts opens across all connections, so the ids run s-a-1, then s-b-2, in the order
    // terminals are opened.
    int opened = 0;
    // Every input written, in order, for tests to compare with what a click should type.
    QList<QString> writes;

    // write sends the session id in the JSON body and read sends it in the query; this accepts
    // either.
    static QString sessionOf(const test::RecordedRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        return body.contains("sessionId") ? body.value("sessionId").toString()
                                          : QUrlQuery(request.query).queryItemValue("sessionId");
    }
    void install(test::FakeService &service)
    {
        service.on("POST", "/api/v1/ssh/terminal/open", [this](const test::RecordedRequest &request) {
            // The id joins the connection id and the open count; the second open, for b, gives
            // s-b-2.
            const QString id =
                QStringLiteral("s-%1-%2")
                    .arg(QJsonDocument::fromJson(request.body).object().value("connectionId").toString())
                    .arg(++opened);
            // A new session starts with a prompt, which openTerminalOf waits to see.
            pending[id] = QStringLiteral("$ ");
            return test::FakeService::Reply {200, ok(QJsonObject {{"sessionId", id}})};
        });
        service.on("POST", "/api/v1/ssh/terminal/write", [this](const test::RecordedRequest &request) {
            const QString input = QJsonDocument::fromJson(request.body).object().value("input").toString();
            writes << input;
            // Echoes input back as a shell with echo on would, so it appears in the terminal after
            // the next read.
            pending[sessionOf(request)] += input;
            return test::FakeService::Reply {200, ok()};
        });
        service.on("GET", "/api/v1/ssh/terminal/read", [this](const test::RecordedRequest &request) {
            const QString id = sessionOf(request);
            // take empties the pending output, so an idle session reads as an empty string.
            QJsonObject data {{"output", pending.take(id)}};
            if (ended.contains(id))
                data["ended"] = "link_closed";
            return test::FakeService::Reply {200, ok(data)};
        });
        // Resize and close only need to succeed.
        for (const char *path : {"/api/v1/ssh/terminal/resize", "/api/v1/ssh/terminal/close"})
            service.on("POST", QString::fromLatin1(path), test::FakeService::Reply {200, ok()});
    }
};

// Declines every credential request, so no dialog can hold up a test.
struct NoPrompt : CredentialPrompt
{
    QCoro::Task<std::optional<QString>> ask(QString, AuthType, CredentialKeeping) override
    {
        co_return std::nullopt;
    }
};

struct MonitorViewFixture : ::testing::Test
{
    test::FakeService service;
    EchoSessions sessions;
    QTemporaryDir data;
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    // Tokens and vault share one in-memory keyring.
    host::SessionTokenStore tokens {{keyring}};
    host::KeychainVault vault {{keyring}};
    host::HostBridge bridge;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;

    MonitorViewFixture()
    {
        ConnectionStore::forgetLiveLinkResetForTesting();
        service.on(
            "GET", "/api/v1/auth/me",
            {200, R"({"code":"0000","data":{"id":"u1","email":"ada@example.org","displayName":"Ada"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, kConnections});
        service.on("POST", "/api/v1/ssh/connect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/ssh/disconnect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/auth/logout", {200, R"({"code":"0000"})"});
        // Answers with the web figures for connection a and with the sparse ones for any other id.
        service.on("GET", ServiceMonitorSource::PATH, [](const test::RecordedRequest &request) {
            const bool web = QUrlQuery(request.query).queryItemValue("connectionId") == QLatin1String("a");
            return test::FakeService::Reply {200, ok(web ? kWebFigures : kSparseFigures)};
        });
        sessions.install(service);
        host::registerSessionTokenCommands(bridge, tokens);
        host::registerVaultCommands(bridge, vault);
        // The client uses the fake service for both of its base URLs.
        services = std::make_unique<ClientServices>(&bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));
        const WorkbenchSlots views = workspaceSlots();
        // Builds the real workbench with the application's own workspace slots, as the application
        // does.
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 760);
        root->show();
        // Set before login, so a connect that wants a secret gets none instead of a prompt.
        services->connections().setCredentialPrompt(std::make_shared<NoPrompt>());
        services->account().applyServerToken(
            QStringLiteral("tok"), UserProfile {{{"email", "ada@example.org"}, {"displayName", "Ada"}}});
        // Waits for both listed connections, then for one disconnect call per connection, before
        // fetching the list again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return services->connections().connections().size() == 2; }, 5000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return service.hits("POST", "/api/v1/ssh/disconnect") == 2; }, 5000));
        services->connections().fetchConnections();
        // a must read as connected before tests open its terminal.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto a = services->connections().connection(QStringLiteral("a"));
                return a && a->status == ConnectionStatus::CONNECTED;
            },
            5000));
        // Opens the terminal area the tests look into; events are run so the view exists before
        // the first test step.
        workbench()->layout().openTerminal();
        QCoreApplication::processEvents();
    }
    ~MonitorViewFixture() override
    {
        // The root and its workbench are destroyed before the services they were built over.
        root.reset();
        services.reset();
    }

    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    TerminalView *view() const { return root->findChild<TerminalView *>(); }
    TerminalRegistry *registry() const { return services->connections().findChild<TerminalRegistry *>(); }
    // Null while no view exists or no terminal is current, which the waits below rely on.
    TerminalWidget *terminal() const { return view() ? view()->currentTerminal() : nullptr; }
    // Selects a connection and waits until its terminal instance is live and shows the echoed $
    // prompt.
    void openTerminalOf(const QString &id)
    {
        services->connections().selectConnection(id);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return terminal() && registry()->instance(id) && registry()->instance(id)->live() &&
                    terminal()->visibleText().contains(QStringLiteral("$ "));
            },
            5000));
    }
    // Looks up a child of the terminal view by object name; null when there is none.
    template<typename T> T *child(const char *name) const
    {
        return view()->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    int monitorRequests() const { return service.hits("GET", ServiceMonitorSource::PATH); }
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // The row whose command text matches exactly, or null.
    CommandRow *row(const QString &command) const
    {
        for (CommandRow *row : view()->findChildren<CommandRow *>())
            if (row->command().command == command)
                return row;
        return nullptr;
    }
    QPushButton *commandButton(const QString &command) const
    {
        return row(command)->findChild<QPushButton *>(QStringLiteral("commandText"));
    }
    // Saves one shot per theme, then switches back to dark so later assertions run under the same
    // theme.
    void screenshots(const QString &name)
    {
        for (const char *theme : {"dark", "light"}) {
            ASSERT_TRUE(services->themes().setTheme(QLatin1String(theme)));
            QCoreApplication::processEvents();
            test::saveScreenshot(root.get(), name + QLatin1Char('-') + QLatin1String(theme));
        }
        ASSERT_TRUE(services->themes().setTheme(QStringLiteral("dark")));
    }
};

} // namespace

TEST_F(MonitorViewFixture, TheMonitorShowsTheHostOverTheTerminalsRightEdge)
{
    openTerminalOf(QStringLiteral("a"));
    // The monitor opens from the terminal header's button and asks the service for figures.
    click(child<QPushButton>("terminalMonitor"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view()->monitorPanel() && child<QLabel>("monitorHostname"); }, 2000));
    QWidget *panel = view()->monitorPanel();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text("monitorHostname") == QStringLiteral("web-prod-01"); }, 5000));
    // Exactly one request once the figures are shown.
    EXPECT_EQ(monitorRequests(), 1);

    // Over the terminal's right edge, below the header.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), MonitorPanel::WIDTH);
    // Right edges match, and the top sits one pixel below the header's inclusive bottom, directly
    // under it.
    EXPECT_EQ(panel->geometry().right(), view()->rect().right());
    EXPECT_EQ(panel->geometry().top(), child<TerminalHeader>("terminalHeader")->geometry().bottom() + 1);

    // The subtitle joins connection name, user and SSH port with middle dots.
    EXPECT_EQ(text("monitorSubtitle"), QStringLiteral("web-prod · deploy · SSH 22"));
    EXPECT_EQ(text("monitorOs"), QStringLiteral("Ubuntu 24.04.1 LTS"));
    EXPECT_EQ(text("monitorLoad"), QStringLiteral("Load: 1.52, 0.91, 0.40"));
    EXPECT_TRUE(text("monitorTakenAt").startsWith(QStringLiteral("Figures taken at ")));
    const auto *cpu = child<MonitorGauge>("monitorCpu");
    const auto *memory = child<MonitorGauge>("monitorMemory");
    const auto *disk = child<MonitorGauge>("monitorDisk");
    // The CPU gauge's value is the core count from cpuCores, 4.
    EXPECT_EQ(cpu->content().value, QStringLiteral("4 Core"));
    // 72.4 rounds to 72%.
    EXPECT_EQ(memory->content().value, QStringLiteral("72%"));
    // MB figures go through the memory format: 5930 / 1024 ≈ 5.79 → 5.8 GB, 8192 → 8.0 GB, 2262 ≈
    // 2.21 → 2.2 GB.
    EXPECT_EQ(memory->content().detail, QStringLiteral("5.8 GB / 8.0 GB · Available 2.2 GB"));
    // 72.4 falls in the 70–85 band.
    EXPECT_EQ(memory->content().color, monitorFormat::RAISED);
    // The bar counts in tenths of a percent: 72.4 gives 724.
    EXPECT_EQ(child<QProgressBar>("monitorMemoryBar")->value(), 724);
    EXPECT_EQ(disk->content().label, QStringLiteral("Disk /"));
    // Disk figures arrive in GB already; 80 shows without a decimal.
    EXPECT_EQ(disk->content().detail, QStringLiteral("70.4 GB / 80 GB · Free 9.6 GB"));
    // 88 is 85 or over.
    EXPECT_EQ(disk->content().color, monitorFormat::HIGH);
    auto *processes = child<QTableWidget>("monitorProcesses");
    ASSERT_EQ(processes->rowCount(), 3);
    // Column 1 holds the command and column 2 its CPU percentage.
    EXPECT_EQ(processes->item(0, 1)->text(), QStringLiteral("node /srv/app/server.js"));
    EXPECT_EQ(processes->item(0, 2)->text(), QStringLiteral("38.5%"));
    EXPECT_FALSE(child<QLabel>("monitorNoProcesses")->isVisible());
    // Every monitor button must carry an accessible name.
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
        if (button->objectName().startsWith(QLatin1String("monitor")))
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    screenshots(QStringLiteral("monitor-panel"));

    // The refresh button asks again.
    click(child<QAbstractButton>("monitorRefresh"));
    // Refresh sends a second request; waiting for loading to end keeps the next step from racing
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorRequests() == 2; }, 2000));
    const MonitorStore &monitor = static_cast<MonitorPanel *>(panel)->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.state().loading; }, 2000));

    // Out of sight it stops asking; back on screen it asks at once.
    view()->hide();
    // Hiding the view stops polling; showing it again resumes polling and asks at once, the third
    // request.
    EXPECT_FALSE(monitor.polling());
    view()->show();
    EXPECT_TRUE(monitor.polling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorRequests() == 3; }, 2000));

    // Another host: its own figures, and a clear word for each the host left out.
    openTerminalOf(QStringLiteral("b"));
    // b gives no hostname, so its address stands in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("monitorHostname") == QStringLiteral("10.0.0.6"); }, 5000));
    EXPECT_EQ(text("monitorSubtitle"), QStringLiteral("db · root · SSH 2222"));
    // Missing OS, load and memory get fixed fallback words, and the tooltip explains the dash.
    EXPECT_EQ(text("monitorOs"), QStringLiteral("Unknown Linux"));
    EXPECT_EQ(text("monitorLoad"), QStringLiteral("Load: -"));
    EXPECT_EQ(child<QLabel>("monitorLoad")->toolTip(), QStringLiteral("Not provided by this host"));
    EXPECT_EQ(memory->content().value, QStringLiteral("-"));
    EXPECT_EQ(memory->content().detail, QStringLiteral("Not provided by this host"));
    EXPECT_EQ(disk->content().value, QStringLiteral("41%"));
    // No topProcesses, so the empty-table label shows.
    EXPECT_TRUE(child<QLabel>("monitorNoProcesses")->isVisible());
    screenshots(QStringLiteral("monitor-panel-sparse"));

    // Closing takes the panel away.
    click(child<QAbstractButton>("monitorClose"));
    // Closing updates the layout state at once; the panel widget goes away later, hence the wait.
    EXPECT_FALSE(workbench()->layout().state().monitorOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<MonitorPanel>("monitorPanel"); }, 2000));
}

TEST_F(MonitorViewFixture, CommandsAreTypedWithSudoWhereDueAndCopiedWithoutTyping)
{
    openTerminalOf(QStringLiteral("a"));
    click(child<QPushButton>("terminalMonitor"));
    // Opening the assistant while the monitor is open closes the monitor; both sit on the right
    // edge.
    click(child<QPushButton>("terminalCommandAssistant"));
    auto *panel = view()->commandAssistantPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(workbench()->layout().state().monitorOpen) << "the assistant closes the monitor";
    EXPECT_EQ(panel->geometry().right(), view()->rect().right());
    // The sudo hint shows because a logs in as deploy, not root.
    EXPECT_TRUE(child<QLabel>("commandAssistantSudoHint")->isVisible());
    EXPECT_FALSE(row(QStringLiteral("ls -la"))->isVisible()) << "no category is open at first";

    // Categories start collapsed; opening network reveals its rows, and systemctl carries the sudo
    // badge.
    click(child<CategoryButton>("commandCategory_network"));
    EXPECT_EQ(panel->expandedCategory(), QStringLiteral("network"));
    ASSERT_TRUE(row(QStringLiteral("systemctl status service"))->isVisible());
    EXPECT_TRUE(row(QStringLiteral("systemctl status service"))->badgeShown());
    screenshots(QStringLiteral("command-assistant"));

    // Typed, not run: no line feed follows, and the terminal has the keys.
    click(commandButton(QStringLiteral("systemctl status service")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions.writes.isEmpty(); }, 5000));
    // Joined because the input may arrive in several writes.
    EXPECT_EQ(sessions.writes.join(QString()), QStringLiteral("sudo systemctl status service"));
    EXPECT_TRUE(terminal()->hasFocus());
    // The echo shows the text reached the session and came back to the screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return terminal()->visibleText().contains(QStringLiteral("$ sudo systemctl")); }, 5000));

    // The copy button copies with sudo and types nothing.
    sessions.writes.clear();
    CommandRow *systemctl = row(QStringLiteral("systemctl status service"));
    // The copy button appears only on hover.
    QTest::mouseMove(systemctl);
    auto *copy = systemctl->findChild<IconButton *>(QStringLiteral("commandCopy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->isVisible(); }, 1000));
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy command"));
    test::saveScreenshot(root.get(), QStringLiteral("command-assistant-copy-dark"));
    click(copy);
    // The clipboard gets the same sudo-prefixed text, and no write is sent.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo systemctl status service"));

    // Opening another category closes this one; a harmless command goes as it is.
    click(child<CategoryButton>("commandCategory_files"));
    // Only one category is open at a time.
    EXPECT_FALSE(systemctl->isVisible());
    EXPECT_FALSE(row(QStringLiteral("ls -la"))->badgeShown());
    // Clicking the row itself types too; ls -la gets no sudo.
    click(row(QStringLiteral("ls -la")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions.writes.isEmpty(); }, 5000));
    EXPECT_EQ(sessions.writes, QList<QString>({QStringLiteral("ls -la")}));

    // As root nothing gets sudo.
    sessions.writes.clear();
    // b logs in as root: no hint, no badge and no sudo.
    openTerminalOf(QStringLiteral("b"));
    EXPECT_FALSE(child<QLabel>("commandAssistantSudoHint")->isVisible());
    click(child<CategoryButton>("commandCategory_network"));
    EXPECT_FALSE(row(QStringLiteral("systemctl status service"))->badgeShown());
    click(commandButton(QStringLiteral("systemctl status service")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions.writes.isEmpty(); }, 5000));
    EXPECT_EQ(sessions.writes, QList<QString>({QStringLiteral("systemctl status service")}));

    // A terminal whose session ended takes nothing.
    sessions.writes.clear();
    // b's session, the second one opened; its next read reports it ended.
    sessions.ended.insert(QStringLiteral("s-b-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registry()->instance(QStringLiteral("b"))->live(); }, 5000));
    // A terminal that is no longer live gets no writes; the 200 ms wait gives any write time to
    // show up.
    click(commandButton(QStringLiteral("ss -tuln")));
    QTest::qWait(200);
    EXPECT_TRUE(sessions.writes.isEmpty());

    // The monitor takes the assistant's place.
    click(child<QPushButton>("terminalMonitor"));
    // The monitor button hides the assistant and shows the monitor in its place.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(view()->monitorPanel());
}
