/*
 * Describes a host from one shell run: the script prints an "@@name" header before each section,
 * and parseSurvey groups the lines that follow under the latest header, then turns each section
 * into JSON. Single-value fields take the first line of their section; disks, memory and listening
 * ports are parsed from the column layouts of df, /proc/meminfo and ss or netstat. A missing tool
 * leaves its section empty rather than failing the parse.
 */
#include "HostSurvey.h"

#include "CommandOutput.h"

#include <map>
#include <set>

namespace brivane::server::agents {

const std::string &surveyScript()
{
    // Every header is echoed unconditionally and probe errors go to /dev/null, so each section
    // exists in the output even when its command is missing.
    static const std::string script =
        "echo '@@os'; (. /etc/os-release 2>/dev/null && echo \"$PRETTY_NAME\") || uname -o\n"
        "echo '@@kernel'; uname -sr\n"
        "echo '@@uid'; id -u\n"
        "echo '@@packageManager'; for p in apt-get dnf yum zypper apk pacman; do\n"
        "  if command -v $p >/dev/null 2>&1; then echo $p; break; fi; done\n"
        "echo '@@initSystem'; cat /proc/1/comm 2>/dev/null\n"
        "echo '@@containerRuntime'; for p in docker podman containerd nerdctl crictl; do\n"
        "  command -v $p >/dev/null 2>&1 && echo $p; done; [ -f /.dockerenv ] && echo inside-container\n"
        "echo '@@disks'; df -hP 2>/dev/null | tail -n +2\n"
        "echo '@@memory'; grep -E '^(MemTotal|MemAvailable|SwapTotal|SwapFree):' /proc/meminfo 2>/dev/null\n"
        "echo '@@listeningPorts'; (ss -ltnH 2>/dev/null || netstat -ltn 2>/dev/null | tail -n +3)\n";
    return script;
}

nlohmann::json parseSurvey(const std::string &output)
{
    std::map<std::string, std::string> sections;
    std::string current;
    for (const std::string &line : nonEmptyLines(output)) {
        if (line.rfind("@@", 0) == 0) {
            current = line.substr(2);
            // Indexing creates the entry, so a header with no lines still counts as a section;
            // lines before the first header are dropped because current is still empty.
            sections[current];
            continue;
        }
        if (!current.empty())
            sections[current] += line + "\n";
    }
    // sections[name] inserts an empty entry for an absent section, so a missing header yields an
    // empty string rather than an exception.
    const auto first = [&](const std::string &name) {
        const auto lines = nonEmptyLines(sections[name]);
        return lines.empty() ? std::string() : lines.front();
    };
    nlohmann::json survey;
    survey["os"] = first("os");
    survey["kernel"] = first("kernel");
    survey["packageManager"] = first("packageManager");
    survey["runsAsRoot"] = first("uid") == "0";
    survey["initSystem"] = first("initSystem");
    survey["containerRuntime"] = nlohmann::json::array();
    for (const std::string &line : nonEmptyLines(sections["containerRuntime"]))
        survey["containerRuntime"].push_back(line);
    survey["disks"] = nlohmann::json::array();
    for (const std::string &line : nonEmptyLines(sections["disks"])) {
        const auto fields = fieldsOf(line);
        // df -P prints six columns per filesystem; lines with fewer fields are skipped, and only
        // the first six fields are used.
        if (fields.size() >= 6)
            survey["disks"].push_back({{"filesystem", fields[0]},
                                       {"size", fields[1]},
                                       {"used", fields[2]},
                                       {"available", fields[3]},
                                       {"usePercent", fields[4]},
                                       {"mount", fields[5]}});
    }
    nlohmann::json memory = nlohmann::json::object();
    for (const std::string &line : nonEmptyLines(sections["memory"])) {
        const auto fields = fieldsOf(line);
        if (fields.size() >= 2) {
            // The key loses its trailing colon and gets a lower-case first letter, and kB become
            // whole MB by integer division: "MemTotal: 2048000 kB" gives memTotalMb 2000.
            std::string key = fields[0].substr(0, fields[0].size() - 1);
            key[0] = static_cast<char>(std::tolower(key[0]));
            memory[key + "Mb"] = std::stoll(fields[1]) / 1024;
        }
    }
    survey["memory"] = memory;
    std::set<int> ports;
    for (const std::string &line : nonEmptyLines(sections["listeningPorts"])) {
        for (const std::string &field : fieldsOf(line)) {
            const std::size_t colon = field.rfind(':');
            if (colon == std::string::npos || colon + 1 >= field.size())
                continue;
            const std::string port = field.substr(colon + 1);
            if (port.find_first_not_of("0123456789") == std::string::npos && port.size() <= 5) {
                ports.insert(std::stoi(port));
                break;
            }
        }
    }
    // The set removes duplicate ports (IPv4 and IPv6 listeners on the same port) and orders them
    // ascending.
    survey["listeningPorts"] = nlohmann::json(std::vector<int>(ports.begin(), ports.end()));
    return survey;
}

} // namespace brivane::server::agents
