#pragma once

#include "model/ConnectionRecord.h"
#include "settings/SettingsVaultBlock.h"
#include "workbench/slots/WorkbenchSlots.h"

#include <chrono>
#include <functional>

class QWidget;

namespace brivane::client {

// The client's own views for the workbench's slots, and the seams through which the dialogs they open
// are plugged in by the parts that build those dialogs.
struct WorkspaceSlots
{
    // Opens the connection editor on an existing connection. `over` is the view that asked.
    using EditConnection =
        std::function<void(const SlotContext &context, QWidget *over, const ConnectionRecord &connection)>;
    // Opens the import of hosts from ~/.ssh/config.
    using ImportSshConfig = std::function<void(const SlotContext &context, QWidget *over)>;

    // The cloud vault controls of the settings dialog's security section; empty gives a placeholder.
    using SettingsVault = std::function<SettingsVaultBlock(const SlotContext &context)>;

    EditConnection editConnection = openConnectionEditor;
    ImportSshConfig importSshConfig = openSshConfigImport;
    // How often the service monitor asks for the host's figures while it is open.
    std::chrono::milliseconds monitorPollInterval {10000};
    SettingsVault settingsVault = cloudVaultBlock;

    WorkbenchSlots build() const;

    // The modal editor on the connection, over the window of `over`; it deletes itself when closed.
    static void openConnectionEditor(const SlotContext &context, QWidget *over, const ConnectionRecord &connection);
    // The modal import dialog, likewise.
    static void openSshConfigImport(const SlotContext &context, QWidget *over);
    // The cloud vault sync controls, refreshed each time the security section is entered.
    static SettingsVaultBlock cloudVaultBlock(const SlotContext &context);
};

// The workbench's slots as the application fills them.
WorkbenchSlots workspaceSlots(const WorkspaceSlots &parts = {});

} // namespace brivane::client
