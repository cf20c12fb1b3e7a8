#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

namespace brivane::client {

enum class ActivityTab { Servers, Files, Sftp };
enum class TerminalMode { Tabs, SplitHorizontal, SplitVertical };

// "servers", "files", "sftp"
QString activityTabName(ActivityTab tab);
// "tabs", "split-horizontal", "split-vertical"
QString terminalModeName(TerminalMode mode);

struct PixelRange
{
    int minimum;
    int maximum;

    int clamp(int value) const { return value < minimum ? minimum : (value > maximum ? maximum : value); }
};

// How the workbench is arranged: which panels show, their widths, the activity tab, the terminal
// arrangement and which menus and dialogs are open. Never stored: every workbench starts from the
// defaults.
class WorkbenchLayout : public QObject
{
    Q_OBJECT
public:
    static constexpr PixelRange SIDEBAR_WIDTH {280, 500};
    static constexpr PixelRange ASSISTANT_WIDTH {300, 700};
    // One split size serves both split modes; each mode has its own range.
    static constexpr PixelRange SPLIT_HEIGHT {150, 600}; // terminal below the editor
    static constexpr PixelRange SPLIT_WIDTH {250, 800}; // terminal beside the editor
    static inline const QString GENERAL_SECTION = QStringLiteral("general");

    struct TabContextMenu
    {
        QPoint position; // top-left corner in window coordinates
        QString tabKey;

        bool operator==(const TabContextMenu &) const = default;
    };

    struct State
    {
        ActivityTab activeTab = ActivityTab::Servers;
        bool sidebarVisible = true;
        int sidebarWidth = 280;
        bool assistantVisible = true;
        int assistantWidth = 400;
        bool terminalShown = false; // once a connection was chosen in the host inventory
        bool terminalChosen = false; // "files" tab, tab mode: the terminal rather than the editor
        TerminalMode terminalMode = TerminalMode::Tabs;
        int splitSize = 300;
        bool monitorOpen = false;
        std::optional<QString> activeTerminalSession;
        bool settingsOpen = false;
        QString settingsSection = GENERAL_SECTION;
        bool connectionEditorOpen = false;
        bool openFilesMenuOpen = false;
        std::optional<TabContextMenu> tabContextMenu;

        bool operator==(const State &) const = default;
    };

    explicit WorkbenchLayout(QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Choosing "files" or "sftp" also un-chooses the terminal.
    void setActiveTab(ActivityTab tab);
    void toggleSidebar();
    void toggleAssistant();
    void showAssistant();
    void setSidebarWidth(int width);
    void setAssistantWidth(int width);

    // The host inventory chose a connection: from now on the terminal can be shown, and it is.
    void openTerminal();
    // The "tabs" mode button: tab mode with the terminal in front.
    void chooseTerminalTab();
    // A file tab was chosen: the editor comes to the front in tab mode.
    void chooseEditor();
    void setTerminalMode(TerminalMode mode);
    // Clamped into the range of the split mode in force (the height range in tab mode).
    void setSplitSize(int size);
    // The split size as drawn in the current split mode: never under that mode's minimum.
    int shownSplitSize() const;

    void toggleMonitor();
    void setActiveTerminalSession(const std::optional<QString> &sessionId);

    void openSettings(const QString &section = GENERAL_SECTION);
    void closeSettings();
    void openConnectionEditor();
    void closeConnectionEditor();

    void setOpenFilesMenuOpen(bool open);
    void openTabContextMenu(QPoint position, const QString &tabKey);
    void closeTabContextMenu();

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(State &)> &change);

    State m_state;
};

} // namespace brivane::client
