/*
 * Builds the InventoryDialogs set backed by real Qt file choosers and message boxes. Each of the
 * four callbacks captures only a pointer to the look, which supplies translated titles and labels
 * when the dialog opens, so the look must outlive every copy of the returned struct. Both file
 * choosers filter for JSON files and turn an empty path, which is what a cancelled dialog returns,
 * into nullopt.
 */
#include "inventory/InventoryDialogs.h"

#include "theme/StyleSheet.h"
#include "widgets/WorkbenchLook.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace brivane::client {

InventoryDialogs InventoryDialogs::system(const WorkbenchLook &look)
{
    // The lambdas hold this pointer, not a copy of the look, and call t() each time they run.
    const WorkbenchLook *shown = &look;
    InventoryDialogs dialogs;
    dialogs.chooseImportFile = [shown](QWidget *parent) -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(parent, shown->t(QStringLiteral("importConnections")),
                                         QDir::homePath(), QStringLiteral("JSON (*.json)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    dialogs.chooseExportFile = [shown](QWidget *parent,
                                       const QString &suggestedName) -> std::optional<QString> {
        // The suggested name is placed in the home folder to give the dialog its starting path.
        const QString path = QFileDialog::getSaveFileName(
            parent, shown->t(QStringLiteral("exportConnections")), QDir::home().filePath(suggestedName),
            QStringLiteral("JSON (*.json)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    dialogs.confirmDelete = [shown](QWidget *parent, const QString &connectionName) {
        QMessageBox box(parent);
        box.setObjectName(QStringLiteral("deleteConnectionConfirm"));
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(shown->t(QStringLiteral("deleteConnection")));
        box.setText(
            shown->t(QStringLiteral("deleteConfirmMessage"), {{QStringLiteral("name"), connectionName}}));
        box.setInformativeText(shown->t(QStringLiteral("deleteConnectionWarning")));
        QPushButton *remove = box.addButton(shown->t(QStringLiteral("delete")), QMessageBox::DestructiveRole);
        // Tags the button for the style sheet so it is drawn as a danger button.
        remove->setProperty(kVariantProperty, QStringLiteral("danger"));
        QPushButton *cancel = box.addButton(shown->t(QStringLiteral("cancel")), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        // Enter must not remove a connection for good.
        box.setDefaultButton(cancel);
        box.exec();
        // True only when the delete button was clicked; Escape picks the cancel button, and any
        // other way of closing also gives false.
        return box.clickedButton() == remove;
    };
    // A plain information box with no title; the caller supplies the whole message.
    dialogs.alert = [](QWidget *parent, const QString &text) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Information);
        box.setText(text);
        box.exec();
    };
    return dialogs;
}

} // namespace brivane::client
