// The workbench on real widgets, signed in through the application root against a fake service: the
// drag bars, the terminal arrangement, the top bar at the window widths where it changes, the tab strip
// and its menus, the tabs of the activity bar, following the current connection, and the account menu.
#include "api/ApiClient.h"
#include "bridge/HostBridge.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemePalettes.h"
#include "theme/ThemeStore.h"
#include "vault/SessionTokenStore.h"
#include "views/SignedOutView.h"
#include "workbench/Workbench.h"
#include "workbench/activity/ActivityBar.h"
#include "workbench/slots/SlotPlaceholders.h"
#include "workbench/state/FileBrowserAccess.h"
#include "workbench/state/WorkbenchLayout.h"
#include "workbench/topbar/AccountButton.h"
#include "workbench/topbar/ConnectionChip.h"
#include "workbench/topbar/TopBar.h"
#include "widgets/IconButton.h"
#include "widgets/OverlayMenu.h"
#include "widgets/ResizeBar.h"
#include "workbench/workarea/DisconnectedCard.h"
#include "workbench/workarea/EditorTabButton.h"
#include "workbench/workarea/EditorTabStrip.h"
#include "workbench/workarea/TabMenuPlacement.h"
#include "workbench/workarea/TerminalArrangement.h"
#include "workbench/workarea/WorkArea.h"
#include "support/client/DevelopmentBuild.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

// The fake service returns this connection list after sign-in. The tests refer to its entries by
// id a, b and c, and the top bar shows entry a's connectionName.
const QByteArray kConnections = R"({"code":"0000","data":[
  {"connectionId":"a","connectionName":"web-prod","host":"10.0.0.5","port":22,"username":"deploy","authType":1,"status":1},
  {"connectionId":"b","connectionName":"db-replica","host":"10.0.0.6","port":22,"username":"root","authType":1,"status":1},
  {"connectionId":"c","connectionName":"staging","host":"10.0.0.7","port":22,"username":"ops","authType":1,"status":3}]})";

// Open tabs as the file browser would hold them; closing one makes the last remaining one active.
class FakeFileBrowser : public FileBrowserAccess
{
public:
    // Tab keys are the fixed prefix plus the name, and the display text is the bare name.
    QList<EditorTabEntry> tabs;
    std::optional<QString> active;
    std::optional<QString> connection;
    // Each operation the workbench asks for is recorded here in call order, so tests can check the
    // most recent request.
    QStringList calls;

    // All names are appended and the last one becomes active. changed is emitted once for the
    // whole batch.
    void open(const QStringList &names)
    {
        for (const QString &name : names)
            tabs.append({QStringLiteral("a:/srv/app/") + name, name});
        active = tabs.last().key;
        Q_EMIT changed();
    }

    std::optional<QString> activeConnectionId() const override { return connection; }
    QList<EditorTabEntry> openTabs() const override { return tabs; }
    std::optional<QString> activeTabKey() const override { return active; }

    // The record and the new id let the follow test see the workbench answer a switch it did not
    // make itself.
    void switchConnection(const QString &id) override
    {
        calls << QStringLiteral("switchConnection ") + id;
        connection = id;
        Q_EMIT changed();
    }
    void setActiveTab(const QString &key) override
    {
        active = key;
        Q_EMIT changed();
    }
    // This mirrors the store's rule: only when the closed tab was active does the last remaining
    // tab become active. Closing the final tab leaves no active tab.
    void closeTab(const QString &key) override
    {
        calls << QStringLiteral("closeTab ") + key;
        tabs.removeIf([&](const EditorTabEntry &tab) { return tab.key == key; });
        if (active == key)
            active = tabs.isEmpty() ? std::nullopt : std::optional(tabs.last().key);
        Q_EMIT changed();
    }
    // These three only record the call and leave the tabs as they are. Tests therefore check the
    // request, not its effect.
    void closeTabsToLeft(const QString &key) override { calls << QStringLiteral("closeTabsToLeft ") + key; }
    void closeTabsToRight(const QString &key) override { calls << QStringLiteral("closeTabsToRight ") + key; }
    void closeOtherTabs(const QString &key) override { calls << QStringLiteral("closeOtherTabs ") + key; }
    void closeAllTabs() override
    {
        calls << QStringLiteral("closeAllTabs");
        tabs.clear();
        active.reset();
        Q_EMIT changed();
    }
};

struct WorkbenchFixture : ::testing::Test
{
    FakeService service;
    QTemporaryDir data;
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    host::SessionTokenStore tokens {{keyring}};
    host::HostBridge bridge;
    // URLs handed to the opener operation registered in the constructor land here. The account
    // menu test compares against this list.
    QStringList openedUrls;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
    // This points into the file browser the workbench owns. It is set each time start builds a
    // workbench.
    FakeFileBrowser *files = nullptr;
    // This counts how often the workbench asks the terminal slot for a view. One view is expected
    // to serve every tab.
    int terminalViewsBuilt = 0;

    // Canned responses cover the three endpoints the workbench reaches: the profile at sign-in,
    // the connection list, and disconnect at sign-out. The bridge gets the token commands and an
    // opener that records URLs instead of opening them.
    WorkbenchFixture()
    {
        service.on(
            "GET", "/api/v1/auth/me",
            {200,
             R"({"code":"0000","data":{"id":"u1","email":"ada@example.org","displayName":"Ada Lovelace"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, kConnections});
        service.on("POST", "/api/v1/ssh/disconnect", {200, R"({"code":"0000"})"});
        host::registerSessionTokenCommands(bridge, tokens);
        bridge.registerOperation({QStringLiteral("opener.open_url"),
                                  {{QStringLiteral("url"), host::ArgType::String}},
                                  [this](const QJsonObject &args) -> Result<QJsonValue> {
                                      openedUrls << args.value(QStringLiteral("url")).toString();
                                      return QJsonValue();
                                  }});
        host::PermissionSet permissions;
        // The account test expects the settings page URL in openedUrls, so it relies on this grant
        // covering that URL.
        permissions.allow(QStringLiteral("opener.open_url"), {QStringLiteral("http://*")});
        bridge.setPermissions(permissions);
    }

    // Services are rebuilt on every call, which lets the tab menu test start twice after resetting
    // root and services. The two slots are replaced: the file browser with the fake, and the
    // terminal view with a counting wrapper around the placeholder. The account is then signed in
    // directly with a token, and the connection list is awaited so every test starts with the
    // three connections.
    Workbench *start(QSize size = {1180, 760})
    {
        services = std::make_unique<ClientServices>(&bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));

        WorkbenchSlots views;
        views.fileBrowser = [this](ClientServices &) {
            auto browser = std::make_unique<FakeFileBrowser>();
            files = browser.get();
            return std::unique_ptr<FileBrowserAccess>(std::move(browser));
        };
        views.terminalView = [this](const SlotContext &context, QWidget *parent) {
            ++terminalViewsBuilt;
            return WorkbenchSlots().withPlaceholders().terminalView(context, parent);
        };
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(size);
        root->show();
        services->account().applyServerToken(
            QStringLiteral("tok"),
            UserProfile {{{"email", "ada@example.org"}, {"displayName", "Ada Lovelace"}}});
        QCoro::waitFor(services->connections().fetchConnections());
        // Pending events are delivered here so the root can show the workbench before findChild
        // looks for it.
        QCoreApplication::processEvents();
        return workbench();
    }

    // This returns nullptr once sign-out has deleted the workbench.
    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    WorkbenchLayout &layout() const { return workbench()->layout(); }

    void resizeWindow(QSize size)
    {
        root->resize(size);
        QCoreApplication::processEvents();
    }

    // A null at leaves the click at the widget's centre. The ASSERT only ends this helper, not the
    // calling test.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        QCoreApplication::processEvents();
    }

    // Press on the middle of the bar, move to a point given in the bar's coordinates, release there. The
    // bar follows the drag, so the point is held on the screen, not on the bar.
    static void dragTo(ResizeBar *bar, QPoint target)
    {
        const QPoint onScreen = bar->mapToGlobal(target);
        QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
        QTest::mouseMove(bar, bar->mapFromGlobal(onScreen));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(onScreen));
        QCoreApplication::processEvents();
    }
    // The offset is measured from the bar's centre, so dx 1000 means a point 1000 px right of
    // where the press lands.
    static void dragBy(ResizeBar *bar, QPoint by) { dragTo(bar, bar->rect().center() + by); }

    // The click goes through the activity bar button, so the widget's wiring to the layout is
    // tested, not just the setter.
    void chooseTab(ActivityTab tab) { click(workbench()->activityBar()->tabButton(tab)); }

    TerminalArrangement *arrangement() const { return workbench()->workArea()->arrangement(); }
    EditorTabStrip *strip() const { return workbench()->workArea()->tabStrip(); }

    // The editor of the "files" tab is built on the next turn of the event loop.
    QWidget *waitForEditor() const
    {
        // This polls for up to 2000 ms and yields nullptr on timeout, which callers turn into a
        // failed ASSERT.
        return QTest::qWaitFor([this] { return arrangement()->editor() != nullptr; }, 2000)
            ? arrangement()->editor()
            : nullptr;
    }

    // The first row whose visible text matches is returned, or nullptr when none does. click then
    // fails on the null.
    static MenuRow *row(OverlayMenu *menu, const QString &text)
    {
        for (MenuRow *candidate : menu->findChildren<MenuRow *>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
};

} // namespace

TEST_F(WorkbenchFixture, DragBarsStopAtTheirLimits)
{
    Workbench *wb = start();
    struct Step
    {
        const char *what;
        ResizeBar *bar;
        int dx;
        int expected;
    };
    // The steps share one workbench, so each drag starts from the width the previous step left.
    // Sidebar: 280 + 1000 clamps to 500, 500 − 60 gives 440, and −1000 clamps to 280. The
    // assistant sits on the right, so dragging left widens it: 400 clamps to 700, +50 gives 650,
    // and +1000 clamps to 300.
    const Step steps[] = {
        {"sidebar far right", wb->sidebarBar(), 1000, 500},
        {"sidebar back a little", wb->sidebarBar(), -60, 440},
        {"sidebar far left", wb->sidebarBar(), -1000, 280},
        {"assistant far left widens", wb->assistantBar(), -1000, 700},
        {"assistant back a little", wb->assistantBar(), 50, 650},
        {"assistant far right", wb->assistantBar(), 1000, 300},
    };
    for (const Step &step : steps) {
        dragBy(step.bar, {step.dx, 0});
        const bool sidebar = step.bar == wb->sidebarBar();
        const int kept = sidebar ? layout().state().sidebarWidth : layout().state().assistantWidth;
        QWidget *panel = sidebar ? wb->remoteFilePanel() : wb->assistantPanel();
        EXPECT_EQ(kept, step.expected) << step.what;
        // The panel's real width must match the stored width, not just the state.
        EXPECT_EQ(panel->width(), step.expected) << step.what;
        // A completed press-move-release must leave the bar out of its drag mode.
        EXPECT_FALSE(step.bar->dragging()) << step.what;
    }
    // The assistant's bar sits on its 1 px line, and the panel keeps to the window's right edge.
    EXPECT_EQ(wb->assistantPanel()->geometry().right(), wb->width() - 1);
    EXPECT_EQ(wb->assistantBar()->geometry().center().x(), wb->assistantPanel()->x() - 1);
}

TEST_F(WorkbenchFixture, SplitBarLimitsAndTheSizeCarriedBetweenSplitModes)
{
    Workbench *wb = start();
    click(wb->topBar()->assistantToggle()); // room for a wide side terminal
    layout().openTerminal(); // as the host inventory does when a connection is chosen
    chooseTab(ActivityTab::Files);
    // The split bar only appears in a split mode, so the mode is changed through the strip's
    // button first.
    click(strip()->modeButton(TerminalMode::SplitHorizontal));
    ASSERT_EQ(layout().state().terminalMode, TerminalMode::SplitHorizontal);
    QWidget *terminal = wb->workArea()->terminalView();
    QWidget *editor = waitForEditor();
    ASSERT_TRUE(terminal && editor);
    ResizeBar *bar = arrangement()->splitBar();
    ASSERT_TRUE(bar->isVisible());

    // The size is the pointer's distance to the bottom of the work area.
    const auto toDistanceFromBottom = [&](int distance) {
        dragTo(bar, bar->mapFrom(arrangement(), QPoint(100, arrangement()->height() - distance)));
    };
    // 2000 clamps to the stacked maximum 600. −50 lies below the work area and clamps to the
    // minimum 150. 450 is kept.
    toDistanceFromBottom(2000);
    EXPECT_EQ(layout().state().splitSize, 600);
    toDistanceFromBottom(-50);
    EXPECT_EQ(layout().state().splitSize, 150);
    toDistanceFromBottom(450);
    EXPECT_EQ(layout().state().splitSize, 450);
    EXPECT_EQ(terminal->height(), 450);
    // The editor, the bar of SPLIT_BAR thickness and the terminal leave no gap between them, and
    // the terminal reaches the work area's bottom.
    EXPECT_EQ(editor->geometry().bottom() + 1 + TerminalArrangement::SPLIT_BAR, terminal->y());
    EXPECT_EQ(terminal->geometry().bottom(), arrangement()->height() - 1);

    // Switching modes keeps the shared size, so the 450 px height becomes a 450 px width.
    click(strip()->modeButton(TerminalMode::SplitVertical));
    EXPECT_EQ(terminal->width(), 450) << "the side terminal starts at the height it had below";
    EXPECT_EQ(terminal->geometry().right(), arrangement()->width() - 1);
    EXPECT_EQ(editor->geometry().right() + 1 + TerminalArrangement::SPLIT_BAR, terminal->x());

    // Now the distance to the right edge, in the side-by-side range.
    const auto toDistanceFromRight = [&](int distance) {
        dragTo(bar, bar->mapFrom(arrangement(), QPoint(arrangement()->width() - distance, 100)));
    };
    // 5000 clamps to the side-by-side maximum 800. 100 is below that mode's minimum and becomes
    // 250.
    toDistanceFromRight(5000);
    EXPECT_EQ(layout().state().splitSize, 800);
    toDistanceFromRight(100);
    EXPECT_EQ(layout().state().splitSize, 250);
    EXPECT_EQ(terminal->width(), 250);
}

TEST_F(WorkbenchFixture, TopBarShowsItsPartsByWindowWidth)
{
    Workbench *wb = start();
    // A current connection is needed so the chip has something to show when its width allows.
    services->connections().selectConnection(QStringLiteral("a"));
    TopBar *bar = wb->topBar();
    struct Case
    {
        int width;
        bool chipAndAccount;
        bool accountText;
    };
    // The widths straddle two thresholds. The chip and account button appear from 1024, and the
    // account label appears from 1280.
    const Case cases[] = {{767, false, false}, {1023, false, false}, {1024, true, false},
                          {1279, true, false}, {1280, true, true},   {1440, true, true}};
    for (const Case &c : cases) {
        resizeWindow({c.width, 760});
        EXPECT_EQ(bar->connectionChip()->isVisible(), c.chipAndAccount) << c.width;
        EXPECT_EQ(bar->accountButton()->isVisible(), c.chipAndAccount) << c.width;
        EXPECT_EQ(bar->accountButton()->labelShown(), c.accountText) << c.width;
        // Whatever the width, the sidebar toggle, the add-connection button and the assistant
        // toggle stay visible.
        for (QWidget *always : {static_cast<QWidget *>(bar->sidebarToggle()),
                                static_cast<QWidget *>(bar->addConnectionButton()),
                                static_cast<QWidget *>(bar->assistantToggle())})
            EXPECT_TRUE(always->isVisible()) << c.width << " " << always->objectName().toStdString();
    }
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(bar->connectionChip()->name(), QStringLiteral("web-prod"));
    EXPECT_TRUE(bar->connectionChip()->connected());
    EXPECT_EQ(bar->accountButton()->shownLabel(), QStringLiteral("Ada Lovelace"));

    // No current connection, no chip, whatever the width.
    services->connections().selectConnection(std::nullopt);
    EXPECT_FALSE(bar->connectionChip()->isVisible());
}

TEST_F(WorkbenchFixture, TabContextMenuOpensInsideTheWindowNearItsBottomRightCorner)
{
    // The 240 px tall window puts the pointer within the bottom edge's room too, so the menu must
    // also be moved up.
    for (const QSize window : {QSize(1180, 760), QSize(1180, 240)}) {
        SCOPED_TRACE(window.height());
        Workbench *wb = start(window);
        click(wb->topBar()->assistantToggle()); // the strip then reaches the window's right edge
        chooseTab(ActivityTab::Files);
        // Eight tabs are enough to push the last tab into the right edge's room.
        files->open({"nginx.conf", "docker-compose.yml", "deploy.sh", "app.env", "README.md", "Makefile",
                     "haproxy.cfg", "settings.py"});
        EditorTabButton *last = strip()->tabButtons().last();
        ASSERT_TRUE(last->isVisible());

        const QPoint pointer(last->width() - 3, last->height() - 3);
        const QPoint inWindow = last->mapTo(root.get(), pointer);
        // This guard makes sure the case exercises the shifted position rather than the plain one.
        ASSERT_GT(inWindow.x(), window.width() - TAB_MENU_EDGE_ROOM) << "a pointer in the right edge's room";
        QTest::mousePress(last, Qt::RightButton, {}, pointer);
        QTest::mouseRelease(last, Qt::RightButton, {}, pointer);
        QCoreApplication::processEvents();

        OverlayMenu *menu = strip()->tabContextMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // With the root as parent, the menu's position is in window coordinates, the same ones
        // tabContextMenuPosition uses.
        EXPECT_EQ(menu->parentWidget(), root.get());
        // The widget must land exactly where the pure rule tested in WorkbenchLayoutTest puts it.
        EXPECT_EQ(menu->pos(), tabContextMenuPosition(inWindow, window));
        EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(menu->geometry())) << "menu fully inside";
        ASSERT_TRUE(layout().state().tabContextMenu);
        EXPECT_EQ(layout().state().tabContextMenu->tabKey, last->key());
        test::saveScreenshot(root.get(), QStringLiteral("workbench-tab-menu-%1").arg(window.height()));

        // A click anywhere else closes it; the click still does its own work.
        click(wb->workArea()->arrangement());
        EXPECT_FALSE(layout().state().tabContextMenu);
        EXPECT_EQ(strip()->tabContextMenu(), nullptr);

        // Open again on the first tab; an item runs the store's operation and closes the menu.
        EditorTabButton *first = strip()->tabButtons().first();
        // A press alone opens the menu here, with no release.
        QTest::mousePress(first, Qt::RightButton, {}, first->rect().center());
        QCoreApplication::processEvents();
        menu = strip()->tabContextMenu();
        ASSERT_NE(menu, nullptr);
        click(row(menu, QStringLiteral("Close others")));
        // The fake only records this call, so the check is on the request and its key.
        EXPECT_EQ(files->calls.last(), QStringLiteral("closeOtherTabs ") + first->key());
        EXPECT_FALSE(layout().state().tabContextMenu);

        // The root is destroyed before the services it was built on. The next iteration's start
        // builds both anew.
        root.reset();
        services.reset();
    }
}

TEST_F(WorkbenchFixture, FilesTabTerminalModesTabsAndTheOpenFilesDropDown)
{
    Workbench *wb = start();
    chooseTab(ActivityTab::Files);
    EXPECT_TRUE(strip()->isVisible());
    // The mode buttons stay hidden until a terminal has been shown.
    EXPECT_FALSE(strip()->modeButton(TerminalMode::Tabs)->isVisible()) << "no terminal shown yet";
    // The editor may not exist yet, in which case the loading label stands in its place.
    EXPECT_TRUE(arrangement()->loadingLabel()->isVisible() || arrangement()->editor());
    QWidget *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // The terminal slot is only asked for a view once the terminal is first shown.
    EXPECT_EQ(wb->workArea()->terminalView(), nullptr) << "nothing built for a terminal never shown";
    EXPECT_TRUE(strip()->prompt()->isVisible());
    EXPECT_FALSE(strip()->openFilesButton()->isVisible());

    // A connection chosen in the host inventory shows the terminal on the "servers" tab.
    chooseTab(ActivityTab::Servers);
    // Opening the terminal while on the servers tab puts it in front there.
    layout().openTerminal();
    QWidget *terminal = wb->workArea()->terminalView();
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_FALSE(wb->workArea()->disconnectedCard()->isVisible());

    chooseTab(ActivityTab::Files);
    files->open({"nginx.conf", "deploy.sh", "app.env"});
    EXPECT_TRUE(strip()->modeButton(TerminalMode::Tabs)->isVisible());
    EXPECT_TRUE(editor->isVisible()) << "choosing the files tab un-chooses the terminal";
    EXPECT_FALSE(terminal->isVisible());

    // The Tabs mode button brings the terminal to the front over the editor.
    click(strip()->modeButton(TerminalMode::Tabs));
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(strip()->modeButton(TerminalMode::Tabs)->highlighted());
    // Clicking the second tab activates deploy.sh through setActiveTab and brings the editor back
    // in front.
    click(strip()->tabButtons().at(1));
    EXPECT_EQ(files->active, QStringLiteral("a:/srv/app/deploy.sh"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(terminal->isVisible());
    EXPECT_FALSE(strip()->modeButton(TerminalMode::Tabs)->highlighted());
    EXPECT_EQ(terminalViewsBuilt, 1) << "one terminal view moves between the tabs";

    // The drop-down lists every open tab, the active one accented.
    IconButton *openFiles = strip()->openFilesButton();
    // The button's text is the number of open tabs.
    EXPECT_EQ(openFiles->text(), QStringLiteral("3"));
    click(openFiles);
    OverlayMenu *menu = strip()->openFilesMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(layout().state().openFilesMenuOpen);
    EXPECT_EQ(menu->findChildren<MenuRow *>().size(), 3);
    test::saveScreenshot(root.get(), QStringLiteral("workbench-open-files"));
    click(strip()->modeButton(TerminalMode::Tabs)); // the terminal in front again
    EXPECT_FALSE(layout().state().openFilesMenuOpen) << "any click closes it";
    click(openFiles);
    // Picking a file from the drop-down activates it, un-chooses the terminal and closes the menu.
    click(row(strip()->openFilesMenu(), QStringLiteral("nginx.conf")));
    EXPECT_EQ(files->active, QStringLiteral("a:/srv/app/nginx.conf"));
    EXPECT_FALSE(layout().state().terminalChosen);
    EXPECT_FALSE(layout().state().openFilesMenuOpen);

    // Close marks close without activating; the last one leaves the prompt and no open-files button.
    while (!strip()->tabButtons().isEmpty()) {
        EditorTabButton *tab = strip()->tabButtons().first();
        const QString active = *files->active;
        const bool wasActive = tab->key() == active;
        click(tab, tab->closeMarkRect().center());
        if (!wasActive && files->active) {
            EXPECT_EQ(*files->active, active) << "closing another tab leaves the active one";
        }
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(strip()->prompt()->isVisible());
    EXPECT_EQ(strip()->prompt()->text(), QStringLiteral("Click a file in the left tree to open it"));
    EXPECT_FALSE(strip()->openFilesButton()->isVisible());

    // The Sftp tab shows the local files panel and hides both the tab strip and the terminal.
    chooseTab(ActivityTab::Sftp);
    ASSERT_NE(wb->workArea()->localFilesPanel(), nullptr);
    EXPECT_TRUE(wb->workArea()->localFilesPanel()->isVisible());
    EXPECT_FALSE(strip()->isVisible());
    EXPECT_FALSE(terminal->isVisible());
}

TEST_F(WorkbenchFixture, FileViewsFollowThePreferredConnection)
{
    start();
    ConnectionStore &connections = services->connections();
    ASSERT_FALSE(connections.state().currentConnectionId);
    // The browser gets no connection on the servers tab, the tab the workbench starts on.
    EXPECT_FALSE(files->connection) << "the servers tab does not follow";

    chooseTab(ActivityTab::Files);
    // With no current connection, choosing files also makes the preferred connection, a, current
    // in the store.
    EXPECT_EQ(connections.state().currentConnectionId, QStringLiteral("a"));
    EXPECT_EQ(files->connection, QStringLiteral("a"));

    // The view should follow b, the newly chosen connected record, but keep the browser on a when
    // c is chosen.
    connections.selectConnection(QStringLiteral("c")); // FAILED: the first CONNECTED one is preferred
    EXPECT_EQ(files->connection, QStringLiteral("a"));
    connections.selectConnection(QStringLiteral("b"));
    EXPECT_EQ(files->connection, QStringLiteral("b"));

    chooseTab(ActivityTab::Servers);
    connections.selectConnection(QStringLiteral("a"));
    // On the servers tab, changes to the current connection do not reach the browser, which stays
    // on b.
    EXPECT_EQ(files->connection, QStringLiteral("b"));
    chooseTab(ActivityTab::Sftp);
    // Switching to Sftp makes the browser catch up with the current connection, a.
    EXPECT_EQ(files->connection, QStringLiteral("a"));

    // The file browser pointed elsewhere is pointed back.
    files->switchConnection(QStringLiteral("c"));
    // The workbench answers the fake's changed signal with another switch back to a. calls holds
    // both requests.
    EXPECT_EQ(files->connection, QStringLiteral("a"));
}

TEST_F(WorkbenchFixture, ButtonsOpenDialogsAndPanels)
{
    Workbench *wb = start();
    TopBar *bar = wb->topBar();

    click(bar->sidebarToggle());
    // Hiding the sidebar hides both the activity bar and the remote file panel, and the work area
    // moves to the window's left edge.
    EXPECT_FALSE(wb->activityBar()->isVisible());
    EXPECT_FALSE(wb->remoteFilePanel()->isVisible());
    EXPECT_EQ(wb->workArea()->x(), 0);
    click(bar->sidebarToggle());
    EXPECT_TRUE(wb->remoteFilePanel()->isVisible());

    click(bar->assistantToggle());
    EXPECT_FALSE(wb->assistantPanel()->isVisible());
    EXPECT_FALSE(bar->assistantToggle()->highlighted());
    EXPECT_EQ(wb->workArea()->geometry().right(), wb->width() - 1);
    // The disconnected card's button reopens the assistant, and the top bar toggle's highlight
    // follows it.
    click(wb->workArea()->disconnectedCard()->openAssistantButton());
    EXPECT_TRUE(wb->assistantPanel()->isVisible());
    EXPECT_TRUE(bar->assistantToggle()->highlighted());

    click(bar->addConnectionButton());
    ASSERT_NE(wb->connectionEditor(), nullptr);
    EXPECT_TRUE(layout().state().connectionEditorOpen);
    // After the dialog is rejected, the pending events clear both the open flag and the
    // workbench's pointer to the editor.
    wb->connectionEditor()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(layout().state().connectionEditorOpen);
    EXPECT_EQ(wb->connectionEditor(), nullptr);
    // The card's add-connection button opens the same editor as the top bar.
    click(wb->workArea()->disconnectedCard()->addConnectionButton());
    EXPECT_TRUE(layout().state().connectionEditorOpen);
    wb->connectionEditor()->reject();

    // Settings open on the "general" section, the layout's default.
    click(wb->activityBar()->settingsButton());
    EXPECT_TRUE(layout().state().settingsOpen);
    EXPECT_EQ(layout().state().settingsSection, QStringLiteral("general"));
    ASSERT_NE(wb->settingsDialog(), nullptr);
    wb->settingsDialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(layout().state().settingsOpen);
}

TEST_F(WorkbenchFixture, AccountMenuOpensTheSettingsPageAndSignsOut)
{
    Workbench *wb = start();
    AccountButton *button = wb->topBar()->accountButton();
    ASSERT_TRUE(button->isVisible());

    click(button);
    OverlayMenu *menu = wb->topBar()->accountMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The menu's labels are found by object name and show the signed-in profile.
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("accountMenuName"))->text(),
              QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("accountMenuEmail"))->text(),
              QStringLiteral("ada@example.org"));
    EXPECT_TRUE(QRect(QPoint(0, 0), root->size()).contains(menu->geometry()));
    // The settings item sends the en-US settings page URL through the bridge's opener operation,
    // which the fixture records.
    click(menu->findChild<MenuRow *>(QStringLiteral("accountSettingsItem")));
    EXPECT_EQ(
        openedUrls,
        QStringList {services->profile().webPageUrl(QStringLiteral("en-US"), QStringLiteral("/settings"))});
    EXPECT_EQ(wb->topBar()->accountMenu(), nullptr) << "the item closes the menu";

    click(button);
    ASSERT_NE(wb->topBar()->accountMenu(), nullptr);
    // A second click on the button closes the menu it opened.
    click(button);
    EXPECT_EQ(wb->topBar()->accountMenu(), nullptr) << "the button toggles";
    click(button);
    click(wb->workArea());
    EXPECT_EQ(wb->topBar()->accountMenu(), nullptr) << "a click outside closes it";

    ASSERT_EQ(services->connections().connections().size(), 3);
    click(button);
    // Signing out clears the token, the connection list, the current connection and the heartbeat.
    // The root then shows the signed-out view.
    click(wb->topBar()->accountMenu()->findChild<MenuRow *>(QStringLiteral("signOutItem")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(services->account().state().isAuthenticated);
    EXPECT_FALSE(services->account().state().token);
    EXPECT_TRUE(services->connections().connections().isEmpty());
    EXPECT_FALSE(services->connections().state().currentConnectionId);
    EXPECT_FALSE(services->connections().heartbeatRunning());
    EXPECT_NE(root->findChild<SignedOutView *>(), nullptr);
    // The workbench is deleted later, so waiting one turn and flushing DeferredDelete lets
    // findChild return nullptr.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(workbench(), nullptr);
    EXPECT_EQ(root->findChild<OverlayMenu *>(), nullptr) << "no menu left behind in the window";
}

TEST_F(WorkbenchFixture, FollowsTheThemeAndLanguageAndWritesScreenshots)
{
    Workbench *wb = start();
    services->connections().selectConnection(QStringLiteral("a"));
    for (const ThemeDefinition &theme : themeDefinitions()) {
        ASSERT_TRUE(services->themes().setTheme(theme.name));
        QCoreApplication::processEvents();
        // The pixel six pixels inside the work area's corner must carry the theme's primary
        // background colour.
        const QImage shot = root->grab().toImage();
        const QPoint inWorkArea = wb->workArea()->mapTo(root.get(), QPoint(6, 6));
        EXPECT_EQ(shot.pixelColor(inWorkArea).name(), theme.colors.bgPrimary.color.name())
            << theme.name.toStdString();
        test::saveScreenshot(root.get(), QStringLiteral("workbench-") + theme.name);
    }
    EXPECT_EQ(wb->activityBar()->tabButton(ActivityTab::Servers)->toolTip(), QStringLiteral("Servers"));
    services->language().setLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(wb->activityBar()->tabButton(ActivityTab::Servers)->toolTip(), QStringLiteral("服务器"));
    EXPECT_EQ(wb->activityBar()->tabButton(ActivityTab::Sftp)->toolTip(), QStringLiteral("SFTP"));
    EXPECT_EQ(wb->topBar()->sidebarToggle()->toolTip(), QStringLiteral("切换侧边栏 (⌘B)"));
    services->language().setLanguage(QStringLiteral("en-US"));

    // The product name is a pixel larger than the interface text, whatever size that is.
    auto *productName = wb->topBar()->findChild<QLabel *>(QStringLiteral("productName"));
    // ensurePolished applies the current style, so the font read afterwards reflects each new
    // interface size: 16 gives 17 and 11 gives 12.
    for (const int size : {16, 11}) {
        ASSERT_TRUE(services->settings().updateSettings({.uiFontSize = size}).ok());
        productName->ensurePolished();
        EXPECT_EQ(productName->font().pixelSize(), size + 1);
    }

    // The "files" tab with a split terminal and open tabs, for a person to look at.
    services->themes().setTheme(QStringLiteral("dark"));
    layout().openTerminal();
    chooseTab(ActivityTab::Files);
    files->open({"nginx.conf", "docker-compose.yml", "deploy.sh"});
    click(strip()->modeButton(TerminalMode::SplitHorizontal));
    waitForEditor();
    // The window is enlarged after the split opens so the screenshot shows the files tab at a
    // larger size.
    resizeWindow({1366, 800});
    QTest::qWait(20); // layouts settle over a few turns of the event loop
    test::saveScreenshot(root.get(), QStringLiteral("workbench-files-split"));
    click(wb->topBar()->accountButton());
    QTest::qWait(20);
    test::saveScreenshot(root.get(), QStringLiteral("workbench-account-menu"));
}
