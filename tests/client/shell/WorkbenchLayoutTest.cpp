// The workbench's layout state and the small rules beside it: the ranges of the three drag bars, the
// split size shared by the two split modes, what changing the tab does, where the tab menu opens and
// which connection the file views follow.
#include "workbench/state/WorkbenchLayout.h"

#include "model/ConnectionRecord.h"
#include "workbench/state/ConnectionFollower.h"
#include "workbench/workarea/TabMenuPlacement.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brivane::client;

TEST(WorkbenchLayoutTest, StartsFromTheDefaults)
{
    const WorkbenchLayout layout;
    const WorkbenchLayout::State &s = layout.state();
    EXPECT_EQ(s.activeTab, ActivityTab::Servers);
    EXPECT_TRUE(s.sidebarVisible);
    EXPECT_EQ(s.sidebarWidth, 280);
    EXPECT_TRUE(s.assistantVisible);
    EXPECT_EQ(s.assistantWidth, 400);
    EXPECT_FALSE(s.terminalShown);
    EXPECT_FALSE(s.terminalChosen);
    EXPECT_EQ(s.terminalMode, TerminalMode::Tabs);
    EXPECT_EQ(s.splitSize, 300);
    EXPECT_FALSE(s.monitorOpen);
    EXPECT_FALSE(s.activeTerminalSession);
    EXPECT_FALSE(s.settingsOpen);
    EXPECT_EQ(s.settingsSection, QStringLiteral("general"));
    EXPECT_FALSE(s.connectionEditorOpen);
    EXPECT_FALSE(s.openFilesMenuOpen);
    EXPECT_FALSE(s.tabContextMenu);
}

// Each case names a setter by member-function pointer and the State field it writes by
// pointer-to-member, so one loop covers all three bars. Read from the cases, the ranges are:
// sidebar 280 to 500, assistant 300 to 700, split 150 to 600 when stacked (SplitHorizontal) and
// 250 to 800 side by side (SplitVertical).
TEST(WorkbenchLayoutTest, WidthsAndSplitSizesStayInTheirRanges)
{
    struct Case
    {
        const char *what;
        TerminalMode mode;
        void (WorkbenchLayout::*set)(int);
        int WorkbenchLayout::State::*field;
        int asked;
        int kept;
    };
    using S = WorkbenchLayout::State;
    const Case cases[] = {
        {"sidebar below", TerminalMode::Tabs, &WorkbenchLayout::setSidebarWidth, &S::sidebarWidth, 100, 280},
        {"sidebar inside", TerminalMode::Tabs, &WorkbenchLayout::setSidebarWidth, &S::sidebarWidth, 333, 333},
        {"sidebar above", TerminalMode::Tabs, &WorkbenchLayout::setSidebarWidth, &S::sidebarWidth, 900, 500},
        {"assistant below", TerminalMode::Tabs, &WorkbenchLayout::setAssistantWidth, &S::assistantWidth, 0,
         300},
        {"assistant above", TerminalMode::Tabs, &WorkbenchLayout::setAssistantWidth, &S::assistantWidth, 701,
         700},
        {"split below, stacked", TerminalMode::SplitHorizontal, &WorkbenchLayout::setSplitSize, &S::splitSize,
         149, 150},
        {"split above, stacked", TerminalMode::SplitHorizontal, &WorkbenchLayout::setSplitSize, &S::splitSize,
         700, 600},
        {"split below, side by side", TerminalMode::SplitVertical, &WorkbenchLayout::setSplitSize,
         &S::splitSize, 200, 250},
        {"split above, side by side", TerminalMode::SplitVertical, &WorkbenchLayout::setSplitSize,
         &S::splitSize, 801, 800},
        {"split inside, side by side", TerminalMode::SplitVertical, &WorkbenchLayout::setSplitSize,
         &S::splitSize, 700, 700},
    };
    for (const Case &c : cases) {
        // A fresh layout for each case keeps one case's clamped value from becoming the next
        // case's start.
        WorkbenchLayout layout;
        // The mode is set before the size because the split range depends on it. The same 700 is
        // clamped to 600 when stacked and kept when side by side.
        layout.setTerminalMode(c.mode);
        (layout.*c.set)(c.asked);
        EXPECT_EQ(layout.state().*c.field, c.kept) << c.what;
    }
}

TEST(WorkbenchLayoutTest, OneSplitSizeServesBothModes)
{
    WorkbenchLayout layout;
    layout.setTerminalMode(TerminalMode::SplitHorizontal);
    layout.setSplitSize(450);
    layout.setTerminalMode(TerminalMode::SplitVertical);
    EXPECT_EQ(layout.state().splitSize, 450);
    // shownSplitSize is the size actually drawn. It equals the stored size whenever that size lies
    // inside the current mode's range, as 450 does for both modes.
    EXPECT_EQ(layout.shownSplitSize(), 450);

    // A width the stacked mode could not take is kept as it is, and drawn at that mode's minimum only
    // from below.
    layout.setSplitSize(800);
    layout.setTerminalMode(TerminalMode::SplitHorizontal);
    EXPECT_EQ(layout.state().splitSize, 800);
    layout.setSplitSize(150);
    layout.setTerminalMode(TerminalMode::SplitVertical);
    EXPECT_EQ(layout.state().splitSize, 150);
    // Here 150 is below the side-by-side minimum of 250, so 250 is drawn while 150 stays stored
    // and would be drawn again after switching back to stacked.
    EXPECT_EQ(layout.shownSplitSize(), 250);
}

// openTerminal sets both flags. Files and Sftp clear terminalChosen, while Servers leaves it as it
// is. terminalShown is never cleared by tab changes.
TEST(WorkbenchLayoutTest, ChangingTheTabAndChoosingTheTerminal)
{
    WorkbenchLayout layout;
    layout.openTerminal();
    EXPECT_TRUE(layout.state().terminalShown);
    EXPECT_TRUE(layout.state().terminalChosen);

    layout.setActiveTab(ActivityTab::Files);
    EXPECT_FALSE(layout.state().terminalChosen) << "files un-chooses the terminal";
    layout.chooseTerminalTab();
    EXPECT_TRUE(layout.state().terminalChosen);
    layout.setActiveTab(ActivityTab::Servers);
    EXPECT_TRUE(layout.state().terminalChosen) << "servers leaves the choice alone";
    layout.setActiveTab(ActivityTab::Sftp);
    EXPECT_FALSE(layout.state().terminalChosen);
    EXPECT_TRUE(layout.state().terminalShown) << "never reset while the workbench lives";

    layout.setTerminalMode(TerminalMode::SplitVertical);
    // Choosing the terminal tab from a split mode also switches the arrangement back to Tabs.
    layout.chooseTerminalTab();
    EXPECT_EQ(layout.state().terminalMode, TerminalMode::Tabs);
}

// Every call before the first check leaves the state unchanged. 280 is the default width, Servers
// is the default tab, and 100 clamps to 280. None of them may emit changed. toggleAssistant flips
// a flag, so it emits exactly once.
TEST(WorkbenchLayoutTest, ReportsOnlyRealChanges)
{
    WorkbenchLayout layout;
    QSignalSpy changed(&layout, &WorkbenchLayout::changed);
    layout.setSidebarWidth(280);
    layout.setActiveTab(ActivityTab::Servers);
    layout.setSidebarWidth(100); // clamped to what it already is
    EXPECT_EQ(changed.count(), 0);
    layout.toggleAssistant();
    EXPECT_EQ(changed.count(), 1);
}

TEST(WorkbenchLayoutTest, TabMenuKeepsItsRoomToTheWindowEdges)
{
    struct Case
    {
        QPoint pointer;
        QSize window;
        QPoint corner;
    };
    // The menu's corner sits at the pointer unless the pointer is closer than 200 px to the right
    // or bottom edge. In that case the coordinate becomes the window size minus 200. For example,
    // x 1170 in a 1180 wide window gives 980, and y 700 in a 760 tall window gives 560. In a
    // 180x150 window both results would be negative, so they end up at 0.
    const Case cases[] = {
        {{100, 80}, {1180, 760}, {100, 80}}, // far from both edges
        {{1170, 80}, {1180, 760}, {980, 80}}, // near the right edge
        {{500, 700}, {1180, 760}, {500, 560}}, // near the bottom
        {{1175, 755}, {1180, 760}, {980, 560}}, // bottom-right corner
        {{980, 560}, {1180, 760}, {980, 560}}, // exactly 200 px from both
        {{150, 120}, {180, 150}, {0, 0}}, // a window smaller than the room
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabContextMenuPosition(c.pointer, c.window), c.corner)
            << c.pointer.x() << "," << c.pointer.y();
}

namespace {

// Only id and status are set, since they are the only fields the preference rule reads in these
// cases.
ConnectionRecord record(const char *id, ConnectionStatus status)
{
    ConnectionRecord c;
    c.id = QString::fromLatin1(id);
    c.status = status;
    return c;
}

} // namespace

TEST(WorkbenchLayoutTest, PreferredConnection)
{
    using enum ConnectionStatus;
    struct Case
    {
        const char *what;
        QList<ConnectionRecord> connections;
        std::optional<QString> current;
        std::optional<QString> preferred;
    };
    // The cases show the rule: keep the current id when it names a CONNECTED record. Otherwise
    // take the CONNECTED record from the list. Failing that, take the first record. An empty list
    // gives nullopt. An id missing from the list ("gone") is treated like an id that is not
    // connected.
    const Case cases[] = {
        {"none", {}, std::nullopt, std::nullopt},
        {"current and connected", {record("a", CONNECTED), record("b", CONNECTED)}, "b", "b"},
        {"current not connected", {record("a", FAILED), record("b", CONNECTED)}, "a", "b"},
        {"nothing current", {record("a", DISCONNECTED), record("b", CONNECTED)}, std::nullopt, "b"},
        {"nothing connected", {record("a", CONNECTING), record("b", DISCONNECTED)}, "b", "a"},
        {"current unknown", {record("a", DISCONNECTED)}, "gone", "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(preferredConnectionId(c.connections, c.current), c.preferred) << c.what;
}
