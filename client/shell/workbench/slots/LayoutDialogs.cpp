/*
 * Keeps each of the two dialog pointers in step with its open flag in the layout. followOne either
 * builds and opens a dialog or tears it down. The finished handler clears the flag when the user
 * closes a dialog.
 */
#include "workbench/slots/LayoutDialogs.h"

#include "workbench/state/WorkbenchLayout.h"

namespace brivane::client {

namespace {

void followOne(QWidget *owner, const SlotContext &context, QPointer<QDialog> &dialog, bool open,
               const WorkbenchSlots::DialogFactory &make, void (WorkbenchLayout::*close)())
{
    WorkbenchLayout *layout = &context.layout;
    if (open && !dialog) {
        dialog = make ? make(context, owner) : nullptr;
        // A missing factory, or one that makes nothing, clears the flag, so the layout never stays
        // open with no dialog.
        if (!dialog) {
            (layout->*close)();
            return;
        }
        QDialog *opened = dialog;
        // The handler points at the member pointer itself. Owner is its context, so the handler is
        // dropped with the owner.
        QObject::connect(opened, &QDialog::finished, owner, [layout, opened, close, held = &dialog] {
            *held = nullptr;
            opened->deleteLater();
            (layout->*close)();
        });
        opened->open();
    } else if (!open && dialog) {
        QDialog *closing = dialog;
        // The pointer is cleared and the owner's connections are removed first, so a finished
        // signal emitted during close() no longer reaches the layout, whose flag is already clear.
        dialog = nullptr;
        closing->disconnect(owner);
        closing->close();
        closing->deleteLater();
    }
}

} // namespace

void LayoutDialogs::discard()
{
    delete m_connectionEditor;
    delete m_settingsDialog;
}

void LayoutDialogs::follow(QWidget *owner, const SlotContext &context, const WorkbenchSlots &views)
{
    const WorkbenchLayout::State &flags = context.layout.state();
    // The connection editor is handled before the settings dialog on each pass.
    followOne(owner, context, m_connectionEditor, flags.connectionEditorOpen, views.connectionEditor,
              &WorkbenchLayout::closeConnectionEditor);
    followOne(owner, context, m_settingsDialog, flags.settingsOpen, views.settingsDialog,
              &WorkbenchLayout::closeSettings);
}

} // namespace brivane::client
