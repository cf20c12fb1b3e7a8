#pragma once

#include "model/AssistantTypes.h"

#include <QFrame>

class QPushButton;

namespace brivane::client {

class WorkbenchLook;

// The card of an action request inside its step: title, command, approval label with risk and reason,
// and the buttons the request allows. A button only tells the handler which kind was pressed; what that
// does belongs to the chat panel.
class ActionCard : public QFrame
{
    Q_OBJECT
public:
    ActionCard(const WorkbenchLook &look, const RunStep &step, const QString &approvalLabel,
               ActionHandler handler, QWidget *parent = nullptr);

    // The button of that kind, or nullptr when the card does not show it.
    QPushButton *button(const QString &kind) const;

private:
    RunStep m_step;
    ActionHandler m_handler;
    QList<QPushButton *> m_buttons;
};

} // namespace brivane::client
