#pragma once

#include "workbench/state/FileBrowserAccess.h"
#include "workbench/state/WorkbenchLayout.h"
#include "widgets/OverlayMenu.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace brivane::client {

class EditorTabButton;
class IconButton;
class WorkbenchLook;

// The 44 px strip of the "files" tab: the terminal mode buttons (once a terminal has been shown), one
// tab per open file, and the open-files drop-down; the prompt to open a file while none is open. Also
// shows the tab context menu and the drop-down while the layout says they are open.
class EditorTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HEIGHT = 44;

    EditorTabStrip(const WorkbenchLook &look, WorkbenchLayout &layout, FileBrowserAccess &files,
                   QWidget *parent = nullptr);
    ~EditorTabStrip() override;

    void fitWindowWidth(int windowWidth);

    IconButton *modeButton(TerminalMode mode) const { return m_modeButtons.value(mode); }
    QList<EditorTabButton *> tabButtons() const { return m_tabButtons; }
    QLabel *prompt() const { return m_prompt; }
    IconButton *openFilesButton() const { return m_openFilesButton; }
    OverlayMenu *openFilesMenu() const { return m_openFilesMenu; }
    OverlayMenu *tabContextMenu() const { return m_contextMenu; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void renderModes();
    void renderTabs();
    void renderOpenFilesMenu();
    void renderContextMenu();
    void requestContextMenu(const QString &key, QPoint globalPosition);
    void chooseTab(const QString &key);
    void revealActiveTab();

    const WorkbenchLook &m_look;
    WorkbenchLayout &m_layout;
    FileBrowserAccess &m_files;
    int m_windowWidth = 0;

    QWidget *m_modeGroup;
    QMap<TerminalMode, IconButton *> m_modeButtons;
    QScrollArea *m_scroll;
    QWidget *m_tabRow;
    QHBoxLayout *m_tabRowLayout;
    QList<EditorTabButton *> m_tabButtons;
    QList<EditorTabEntry> m_shownTabs;
    QLabel *m_prompt;
    IconButton *m_openFilesButton;

    QPointer<OverlayMenu> m_openFilesMenu;
    QList<EditorTabEntry> m_openFilesMenuTabs;
    std::optional<QString> m_openFilesMenuActive;
    QPointer<OverlayMenu> m_contextMenu;
    std::optional<WorkbenchLayout::TabContextMenu> m_contextMenuShown;
};

} // namespace brivane::client
