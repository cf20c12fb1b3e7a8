/*
 * Fills the workbench's slots with the client's own widgets and dialogs. build() returns factories
 * that each take a SlotContext and a parent, create a view, and tie it to the workbench layout's
 * state, re-reading that state on every changed signal. Objects that must outlive one view are
 * made lazily as direct children of the connection store or the layout and found again with
 * findChild, so later calls share the same instance. These are the terminal registry, the
 * assistant services and the settings memory. The editor, SSH import and vault functions held in
 * WorkspaceSlots are copied into the factories that call them.
 */
#include "root/WorkspaceSlots.h"

#include "api/ApiClient.h"
#include "browser/FileBrowserStore.h"
#include "editor/ConnectionEditorDialog.h"
#include "editor/FileWorkspace.h"
#include "inventory/HostInventoryView.h"
#include "local/LocalFilesPanel.h"
#include "panel/AssistantServices.h"
#include "panel/ChatPanel.h"
#include "panel/MonitorPanel.h"
#include "panel/RemoteFilePanel.h"
#include "profile/RuntimeProfile.h"
#include "profile/UpdateRoutine.h"
#include "registry/TerminalRegistry.h"
#include "root/ClientServices.h"
#include "root/StoreFileBrowser.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsMemory.h"
#include "sshimport/SshConfigImportDialog.h"
#include "store/ConnectionStore.h"
#include "store/MonitorSource.h"
#include "terminalview/TerminalView.h"
#include "transfers/SharedTransfers.h"
#include "vaultsync/VaultSyncSection.h"
#include "views/RemoteFilesTab.h"
#include "widgets/WorkbenchLook.h"
#include "workbench/state/WorkbenchLayout.h"

namespace brivane::client {

namespace {

// Sftp and any value not listed in the switch fall through to PanelTab::Sftp after it.
PanelTab panelTabOf(ActivityTab tab)
{
    switch (tab) {
    case ActivityTab::Servers:
        return PanelTab::Servers;
    case ActivityTab::Files:
        return PanelTab::Files;
    case ActivityTab::Sftp:
        break;
    }
    return PanelTab::Sftp;
}

ConnectionViewContext viewContext(ClientServices &services)
{
    // A fresh bundle of the services most connection views take, built on each call.
    return {services.connections(), services.vault(), services.language(), services.themes(), services.settings()};
}

// One registry for the window, kept by the connection store so that every terminal view (the workbench's,
// the compact layout's) finds the same terminals, and gone before the API client it closes sessions with.
TerminalRegistry &terminalRegistry(ClientServices &services)
{
    ConnectionStore &owner = services.connections();
    // Only direct children count. The first call creates the registry under the store, and later
    // calls return that same object.
    if (auto *existing = owner.findChild<TerminalRegistry *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The profile pointer is captured so the base URL is read each time the function runs, not
    // fixed now.
    RuntimeProfile *profile = &services.profile();
    return *new TerminalRegistry({services.api(), services.connections(), services.language(), services.themes(),
                                  services.settings(), [profile] { return profile->serviceBaseUrl(); }},
                                 &owner);
}

// Builds a terminal view on the shared registry and links it both ways with the layout. Session
// changes and monitor toggles go into the layout, and the layout's monitorOpen flag is pushed back
// into the view.
QWidget *buildTerminalView(const SlotContext &context, QWidget *parent, std::chrono::milliseconds monitorPollInterval)
{
    ClientServices &services = context.services;
    WorkbenchLayout *layout = &context.layout;
    TerminalViewOptions options;
    options.onSessionChange = [layout](const std::optional<QString> &sessionId) {
        layout->setActiveTerminalSession(sessionId);
    };
    options.onToggleMonitor = [layout] { layout->toggleMonitor(); };
    // The view calls this whenever it wants a monitor panel. Each panel gets its own monitor store
    // polling at the given interval through the API client.
    options.monitorPanel = [&services, monitorPollInterval](QWidget *panelParent, std::function<void()> onClose) {
        MonitorStore::Options monitor;
        monitor.pollInterval = monitorPollInterval;
        return new MonitorPanel({services.connections(), services.language(), services.themes(), services.settings(),
                                 monitor},
                                std::make_unique<ServiceMonitorSource>(services.api()), std::move(onClose),
                                panelParent);
    };
    auto *view = new TerminalView({terminalRegistry(services), services.connections(), services.context(),
                                   services.language(), services.themes(), services.settings()},
                                  std::move(options), parent);
    // Set once now, because the connection below fires only on later layout changes.
    view->setMonitorOpen(layout->state().monitorOpen);
    // With the view as context object, the connection ends when the view is deleted.
    QObject::connect(layout, &WorkbenchLayout::changed, view,
                     [view, layout] { view->setMonitorOpen(layout->state().monitorOpen); });
    return view;
}

// The assistant's conversations and send flow outlive its panel: one per window, kept beside the terminal
// registry and gone before the API client.
AssistantServices &assistantServices(ClientServices &services)
{
    ConnectionStore &owner = services.connections();
    // Same lazy pattern as the terminal registry: a direct child of the connection store, created
    // on first use.
    if (auto *existing = owner.findChild<AssistantServices *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Built on the shared terminal registry, which is created here if no terminal view has made it
    // yet.
    return *new AssistantServices(services.api(), services.storage(), services.connections(),
                                  terminalRegistry(services), services.context(), &owner);
}

QWidget *buildAssistantPanel(const SlotContext &context, QWidget *parent)
{
    ClientServices &services = context.services;
    AssistantServices &assistant = assistantServices(services);
    // Each panel gets its own look, parented to the assistant services. The destroyed connection
    // below deletes it with its panel.
    auto *look = new WorkbenchLook(services.language(), services.themes(), services.settings(), &assistant);
    auto *panel = new ChatPanel({*look, services.profile(), services.storage(), assistant.store(), services.context(),
                                 assistant.controller(), assistant.cards(), assistant.targets(),
                                 &services.api().signOutReset()},
                                parent);
    QObject::connect(panel, &QObject::destroyed, look, &QObject::deleteLater);
    WorkbenchLayout *layout = &context.layout;
    // Points both the assistant services and the panel at the layout's active terminal session. It
    // runs once now and again on every layout change.
    auto followHost = [panel, layout, &assistant] {
        assistant.setHostTerminal(layout->state().activeTerminalSession);
        panel->setHostTerminal(layout->state().activeTerminalSession);
    };
    followHost();
    QObject::connect(layout, &WorkbenchLayout::changed, panel, followHost);
    // Targets are refreshed when connections change, when one terminal instance changes, or when
    // the set of instances changes.
    QObject::connect(&services.connections(), &ConnectionStore::changed, panel, &ChatPanel::refreshTargets);
    TerminalRegistry &terminals = terminalRegistry(services);
    QObject::connect(&terminals, &TerminalRegistry::instanceChanged, panel, &ChatPanel::refreshTargets);
    QObject::connect(&terminals, &TerminalRegistry::instancesChanged, panel, &ChatPanel::refreshTargets);
    return panel;
}

FileViewContext fileContext(ClientServices &services)
{
    // The shared transfer queue is looked up from the file store and file service, so every file
    // view built here uses the same queue.
    return {services.files(),
            services.connections(),
            services.language(),
            services.themes(),
            services.settings(),
            &services.context(),
            FilePrompts::messageBoxes(services.language()),
            &sharedTransferQueue(services.files(), services.fileService())};
}

// What the settings dialog keeps between openings lives as long as the workbench's layout.
SettingsMemory &settingsMemory(ClientServices &services, WorkbenchLayout &layout)
{
    // Lives under the layout, so the settings dialog finds the same memory each time it is opened.
    if (auto *existing = layout.findChild<SettingsMemory *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    RuntimeProfile *profile = &services.profile();
    // The update routine is stored as a callable and runs against the profile only when the memory
    // invokes it.
    return *new SettingsMemory([profile] { return checkAndInstallUpdate(*profile); }, &layout);
}

void openOver(QDialog *dialog)
{
    // QDialog::open shows the dialog window-modal without blocking. WA_DeleteOnClose lets Qt
    // delete it once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

void WorkspaceSlots::openConnectionEditor(const SlotContext &context, QWidget *over, const ConnectionRecord &connection)
{
    // Parented to the asking view's top-level window, so the modality covers that window.
    openOver(new ConnectionEditorDialog(viewContext(context.services), connection, over->window()));
}

void WorkspaceSlots::openSshConfigImport(const SlotContext &context, QWidget *over)
{
    openOver(new SshConfigImportDialog(viewContext(context.services), over->window()));
}

WorkbenchSlots WorkspaceSlots::build() const
{
    WorkbenchSlots slotViews;
    // A copy of this WorkspaceSlots is captured, so the editConnection and importSshConfig
    // functions stay usable after build() returns.
    slotViews.remoteFilePanel = [parts = *this](const SlotContext &context, QWidget *parent) -> QWidget * {
        auto *panel = new RemoteFilePanel(viewContext(context.services), parent);
        WorkbenchLayout *layout = &context.layout;
        // A copy of the context for the actions, which run long after this factory returns.
        const SlotContext held = context;
        HostInventoryView::Actions actions;
        actions.connectionChosen = [layout] { layout->openTerminal(); };
        actions.openEditor = [parts, held, panel](const std::optional<ConnectionRecord> &record) {
            // No record means a new connection, which the layout opens. An existing record goes to
            // the editConnection function only when one is set.
            if (!record)
                held.layout.openConnectionEditor();
            else if (parts.editConnection)
                parts.editConnection(held, panel, *record);
        };
        actions.openSshConfigImport = [parts, held, panel] {
            if (parts.importSshConfig)
                parts.importSshConfig(held, panel);
        };
        panel->inventory()->setActions(std::move(actions));
        // Two RemoteFilesTab instances over the same file services: tree mode backs the Files tab,
        // transfer mode the SFTP tab.
        panel->setFilesView(new RemoteFilesTab(fileContext(context.services), RemoteFilesTab::Mode::Tree));
        panel->setSftpView(new RemoteFilesTab(fileContext(context.services), RemoteFilesTab::Mode::Transfer));
        panel->setActiveTab(panelTabOf(layout->state().activeTab));
        QObject::connect(layout, &WorkbenchLayout::changed, panel,
                         [panel, layout] { panel->setActiveTab(panelTabOf(layout->state().activeTab)); });
        return panel;
    };
    // The interval is copied when build() runs, so changing monitorPollInterval later does not
    // affect slots already built.
    slotViews.terminalView = [interval = monitorPollInterval](const SlotContext &context, QWidget *parent) {
        return buildTerminalView(context, parent, interval);
    };
    slotViews.fileEditor = [](const SlotContext &context, QWidget *parent) -> QWidget * {
        return new FileWorkspace(fileContext(context.services), parent);
    };
    slotViews.localFilesPanel = [](const SlotContext &context, QWidget *parent) -> QWidget * {
        return new LocalFilesPanel(fileContext(context.services), parent);
    };
    slotViews.assistantPanel = [](const SlotContext &context, QWidget *parent) -> QWidget * {
        return buildAssistantPanel(context, parent);
    };
    slotViews.fileBrowser = [](ClientServices &services) -> std::unique_ptr<FileBrowserAccess> {
        // Wraps the shared file store and unsaved-files guard, so every workbench that asks sees
        // the same tabs.
        return std::make_unique<StoreFileBrowser>(services.files(), services.unsavedFiles());
    };
    slotViews.connectionEditor = [](const SlotContext &context, QWidget *parent) -> QDialog * {
        // With no record, the editor starts on a new connection.
        return new ConnectionEditorDialog(viewContext(context.services), std::nullopt, parent);
    };
    // When settingsVault is empty, settings.vault keeps the value SettingsDialogContext gives it.
    slotViews.settingsDialog = [vault = settingsVault](const SlotContext &context, QWidget *parent) -> QDialog * {
        ClientServices &services = context.services;
        SettingsDialogContext settings {services.language(),
                                        services.themes(),
                                        services.settings(),
                                        services.profile(),
                                        settingsMemory(services, context.layout),
                                        RecentAuditStore::fromApi(services.api())};
        if (vault)
            settings.vault = vault(context);
        // Opens on the settings section held in the layout's state.
        return new SettingsDialog(settings, context.layout.state().settingsSection, parent);
    };
    return slotViews;
}

SettingsVaultBlock WorkspaceSlots::cloudVaultBlock(const SlotContext &context)
{
    ClientServices &services = context.services;
    // The shared QPointer lets the refresh function reach the most recently built section. Once
    // that section is deleted, the pointer goes null and refresh does nothing.
    auto shown = std::make_shared<QPointer<VaultSyncSection>>();
    return {
        [&services, shown](QWidget *parent) -> QWidget * {
            // The look is parented to the same parent as the section, so both go together.
            auto *look = new WorkbenchLook(services.language(), services.themes(), services.settings(), parent);
            auto *section = new VaultSyncSection(services.vaultSync(), services.connections(), *look, parent);
            *shown = section;
            return section;
        },
        [shown] {
            // Null after the section is destroyed, or before the first one is built.
            if (*shown)
                (*shown)->refresh();
        },
    };
}

WorkbenchSlots workspaceSlots(const WorkspaceSlots &parts)
{
    return parts.build();
}

} // namespace brivane::client
