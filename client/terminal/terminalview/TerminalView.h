#pragma once

#include "model/ConnectionRecord.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace brivane::client {

class AppSettingsStore;
class ChatContextStore;
class CommandAssistantPanel;
class ConnectionStore;
class LanguageStore;
class TerminalFooter;
class TerminalHeader;
class TerminalInstance;
class TerminalOverlay;
class TerminalRegistry;
class TerminalWidget;
class ThemeStore;
class WorkbenchLook;

struct TerminalViewContext
{
    TerminalRegistry &registry;
    ConnectionStore &connections;
    ChatContextStore &chatContext;
    const LanguageStore &language;
    const ThemeStore &themes;
    const AppSettingsStore &settings;
};

struct TerminalViewOptions
{
    // Told the session of the current connection's terminal, or none, whenever it may have changed.
    std::function<void(const std::optional<QString> &sessionId)> onSessionChange;
    // Opens or closes the service monitor; without it the header offers no monitor button.
    std::function<void()> onToggleMonitor;
    // Makes the service monitor panel shown while the monitor is open; `onClose` closes the monitor. The
    // panel is made each time the monitor opens and goes when it closes.
    std::function<QWidget *(QWidget *parent, std::function<void()> onClose)> monitorPanel;
    bool mobile = false;
};

// The terminal of the current connection, with its header, its overlays while there is nothing to type
// into, the footer after a disconnect, and over its right edge either the command assistant or the
// service monitor. Terminals live in the registry: switching connections or
// taking the view down keeps them, their sessions and their scroll-back.
//
// The view follows the current connection: a connected one gets a terminal, one that is not connected
// is connected once by itself, and after that waits for the user.
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SELECTION_MENU_DELAY_MS = 50;
    static constexpr int SELECTION_LABEL_CHARS = 20;

    TerminalView(TerminalViewContext context, TerminalViewOptions options, QWidget *parent = nullptr);
    ~TerminalView() override;

    // The compact presentation of a narrow window: smaller font and scroll-back, a paste button, no monitor.
    void setMobile(bool mobile);
    bool isMobile() const { return m_options.mobile; }

    void setMonitorOpen(bool open);
    bool monitorOpen() const { return m_monitorOpen; }
    bool commandAssistantShown() const { return m_assistantShown; }

    const std::optional<QString> &currentConnectionId() const { return m_currentId; }
    // The terminal on screen, if any.
    TerminalWidget *currentTerminal() const;
    QMenu *selectionMenu() const { return m_selectionMenu; }
    CommandAssistantPanel *commandAssistantPanel() const { return m_assistantPanel; }
    // The monitor panel while it is shown.
    QWidget *monitorPanel() const { return m_monitorPanel; }

    void reconnectCurrent();
    void toggleMonitor();
    void toggleCommandAssistant();
    // Types the command into the current terminal (not run: no line feed), with "sudo " in front where the
    // connection's user is not root and the command needs it. Without a live terminal nothing happens.
    void insertCommand(const QString &command);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onConnectionsChanged();
    void switchTo(const std::optional<QString> &connectionId);
    void followCurrentRecord();
    void openTerminal(const QString &connectionId);
    void attachCurrent();
    void detachAttached();
    void refresh();
    void reportSession();
    void onMouseReleased(QPoint globalPosition, Qt::MouseButton button);
    void openSelectionMenu(QPoint globalPosition, const QString &text);
    void disconnectCurrent();
    void pasteClipboard();
    void showSidePanels(const std::optional<ConnectionRecord> &record);
    void placeSidePanels();
    std::optional<ConnectionRecord> currentRecord() const;
    TerminalInstance *currentInstance() const;
    QSize areaSize() const;

    TerminalViewContext m_context;
    TerminalViewOptions m_options;
    WorkbenchLook *m_look;

    TerminalHeader *m_header;
    QStackedWidget *m_pages;
    TerminalOverlay *m_overlay;
    QWidget *m_terminalHost;
    QVBoxLayout *m_terminalLayout;
    TerminalFooter *m_footer;
    CommandAssistantPanel *m_assistantPanel;
    QPointer<QWidget> m_monitorPanel;
    QMenu *m_selectionMenu;
    QString m_selectionText;

    std::optional<QString> m_currentId;
    QPointer<TerminalWidget> m_attached;
    QSet<QString> m_autoConnected;
    bool m_monitorOpen = false;
    bool m_assistantShown = false;
    std::optional<std::optional<QString>> m_reportedSession;
};

} // namespace brivane::client
