/*
 * Merges incremental run-step updates into the steps shown under an assistant message. mergeSteps
 * finds each update's step by index and type, and mergeStep overlays the update's present optional
 * fields on a copy of that step.
 */
#include "AssistantTypes.h"

#include <algorithm>

namespace brivane::client {

namespace {

template <typename T>
void keepUnlessGiven(std::optional<T> &target, const std::optional<T> &update)
{
    // A present update replaces the target; an absent one leaves the target as it was.
    if (update)
        target = update;
}

} // namespace

RunStep mergeStep(const RunStep &old, const RunStep &update)
{
    RunStep merged = old;
    // The identifying fields always come from the update; when called through mergeSteps they
    // already match.
    merged.stepType = update.stepType;
    merged.stepIndex = update.stepIndex;
    keepUnlessGiven(merged.toolCallId, update.toolCallId);
    keepUnlessGiven(merged.toolName, update.toolName);
    keepUnlessGiven(merged.content, update.content);
    keepUnlessGiven(merged.toolResult, update.toolResult);
    keepUnlessGiven(merged.error, update.error);
    keepUnlessGiven(merged.status, update.status);
    keepUnlessGiven(merged.requiresApproval, update.requiresApproval);
    keepUnlessGiven(merged.riskType, update.riskType);
    keepUnlessGiven(merged.reason, update.reason);
    keepUnlessGiven(merged.userActionRequired, update.userActionRequired);
    keepUnlessGiven(merged.runId, update.runId);
    keepUnlessGiven(merged.connectionId, update.connectionId);
    keepUnlessGiven(merged.terminalSessionId, update.terminalSessionId);
    return merged;
}

void mergeSteps(QList<RunStep> &steps, const QList<RunStep> &updates)
{
    // Updates apply in order against the growing list: two updates for the same new step append
    // the first and merge the second into it.
    for (const RunStep &update : updates) {
        auto existing = std::find_if(steps.begin(), steps.end(),
                                     [&](const RunStep &step) { return step.sameStep(update); });
        if (existing != steps.end())
            *existing = mergeStep(*existing, update);
        else
            steps.append(update);
    }
}

} // namespace brivane::client
