#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace brivane::client {

class WorkbenchLook;

// The modal questions the host inventory asks. The system ones open file dialogs and message boxes;
// tests put answers in their place.
struct InventoryDialogs
{
    // A JSON file to import; nothing when cancelled. Each call opens a fresh chooser.
    std::function<std::optional<QString>(QWidget *parent)> chooseImportFile;
    // Where to save the export, suggesting a file name; nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &suggestedName)> chooseExportFile;
    // Whether the connection of that name is to be deleted for good.
    std::function<bool(QWidget *parent, const QString &connectionName)> confirmDelete;
    std::function<void(QWidget *parent, const QString &text)> alert;

    // The look must outlive the dialogs.
    static InventoryDialogs system(const WorkbenchLook &look);
};

} // namespace brivane::client
