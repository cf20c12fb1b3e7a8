#pragma once

#include <QString>
#include <QStringList>

namespace brivane::client {

// A name against one pattern: '*' matches any run of characters, '?' exactly one. Case-sensitive.
bool matchesSshPattern(QStringView name, QStringView pattern);

// A name against the patterns of one Host line: some plain pattern matches and no '!'-negated one does.
bool matchesSshHostPatterns(const QString &name, const QStringList &patterns);

// A pattern that names exactly one host: no wildcard and no negation.
bool isConcreteSshHostAlias(const QString &pattern);

} // namespace brivane::client
