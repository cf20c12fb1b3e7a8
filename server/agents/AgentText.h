#pragma once

#include "RiskClassifier.h"

#include <string>
#include <string_view>

namespace brivane::server::agents {

enum class Language { English, Chinese };

// "zh-CN" (and other Chinese tags) → Chinese; anything else → English.
Language languageFrom(std::string_view preferredLanguage);

// A text in the run's language, picked from its English and Chinese forms.
inline std::string say(Language language, std::string_view english, std::string_view chinese)
{
    return std::string(language == Language::Chinese ? chinese : english);
}

// Why a command waits for the user, for the action card.
std::string riskReasonText(Language language, RiskReason reason);
// The card's title for a command that waits for approval or for the user's own hands.
std::string approvalTitle(Language language, bool manualOnly);

} // namespace brivane::server::agents
