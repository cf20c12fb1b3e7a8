#pragma once

#include "core/Expected.h"
#include "files/RemotePath.h"
#include "ssh/ExecResult.h"

#include <string>

namespace brivane::server::files {

// Commands that change files with superuser rights. The command line is a fixed text, the same for every
// call: no file name ever appears in it. The host's login shell parses that line (sh, bash, dash, zsh, fish
// each quote differently), so it keeps to characters that every one of them reads alike. The script it
// starts reads its paths from standard input, followed by any content. `elevation` is the command placed in
// front, such as "sudo -n --"; it is configuration, never user data.
struct SudoCommand
{
    std::string command;
    std::string standardInput;
};

namespace sudocommands {
SudoCommand createFile(const std::string &elevation, const RemotePath &path);
SudoCommand createDirectory(const std::string &elevation, const RemotePath &path);
SudoCommand rename(const std::string &elevation, const RemotePath &from, const RemotePath &to);
// `rm -rf` semantics: a directory goes with everything below it, and no link is ever followed, not even one
// swapped in for a directory while the removal runs.
SudoCommand remove(const std::string &elevation, const RemotePath &path);
// Writes a hidden file beside the target (through a link, beside the file it points to), gives it the
// target's owner and mode once complete, and moves it over the target.
SudoCommand saveContent(const std::string &elevation, const RemotePath &path, std::string content);
} // namespace sudocommands

// How a finished command went: success, or a failure about `path` whose text says "Permission denied" when
// sudo refused.
Expected<void> sudoOutcome(const ssh::ExecResult &result, const std::string &path);

} // namespace brivane::server::files
