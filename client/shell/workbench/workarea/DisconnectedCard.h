#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace brivane::client {

class WorkbenchLayout;
class WorkbenchLook;

// The "servers" work area before any terminal has been shown: a card saying nothing is connected, with
// the ways forward: add a connection, or open the assistant.
class DisconnectedCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 420;

    DisconnectedCard(const WorkbenchLook &look, WorkbenchLayout &layout, QWidget *parent = nullptr);

    QPushButton *addConnectionButton() const { return m_addConnection; }
    QPushButton *openAssistantButton() const { return m_openAssistant; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    QLabel *m_title;
    QLabel *m_hint;
    QPushButton *m_addConnection;
    QPushButton *m_openAssistant;
};

} // namespace brivane::client
