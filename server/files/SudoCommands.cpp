#include "files/SudoCommands.h"

#include "files/FileCodes.h"

#include <array>
#include <sstream>
#include <string_view>

namespace brivane::server::files {

namespace {

// Exit statuses the scripts below use for the cases a caller tells apart.
constexpr int exitAlreadyExists = 17;
constexpr int exitIsADirectory = 21;
constexpr int exitNotFound = 44;
constexpr int exitArgumentsUnreadable = 96;

// Reading the arguments: each one is its length in bytes on a line of its own, then its bytes; a line "."
// follows the last. dd with one-byte blocks never reads past what it was asked for, so the content after the
// arguments stays on standard input for the script. The "x" keeps a trailing line break in a name.
constexpr std::string_view readArgument =
    "a() { IFS= read -r n && v=$(dd bs=1 count=\"$n\" 2>/dev/null && echo x) || exit 96; v=${v%x}; }; ";
constexpr std::string_view endOfArguments = "IFS= read -r n && [ \"$n\" = . ] || exit 96; ";
constexpr std::string_view readOne = "a; a1=$v; ";
constexpr std::string_view readTwo = "a; a1=$v; a; a2=$v; ";
constexpr std::string_view setOne = "set -- \"$a1\"; ";
constexpr std::string_view setTwo = "set -- \"$a1\" \"$a2\"; ";

constexpr std::string_view createFileBody =
    "if [ -e \"$1\" ] || [ -L \"$1\" ]; then exit 17; fi; set -C; : > \"$1\"";
constexpr std::string_view createDirectoryBody = "exec mkdir -p -- \"$1\"";
constexpr std::string_view renameBody = "if [ -e \"$1\" ] || [ -L \"$1\" ]; then :; else exit 44; fi; "
                                        "if [ -e \"$2\" ] || [ -L \"$2\" ]; then exit 17; fi; "
                                        "exec mv -- \"$1\" \"$2\"";
// rm never follows a link, and descends through directory descriptors, so a directory swapped for a link
// half way is removed as the link.
constexpr std::string_view removeBody =
    "if [ -e \"$1\" ] || [ -L \"$1\" ]; then :; else exit 44; fi; exec rm -rf -- \"$1\"";
// mktemp makes the staging file 0600 and never reuses a name; a name too long for a prefix gets none.
constexpr std::string_view saveBody =
    "t=$1; if [ -L \"$t\" ]; then t=$(readlink -f -- \"$1\" && echo x) || exit 1; t=${t%?x}; fi; "
    "if [ -d \"$t\" ]; then exit 21; fi; "
    "d=${t%/*}; n=${t##*/}; "
    "s=$(mktemp \"$d/.$n.save-XXXXXX\" 2>/dev/null || mktemp \"$d/.save-XXXXXX\") || exit 1; "
    "m() { if [ -e \"$t\" ]; then chown -- \"$(stat -c %u:%g -- \"$t\")\" \"$s\" && "
    "chmod -- \"$(stat -c %a -- \"$t\")\" \"$s\"; else chmod -- 644 \"$s\"; fi; }; "
    "cat > \"$s\" && m && mv -f -- \"$s\" \"$t\" && exit 0; rm -f -- \"$s\"; exit 1";

// True when `text` between single quotes means the same to sh, bash, dash, zsh and fish: no quote, no
// backslash (fish reads \' and \\ inside single quotes), no "!", no line break, printable ASCII only.
constexpr bool readsAlikeInEveryShell(std::string_view text)
{
    for (const char c : text) {
        if (c == '\'' || c == '\\' || c == '!' || c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

static_assert(readsAlikeInEveryShell(readArgument) && readsAlikeInEveryShell(endOfArguments) &&
              readsAlikeInEveryShell(readOne) && readsAlikeInEveryShell(readTwo) &&
              readsAlikeInEveryShell(setOne) && readsAlikeInEveryShell(setTwo));
static_assert(readsAlikeInEveryShell(createFileBody) && readsAlikeInEveryShell(createDirectoryBody) &&
              readsAlikeInEveryShell(renameBody) && readsAlikeInEveryShell(removeBody) &&
              readsAlikeInEveryShell(saveBody));

std::string framed(std::initializer_list<const RemotePath *> paths)
{
    std::string input;
    for (const RemotePath *path : paths)
        input += std::to_string(path->text().size()) + "\n" + path->text();
    return input + ".\n";
}

SudoCommand script(const std::string &elevation, std::string_view body, const RemotePath &path,
                   std::string content = {})
{
    std::string command = elevation + " sh -c '";
    command.append(readArgument).append(readOne).append(endOfArguments).append(setOne).append(body);
    command += "'";
    return SudoCommand {std::move(command), framed({&path}) + content};
}

SudoCommand script(const std::string &elevation, std::string_view body, const RemotePath &first,
                   const RemotePath &second)
{
    std::string command = elevation + " sh -c '";
    command.append(readArgument).append(readTwo).append(endOfArguments).append(setTwo).append(body);
    command += "'";
    return SudoCommand {std::move(command), framed({&first, &second})};
}

bool isSudoRefusal(const std::string &standardError)
{
    static const std::array<const char *, 5> refusals = {"password is required", "not in the sudoers",
                                                         "not allowed to", "may not run sudo",
                                                         "terminal is required"};
    std::istringstream lines(standardError);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("sudo: ", 0) != 0)
            continue;
        for (const char *refusal : refusals) {
            if (line.find(refusal) != std::string::npos)
                return true;
        }
    }
    return false;
}

std::string firstLine(const std::string &text)
{
    const auto end = text.find('\n');
    return text.substr(0, end);
}

} // namespace

namespace sudocommands {

SudoCommand createFile(const std::string &elevation, const RemotePath &path)
{
    return script(elevation, createFileBody, path);
}

SudoCommand createDirectory(const std::string &elevation, const RemotePath &path)
{
    return script(elevation, createDirectoryBody, path);
}

SudoCommand rename(const std::string &elevation, const RemotePath &from, const RemotePath &to)
{
    return script(elevation, renameBody, from, to);
}

SudoCommand remove(const std::string &elevation, const RemotePath &path)
{
    return script(elevation, removeBody, path);
}

SudoCommand saveContent(const std::string &elevation, const RemotePath &path, std::string content)
{
    return script(elevation, saveBody, path, std::move(content));
}

} // namespace sudocommands

Expected<void> sudoOutcome(const ssh::ExecResult &result, const std::string &path)
{
    if (result.succeeded())
        return {};
    if (result.timedOut)
        return failure(filecodes::Failed, "The command for " + path + " did not finish in time");
    if (isSudoRefusal(result.standardError)) {
        return failure(filecodes::PermissionDenied,
                       std::string(permissionDeniedText) + ": sudo refused on the host (" +
                           firstLine(result.standardError) + ")");
    }
    if (result.exitStatus == 127) {
        return failure(filecodes::PermissionDenied,
                       std::string(permissionDeniedText) + ": sudo is not available on the host");
    }
    if (result.exitStatus == exitAlreadyExists)
        return failure(filecodes::AlreadyExists, "Already exists: " + path);
    if (result.exitStatus == exitNotFound)
        return failure(codes::NotFound, "No such file or directory: " + path);
    if (result.exitStatus == exitIsADirectory)
        return failure(filecodes::IsADirectory, "Is a directory: " + path);
    if (result.exitStatus == exitArgumentsUnreadable)
        return failure(filecodes::Failed, "The command for " + path + " did not receive its paths");
    const std::string reason = firstLine(result.standardError);
    const bool denied = reason.find(permissionDeniedText) != std::string::npos;
    return failure(denied ? filecodes::PermissionDenied : filecodes::Failed,
                   reason.empty() ? "The command for " + path + " failed" : reason);
}

} // namespace brivane::server::files
