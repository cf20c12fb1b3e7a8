#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane::server::agents {

// Terminal output as text: escape sequences and carriage returns removed.
std::string plainTerminalText(std::string_view output);
// The last `count` lines of a text.
std::string lastLines(const std::string &text, int count);
// The prompt on the last non-empty line when the terminal waits for an answer ("[y/N]", a password…).
std::optional<std::string> waitingPrompt(const std::string &screen);

} // namespace brivane::server::agents
