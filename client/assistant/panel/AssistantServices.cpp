/*
 * Builds and wires the assistant's long-lived objects: the agent client over the API client, the
 * store, a terminal locator, the run controller, and the action-card handler, whose operations
 * call back into the locator, the API client and the controller. targets() gives the controller
 * closures that look up the current connection and terminal when they are called, not when they
 * are built. The closures hold QPointers to the connection store and terminal registry, plus a
 * shared copy of the host-terminal slot that setHostTerminal writes.
 */
#include "panel/AssistantServices.h"

#include "actions/ActionCardHandler.h"
#include "actions/RunTerminal.h"
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "registry/TerminalRegistry.h"
#include "store/ConnectionStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace brivane::client {

namespace {

// The last field is the connected flag, true only for a CONNECTED record.
ServerFacts factsOf(const ConnectionRecord &record)
{
    return {record.id,   record.name,     record.host,
            record.port, record.username, record.status == ConnectionStatus::CONNECTED};
}

} // namespace

AssistantServices::AssistantServices(ApiClient &api, KeyValueStorage &storage, ConnectionStore &connections,
                                     TerminalRegistry &terminals, ChatContextStore &context, QObject *parent)
    : QObject(parent), m_connections(connections), m_terminals(terminals)
{
    m_agentApi = std::make_unique<AgentApi>(api);
    m_store = std::make_unique<AgentStore>(*m_agentApi, storage, &api.signOutReset());
    m_locator = std::make_unique<RunTerminalLocator>(terminals);
    // m_hostTerminal is a member initialiser, so it already exists here and the targets() closures
    // share it.
    m_controller =
        std::make_unique<ChatRunController>(*m_store, *m_agentApi, context, targets(), &api.signOutReset());
    ActionCardHandler::Operations operations;
    RunTerminalLocator *locator = m_locator.get();
    // The operations capture raw pointers to the locator, the client and the controller, so the
    // card handler has to go before them, as the destructor arranges.
    operations.terminalFor = [locator](RunStep step) { return locator->terminalFor(std::move(step)); };
    ApiClient *client = &api;
    operations.writeTerminal = [client](QString sessionId, QString input) {
        return writeToTerminal(*client, std::move(sessionId), std::move(input));
    };
    ChatRunController *controller = m_controller.get();
    operations.sendFollowUp = [controller](const QString &text) { controller->sendFollowUp(text); };
    operations.dropQueuedFollowUps = [controller] { controller->dropQueuedFollowUps(); };
    operations.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    m_cards = std::make_unique<ActionCardHandler>(*m_store, std::move(operations));
}

AssistantServices::~AssistantServices()
{
    // The cards and the controller refer to the store and the client; they go first.
    m_cards.reset();
    m_controller.reset();
    m_locator.reset();
    m_store.reset();
    m_agentApi.reset();
}

// Writes through the shared slot, so a targetTerminal closure handed out earlier sees the new
// value on its next call.
void AssistantServices::setHostTerminal(const std::optional<QString> &terminalSessionId)
{
    *m_hostTerminal = terminalSessionId;
}

ChatTargets AssistantServices::targets() const
{
    // A QPointer reads as null once its object is destroyed. The closures then answer nullopt
    // instead of dereferencing the store or registry.
    QPointer<ConnectionStore> connections(&m_connections);
    QPointer<TerminalRegistry> terminals(&m_terminals);
    auto target = [connections]() -> std::optional<ServerFacts> {
        if (!connections)
            return std::nullopt;
        const ConnectionStore::State &state = connections->state();
        // The current connection wins even when it is disconnected. Only when none is set, or its
        // id is not listed, is the first connected record used. Example: current B disconnected, A
        // connected, gives B.
        if (state.currentConnectionId) {
            for (const ConnectionRecord &record : state.connections) {
                if (record.id == *state.currentConnectionId)
                    return factsOf(record);
            }
        }
        for (const ConnectionRecord &record : state.connections) {
            if (record.status == ConnectionStatus::CONNECTED)
                return factsOf(record);
        }
        return std::nullopt;
    };
    ChatTargets targets;
    targets.targetConnection = target;
    // A live terminal of the target connection is used only when that connection is connected.
    // Otherwise the closure returns whatever the host slot holds, possibly nullopt.
    targets.targetTerminal = [target, terminals, host = m_hostTerminal]() -> std::optional<QString> {
        if (const std::optional<ServerFacts> server = target(); server && server->connected && terminals) {
            if (std::optional<QString> live = terminals->liveSession(server->connectionId))
                return live;
        }
        return *host;
    };
    targets.connection = [connections](const QString &id) -> std::optional<ServerFacts> {
        if (!connections)
            return std::nullopt;
        for (const ConnectionRecord &record : connections->state().connections) {
            if (record.id == id)
                return factsOf(record);
        }
        return std::nullopt;
    };
    targets.connectionOfTerminal = [terminals](const QString &sessionId) -> std::optional<QString> {
        if (!terminals)
            return std::nullopt;
        return connectionOfTerminal(*terminals, sessionId);
    };
    return targets;
}

} // namespace brivane::client
