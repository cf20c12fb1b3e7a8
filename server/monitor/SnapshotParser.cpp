/*
 * Turns the text printed by the monitoring script into a MonitorSnapshot, and that snapshot into
 * JSON. sectionsOf splits the output at marker lines built from sectionPrefix and sectionSuffix;
 * parseSnapshot hands each named body to its own reader for the hostname, os-release, uptime,
 * load, core count, meminfo, df output and process table. Each reader checks its input and leaves
 * a figure empty instead of guessing, so odd or partial output still yields the figures that could
 * be read. snapshotJson writes only the figures that are present.
 */
#include "SnapshotParser.h"

#include "SnapshotScript.h"
#include "core/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace brivane::server::monitor {

namespace {

// At most this many processes are kept, after the sort by CPU.
constexpr std::size_t TopProcessCount = 5;
// Figures beyond these are not readings but garbage (and would overflow the formatting below).
constexpr double MaxUptimeSeconds = 1e11;
constexpr double MaxLoad = 1e6;

using Sections = std::map<std::string_view, std::string_view>;

// The offset lets readProcesses take a last-column command, blanks included, straight from the
// line.
struct Token
{
    std::string_view text;
    std::size_t offset; // in the line
};

// Splits at \n and drops one trailing \r. A final newline adds no empty line ("a\nb\n" gives "a",
// "b"), but an empty middle line is kept. The views point into text, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits at spaces and tabs only. Example: "  12  bash -l" gives "12" at 2, "bash" at 6 and "-l"
// at 11.
std::vector<Token> tokensOf(std::string_view line)
{
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            tokens.push_back({line.substr(start, at - start), start});
    }
    return tokens;
}

// Every section by name; the first one of a name counts. Output before the first section (a login script's
// greeting, say) belongs to none.
Sections sectionsOf(std::string_view output)
{
    Sections sections;
    std::string_view *current = nullptr;
    const char *bodyStart = nullptr;
    for (std::string_view line : linesOf(output)) {
        // A marker must be longer than prefix and suffix together, so a section name is never
        // empty.
        if (line.size() > sectionPrefix.size() + sectionSuffix.size() && line.starts_with(sectionPrefix) &&
            line.ends_with(sectionSuffix)) {
            // The previous section's body ends where this marker line begins.
            if (current)
                *current = std::string_view(bodyStart, static_cast<std::size_t>(line.data() - bodyStart));
            const std::string_view name =
                line.substr(sectionPrefix.size(), line.size() - sectionPrefix.size() - sectionSuffix.size());
            // A repeated name gets no target, so its body is dropped and the first one stays.
            current = sections.contains(name) ? nullptr : &sections[name];
            // The body starts right after the marker line, at its line break.
            bodyStart = line.data() + line.size();
        }
    }
    // The last section runs to the end of the output. All bodies are views into output, so output
    // must outlive the map.
    if (current)
        *current =
            std::string_view(bodyStart, static_cast<std::size_t>(output.data() + output.size() - bodyStart));
    return sections;
}

std::string_view sectionText(const Sections &sections, std::string_view name)
{
    const auto found = sections.find(name);
    // A missing section gives an empty view, so its reader sees no lines and leaves its figures
    // empty.
    return found == sections.end() ? std::string_view() : found->second;
}

// A figure as the host wrote it: a plain non-negative decimal number, a percent sign allowed at the end
// (BusyBox `top` writes "3%").
std::optional<double> numberOf(std::string_view text)
{
    if (text.ends_with('%'))
        text.remove_suffix(1);
    // Checking the first character rejects a minus sign, "inf" and "nan", which from_chars would
    // accept.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12.5" gives 12.5, "3%" gives 3, and "3.0x" gives nothing.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> integerOf(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus, so negatives are rejected afterwards; "12kB" fails
    // because not all of it is consumed, and an overflow fails with an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

double oneDecimal(double value)
{
    // Rounds half away from zero: 2.25 gives 22.5, then 23, then 2.3.
    return std::round(value * 10.0) / 10.0;
}

std::string twoDecimals(double value)
{
    char buffer[64];
    // Fixed notation with two decimals, 0.5 giving "0.50"; MaxLoad keeps every load far within the
    // buffer.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Text for a label: no control characters (a terminal escape in a host name stays out of the client), no
// surrounding blanks; nothing when nothing is left.
std::optional<std::string> labelText(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // A control byte becomes a blank rather than being removed, so "a\tb" gives "a b"; bytes
        // from 0x80 up pass unchanged.
        text += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
    }
    const std::string_view kept = trimmed(text);
    if (kept.empty())
        return std::nullopt;
    return std::string(kept);
}

std::optional<std::string> firstLine(std::string_view body)
{
    // Lines left empty after cleaning are skipped, so the first line with text counts.
    for (std::string_view line : linesOf(body)) {
        if (auto text = labelText(line))
            return text;
    }
    return std::nullopt;
}

// The value of an os-release assignment, quoted as in a shell: "…" with backslash escapes, '…', or bare.
std::string unquoted(std::string_view value)
{
    value = trimmed(value);
    // Single quotes are taken literally. Inside double quotes a backslash is dropped and the next
    // character kept, so "a\"b" gives a"b; a lone trailing backslash stays.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        std::string text;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            text += value[i];
        }
        return text;
    }
    return std::string(value);
}

std::optional<std::string> prettyName(std::string_view osRelease)
{
    constexpr std::string_view Key = "PRETTY_NAME=";
    // The first PRETTY_NAME line wins; labelText turns a quoted empty value into nothing.
    for (std::string_view line : linesOf(osRelease)) {
        line = trimmed(line);
        if (line.starts_with(Key))
            return labelText(unquoted(line.substr(Key.size())));
    }
    return std::nullopt;
}

std::string plural(std::int64_t count, const char *one, const char *many)
{
    // A count of 1 takes `one`: plural(1, " day, ", " days, ") gives "1 day, ".
    return std::to_string(count) + (count == 1 ? one : many);
}

// Like `uptime`: "3 days, 4:05", "1 day, 12 min", "4:05", "12 min".
std::optional<std::string> uptimeText(std::string_view procUptime)
{
    const std::string line = firstLine(procUptime).value_or("");
    const auto tokens = tokensOf(line);
    // The first token of /proc/uptime is the seconds up; fractions of a minute are dropped.
    const auto seconds = tokens.empty() ? std::nullopt : numberOf(tokens.front().text);
    if (!seconds || *seconds > MaxUptimeSeconds)
        return std::nullopt;
    // Example: 273900 s gives 4565 minutes, so 3 days, 4565 / 60 % 24 = 4 hours and 5 minutes: "3
    // days, 4:05".
    const auto minutesUp = static_cast<std::int64_t>(*seconds / 60);
    const std::int64_t days = minutesUp / (24 * 60);
    const std::int64_t hours = minutesUp / 60 % 24;
    const std::int64_t minutes = minutesUp % 60;
    std::string text = days > 0 ? plural(days, " day, ", " days, ") : std::string();
    if (hours > 0)
        text += std::to_string(hours) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
    else
        text += std::to_string(minutes) + " min";
    return text;
}

// "0.52, 0.41, 0.30" from the first three figures of /proc/loadavg.
std::optional<std::string> loadAverageText(std::string_view procLoadavg)
{
    const std::string line = firstLine(procLoadavg).value_or("");
    const auto tokens = tokensOf(line);
    if (tokens.size() < 3)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) {
        // Percent-suffixed tokens are refused here although numberOf would accept them; all three
        // loads must read, or nothing is given.
        const auto load = tokens[i].text.ends_with('%') ? std::nullopt : numberOf(tokens[i].text);
        if (!load || *load > MaxLoad)
            return std::nullopt;
        text += (i > 0 ? ", " : "") + twoDecimals(*load);
    }
    return text;
}

std::optional<int> cpuCores(std::string_view body)
{
    const auto count = integerOf(firstLine(body).value_or(""));
    // The first line must be a whole integer; 0 or more than a million cores is dropped.
    if (!count || *count < 1 || *count > 1'000'000)
        return std::nullopt;
    return static_cast<int>(*count);
}

// /proc/meminfo: "MemTotal:  16318024 kB" → kB by name.
std::map<std::string_view, double> memoryFigures(std::string_view meminfo)
{
    std::map<std::string_view, double> figures;
    for (std::string_view line : linesOf(meminfo)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Only a lone value, or a value followed by kB, counts; emplace keeps the first of
        // duplicate names, and the keys are views into meminfo.
        const auto tokens = tokensOf(line.substr(colon + 1));
        if (tokens.empty() || tokens.size() > 2 || (tokens.size() == 2 && tokens[1].text != "kB"))
            continue;
        if (const auto kb = integerOf(tokens[0].text))
            figures.emplace(trimmed(line.substr(0, colon)), static_cast<double>(*kb));
    }
    return figures;
}

void readMemory(std::string_view meminfo, MonitorSnapshot &snapshot)
{
    const auto figures = memoryFigures(meminfo);
    const auto figure = [&](std::string_view name) -> std::optional<double> {
        const auto found = figures.find(name);
        return found == figures.end() ? std::nullopt : std::optional<double>(found->second);
    };
    // Example: MemTotal 16318024 and MemAvailable 8159012 give 15935.6 MiB total, 7967.8
    // available, 7967.8 used and 50.0 percent; the percent comes from the kB figures, not the
    // rounded MiB.
    std::optional<double> totalKb = figure("MemTotal");
    std::optional<double> availableKb = figure("MemAvailable");
    if (!availableKb) {
        // Kernels before 3.14 do not estimate it; free memory plus buffers and page cache comes close.
        if (const auto free = figure("MemFree"))
            availableKb = *free + figure("Buffers").value_or(0) + figure("Cached").value_or(0);
    }
    // A total that is not positive is dropped, so the percentage never divides by zero.
    if (totalKb && *totalKb <= 0)
        totalKb.reset();
    if (totalKb && availableKb && *availableKb > *totalKb)
        availableKb.reset(); // figures that contradict each other say nothing
    if (totalKb)
        snapshot.memoryTotalMb = oneDecimal(*totalKb / 1024);
    if (availableKb)
        snapshot.memoryAvailableMb = oneDecimal(*availableKb / 1024);
    if (totalKb && availableKb) {
        const double usedKb = *totalKb - *availableKb;
        snapshot.memoryUsedMb = oneDecimal(usedKb / 1024);
        snapshot.memoryUsedPercent = oneDecimal(usedKb * 100 / *totalKb);
    }
}

// POSIX df: a header, then "filesystem 1024-blocks used available capacity% mount" (a long file system name
// may push the figures onto a line of their own).
void readDisk(std::string_view df, MonitorSnapshot &snapshot)
{
    std::string joined;
    for (std::string_view line : linesOf(df)) {
        // Header lines are dropped and the rest are joined with blanks, so figures pushed onto
        // their own line join the name's row.
        if (!line.starts_with("Filesystem"))
            (joined += line) += ' ';
    }
    const auto tokens = tokensOf(joined);
    if (tokens.size() < 5)
        return;
    // Figures are read from the last five tokens: total, used, available, capacity and mount.
    const std::size_t n = tokens.size();
    const auto totalKb = numberOf(tokens[n - 5].text);
    const auto usedKb = numberOf(tokens[n - 4].text);
    const auto availableKb = numberOf(tokens[n - 3].text);
    // Only the capacity may end in %, and all four figures must read, or no disk figure is set.
    if (!tokens[n - 2].text.ends_with('%') || !numberOf(tokens[n - 2].text) || !totalKb || !usedKb ||
        !availableKb || tokens[n - 5].text.ends_with('%') || tokens[n - 4].text.ends_with('%') ||
        tokens[n - 3].text.ends_with('%'))
        return;
    constexpr double KbPerGb = 1024.0 * 1024.0;
    snapshot.diskMount = labelText(tokens[n - 1].text);
    // Example: 104857600 total, 52428800 used and 47185920 available 1024-blocks give 100.0, 50.0
    // and 45.0 GiB, and 52428800 * 100 / 99614720 gives 52.6 percent.
    snapshot.diskTotalGb = oneDecimal(*totalKb / KbPerGb);
    snapshot.diskUsedGb = oneDecimal(*usedKb / KbPerGb);
    snapshot.diskAvailableGb = oneDecimal(*availableKb / KbPerGb);
    // As df counts it: of the space a user may fill (blocks reserved for root left out).
    if (*usedKb + *availableKb > 0)
        snapshot.diskUsedPercent = oneDecimal(*usedKb * 100 / (*usedKb + *availableKb));
}

// Column indexes found in the table's header; count is the header's token count.
struct ProcessColumns
{
    std::size_t count = 0;
    std::size_t pid = 0;
    std::size_t command = 0;
    std::optional<std::size_t> cpu;
    std::optional<std::size_t> memory;
};

std::optional<ProcessColumns> processColumns(std::string_view headerLine)
{
    const auto tokens = tokensOf(headerLine);
    ProcessColumns columns;
    columns.count = tokens.size();
    std::optional<std::size_t> pid;
    std::optional<std::size_t> command;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Names are compared in lower case, so "PID", "%CPU" and "COMMAND" match; a later match of
        // the same name wins.
        const std::string name = asciiLower(tokens[i].text);
        if (name == "pid")
            pid = i;
        else if (name == "%cpu" || name == "pcpu")
            columns.cpu = i;
        else if (name == "%mem" || name == "pmem")
            columns.memory = i;
        else if (name == "command" || name == "comm" || name == "cmd" || name == "args")
            command = i;
    }
    if (!pid || !command)
        return std::nullopt;
    columns.pid = *pid;
    columns.command = *command;
    return columns;
}

// A process table (`ps` or BusyBox `top`): the header names the columns; the command, when it is the last
// column, may hold blanks. Without a %CPU column the busiest processes cannot be told, and none are given.
std::vector<ProcessFigures> readProcesses(std::string_view table)
{
    std::vector<ProcessFigures> processes;
    std::optional<ProcessColumns> columns;
    for (std::string_view line : linesOf(table)) {
        if (!columns) {
            // A line without PID and command columns leaves columns empty, so the next line is
            // tried as the header and lines before it are skipped.
            columns = processColumns(line);
            continue;
        }
        const auto tokens = tokensOf(line);
        // Rows with fewer tokens than the header are skipped.
        if (tokens.size() < columns->count)
            continue;
        const auto pid = integerOf(tokens[columns->pid].text);
        const bool commandLast = columns->command + 1 == columns->count;
        // A last-column command is taken from its offset to the line's end, so "python3 app.py
        // --port 80" stays whole.
        const auto command = labelText(commandLast ? line.substr(tokens[columns->command].offset)
                                                   : tokens[columns->command].text);
        // Rows with pid 0 or an unreadable pid, or no command text, are skipped.
        if (!pid || *pid == 0 || !command)
            continue;
        ProcessFigures process {*pid, *command, std::nullopt, std::nullopt};
        if (columns->cpu)
            process.cpuPercent = numberOf(tokens[*columns->cpu].text);
        if (columns->memory)
            process.memoryPercent = numberOf(tokens[*columns->memory].text);
        processes.push_back(std::move(process));
    }
    // Rows were read, but without a header or a CPU column none are given.
    if (!columns || !columns->cpu)
        return {};
    // Busiest first, whatever order the host gave (a `ps` without sorting); unreadable figures last.
    std::stable_sort(processes.begin(), processes.end(),
                     [](const ProcessFigures &a, const ProcessFigures &b) {
                         // An unreadable CPU figure sorts as -1, below any real 0, and stable_sort
                         // keeps the host's order among equal figures.
                         return a.cpuPercent.value_or(-1) > b.cpuPercent.value_or(-1);
                     });
    if (processes.size() > TopProcessCount)
        processes.resize(TopProcessCount);
    return processes;
}

template<typename T> void put(nlohmann::json &object, const char *name, const std::optional<T> &value)
{
    // An empty figure leaves the key out rather than writing null.
    if (value)
        object[name] = *value;
}

} // namespace

std::optional<MonitorSnapshot> parseSnapshot(std::string_view output)
{
    const Sections sections = sectionsOf(output);
    // Without any section the output is not the script's; one section found is enough, and the
    // others stay empty.
    if (sections.empty())
        return std::nullopt;
    const auto text = [&](std::string_view name) { return sectionText(sections, name); };

    MonitorSnapshot snapshot;
    snapshot.hostname = firstLine(text(section::Hostname));
    snapshot.os = prettyName(text(section::OsRelease));
    snapshot.uptime = uptimeText(text(section::Uptime));
    snapshot.loadAverage = loadAverageText(text(section::LoadAverage));
    snapshot.cpuCores = cpuCores(text(section::CpuCores));
    readMemory(text(section::MemInfo), snapshot);
    readDisk(text(section::Disk), snapshot);
    snapshot.topProcesses = readProcesses(text(section::Processes));
    return snapshot;
}

nlohmann::json snapshotJson(const MonitorSnapshot &snapshot)
{
    // Created as an object, so a snapshot without figures serializes as {} rather than null.
    nlohmann::json data = nlohmann::json::object();
    put(data, "hostname", snapshot.hostname);
    put(data, "os", snapshot.os);
    put(data, "uptime", snapshot.uptime);
    put(data, "loadAverage", snapshot.loadAverage);
    put(data, "cpuCores", snapshot.cpuCores);
    put(data, "memoryUsedPercent", snapshot.memoryUsedPercent);
    put(data, "memoryUsedMb", snapshot.memoryUsedMb);
    put(data, "memoryTotalMb", snapshot.memoryTotalMb);
    put(data, "memoryAvailableMb", snapshot.memoryAvailableMb);
    put(data, "diskMount", snapshot.diskMount);
    put(data, "diskUsedPercent", snapshot.diskUsedPercent);
    put(data, "diskUsedGb", snapshot.diskUsedGb);
    put(data, "diskTotalGb", snapshot.diskTotalGb);
    put(data, "diskAvailableGb", snapshot.diskAvailableGb);
    // The topProcesses key is written only when at least one process was read.
    if (!snapshot.topProcesses.empty()) {
        nlohmann::json processes = nlohmann::json::array();
        for (const ProcessFigures &process : snapshot.topProcesses) {
            nlohmann::json entry {{"pid", process.pid}, {"command", process.command}};
            put(entry, "cpuPercent", process.cpuPercent);
            put(entry, "memoryPercent", process.memoryPercent);
            processes.push_back(std::move(entry));
        }
        data["topProcesses"] = std::move(processes);
    }
    return data;
}

} // namespace brivane::server::monitor
