#pragma once

#include "core/Expected.h"
#include "files/RemotePath.h"
#include "ssh/ExecResult.h"

#include <string>

namespace brivane::server::files {

// Shell commands that change files with superuser rights. Every path is one quoted word (shellQuote) and
// content goes through standard input, so no file name or text can change what runs. `elevation` is the
// command placed in front, such as "sudo -n --".
struct SudoCommand
{
    std::string command;
    std::string standardInput;
};

namespace sudocommands {
SudoCommand createFile(const std::string &elevation, const RemotePath &path);
SudoCommand createDirectory(const std::string &elevation, const RemotePath &path);
SudoCommand rename(const std::string &elevation, const RemotePath &from, const RemotePath &to);
SudoCommand remove(const std::string &elevation, const RemotePath &path);
SudoCommand saveContent(const std::string &elevation, const RemotePath &path, std::string content);
} // namespace sudocommands

// How a finished command went: success, or a failure about `path` whose text says "Permission denied" when
// sudo refused.
Expected<void> sudoOutcome(const ssh::ExecResult &result, const std::string &path);

} // namespace brivane::server::files
