// The sidebar panel on real widgets: its header per tab, its pages, the reload each time it comes on
// screen, the online count by window width, and pictures of the host inventory in two themes.
#include "panel/RemoteFilePanel.h"

#include "client/connections/InventoryHarness.h"
#include "inventory/HostInventoryView.h"
#include "inventory/HostListModel.h"
#include "inventory/HostListView.h"
#include "inventory/InventoryToolbar.h"
#include "panel/PanelHeader.h"
#include "panel/QuietPage.h"
#include "support/Screenshot.h"
#include "theme/ThemePalettes.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// The window is the panel's top-level widget, so the width-dependent online count follows
// window.resize. The window, as the panel's Qt parent, deletes the panel, which is why a raw
// pointer is enough here.
struct PanelFixture : ::testing::Test
{
    test::InventoryHarness harness;
    QWidget window; // the panel's top-level, so that the window width is ours to set
    RemoteFilePanel *panel = nullptr;

    // The panel is only built, not shown. A test can therefore check that nothing is reloaded
    // before the panel is on screen. The 1280-wide window is above the online-count threshold.
    void build()
    {
        panel = new RemoteFilePanel(harness.context(), &window);
        panel->setGeometry(0, 0, 300, 720);
        window.resize(1280, 720);
    }
    void showWindow()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QString kicker() const { return panel->header()->kicker()->text(); }
    // The title is compared through its accessible name, not its label text.
    QString title() const { return panel->header()->title()->accessibleName(); }
};

} // namespace

TEST_F(PanelFixture, HeaderAndPageFollowTheTab)
{
    harness.load(test::variedHosts());
    build();
    showWindow();
    harness.store->selectConnection(QStringLiteral("db"));
    // One row per tab: the expected header kicker and title, and whether the inventory toolbar is
    // visible. Only the Servers tab shows the toolbar.
    struct Case
    {
        PanelTab tab;
        const char *kicker;
        const char *title;
        bool tools;
    };
    // The Files title carries the selected connection's name: "db" shows as "db-replica".
    const Case cases[] = {
        {PanelTab::Servers, "OPS", "Connection management", true},
        {PanelTab::Files, "SFTP", "Files — db-replica", false},
        {PanelTab::Sftp, "TRANSFER", "SFTP Transfer", false},
        {PanelTab::Extensions, "EXT", "Extensions", false},
    };
    for (const Case &c : cases) {
        panel->setActiveTab(c.tab);
        EXPECT_EQ(kicker(), QLatin1String(c.kicker)) << c.kicker;
        EXPECT_EQ(title(), QString::fromUtf8(c.title)) << c.kicker;
        EXPECT_EQ(panel->shownPage(), panel->page(c.tab)) << c.kicker;
        EXPECT_EQ(panel->inventory()->toolbar()->isVisible(), c.tools) << c.kicker;
    }
    // The files title follows the current connection; without one it is the tab's name alone.
    panel->setActiveTab(PanelTab::Files);
    harness.store->selectConnection(QStringLiteral("lab"));
    // The "lab" connection has no name, so its user "pi" appears after the dash.
    EXPECT_EQ(title(), QStringLiteral("Files — pi")) << "an unnamed connection shows its user";
    // Clearing the selection leaves the title as the tab's name alone.
    harness.store->selectConnection(std::nullopt);
    EXPECT_EQ(title(), QStringLiteral("Files"));

    // Until their views come, "files" and "sftp" ask for a connection.
    auto *sftp = qobject_cast<QuietPage *>(panel->page(PanelTab::Sftp));
    ASSERT_NE(sftp, nullptr);
    EXPECT_EQ(sftp->badge()->text(), QStringLiteral("SFTP"));
    EXPECT_EQ(sftp->title()->text(), QStringLiteral("Select an SSH connection first"));
    EXPECT_EQ(sftp->hint()->text(), QStringLiteral("Add and connect in the SSH Servers panel"));
    auto *files = qobject_cast<QuietPage *>(panel->page(PanelTab::Files));
    ASSERT_NE(files, nullptr);
    EXPECT_FALSE(files->badge()->isVisible());

    auto *tree = new QLabel(QStringLiteral("tree"));
    // The placeholder is replaced and the new view shown at once. The view's grandparent is the
    // panel, so a container sits between them and the panel owns the view.
    panel->setFilesView(tree);
    EXPECT_EQ(panel->page(PanelTab::Files), tree);
    EXPECT_EQ(panel->shownPage(), tree);
    EXPECT_EQ(tree->parentWidget()->parentWidget(), panel) << "the panel holds the new view";
}

TEST_F(PanelFixture, EveryShowReloadsTheListAndTheFirstClosesLeftoverLinks)
{
    harness.load(test::variedHosts()); // three CONNECTED: web, db, mon
    // This count is the baseline after the harness's own load, so later checks count only the
    // panel's requests.
    const int listed = harness.requests(QStringLiteral("/api/v1/ssh/connection_list"));
    build();
    EXPECT_EQ(harness.requests(QStringLiteral("/api/v1/ssh/connection_list")), listed) << "not on screen yet";

    showWindow();
    // Each time the panel comes on screen it asks for the connection list once more.
    ASSERT_TRUE(
        test::waitUntil([&] { return harness.requests("/api/v1/ssh/connection_list") == listed + 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return !harness.store->state().loading; }));
    // On the first show, the three CONNECTED hosts are each disconnected, once apiece.
    EXPECT_EQ(harness.requests(QStringLiteral("/api/v1/ssh/disconnect")), 3);
    EXPECT_EQ(harness.store->connection(QStringLiteral("web"))->status, ConnectionStatus::DISCONNECTED);

    // Hiding and showing again reloads the list, but the disconnects do not run a second time.
    panel->hide();
    panel->show();
    ASSERT_TRUE(
        test::waitUntil([&] { return harness.requests("/api/v1/ssh/connection_list") == listed + 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !harness.store->state().loading; }));
    EXPECT_EQ(harness.requests(QStringLiteral("/api/v1/ssh/disconnect")), 3) << "the reset runs once per run";
}

TEST_F(PanelFixture, OnlineCountOnlyInAWideWindow)
{
    harness.load(test::variedHosts());
    build();
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.store->state().loading; }));
    // The reset on showing disconnected the live ones; one comes back.
    QCoro::waitFor(harness.store->connect(QStringLiteral("web")));
    QLabel *online = panel->inventory()->toolbar()->onlineLabel();
    EXPECT_EQ(online->text(), QStringLiteral("1 online"));
    // The label shows at 1180 and hides at 1179, so the threshold sits between those two widths.
    // processEvents lets each resize reach the layout before visibility is checked.
    for (const auto &[width, shown] : {std::pair {1180, true}, {1179, false}, {1440, true}}) {
        window.resize(width, 720);
        QCoreApplication::processEvents();
        EXPECT_EQ(online->isVisible(), shown) << width;
    }
}

TEST_F(PanelFixture, WritesPicturesInTwoThemes)
{
    // The reset on showing would disconnect every host; this picture wants them as they are.
    QCoro::waitFor(harness.store->fetchConnections({.resetActiveSessions = true}));
    harness.load(test::variedHosts());
    build();
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.store->state().loading; }));
    // Loading again after the panel's reload puts back the varied statuses that reload replaced.
    harness.load(test::variedHosts()); // the statuses again, after the panel's own reload
    harness.store->selectConnection(QStringLiteral("web"));
    HostInventoryView *inventory = panel->inventory();
    inventory->model().setDetailsShown(QStringLiteral("mon"), true);
    // Hovering the "stage" row brings up its action bar, which the picture includes.
    QTest::mouseMove(inventory->list()->viewport(),
                     inventory->list()->rowRect(QStringLiteral("stage")).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(inventory->list()->actionBar()->isVisible());

    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(harness.themes.setTheme(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        // The panel draws on the theme's side-panel colour.
        const QImage shot = panel->grab().toImage();
        const ThemeDefinition *definition = findTheme(QString::fromLatin1(theme));
        // A pixel 4 px in from the bottom-right corner must equal the theme's bgSecondary colour.
        EXPECT_EQ(shot.pixelColor(panel->width() - 4, panel->height() - 4).name(),
                  definition->colors.bgSecondary.color.name());
        test::saveScreenshot(panel, QStringLiteral("host-inventory-") + QLatin1String(theme));
    }
    // Opening the group editor for "lab" gives one more picture.
    inventory->run(QStringLiteral("lab"), HostAction::EditGroup);
    QCoreApplication::processEvents();
    test::saveScreenshot(panel, QStringLiteral("host-inventory-group-editor-light"));
}
