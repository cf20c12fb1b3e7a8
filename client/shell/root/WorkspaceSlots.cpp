#include "root/WorkspaceSlots.h"

#include "inventory/HostInventoryView.h"
#include "panel/RemoteFilePanel.h"
#include "root/ClientServices.h"
#include "workbench/state/WorkbenchLayout.h"

namespace brivane::client {

namespace {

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

} // namespace

void WorkspaceSlots::openNewConnectionEditor(const SlotContext &context, QWidget *, const ConnectionRecord &)
{
    context.layout.openConnectionEditor();
}

WorkbenchSlots WorkspaceSlots::build() const
{
    WorkbenchSlots slotViews;
    slotViews.remoteFilePanel = [parts = *this](const SlotContext &context, QWidget *parent) -> QWidget * {
        ClientServices &services = context.services;
        const ConnectionViewContext views {services.connections(), services.vault(), services.language(),
                                           services.themes(), services.settings()};
        auto *panel = new RemoteFilePanel(views, parent);
        WorkbenchLayout *layout = &context.layout;
        const SlotContext held = context;
        HostInventoryView::Actions actions;
        actions.connectionChosen = [layout] { layout->openTerminal(); };
        actions.openEditor = [parts, held, panel](const std::optional<ConnectionRecord> &record) {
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
        panel->setActiveTab(panelTabOf(layout->state().activeTab));
        QObject::connect(layout, &WorkbenchLayout::changed, panel,
                         [panel, layout] { panel->setActiveTab(panelTabOf(layout->state().activeTab)); });
        return panel;
    };
    return slotViews;
}

WorkbenchSlots workspaceSlots(const WorkspaceSlots &parts)
{
    return parts.build();
}

} // namespace brivane::client
