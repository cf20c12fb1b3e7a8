/*
 * Reads what a terminal shows. plainTerminalText strips escape sequences and control bytes,
 * lastLines keeps the end of that text, and waitingPrompt checks whether its last non-blank line
 * asks the user for an answer.
 */
#include "TerminalPrompt.h"

#include <regex>

namespace brivane::server::agents {

std::string plainTerminalText(std::string_view output)
{
    std::string text;
    text.reserve(output.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\x1b' && i + 1 < output.size()) {
            const char kind = output[i + 1];
            std::size_t j = i + 2;
            // j stops on the CSI final byte and i is set to it, so the loop's ++i steps past that
            // byte too.
            if (kind == '[') { // CSI: parameters, then one final byte
                while (j < output.size() && !(output[j] >= 0x40 && output[j] <= 0x7e))
                    ++j;
            } else if (kind == ']') { // OSC: up to BEL or ESC backslash
                while (j < output.size() && output[j] != '\x07' &&
                       !(output[j] == '\x1b' && j + 1 < output.size() && output[j + 1] == '\\'))
                    ++j;
                // For ESC backslash, j moves onto the backslash so that it is skipped as well. An
                // OSC without an end swallows the rest of the output.
                if (j < output.size() && output[j] == '\x1b')
                    ++j;
            } else {
                // Any other escape drops ESC and the one byte after it.
                j = i + 1;
            }
            i = j;
            continue;
        }
        // Carriage returns and other control bytes are dropped, while line feed and tab stay. A
        // lone ESC at the very end is dropped here.
        if (c == '\r' || c == '\x07' || (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t'))
            continue;
        text += c;
    }
    return text;
}

// Counts line feeds back from the end, after dropping trailing ones. For "a\nb\nc\n" and count 2,
// the end stops after "c". The first line feed back (index 3) makes one and the second (index 1)
// makes two, so "b\nc" is returned. A text with fewer lines than count is returned whole.
std::string lastLines(const std::string &text, int count)
{
    std::size_t start = text.size();
    int seen = 0;
    // A trailing line feed does not start another line.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n')
        --end;
    start = end;
    while (start > 0) {
        const std::size_t lineFeed = text.rfind('\n', start - 1);
        if (lineFeed == std::string::npos) {
            start = 0;
            break;
        }
        if (++seen >= count) {
            start = lineFeed + 1;
            break;
        }
        start = lineFeed;
    }
    return text.substr(start, end - start);
}

std::optional<std::string> waitingPrompt(const std::string &screen)
{
    // The last character that is not a space, tab or line feed ends the line checked; a screen of
    // only blanks has no prompt.
    std::size_t end = screen.find_last_not_of(" \t\n");
    if (end == std::string::npos)
        return std::nullopt;
    const std::size_t lineStart = screen.rfind('\n', end);
    const std::string line = screen.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                           end + 1 - (lineStart == std::string::npos ? 0 : lineStart + 1));
    static const std::regex prompt(
        R"((\[y/n\]|\(y/n\)|\[yes/no\]|\(yes/no(/\[fingerprint\])?\)|password( for [^:]*)?:|passphrase[^:]*:|)"
        R"(press (any key|enter|return)|continue\?|proceed\?|overwrite\?|\?\s*\[[a-z/]+\]|密码[:：]|是否继续)\s*\??\s*$)",
        std::regex::icase);
    // The pattern may sit anywhere in the line as long as only an optional '?' and blanks follow
    // it, and the whole line is returned. "Continue? [Y/n]" matches through "? [Y/n]", since case
    // is ignored.
    if (std::regex_search(line, prompt))
        return line;
    return std::nullopt;
}

} // namespace brivane::server::agents
