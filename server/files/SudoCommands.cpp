#include "files/SudoCommands.h"

#include "files/FileCodes.h"
#include "files/ShellQuote.h"

#include <array>
#include <sstream>

namespace brivane::server::files {

namespace {

// Exit statuses the scripts below use for the cases a caller tells apart.
constexpr int exitAlreadyExists = 17;
constexpr int exitNotFound = 44;

SudoCommand script(const std::string &elevation, const std::string &body,
                   std::initializer_list<const RemotePath *> paths, std::string input = {})
{
    std::string command = elevation + " sh -c " + shellQuote(body) + " sh";
    for (const RemotePath *path : paths)
        command += " " + shellQuote(path->text());
    return SudoCommand {std::move(command), std::move(input)};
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
    return script(elevation, "if [ -e \"$1\" ] || [ -L \"$1\" ]; then exit 17; fi; set -C; : > \"$1\"",
                  {&path});
}

SudoCommand createDirectory(const std::string &elevation, const RemotePath &path)
{
    return script(elevation, "exec mkdir -p -- \"$1\"", {&path});
}

SudoCommand rename(const std::string &elevation, const RemotePath &from, const RemotePath &to)
{
    return script(elevation,
                  "if [ ! -e \"$1\" ] && [ ! -L \"$1\" ]; then exit 44; fi; "
                  "if [ -e \"$2\" ] || [ -L \"$2\" ]; then exit 17; fi; exec mv -- \"$1\" \"$2\"",
                  {&from, &to});
}

SudoCommand remove(const std::string &elevation, const RemotePath &path)
{
    return script(elevation, "if [ ! -e \"$1\" ] && [ ! -L \"$1\" ]; then exit 44; fi; exec rm -rf -- \"$1\"",
                  {&path});
}

SudoCommand saveContent(const std::string &elevation, const RemotePath &path, std::string content)
{
    return script(elevation, "exec cat > \"$1\"", {&path}, std::move(content));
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
    const std::string reason = firstLine(result.standardError);
    const bool denied = reason.find(permissionDeniedText) != std::string::npos;
    return failure(denied ? filecodes::PermissionDenied : filecodes::Failed,
                   reason.empty() ? "The command for " + path + " failed" : reason);
}

} // namespace brivane::server::files
