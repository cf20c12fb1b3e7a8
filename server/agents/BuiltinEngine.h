#pragma once

#include "Engine.h"

namespace brivane::server::agents {

// Answers without any model: recognises the common operations questions (English and Chinese), runs the
// fitting read-only commands on the host as real tool calls and writes a short diagnosis from what they
// printed. Requests to change something become commands that wait for the user's approval. Nothing of the
// user's text reaches a command line that runs unasked: names such as a unit come from the host's own
// listings.
class BuiltinEngine final : public Engine
{
public:
    std::string displayName() const override;
    void run(AgentRun &run, const RunInput &input) override;
};

} // namespace brivane::server::agents
