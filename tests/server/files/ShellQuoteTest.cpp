/*
 * Tests shellQuote against one table in two ways: as exact strings, and by handing each quoted
 * word to a real sh through popen. Every character must survive literally, and nothing may run.
 */
#include "files/ShellQuote.h"

#include <gtest/gtest.h>

#include <cstdio>

using brivane::server::files::shellQuote;

namespace {

// Inside single quotes sh takes $, backquotes, globs, backslashes and newlines literally. Only the
// quote itself needs '\'' (close, escaped quote, reopen).
const std::pair<std::string, std::string> quotedCases[] = {
    {"", "''"},
    {"plain", "'plain'"},
    {"two words", "'two words'"},
    {"it's", "'it'\\''s'"},
    {"''", "''\\'''\\'''"},
    {"$(touch /tmp/x)", "'$(touch /tmp/x)'"},
    {"`id`;rm -rf ~", "'`id`;rm -rf ~'"},
    {"line\nbreak", "'line\nbreak'"},
    {"\"double\" \\back", "'\"double\" \\back'"},
    {"*.txt ?[a] $HOME !x", "'*.txt ?[a] $HOME !x'"},
};

TEST(ShellQuoteTest, WrapsInSingleQuotes)
{
    for (const auto &[input, expected] : quotedCases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(shellQuote(input), expected);
    }
}

// What a real shell makes of the quoted word: exactly the original text, nothing run.
TEST(ShellQuoteTest, RealShellReadsBackTheSameText)
{
    for (const auto &[input, quoted] : quotedCases) {
        SCOPED_TRACE(input);
        // printf '%s' adds no newline, so the output must equal the input byte for byte.
        const std::string command = "printf '%s' " + quoted;
        FILE *shell = popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string output;
        char buffer[256];
        std::size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, shell)) > 0)
            output.append(buffer, count);
        // pclose returns the shell's exit status; 0 means the command line parsed and ran.
        EXPECT_EQ(pclose(shell), 0);
        EXPECT_EQ(output, input);
    }
}

} // namespace
