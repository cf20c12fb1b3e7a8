#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane::server::agents {

struct Word
{
    std::string text; // quotes removed
    bool expands = false; // an unquoted or double-quoted "$", whose value nobody can know here
};

struct Redirection
{
    std::string op; // ">", ">>", "<", "<<", "<<<", ">&", "&>", …
    std::string target;
};

struct SimpleCommand
{
    std::vector<Word> words;
    std::vector<Redirection> redirections;
};

struct Parsed
{
    std::vector<SimpleCommand> commands;
    bool unparsed = false;
};

// Splits a command line into its simple commands: pipelines, lists (";", "&&", "||", "&", line feeds) and
// subshells all just separate commands, since for the risk check every one of them counts alike. Quotes
// and escapes are removed from the words; what the splitter does not follow (substitutions, unterminated
// quotes) marks the result unparsed.
Parsed splitShellCommands(std::string_view line);

} // namespace brivane::server::agents
