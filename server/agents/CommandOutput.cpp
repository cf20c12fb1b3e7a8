/*
 * Splits command output for the parsers: getline keeps a trailing carriage return inside a line,
 * fields split on any run of whitespace, and empty input gives empty vectors.
 */
#include "CommandOutput.h"

#include <sstream>

namespace brivane::server::agents {

std::vector<std::string> nonEmptyLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (in >> field)
        fields.push_back(field);
    return fields;
}

} // namespace brivane::server::agents
