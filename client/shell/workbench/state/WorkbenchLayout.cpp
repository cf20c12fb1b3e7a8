/*
 * Holds the workbench arrangement as one State value. Every mutator goes through update(), which
 * edits a copy, compares it with the current State and emits changed only when something differs.
 * Listeners therefore see a signal only for a real change, and repeated calls such as
 * showAssistant() on a visible panel stay silent. Width and split setters clamp into the
 * PixelRange constants, so stored sizes always lie inside a range.
 */
#include "workbench/state/WorkbenchLayout.h"

#include <algorithm>

namespace brivane::client {

QString activityTabName(ActivityTab tab)
{
    switch (tab) {
    case ActivityTab::Servers:
        return QStringLiteral("servers");
    case ActivityTab::Files:
        return QStringLiteral("files");
    case ActivityTab::Sftp:
        return QStringLiteral("sftp");
    }
    // Reached only for a value outside the enum, which yields an empty name.
    return {};
}

QString terminalModeName(TerminalMode mode)
{
    switch (mode) {
    case TerminalMode::Tabs:
        return QStringLiteral("tabs");
    case TerminalMode::SplitHorizontal:
        return QStringLiteral("split-horizontal");
    case TerminalMode::SplitVertical:
        return QStringLiteral("split-vertical");
    }
    return {};
}

WorkbenchLayout::WorkbenchLayout(QObject *parent) : QObject(parent)
{
}

// The change runs on a copy, so a lambda that leaves the state as it was emits nothing. This
// covers opening the same context menu at the same point twice.
void WorkbenchLayout::update(const std::function<void(State &)> &change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void WorkbenchLayout::setActiveTab(ActivityTab tab)
{
    update([tab](State &s) {
        s.activeTab = tab;
        // Leaving "servers" for a file tab drops any earlier choice of the terminal, so the editor
        // is in front when the tab opens.
        if (tab == ActivityTab::Files || tab == ActivityTab::Sftp)
            s.terminalChosen = false;
    });
}

void WorkbenchLayout::toggleSidebar()
{
    update([](State &s) { s.sidebarVisible = !s.sidebarVisible; });
}

void WorkbenchLayout::toggleAssistant()
{
    update([](State &s) { s.assistantVisible = !s.assistantVisible; });
}

void WorkbenchLayout::showAssistant()
{
    update([](State &s) { s.assistantVisible = true; });
}

void WorkbenchLayout::setSidebarWidth(int width)
{
    // For example, 250 is stored as 280 and 650 as 500.
    update([width](State &s) { s.sidebarWidth = SIDEBAR_WIDTH.clamp(width); });
}

void WorkbenchLayout::setAssistantWidth(int width)
{
    update([width](State &s) { s.assistantWidth = ASSISTANT_WIDTH.clamp(width); });
}

void WorkbenchLayout::openTerminal()
{
    update([](State &s) {
        s.terminalShown = true;
        s.terminalChosen = true;
    });
}

void WorkbenchLayout::chooseTerminalTab()
{
    update([](State &s) {
        s.terminalMode = TerminalMode::Tabs;
        s.terminalChosen = true;
    });
}

void WorkbenchLayout::chooseEditor()
{
    update([](State &s) { s.terminalChosen = false; });
}

void WorkbenchLayout::setTerminalMode(TerminalMode mode)
{
    update([mode](State &s) { s.terminalMode = mode; });
}

void WorkbenchLayout::setSplitSize(int size)
{
    // The range follows the mode in force before the update. In SplitVertical 900 becomes 800,
    // while in Tabs or SplitHorizontal the same 900 becomes 600.
    const PixelRange range = m_state.terminalMode == TerminalMode::SplitVertical ? SPLIT_WIDTH : SPLIT_HEIGHT;
    update([size, range](State &s) { s.splitSize = range.clamp(size); });
}

int WorkbenchLayout::shownSplitSize() const
{
    // Only the minimum is raised and the stored value is left alone. A size of 200 set under
    // split-horizontal is drawn as 250 after switching to split-vertical, and it is drawn as 200
    // again after switching back.
    const int minimum =
        m_state.terminalMode == TerminalMode::SplitVertical ? SPLIT_WIDTH.minimum : SPLIT_HEIGHT.minimum;
    return std::max(m_state.splitSize, minimum);
}

void WorkbenchLayout::toggleMonitor()
{
    update([](State &s) { s.monitorOpen = !s.monitorOpen; });
}

void WorkbenchLayout::setActiveTerminalSession(const std::optional<QString> &sessionId)
{
    // Capturing by reference is enough because update() runs the lambda before it returns.
    update([&sessionId](State &s) { s.activeTerminalSession = sessionId; });
}

void WorkbenchLayout::openSettings(const QString &section)
{
    update([&section](State &s) {
        // Reopening settings with another section while they are open only moves to that section.
        s.settingsOpen = true;
        s.settingsSection = section;
    });
}

void WorkbenchLayout::closeSettings()
{
    update([](State &s) { s.settingsOpen = false; });
}

void WorkbenchLayout::openConnectionEditor()
{
    update([](State &s) { s.connectionEditorOpen = true; });
}

void WorkbenchLayout::closeConnectionEditor()
{
    update([](State &s) { s.connectionEditorOpen = false; });
}

void WorkbenchLayout::setOpenFilesMenuOpen(bool open)
{
    update([open](State &s) { s.openFilesMenuOpen = open; });
}

void WorkbenchLayout::openTabContextMenu(QPoint position, const QString &tabKey)
{
    update([&](State &s) { s.tabContextMenu = TabContextMenu {position, tabKey}; });
}

void WorkbenchLayout::closeTabContextMenu()
{
    update([](State &s) { s.tabContextMenu.reset(); });
}

} // namespace brivane::client
