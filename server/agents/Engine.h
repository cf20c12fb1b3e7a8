#pragma once

#include "FollowUp.h"
#include "ToolOutcome.h"

#include <optional>
#include <string>
#include <vector>

namespace brivane::server::agents {

class AgentRun;

// An earlier message of the conversation.
struct ChatTurn
{
    std::string role; // "user" or "assistant"
    std::string content;
};

struct RunInput
{
    std::vector<ChatTurn> history; // oldest first, without the message of this run
    std::optional<FollowUp> followUp; // the message answers an action card
    // For a confirmation: the approved command's result, run before the engine was called; nullopt when
    // the confirmation matched no approval (nothing ran).
    std::optional<ToolOutcome> confirmedRun;
};

// Where the answers come from. run() reports through the run's events and ends it with finish() or fail();
// it returns soon after the run was cancelled.
class Engine
{
public:
    virtual ~Engine() = default;
    // The agent's display name, saying which engine answers.
    virtual std::string displayName() const = 0;
    virtual void run(AgentRun &run, const RunInput &input) = 0;
};

} // namespace brivane::server::agents
