/*
 * Matches host names against ssh Host patterns. matchesSshPattern does the wildcard match for one
 * pattern. matchesSshHostPatterns combines the patterns of one Host line, with '!' negation.
 * isConcreteSshHostAlias picks out the patterns that name a single host.
 */
#include "sshconfig/SshHostPattern.h"

namespace brivane::client {

bool matchesSshPattern(QStringView name, QStringView pattern)
{
    // Iterative matching with one back-track point for the last '*': linear in practice, no recursion.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            nameAtStar = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++nameAtStar;
        } else {
            // A mismatch with no earlier '*' cannot be retried.
            return false;
        }
    }
    // Trailing stars match the empty string, so "web*" matches "web".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool matchesSshHostPatterns(const QString &name, const QStringList &patterns)
{
    bool matched = false;
    for (const QString &pattern : patterns) {
        // A matching negated pattern rejects the name whatever else matched. A list made only of
        // negations never matches, because matched stays false.
        if (pattern.startsWith(QLatin1Char('!'))) {
            if (matchesSshPattern(name, QStringView(pattern).mid(1)))
                return false;
        } else if (matchesSshPattern(name, pattern)) {
            matched = true;
        }
    }
    return matched;
}

bool isConcreteSshHostAlias(const QString &pattern)
{
    // An empty pattern is not an alias. Only '*' and '?' count as wildcards here.
    return !pattern.isEmpty() && !pattern.startsWith(QLatin1Char('!')) &&
        !pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'));
}

} // namespace brivane::client
