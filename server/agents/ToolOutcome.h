#pragma once

#include <string>

namespace brivane::server::agents {

// The result of one tool call, as the engine sees it.
struct ToolOutcome
{
    std::string toolCallId;
    bool ran = false; // a command ran (whatever its exit status)
    bool waitsForUser = false; // an action request went out instead
    bool failed = false;
    int exitStatus = -1;
    std::string output; // the tool's output text (what the model reads)
};

} // namespace brivane::server::agents
