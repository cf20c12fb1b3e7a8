#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane::server::agents {

// The user's question without the "Current server：…" line (and the blank line after it) that the client puts
// in front of what it sends; other text is returned trimmed.
std::string withoutServerLine(std::string_view message);

// A session's title: the first line of the question, shortened to whole characters.
std::string titleFrom(std::string_view message);

enum class FollowUpKind { Confirm, ManualDone, StdinSent, Cancel };

struct FollowUp
{
    FollowUpKind kind = FollowUpKind::Confirm;
    std::string command; // the fenced "bash" block; empty for a key sent to the terminal
};

// An answer to an action card: the first line of the question (server line removed) is a marker, and for
// CONFIRM and MANUAL_DONE a fenced bash block follows. A marker anywhere else is plain text.
std::optional<FollowUp> parseFollowUp(std::string_view message);

// True when the text has Chinese characters (the language to answer in when none was asked for).
bool looksChinese(std::string_view text);

} // namespace brivane::server::agents
