/*
 * Splits a command line into simple commands in one pass over its characters. Two lambdas close
 * off the word and the command being built. Words collect characters until whitespace, an operator
 * or a separator. A word read just after a redirection operator becomes that operator's target
 * instead. When the scanner meets something it does not follow, it sets unparsed and stops, but
 * the final endCommand still keeps the command built so far.
 */
#include "ShellCommands.h"

#include <algorithm>

namespace brivane::server::agents {

namespace {

// Each of these ends the current command, so "&&", "||" and "( … )" all become plain command
// boundaries. The second '&' of "&&" just ends an empty command.
bool isSeparator(char c)
{
    return c == '|' || c == '&' || c == ';' || c == '\n' || c == '(' || c == ')';
}

} // namespace

Parsed splitShellCommands(std::string_view line)
{
    Parsed parsed;
    SimpleCommand current;
    Word word;
    bool inWord = false;
    std::string pendingRedirect; // an operator waiting for its target word

    // Closes the word being read: it becomes the pending operator's target, or else the command's
    // next word. A target holding "$" marks the line unparsed, since where it writes cannot be
    // known.
    const auto endWord = [&] {
        if (!inWord)
            return;
        if (!pendingRedirect.empty()) {
            current.redirections.push_back({pendingRedirect, word.text});
            if (word.expands)
                parsed.unparsed = true;
            pendingRedirect.clear();
        } else {
            current.words.push_back(word);
        }
        word = Word {};
        inWord = false;
    };
    // A redirection left without a target at a command's end ("ls >") marks the line unparsed. A
    // command with neither words nor redirections is dropped.
    const auto endCommand = [&] {
        endWord();
        if (!pendingRedirect.empty())
            parsed.unparsed = true;
        if (!current.words.empty() || !current.redirections.empty())
            parsed.commands.push_back(std::move(current));
        current = SimpleCommand {};
    };

    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            // A backslash followed by a line feed is a line continuation, and both vanish.
            if (i + 1 < line.size() && line[i + 1] == '\n') {
                i += 2;
                continue;
            }
            // A backslash as the last character escapes nothing, so the line is unparsed.
            if (i + 1 >= line.size()) {
                parsed.unparsed = true;
                break;
            }
            word.text += line[i + 1];
            inWord = true;
            i += 2;
            continue;
        }
        if (c == '\'') {
            // Inside single quotes everything is literal, so the text is copied as it is and never
            // marks the word as expanding.
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                parsed.unparsed = true;
                break;
            }
            word.text.append(line.substr(i + 1, end - i - 1));
            inWord = true;
            i = end + 1;
            continue;
        }
        if (c == '"') {
            std::size_t j = i + 1;
            bool closed = false;
            while (j < line.size()) {
                // An escaped character is copied without its backslash and is not checked for "$",
                // so "\$" stays literal.
                if (line[j] == '\\' && j + 1 < line.size()) {
                    word.text += line[j + 1];
                    j += 2;
                    continue;
                }
                if (line[j] == '"') {
                    closed = true;
                    break;
                }
                // An unescaped "$" or backquote inside double quotes marks the word as expanding.
                if (line[j] == '$' || line[j] == '`')
                    word.expands = true;
                word.text += line[j];
                ++j;
            }
            if (!closed) {
                parsed.unparsed = true;
                break;
            }
            inWord = true;
            i = j + 1;
            continue;
        }
        // Scanning goes on after a backquote, so the rest of the line is still split into
        // commands.
        if (c == '`') {
            parsed.unparsed = true; // command substitution
            word.expands = true;
            word.text += c;
            inWord = true;
            ++i;
            continue;
        }
        if (c == '$') {
            word.expands = true;
            word.text += c;
            inWord = true;
            ++i;
            continue;
        }
        // "#" starts a comment only at the start of a word. "a#b" is one word, while "ls # x"
        // drops everything up to the next line feed.
        if (c == '#' && !inWord) {
            while (i < line.size() && line[i] != '\n')
                ++i;
            continue;
        }
        if (c == '<' || c == '>') {
            // "<(" and ">(": process substitution.
            if (i + 1 < line.size() && line[i + 1] == '(') {
                parsed.unparsed = true;
                break;
            }
            // Digits just before belong to the operator ("2>").
            const bool fdNumber = inWord && !word.text.empty() && !word.expands &&
                std::all_of(word.text.begin(), word.text.end(), [](char d) { return d >= '0' && d <= '9'; });
            // In "2>&1" the word "2" is dropped, and the operator ">&" gets the target "1".
            if (fdNumber) {
                word = Word {};
                inWord = false;
            } else {
                endWord();
            }
            // Two operators in a row with no target between them, as in "> > f", are not followed.
            if (!pendingRedirect.empty()) {
                parsed.unparsed = true;
                break;
            }
            std::string op(1, c);
            ++i;
            // Up to three characters from '<', '>' and '|' make the operator ("<<<", ">>", ">|").
            // A trailing '&' may follow, as in ">&".
            while (i < line.size() && (line[i] == '<' || line[i] == '>' || line[i] == '|') && op.size() < 3) {
                op += line[i];
                ++i;
            }
            if (i < line.size() && line[i] == '&') {
                op += '&';
                ++i;
            }
            pendingRedirect = op;
            continue;
        }
        // "&>" and "&>>" become one operator; a lone '&' falls through to the separators.
        if (c == '&' && i + 1 < line.size() && line[i + 1] == '>') {
            endWord();
            std::string op = "&>";
            i += 2;
            if (i < line.size() && line[i] == '>') {
                op += '>';
                ++i;
            }
            pendingRedirect = op;
            continue;
        }
        if (isSeparator(c)) {
            // Only a word that is exactly "$" before '(' is caught here as command substitution.
            if (c == '(' && word.text == "$") {
                parsed.unparsed = true; // "$(": command substitution
                break;
            }
            endCommand();
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            endWord();
            ++i;
            continue;
        }
        word.text += c;
        inWord = true;
        ++i;
    }
    // Runs after a break as well, so the command cut short is kept together with the unparsed
    // flag.
    endCommand();
    return parsed;
}

} // namespace brivane::server::agents
