// The signed-in view as the application builds it in a narrow window, against a fake service whose
// terminal sessions echo what is typed: the header's figures, the settings page's way into the dialog,
// and the live swap with the workbench as the window's width crosses the compact line.
#include "compact/CompactLayout.h"

#include "bridge/HostBridge.h"
#include "compact/CompactHeader.h"
#include "compact/CompactNavBar.h"
#include "compact/CompactNavButton.h"
#include "compact/CompactSettingsPage.h"
#include "compact/CompactSummary.h"
#include "compact/SignedInWorkspace.h"
#include "compact/StatTile.h"
#include "compact/StatusDot.h"
#include "editor/ConnectionEditorDialog.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "settings/SettingsDialog.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "terminalview/TerminalView.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemePalettes.h"
#include "theme/ThemeStore.h"
#include "vault/SessionTokenStore.h"
#include "view/TerminalWidget.h"
#include "widgets/IconButton.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"
#include "support/client/DevelopmentBuild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// One row of the fake service's connection list.
struct Host
{
    const char *id;
    const char *name;
    const char *user;
    int port;
    ConnectionStatus status;
};

// Five hosts, two of them connected and one still connecting; the first has a name too long for a phone.
const QList<Host> kHosts = {
    {"a", "web-prod-eu-west-1-primary-gateway-cluster", "deploy", 22, ConnectionStatus::CONNECTED},
    {"b", "db", "root", 2222, ConnectionStatus::CONNECTED},
    {"c", "cold", "ops", 22, ConnectionStatus::DISCONNECTED},
    {"d", "edge", "ops", 22, ConnectionStatus::DISCONNECTED},
    {"e", "build", "ci", 22, ConnectionStatus::CONNECTING},
};

// allConnected forces every row to CONNECTED. With false, the list holds two connected hosts, one
// connecting and two disconnected. With true, all five are connected, which the header test uses
// to drive the offline count to 0. The status is sent as its integer value.
QByteArray connectionList(bool allConnected)
{
    QJsonArray records;
    for (const Host &host : kHosts) {
        const ConnectionStatus status = allConnected ? ConnectionStatus::CONNECTED : host.status;
        records.append(QJsonObject {{"connectionId", host.id},
                                    {"connectionName", host.name},
                                    {"host", "10.0.0.5"},
                                    {"port", host.port},
                                    {"username", host.user},
                                    {"authType", 1},
                                    {"status", int(status)}});
    }
    return QJsonDocument(QJsonObject {{"code", "0000"}, {"data", records}}).toJson(QJsonDocument::Compact);
}

// Wraps data in the reply envelope the terminal routes return; with no argument, data is an empty
// object.
QByteArray ok(const QJsonObject &data = {})
{
    return QJsonDocument(QJsonObject {{"code", "0000"}, {"info", "ok"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// Writes carry the session in the JSON body and reads carry it in the query string, so the body is
// tried first and the query second.
QString sessionOf(const test::RecordedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    return body.contains("sessionId") ? body.value("sessionId").toString()
                                      : QUrlQuery(request.query).queryItemValue("sessionId");
}

struct CompactFixture : ::testing::Test
{
    test::FakeService service;
    // Holds output only until a read takes it.
    QHash<QString, QString> pendingOutput; // per session, what the next read returns
    // Counts terminal opens and also numbers the session ids. The swap test uses it to prove that
    // no second session was opened.
    int sessionsOpened = 0;
    QTemporaryDir data;
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    // Initialised from keyring, which is declared just above it and so already built.
    host::SessionTokenStore tokens {{keyring}};
    host::HostBridge bridge;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;

    CompactFixture()
    {
        // Called before this fixture builds any ClientServices. The wait for two disconnect
        // requests below relies on this fixture's first load acting as a run's first load.
        ConnectionStore::forgetLiveLinkResetForTesting();
        service.on(
            "GET", "/api/v1/auth/me",
            {200, R"({"code":"0000","data":{"id":"u1","email":"ada@example.org","displayName":"Ada"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, connectionList(false)});
        service.on("POST", "/api/v1/ssh/connect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/ssh/disconnect", {200, R"({"code":"0000"})"});
        service.on("POST", "/api/v1/auth/logout", {200, R"({"code":"0000"})"});
        // Routes are installed before the services exist, so no terminal request can reach the
        // fake unanswered.
        installEchoSessions();
        host::registerSessionTokenCommands(bridge, tokens);
        services = std::make_unique<ClientServices>(&bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));
        // Copied into the lambda by value, so the factory does not depend on this local once the
        // constructor returns.
        const WorkbenchSlots views = workspaceSlots();
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new SignedInWorkspace(s, views); });
        // A 390 by 844 window, narrow enough that the tests expect the compact layout.
        root->resize(390, 844);
        root->show();
        services->account().applyServerToken(
            QStringLiteral("tok"), UserProfile {{{"email", "ada@example.org"}, {"displayName", "Ada"}}});
        QCoreApplication::processEvents();
        // Waits up to 5000 ms for all five hosts of the first load.
        EXPECT_TRUE(QTest::qWaitFor([&] { return services->connections().connections().size() == 5; }, 5000));
        // The first load of a run closes the links an earlier run left open; the next one shows them live.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return service.hits("POST", "/api/v1/ssh/disconnect") >= 2; }, 5000));
        // Not awaited: the wait that follows polls until the second load shows a and b as
        // connected.
        services->connections().fetchConnections();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tallyConnections(services->connections().connections()).connected == 2; }, 5000));
    }
    // Releases the root first, then the services it was built on, inside the destructor body and
    // so before any other member is destroyed.
    ~CompactFixture() override
    {
        root.reset();
        services.reset();
    }

    void installEchoSessions()
    {
        // The id joins the connection id and the running open count. The first open for "a" yields
        // "s-a-1", which the swap test expects. Each new session starts with a "$ " prompt waiting
        // to be read.
        service.on("POST", "/api/v1/ssh/terminal/open", [this](const test::RecordedRequest &request) {
            const QString id =
                QStringLiteral("s-%1-%2")
                    .arg(QJsonDocument::fromJson(request.body).object().value("connectionId").toString())
                    .arg(++sessionsOpened);
            pendingOutput[id] = QStringLiteral("$ ");
            return test::FakeService::Reply {200, ok({{"sessionId", id}})};
        });
        service.on("POST", "/api/v1/ssh/terminal/write", [this](const test::RecordedRequest &request) {
            QString echoed = QJsonDocument::fromJson(request.body).object().value("input").toString();
            // Each carriage return becomes a line break plus a new prompt, so "echo hi\r" queues
            // "echo hi\r\n$ ".
            echoed.replace(QLatin1Char('\r'), QStringLiteral("\r\n$ "));
            pendingOutput[sessionOf(request)] += echoed;
            return test::FakeService::Reply {200, ok()};
        });
        service.on("GET", "/api/v1/ssh/terminal/read", [this](const test::RecordedRequest &request) {
            // take() removes what was queued, so each read returns only the output since the
            // previous read, and an empty string when nothing is pending.
            return test::FakeService::Reply {200, ok({{"output", pendingOutput.take(sessionOf(request))}})};
        });
        service.on("POST", "/api/v1/ssh/terminal/resize", {200, ok()});
        service.on("POST", "/api/v1/ssh/terminal/close", {200, ok()});
    }

    SignedInWorkspace *workspace() const { return root->findChild<SignedInWorkspace *>(); }
    // Null while no workspace exists or while the window is too wide for the compact layout.
    CompactLayout *compact() const { return workspace() ? workspace()->compactLayout() : nullptr; }
    // Dereferences compact() unchecked, so it may only be called while the compact layout exists.
    CompactHeader *header() const { return compact()->header(); }
    // The terminal registry is found as a child of the connection store, not of any view.
    TerminalRegistry *registry() const { return services->connections().findChild<TerminalRegistry *>(); }
    void resizeWindow(int width, int height)
    {
        root->resize(width, height);
        // Events are processed so that a layout swap triggered by the resize has happened before
        // the caller asserts.
        QCoreApplication::processEvents();
    }
    void choose(CompactView view)
    {
        QTest::mouseClick(compact()->navBar()->button(view), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static TerminalWidget *liveTerminal(TerminalView *view)
    {
        // Null unless the view exists and its current terminal is visible, so a terminal held by a
        // hidden layout does not count.
        return view && view->currentTerminal() && view->currentTerminal()->isVisible()
            ? view->currentTerminal()
            : nullptr;
    }
    static bool shows(TerminalView *view, const QString &text)
    {
        // Polls for up to 5000 ms, since echoed text only shows after a read request has been
        // answered.
        return QTest::qWaitFor(
            [&] { return liveTerminal(view) && liveTerminal(view)->visibleText().contains(text); }, 5000);
    }
    static void type(TerminalWidget *terminal, const QString &line)
    {
        QTest::keyClicks(terminal, line);
        QTest::keyClick(terminal, Qt::Key_Return);
    }
};

} // namespace

TEST(CompactSummary, SubtitleNamesTheCurrentConnectionElseTheUser)
{
    // Every test connection uses port 2222, so each subtitle built from a connection ends in "SSH
    // 2222".
    const auto connection = [](const char *name, const char *user) {
        ConnectionRecord record;
        record.name = QString::fromLatin1(name);
        record.username = QString::fromLatin1(user);
        record.port = 2222;
        return std::optional<ConnectionRecord>(record);
    };
    const auto user = [](const char *displayName, const char *email) {
        return std::optional<UserProfile>(UserProfile {
            {{"displayName", QString::fromLatin1(displayName)}, {"email", QString::fromLatin1(email)}}});
    };
    const struct
    {
        std::optional<ConnectionRecord> current;
        std::optional<UserProfile> user;
        QString subtitle;
    } cases[] = {
        {connection("  web  ", "deploy"), user("Ada", ""), QStringLiteral("web · deploy · SSH 2222")},
        {connection(" ", "deploy"), user("Ada", ""), QStringLiteral("deploy · deploy · SSH 2222")},
        {connection("", ""), std::nullopt, QStringLiteral("SSH ·  · SSH 2222")},
        {std::nullopt, user("Ada", "ada@example.org"), QStringLiteral("Ada")},
        {std::nullopt, user("", "ada@example.org"), QStringLiteral("ada@example.org")},
        {std::nullopt, user("", ""), QStringLiteral("Mobile workspace")},
        {std::nullopt, std::nullopt, QStringLiteral("Mobile workspace")},
    };
    for (const auto &each : cases)
        EXPECT_EQ(compactSubtitle(each.current, each.user, QStringLiteral("Mobile workspace")),
                  each.subtitle);
}

TEST_F(CompactFixture, TheHeaderSumsUpTheConnectionsAndFollowsTheCurrentOne)
{
    ASSERT_NE(compact(), nullptr) << "a 390 px window shows the compact layout";
    EXPECT_FALSE(workspace()->workbench()->isVisible());
    EXPECT_EQ(compact()->state().view(), CompactView::Servers);
    // Two of the five hosts are connected. The offline tile counts the other three, so host e,
    // which is still connecting, counts as offline.
    EXPECT_EQ(header()->onlineTile()->count(), 2);
    EXPECT_EQ(header()->hostsTile()->count(), 5);
    EXPECT_EQ(header()->offlineTile()->count(), 3);
    EXPECT_EQ(header()->offlineTile()->accessibleName(), QStringLiteral("Offline"));
    EXPECT_TRUE(header()->offlineLine()->isVisible());
    EXPECT_EQ(header()->offlineLine()->text(), QStringLiteral("3 hosts waiting to connect"));
    EXPECT_EQ(header()->viewLabel()->text(), QStringLiteral("Servers"));
    EXPECT_EQ(header()->subtitleText(), QStringLiteral("Ada")) << "no connection is current yet";

    const ThemeColors &colors = services->themes().colors();
    // With no connection selected, the dot uses the dim text colour. Selecting e turns it yellow,
    // and selecting b turns it green.
    EXPECT_EQ(header()->statusDot()->color(), colors.textDim.color);
    services->connections().selectConnection(QStringLiteral("e"));
    EXPECT_EQ(header()->statusDot()->color(), colors.yellow.color) << "connecting";
    services->connections().selectConnection(QStringLiteral("b"));
    EXPECT_EQ(header()->statusDot()->color(), colors.green.color);
    EXPECT_EQ(header()->subtitleText(), QStringLiteral("db · root · SSH 2222"));
    EXPECT_EQ(compact()->state().view(), CompactView::Servers)
        << "choosing a connection does not change the view";

    // Only later fetches get the all-connected list. The wait then polls until the header's online
    // count reaches 5.
    service.on("GET", "/api/v1/ssh/connection_list", {200, connectionList(true)});
    services->connections().fetchConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return header()->onlineTile()->count() == 5; }, 5000));
    EXPECT_EQ(header()->offlineTile()->count(), 0);
    EXPECT_FALSE(header()->offlineLine()->isVisible());

    // The two header buttons: a new connection's editor, and signing out at once.
    EXPECT_EQ(header()->addConnectionButton()->accessibleName(), QStringLiteral("Add SSH connection"));
    QTest::mouseClick(header()->addConnectionButton(), Qt::LeftButton);
    auto *editor = qobject_cast<ConnectionEditorDialog *>(compact()->connectionEditor());
    ASSERT_NE(editor, nullptr);
    // Rejecting the dialog must clear the editor flag in the shared workspace state once its
    // events are processed.
    editor->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(compact()->state().shared().state().connectionEditorOpen);
    EXPECT_EQ(header()->signOutButton()->accessibleName(), QStringLiteral("Sign out"));
    QTest::mouseClick(header()->signOutButton(), Qt::LeftButton);
    // Checked straight after the click, so signing out from the header happens at once.
    EXPECT_FALSE(services->account().state().isAuthenticated);
}

TEST_F(CompactFixture, TheSettingsDialogOpenedFromTheSettingsPageClosesOntoServers)
{
    choose(CompactView::Settings);
    CompactSettingsPage *page = compact()->settingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(compact()->navBar()->button(CompactView::Settings)->isChecked());
    EXPECT_FALSE(compact()->navBar()->button(CompactView::Servers)->isChecked());
    EXPECT_EQ(header()->viewLabel()->text(), QStringLiteral("Settings"));
    // The expected text joins section names with Chinese punctuation.
    EXPECT_EQ(page->sectionsLine()->text(),
              QStringLiteral("General、Appearance、Terminal settings 与 Security"));
    EXPECT_EQ(page->accountName()->text(), QStringLiteral("Ada"));

    // Reopening from the settings page opens the dialog at its General section in compact form.
    QTest::mouseClick(page->reopenButton(), Qt::LeftButton);
    auto *dialog = qobject_cast<SettingsDialog *>(compact()->settingsDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->section(), SettingsSection::General);
    EXPECT_TRUE(dialog->isCompact());
    // Rejecting sends the compact layout back to Servers and drops the dialog, which the null
    // check below confirms.
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(compact()->state().view(), CompactView::Servers);
    EXPECT_TRUE(compact()->navBar()->button(CompactView::Servers)->isChecked());
    EXPECT_TRUE(compact()->view(CompactView::Servers)->isVisible());
    EXPECT_EQ(compact()->settingsDialog(), nullptr);
}

TEST_F(CompactFixture, CrossingTheCompactWidthSwapsLayoutsAndKeepsTheLiveTerminal)
{
    // At 900 px, no compact layout exists and the workbench is shown.
    resizeWindow(900, 700);
    ASSERT_EQ(compact(), nullptr);
    Workbench *workbench = workspace()->workbench();
    ASSERT_TRUE(workbench->isVisible());
    // A sidebar width is set now so the test can check that it survives the round trip through the
    // compact layout.
    workbench->layout().setSidebarWidth(320);
    workbench->layout().openTerminal();
    // Selecting a while the terminal is open opens the session s-a-1 on the fake.
    services->connections().selectConnection(QStringLiteral("a"));
    auto *wideView = workbench->findChild<TerminalView *>();
    ASSERT_NE(wideView, nullptr);
    ASSERT_TRUE(shows(wideView, QStringLiteral("$ ")));
    TerminalWidget *terminal = liveTerminal(wideView);
    type(terminal, QStringLiteral("echo hi"));
    ASSERT_TRUE(shows(wideView, QStringLiteral("$ echo hi")));
    // The font size is recorded so the test can check that it shrinks in the narrow layout and
    // returns afterwards.
    const int wideFont = registry()->fontPixelSize();

    // At 700 px, the compact layout appears and starts on Servers, even though a terminal is open.
    resizeWindow(700, 700);
    ASSERT_NE(compact(), nullptr);
    EXPECT_FALSE(workbench->isVisible());
    EXPECT_EQ(compact()->state().view(), CompactView::Servers);
    EXPECT_TRUE(compact()->view(CompactView::Servers)->isVisible());

    choose(CompactView::Terminal);
    auto *narrowView = qobject_cast<TerminalView *>(compact()->view(CompactView::Terminal));
    ASSERT_NE(narrowView, nullptr);
    EXPECT_TRUE(narrowView->isMobile());
    ASSERT_TRUE(shows(narrowView, QStringLiteral("$ echo hi")));
    // The same widget moves between layouts. sessionsOpened staying at 1 shows that no second
    // session was opened.
    EXPECT_EQ(liveTerminal(narrowView), terminal) << "the same terminal, not a new one";
    EXPECT_EQ(sessionsOpened, 1);
    EXPECT_EQ(registry()->liveSession(QStringLiteral("a")), QStringLiteral("s-a-1"));
    EXPECT_EQ(compact()->state().shared().state().activeTerminalSession, QStringLiteral("s-a-1"));
    EXPECT_LT(registry()->fontPixelSize(), wideFont);
    type(terminal, QStringLiteral("echo there"));
    ASSERT_TRUE(shows(narrowView, QStringLiteral("$ echo there")));

    // Back at 900 px, the same terminal, font size, sidebar width and shown terminal must all be
    // restored.
    resizeWindow(900, 700);
    EXPECT_EQ(compact(), nullptr);
    EXPECT_TRUE(workbench->isVisible());
    EXPECT_EQ(liveTerminal(wideView), terminal);
    EXPECT_TRUE(shows(wideView, QStringLiteral("$ echo there")));
    EXPECT_EQ(registry()->fontPixelSize(), wideFont);
    EXPECT_EQ(workbench->layout().state().sidebarWidth, 320);
    EXPECT_TRUE(workbench->layout().state().terminalShown);

    // The compact layout starts afresh each time.
    resizeWindow(767, 700);
    ASSERT_NE(compact(), nullptr);
    EXPECT_EQ(compact()->state().view(), CompactView::Servers);
}

TEST_F(CompactFixture, EachViewFillsTheSpaceBetweenHeaderAndNavigationBarOfAPhoneSizedWindow)
{
    services->connections().selectConnection(QStringLiteral("a"));
    // The subtitle must end in an ellipsis, so host a's long name is cut instead of the window
    // growing.
    EXPECT_TRUE(header()->subtitle()->text().endsWith(QChar(0x2026)))
        << "the long name is cut short, not the window widened";
    // Every view is checked in both themes, eight layouts in all, each saved as a screenshot.
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(services->themes().setTheme(QLatin1String(theme)));
        for (const auto &[view, name] :
             {std::pair {CompactView::Servers, "servers"}, std::pair {CompactView::Terminal, "terminal"},
              std::pair {CompactView::Ai, "ai"}, std::pair {CompactView::Settings, "settings"}}) {
            choose(view);
            QWidget *shown = compact()->view(view);
            ASSERT_NE(shown, nullptr);
            if (view == CompactView::Terminal)
                EXPECT_TRUE(shows(qobject_cast<TerminalView *>(shown), QStringLiteral("$ ")));
            // A short wait lets pending layout work settle before the geometry is read.
            QTest::qWait(50);
            // The view's rectangle in the compact layout's coordinates, so it compares directly
            // with the header and navigation bar geometries.
            const QRect body(shown->mapTo(compact(), QPoint(0, 0)), shown->size());
            // QRect::bottom() is top plus height minus one, so the +1 makes each check demand
            // edges that touch with no gap or overlap. The body starts on the row under the
            // header, ends on the row above the navigation bar, and the bar reaches the layout's
            // bottom edge.
            EXPECT_EQ(body.top(), header()->geometry().bottom() + 1) << name;
            EXPECT_EQ(body.bottom() + 1, compact()->navBar()->geometry().top()) << name;
            EXPECT_EQ(body.width(), 390) << name << ": no view may push a phone-sized window wider";
            EXPECT_EQ(compact()->navBar()->geometry().bottom() + 1, compact()->height()) << name;
            test::saveScreenshot(
                root.get(), QStringLiteral("compact-%1-%2").arg(QLatin1String(name), QLatin1String(theme)));
        }
    }
}
