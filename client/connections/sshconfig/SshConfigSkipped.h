#pragma once

#include "i18n/MessageTable.h"

#include <QString>

namespace brivane::client {

// Why something was left out of an import: a message key and its parameters.
struct SshConfigReason
{
    QString key;
    MessageParams params;
};

// A place in an ssh_config file.
struct SshConfigLocation
{
    QString path;
    int line = 0;
};

// Something the import leaves out: a host alias, a Host line, a Match block, an Include or a line.
struct SshConfigSkipped
{
    QString subject;
    SshConfigReason reason;
    SshConfigLocation location;
};

} // namespace brivane::client
