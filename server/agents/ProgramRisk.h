#pragma once

#include "RiskClassifier.h"
#include "ShellCommands.h"

#include <string>
#include <vector>

namespace brivane::server::agents {

struct Judgement
{
    bool readOnly = false;
    RiskType risk = RiskType::None;
    RiskReason reason = RiskReason::NotKnownReadOnly;
};

inline Judgement readOnly()
{
    return {true, RiskType::None, RiskReason::ReadOnly};
}

inline Judgement needsUser(RiskReason reason = RiskReason::NotKnownReadOnly, RiskType risk = RiskType::None)
{
    return {false, risk, reason};
}

// One simple command ("program arg…", quotes removed): read-only only for a known program used in a way
// that writes nothing.
Judgement judgeProgram(const std::vector<std::string> &words);
// A redirection: reading, duplicating descriptors and writing to /dev/null are harmless.
Judgement judgeRedirection(const Redirection &redirection);
// The order of the risk classes, the worst highest.
int severity(RiskType type);

} // namespace brivane::server::agents
