/*
 * Reads what the client sends before a run: it strips a leading current-server line, derives a
 * session title of at most 40 UTF-8 characters, recognises action-card answers by a marker on the
 * first line plus a fenced bash block, and guesses Chinese from UTF-8 lead bytes.
 * withoutServerLine runs first in both titleFrom and parseFollowUp, so markers and titles are
 * looked for below that line.
 */
#include "FollowUp.h"

#include <array>

namespace brivane::server::agents {

namespace {

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Advances text past the prefix only on a match; on a mismatch text is left untouched, so the
// caller can try another prefix on the same view.
bool consume(std::string_view &text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The content of the first "```bash\n … \n```" block, trimmed.
std::optional<std::string> fencedCommand(std::string_view text)
{
    const std::size_t open = text.find("```bash\n");
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = open + 8;
    // Searching from start - 1 lets the newline that ends the opening fence also start the closing
    // one, so "```bash\n```" finds close == start - 1, gives an empty body and returns nullopt.
    const std::size_t close = text.find("\n```", start - 1);
    if (close == std::string_view::npos || close < start - 1)
        return std::nullopt;
    const std::string_view body = close < start ? std::string_view() : text.substr(start, close - start);
    const std::string_view command = trim(body);
    if (command.empty())
        return std::nullopt;
    return std::string(command);
}

} // namespace

std::string withoutServerLine(std::string_view message)
{
    std::string_view text = message;
    std::string_view rest = text;
    // Either label is accepted, then optional blanks and a full-width or ASCII colon; without a
    // colon the whole message is kept, only trimmed.
    if (consume(rest, "当前服务器") || consume(rest, "Current server")) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (consume(rest, "：") || consume(rest, ":")) {
            // Up to and including the first run of two or more line feeds.
            std::size_t i = 0;
            while (i < rest.size()) {
                if (rest[i] == '\n') {
                    std::size_t j = i;
                    while (j < rest.size() && rest[j] == '\n')
                        ++j;
                    // Only a blank line ends the server line; with no run of two line feeds, text
                    // stays the whole message, so "Current server: a\nwhy?" comes back unchanged
                    // apart from trimming.
                    if (j - i >= 2) {
                        text = rest.substr(j);
                        break;
                    }
                    i = j;
                } else {
                    ++i;
                }
            }
        }
    }
    return std::string(trim(text));
}

std::string titleFrom(std::string_view message)
{
    const std::string question = withoutServerLine(message);
    std::string_view line(question);
    line = trim(line.substr(0, line.find('\n')));
    constexpr std::size_t MaxCharacters = 40;
    std::size_t bytes = 0;
    std::size_t characters = 0;
    while (bytes < line.size() && characters < MaxCharacters) {
        const auto lead = static_cast<unsigned char>(line[bytes]);
        // Byte length from the UTF-8 lead byte, e.g. 0xE4 gives 3; a stray continuation byte
        // counts as one character so the loop always advances, and a sequence cut off by the line
        // end stops the count instead of splitting it.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (bytes + length > line.size())
            break;
        bytes += length;
        ++characters;
    }
    std::string title(line.substr(0, bytes));
    // The ellipsis is added only when bytes were left over, so a line of exactly 40 characters is
    // kept whole without one.
    if (bytes < line.size())
        title += "…";
    return title;
}

std::optional<FollowUp> parseFollowUp(std::string_view message)
{
    const std::string question = withoutServerLine(message);
    std::string_view text(question);
    const std::string_view firstLine = trim(text.substr(0, text.find('\n')));
    static const std::array<std::pair<std::string_view, FollowUpKind>, 4> markers = {{
        {"[CORVANE_ACTION_CONFIRM]", FollowUpKind::Confirm},
        {"[CORVANE_ACTION_MANUAL_DONE]", FollowUpKind::ManualDone},
        {"[CORVANE_ACTION_STDIN_SENT]", FollowUpKind::StdinSent},
        {"[CORVANE_ACTION_CANCEL]", FollowUpKind::Cancel},
    }};
    for (const auto &[marker, kind] : markers) {
        if (firstLine != marker)
            continue;
        FollowUp followUp {kind, {}};
        const auto command = fencedCommand(text);
        // Stdin and cancel answers need no block and keep an empty command; a confirm or
        // manual-done answer without a fenced block is not treated as a follow-up at all.
        if (kind == FollowUpKind::Confirm || kind == FollowUpKind::ManualDone) {
            if (!command)
                return std::nullopt;
            followUp.command = *command;
        }
        return followUp;
    }
    return std::nullopt;
}

bool looksChinese(std::string_view text)
{
    // Only lead bytes 0xE4 to 0xE9 are checked, and the i + 2 bound skips the last two bytes, so
    // text shorter than three bytes is never Chinese.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // U+4E00…U+9FFF: E4 B8 80 … E9 BF BF
        if (lead >= 0xE4 && lead <= 0xE9)
            return true;
    }
    return false;
}

} // namespace brivane::server::agents
