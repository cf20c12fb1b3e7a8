#pragma once

#include "model/AssistantTypes.h"
#include "views/StepText.h"

#include <optional>

namespace brivane::client {

struct StepBadge
{
    QString text; // shown as written in every language
    StepTone tone = StepTone::Dim;

    bool operator==(const StepBadge &) const = default;
};

StepBadge stepBadge(const RunStep &step);
// "Planning", "Runbook step", "Diagnostic result", else the raw type.
StepText stepKindLabel(const RunStep &step);
// The title of a step that names a tool; nullopt when it names none.
std::optional<StepText> stepToolTitle(const RunStep &step);
// The label shown on the card while the step waits for approval; empty once answered or when not needed.
QString stepApprovalKey(const RunStep &step);
bool isBlockedRiskClass(const QString &riskType);
// The tool result, else the content, else the error; empty when the step has none of them.
QString stepDetailText(const RunStep &step);
// The text cut to `limit` characters with "..." when longer.
QString cutText(const QString &text, qsizetype limit);
// The summary of a successful PostgreSQL check query's output; nullopt for any other text.
std::optional<QString> databaseCheckSummary(const QString &detail);
// The summary a step shows in its highlighted box: only a successful step's detail text can have one.
std::optional<QString> stepSummary(const RunStep &step);

inline constexpr qsizetype kToolDetailLimit = 2000;
inline constexpr qsizetype kToolResultLimit = 500;
inline constexpr qsizetype kStepContentLimit = 300;

} // namespace brivane::client
