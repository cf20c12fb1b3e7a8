#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

namespace brivane::client {

// One line of an ssh_config file: the keyword in lower case and its arguments, quotes removed.
// A blank or comment line has an empty keyword.
struct SshConfigLine
{
    QString keyword;
    QStringList arguments;
};

// "Keyword value", "Keyword=value" or "Keyword = value"; arguments may be double-quoted to hold spaces.
// A '#' that begins an unquoted argument starts a comment. An unclosed quote is an error.
Result<SshConfigLine> parseSshConfigLine(const QString &text);

} // namespace brivane::client
