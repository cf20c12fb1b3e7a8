/*
 * Masks secrets by running six regular expressions over the line in turn. Each replaces only the
 * value and keeps the flag, name, separator or URL prefix it captured. The patterns are compiled
 * once, on the first call. All match case-insensitively except the URL and "-p" ones.
 */
#include "SecretMask.h"

#include <regex>

namespace brivane::server::agents {

std::string maskSecrets(std::string_view commandLine)
{
    static const std::string secretName = "[A-Za-z0-9_.-]*(?:pass(?:word|wd)?|pwd|token|secret|api[_-]?key|"
                                          "access[_-]?key|private[_-]?key|auth|credential)[A-Za-z0-9_.-]*";
    static const std::regex flagWithEquals("(--?" + secretName + ")=(\"[^\"]*\"|'[^']*'|[^\\s;&|]+)",
                                           std::regex::icase);
    // The value must not start with '-', so in "--token --verbose" the next flag is left alone.
    static const std::regex flagWithSpace("(--?" + secretName + ")([ \\t]+)(\"[^\"]*\"|'[^']*'|[^\\s-]\\S*)",
                                          std::regex::icase);
    static const std::regex assignment("(^|[\\s;&|(])(" + secretName + ")=(\"[^\"]*\"|'[^']*'|[^\\s;&|]+)",
                                       std::regex::icase);
    static const std::regex urlCredentials("(://[^/\\s:@]+):[^@\\s/]+@");
    static const std::regex bearer("(bearer[ \\t]+)[A-Za-z0-9._~+/=-]+", std::regex::icase);
    static const std::regex mysqlPassword("(\\s-p)(?!\\s)\\S+");

    std::string text(commandLine);
    text = std::regex_replace(text, flagWithEquals, "$1=***");
    text = std::regex_replace(text, flagWithSpace, "$1$2***");
    text = std::regex_replace(text, assignment, "$1$2=***");
    text = std::regex_replace(text, urlCredentials, "$1:***@");
    text = std::regex_replace(text, bearer, "$1***");
    // " -psecret" becomes " -p***"; "-p secret", with a space, is not touched.
    text = std::regex_replace(text, mysqlPassword, "$1***");
    return text;
}

} // namespace brivane::server::agents
