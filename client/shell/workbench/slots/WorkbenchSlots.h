#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace brivane::client {

class ClientServices;
class FileBrowserAccess;
class WorkbenchLayout;

// What a hosted view may use: the client's services and the workbench's layout state. The layout
// carries what the workbench hands to its views: the active tab and openTerminal() for the remote file
// panel, the monitor flag, toggleMonitor() and setActiveTerminalSession() for the terminal view, the
// active terminal session for the assistant panel, the settings section for the settings dialog.
struct SlotContext
{
    ClientServices &services;
    WorkbenchLayout &layout;
};

// The views other parts of the client put into the workbench. The workbench calls each factory when the
// view is first needed and keeps what it returns; a dialog is built each time it opens and deleted when
// it closes. Empty members get a quiet placeholder.
struct WorkbenchSlots
{
    using ViewFactory = std::function<QWidget *(const SlotContext &context, QWidget *parent)>;
    using DialogFactory = std::function<QDialog *(const SlotContext &context, QWidget *parent)>;
    using FileBrowserFactory = std::function<std::unique_ptr<FileBrowserAccess>(ClientServices &services)>;

    // The sidebar panel; its "servers" tab is the host inventory.
    ViewFactory remoteFilePanel;
    // One terminal view, moved between the "servers" area and the "files" arrangement.
    ViewFactory terminalView;
    // The file editor workspace of the "files" tab, built on first use.
    ViewFactory fileEditor;
    // The "sftp" tab's work area.
    ViewFactory localFilesPanel;
    // The right-hand panel.
    ViewFactory assistantPanel;
    // The "new connection" editor.
    DialogFactory connectionEditor;
    DialogFactory settingsDialog;
    // The open file tabs and the file browser's connection.
    FileBrowserFactory fileBrowser;

    // These slots with every empty member filled by its placeholder.
    WorkbenchSlots withPlaceholders() const;
};

} // namespace brivane::client
