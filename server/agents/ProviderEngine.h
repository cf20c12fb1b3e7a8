#pragma once

#include "ChatCompletions.h"
#include "Engine.h"

namespace brivane::server::agents {

// Answers through a model provider speaking the chat-completions API: the model sees the tools
// executeCommand, readTerminal and serverPreflight, their results come back as tool messages, and the run
// stops after the configured number of rounds.
class ProviderEngine final : public Engine
{
public:
    explicit ProviderEngine(ProviderSettings settings);

    std::string displayName() const override;
    void run(AgentRun &run, const RunInput &input) override;

    // The tools as the model is offered them.
    static const nlohmann::json &toolDefinitions();

private:
    ChatCompletions m_client;
};

} // namespace brivane::server::agents
