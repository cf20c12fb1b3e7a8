#pragma once

#include <QWidget>

class QLineEdit;

namespace brivane::client {

class InventoryButton;
class WorkbenchLook;

// The inline field that renames a connection's group: Enter or the check saves, Escape or the cross
// cancels.
class GroupEditor : public QWidget
{
    Q_OBJECT
public:
    explicit GroupEditor(const WorkbenchLook &look, QWidget *parent = nullptr);

    // Empty text for the default group.
    void open(const QString &connectionId, const QString &text);
    const QString &connectionId() const { return m_connectionId; }
    QLineEdit *field() const { return m_field; }
    InventoryButton *saveButton() const { return m_save; }
    InventoryButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saved(const QString &connectionId, const QString &text);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    QLineEdit *m_field;
    InventoryButton *m_save;
    InventoryButton *m_cancel;
    QString m_connectionId;
};

} // namespace brivane::client
