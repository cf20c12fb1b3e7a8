#pragma once

#include "model/ConnectionRecord.h"

#include <QWidget>

namespace brivane::client {

class InventoryButton;
class WorkbenchLook;

enum class HostAction { ToggleConnection, ToggleDetails, EditGroup, EditConnection, Delete };

// The buttons of one host row, laid over the row under the pointer (or the keyboard's current row):
// connect or disconnect, show or hide details, edit group, edit connection, delete.
class HostRowActions : public QWidget
{
    Q_OBJECT
public:
    explicit HostRowActions(const WorkbenchLook &look, QWidget *parent = nullptr);

    // Titles and toggles follow the connection; a busy row's buttons are disabled.
    void showFor(const ConnectionRecord &connection, bool detailsShown, bool busy);
    const QString &connectionId() const { return m_connectionId; }
    InventoryButton *button(HostAction action) const;
    void setCompact(bool compact);

Q_SIGNALS:
    void triggered(HostAction action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retitle();

    const WorkbenchLook &m_look;
    QList<InventoryButton *> m_buttons; // in HostAction order
    QString m_connectionId;
    QString m_connectionName;
    bool m_connected = false;
    bool m_detailsShown = false;
};

// The title of an action for that connection's state, as its button and the context menu show it.
QString hostActionTitle(const WorkbenchLook &look, HostAction action, const ConnectionRecord &connection,
                        bool detailsShown);

} // namespace brivane::client
