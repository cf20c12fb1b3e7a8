#pragma once

#include "chat/ChatRunController.h"

#include <QObject>

#include <memory>

namespace brivane::client {

class ActionCardHandler;
class AgentApi;
class AgentStore;
class ApiClient;
class ChatContextStore;
class ConnectionStore;
class KeyValueStorage;
class RunTerminalLocator;
class TerminalRegistry;

// The assistant's parts that outlive its panel: the agent client, the conversations, the send flow and
// the action cards, wired to the client's connections and terminals. One for the window.
class AssistantServices : public QObject
{
    Q_OBJECT
public:
    AssistantServices(ApiClient &api, KeyValueStorage &storage, ConnectionStore &connections,
                      TerminalRegistry &terminals, ChatContextStore &context, QObject *parent = nullptr);
    ~AssistantServices() override;

    AgentApi &agentApi() { return *m_agentApi; }
    AgentStore &store() { return *m_store; }
    ChatRunController &controller() { return *m_controller; }
    ActionCardHandler &cards() { return *m_cards; }
    // The servers as the send flow sees them. The host terminal is the one the workbench shows.
    ChatTargets targets() const;
    void setHostTerminal(const std::optional<QString> &terminalSessionId);

private:
    ConnectionStore &m_connections;
    TerminalRegistry &m_terminals;
    std::shared_ptr<std::optional<QString>> m_hostTerminal = std::make_shared<std::optional<QString>>();
    std::unique_ptr<AgentApi> m_agentApi;
    std::unique_ptr<AgentStore> m_store;
    std::unique_ptr<RunTerminalLocator> m_locator;
    std::unique_ptr<ChatRunController> m_controller;
    std::unique_ptr<ActionCardHandler> m_cards;
};

} // namespace brivane::client
