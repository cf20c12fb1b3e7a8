#pragma once

#include "workbench/slots/WorkbenchSlots.h"

#include <QDialog>
#include <QPointer>

namespace brivane::client {

// The connection editor and the settings dialog of one layout, kept in step with the layout's open flags:
// a dialog opens when its flag is set and closes when the flag is cleared, and closing it by hand clears
// the flag. The owner is the dialogs' parent; the layout must live as long as the owner.
class LayoutDialogs
{
public:
    void follow(QWidget *owner, const SlotContext &context, const WorkbenchSlots &views);

    // Dialogs are windows of their own: the owner lets them go before it goes.
    void discard();

    QDialog *connectionEditor() const { return m_connectionEditor; }
    QDialog *settingsDialog() const { return m_settingsDialog; }

private:
    QPointer<QDialog> m_connectionEditor;
    QPointer<QDialog> m_settingsDialog;
};

} // namespace brivane::client
