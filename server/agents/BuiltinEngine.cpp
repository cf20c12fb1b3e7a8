/*
 * Answers a run without a language model. It sorts the question by keyword into one intent, runs a
 * fixed sequence of shell checks on the host through the run's tool calls, and builds a Markdown
 * report in the run's language from their output. Read-only checks go through Diagnosis::check;
 * changes (delete, restart, install, journal cleanup) are only proposed as executeCommand calls
 * with a reason, which the run may hold for the user instead of running. Diagnosis numbers the
 * rounds, so each batch of checks ends with a round_end event. Follow-up messages skip
 * classification and are answered from the outcome the service already gathered.
 */
#include "BuiltinEngine.h"

#include "AgentRun.h"
#include "CommandOutput.h"

#include <algorithm>
#include <regex>
#include <set>

namespace brivane::server::agents {

namespace {

// The order of the tests in intentOf, not this enum order, decides which intent a question gets;
// Unknown answers with the capabilities text.
enum class Intent {
    Delete,
    Restart,
    Install,
    CleanUp,
    Service,
    Disk,
    Memory,
    Cpu,
    Ports,
    Logs,
    Network,
    Containers,
    Overview,
    Unknown
};

// Lowers byte by byte; in the default C locale the bytes of multi-byte UTF-8 characters are all
// 0x80 or above and pass through unchanged, so Chinese text survives.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// ASCII words match only whole: "rm" matches "rm -r /tmp" but not "firmware". Boundaries are
// checked only at the ends of the needle, so "clean up" works as a phrase. Chinese words, whose
// first byte is 0x80 or above, match anywhere, since Chinese text has no word breaks. Callers pass
// lowered text, so needles must be lowercase.
bool mentions(const std::string &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        const std::string needle(word);
        // ASCII words as whole words; Chinese ones anywhere.
        if (static_cast<unsigned char>(needle[0]) >= 0x80) {
            if (text.find(needle) != std::string::npos)
                return true;
            continue;
        }
        std::size_t at = text.find(needle);
        while (at != std::string::npos) {
            const bool startOk = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
            const std::size_t end = at + needle.size();
            const bool endOk = end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
            if (startOk && endOk)
                return true;
            // The search restarts one byte later, so a later whole-word occurrence is still found
            // after an embedded one, as in "rmdir rm".
            at = text.find(needle, at + 1);
        }
    }
    return false;
}

// The first matching group wins, so words for changes beat words for symptoms: "nginx is down,
// restart it" gives Restart, not Service. "why did nginx stop" also gives Restart, so the report
// then proposes a restart.
Intent intentOf(const std::string &question)
{
    const std::string q = lower(question);
    if (mentions(q, {"delete", "remove", "rm", "删除", "删掉", "移除"}))
        return Intent::Delete;
    if (mentions(q, {"restart", "reload", "start", "stop", "重启", "启动", "停止", "拉起"}))
        return Intent::Restart;
    if (mentions(q, {"install", "安装"}))
        return Intent::Install;
    if (mentions(q, {"clean", "cleanup", "clean up", "free up", "清理", "清空", "释放空间"}))
        return Intent::CleanUp;
    if (mentions(q, {"down",    "not running", "stopped",     "dead",        "failed",   "failing", "crash",
                     "crashed", "crashing",    "unreachable", "not working", "挂了",     "挂掉",    "宕机",
                     "没运行",  "没有运行",    "起不来",      "启动失败",    "无法访问", "不工作",  "异常"}))
        return Intent::Service;
    if (mentions(q,
                 {"disk", "space", "full", "storage", "inode", "inodes", "df", "磁盘", "硬盘", "空间", "存储",
                  "满了"}))
        return Intent::Disk;
    if (mentions(q, {"memory", "ram", "oom", "swap", "内存", "交换"}))
        return Intent::Memory;
    if (mentions(q, {"cpu", "load", "slow", "busy", "负载", "卡", "慢", "占用高"}))
        return Intent::Cpu;
    if (mentions(q, {"port", "ports", "listen", "listening", "端口", "监听"}))
        return Intent::Ports;
    if (mentions(q, {"log", "logs", "error", "errors", "日志", "报错", "错误"}))
        return Intent::Logs;
    if (mentions(q,
                 {"network", "ping", "reach", "reachable", "dns", "internet", "connectivity", "网络",
                  "连不上", "不通", "联网", "解析"}))
        return Intent::Network;
    if (mentions(q, {"docker", "container", "containers", "podman", "容器"}))
        return Intent::Containers;
    if (mentions(
            q, {"status", "health", "check", "overview", "inspect", "状态", "检查", "巡检", "健康", "概况"}))
        return Intent::Overview;
    return Intent::Unknown;
}

// What a command printed, without the exit-status note the runner adds.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines = nonEmptyLines(text);
    // The runner appends a line starting with "[exit status"; dropping it keeps that line out of
    // the parsed tables and the code blocks.
    std::erase_if(lines, [](const std::string &line) { return line.rfind("[exit status", 0) == 0; });
    return lines;
}

// POSIX single quoting: each ' becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s' and the shell expands nothing inside.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

// Keeps the last maxLines lines, where the newest output is: 30 lines with the default 25 lose the
// first 5.
std::string codeBlock(const std::string &text, std::size_t maxLines = 25)
{
    auto lines = linesOf(text);
    if (lines.size() > maxLines)
        lines.erase(lines.begin(), lines.end() - static_cast<long>(maxLines));
    std::string block = "```\n";
    for (const std::string &line : lines)
        block += line + "\n";
    return block + "```\n";
}

// Names that are pasted unquoted into systemctl, journalctl and ps commands must pass this test: 1
// to 128 letters, digits or @._:+-, so no spaces or shell metacharacters reach the shell.
bool safeName(const std::string &name)
{
    static const std::regex pattern("^[A-Za-z0-9@._:+-]{1,128}$");
    return std::regex_match(name, pattern);
}

struct Filesystem
{
    std::string device;
    std::string size;
    std::string used;
    std::string available;
    int percent = 0;
    std::string mount;
};

// Reads df -hP rows. A row needs at least six fields with a use value ending in '%'; the "Use%"
// header passes that test but fails stoi and is skipped. Pseudo filesystems are skipped by device
// name, and system mount points by prefix.
std::vector<Filesystem> filesystemsFrom(const std::string &dfOutput)
{
    static const std::set<std::string> virtualKinds = {"tmpfs",    "devtmpfs", "udev",   "proc",
                                                       "sysfs",    "shm",      "none",   "squashfs",
                                                       "efivarfs", "cgroup",   "cgroup2"};
    std::vector<Filesystem> filesystems;
    for (const std::string &line : linesOf(dfOutput)) {
        const auto fields = fieldsOf(line);
        if (fields.size() < 6 || fields[4].empty() || fields[4].back() != '%' ||
            virtualKinds.count(fields[0]))
            continue;
        Filesystem fs {fields[0], fields[1], fields[2], fields[3], 0, fields[5]};
        try {
            fs.percent = std::stoi(fields[4]);
        } catch (...) {
            continue;
        }
        // rfind(prefix, 0) is a starts-with test on the mount point.
        if (fs.mount.rfind("/dev", 0) == 0 || fs.mount.rfind("/proc", 0) == 0 ||
            fs.mount.rfind("/sys", 0) == 0 || fs.mount.rfind("/run", 0) == 0 ||
            fs.mount.rfind("/etc/", 0) == 0)
            continue;
        filesystems.push_back(fs);
    }
    return filesystems;
}

// The words of the question that could name a program or unit ("nginx", "mysql"), never run anywhere.
std::vector<std::string> candidateNames(const std::string &question)
{
    // Tokens start with a letter and are 2 to 64 characters long; trailing dots and dashes are cut
    // before the length and common-word test. "Why is nginx down?" yields just "nginx". Order of
    // appearance is kept, and findService tries the names in that order.
    static const std::set<std::string> common = {
        "the",     "is",      "are",    "was",     "not",     "down",    "running", "why",   "what",
        "how",     "service", "server", "process", "my",      "it",      "its",     "and",   "or",
        "a",       "an",      "of",     "on",      "in",      "to",      "please",  "check", "restart",
        "start",   "stop",    "reload", "failed",  "failing", "crashed", "crash",   "dead",  "stopped",
        "working", "doesn",   "does",   "can",     "t",       "won",     "cannot",  "again", "keeps",
        "after",   "unit",    "daemon", "up",      "host",    "machine", "app"};
    std::vector<std::string> names;
    static const std::regex word("[A-Za-z][A-Za-z0-9@._+-]{1,63}");
    const std::string text = lower(question);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        std::string name = it->str();
        while (!name.empty() && (name.back() == '.' || name.back() == '-'))
            name.pop_back();
        if (name.size() >= 2 && !common.count(name))
            names.push_back(name);
    }
    return names;
}

// Cuts the text after the last dot: "nginx.service" gives "nginx" and "php8.1-fpm.service" gives
// "php8.1-fpm"; a name without a dot stays whole.
std::string unitBase(const std::string &unit)
{
    const std::size_t dot = unit.rfind('.');
    return dot == std::string::npos ? unit : unit.substr(0, dot);
}

// Binds one run to one report and numbers its rounds.
class Diagnosis
{
public:
    explicit Diagnosis(AgentRun &run) : m_run(run) { }

    // Runs one read-only command as a tool call.
    ToolOutcome check(const std::string &command)
    {
        return m_run.callTool("executeCommand", {{"command", command}});
    }
    // The pre-increment makes the first round report step 1, the next step 2, and so on.
    void round(bool more) { m_run.endRound(++m_round, more); }
    void propose(const std::string &command, const std::string &reason)
    {
        m_run.callTool("executeCommand", {{"command", command}, {"reason", reason}});
    }
    // For a command that may ask for a password: only the user, in the terminal, can answer it.
    void proposeInTerminal(const std::string &command, const std::string &reason)
    {
        m_run.callTool("executeCommand", {{"command", command}, {"reason", reason}, {"inTerminal", true}});
    }
    AgentRun &run() { return m_run; }

private:
    AgentRun &m_run;
    int m_round = 0;
};

std::string say(AgentRun &run, std::string_view english, std::string_view chinese)
{
    return run.say(english, chinese);
}

// Runs two rounds: df and inode usage, then du and find on the fullest mount. A cancel between
// them returns an empty report. Filesystems are sorted by use, descending; 90% or more gets a
// warning mark and a bold note, 80% or more a milder note. For example, /var at 93% is reported as
// nearly full.
std::string diskReport(Diagnosis &d, bool proposeCleanUp)
{
    AgentRun &run = d.run();
    const ToolOutcome df = d.check("df -hP");
    const ToolOutcome inodes = d.check("df -iP");
    d.round(true);
    if (run.cancelled())
        return {};
    auto filesystems = filesystemsFrom(df.output);
    if (filesystems.empty())
        return say(run, "I could not read the disk usage of the server:\n\n",
                   "无法读取服务器的磁盘使用情况：\n\n") +
            codeBlock(df.output);
    std::sort(filesystems.begin(), filesystems.end(),
              [](const Filesystem &a, const Filesystem &b) { return a.percent > b.percent; });
    const Filesystem &fullest = filesystems.front();
    std::string report = say(run, "## Disk usage\n\n", "## 磁盘使用情况\n\n");
    report += say(run, "| Mount | Size | Used | Free | Use |\n|---|---|---|---|---|\n",
                  "| 挂载点 | 容量 | 已用 | 可用 | 使用率 |\n|---|---|---|---|---|\n");
    for (const Filesystem &fs : filesystems)
        report += "| `" + fs.mount + "` | " + fs.size + " | " + fs.used + " | " + fs.available + " | " +
            std::to_string(fs.percent) + "%" + (fs.percent >= 90 ? " ⚠" : "") + " |\n";
    report += "\n";
    if (fullest.percent >= 90)
        report += say(
            run, "**`" + fullest.mount + "` is nearly full (" + std::to_string(fullest.percent) + "%).** ",
            "**`" + fullest.mount + "` 几乎已满（" + std::to_string(fullest.percent) + "%）。** ");
    else if (fullest.percent >= 80)
        report +=
            say(run, "`" + fullest.mount + "` is getting full (" + std::to_string(fullest.percent) + "%). ",
                "`" + fullest.mount + "` 使用率偏高（" + std::to_string(fullest.percent) + "%）。");
    else
        report += say(run,
                      "No filesystem is close to full; the fullest is `" + fullest.mount + "` at " +
                          std::to_string(fullest.percent) + "%. ",
                      "没有接近写满的文件系统；使用率最高的是 `" + fullest.mount + "`（" +
                          std::to_string(fullest.percent) + "%）。");
    for (const std::string &line : linesOf(inodes.output)) {
        const auto fields = fieldsOf(line);
        // Inode rows are matched to the fullest mount; a "-" (no inode count) and the "IUse%"
        // header are skipped, and an unparsable value stays 0, so no note is added.
        if (fields.size() >= 6 && fields[5] == fullest.mount && fields[4] != "-" && fields[4] != "IUse%") {
            int percent = 0;
            try {
                percent = std::stoi(fields[4]);
            } catch (...) {
            }
            if (percent >= 80)
                report += say(
                    run, "Inodes are " + fields[4] + " used there: many small files can fill a disk too. ",
                    "该处 inode 已用 " + fields[4] + "：大量小文件同样会占满磁盘。");
        }
    }
    report += "\n\n";
    // The mount point comes from the host's own df output.
    const ToolOutcome biggest = d.check("timeout -k 2 10 du -xh --max-depth=1 " + quoted(fullest.mount) +
                                        " 2>/dev/null | sort -rh | head -12");
    // Like the du scan, timeout -k 2 10 stops the scan after 10 s and kills it 2 s later, so a
    // huge tree cannot stall the run; -xdev and -x keep both scans on that one filesystem.
    const ToolOutcome files =
        d.check("timeout -k 2 10 find " + quoted(fullest.mount) +
                " -xdev -type f -size +100M -printf '%s\\t%p\\n' 2>/dev/null | sort -rn | head -8");
    d.round(false);
    const auto dirs = linesOf(biggest.output);
    if (!dirs.empty()) {
        report += say(run, "### Biggest directories under `" + fullest.mount + "`\n\n",
                      "### `" + fullest.mount + "` 下最大的目录\n\n");
        for (const std::string &line : dirs) {
            const auto fields = fieldsOf(line);
            // du prints a size and then a path; the path is cut from the original line after the
            // size field, so a path containing spaces stays whole.
            if (fields.size() >= 2)
                report +=
                    "- `" + line.substr(line.find(fields[1], fields[0].size())) + "` — " + fields[0] + "\n";
        }
        report += "\n";
    }
    const auto big = linesOf(files.output);
    if (!big.empty()) {
        report += say(run, "### Files larger than 100 MB\n\n", "### 大于 100 MB 的文件\n\n");
        for (const std::string &line : big) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            // find printed bytes, a tab and the path; bytes become GiB with one decimal
            // (1610612736 gives "1.5 GB"), and an unparsable size shows as "0.0 GB".
            double bytes = 0;
            try {
                bytes = std::stod(line.substr(0, tab));
            } catch (...) {
            }
            char size[32];
            std::snprintf(size, sizeof size, "%.1f GB", bytes / (1024.0 * 1024 * 1024));
            report += "- `" + line.substr(tab + 1) + "` — " + size + "\n";
        }
        report += "\n";
    }
    report += say(
        run,
        "Usual places to free space: old logs (`/var/log`, `journalctl --vacuum-size=200M`), package caches "
        "(`apt-get clean`), unused container images (`docker image prune`). Tell me what to clean and I "
        "will prepare the command for your approval.",
        "常见的释放空间方式：清理旧日志（`/var/log`、`journalctl --vacuum-size=200M`）、软件包缓存"
        "（`apt-get clean`）、无用的容器镜像（`docker image "
        "prune`）。告诉我要清理什么，我会生成命令供你确认。");
    // Only the cleanup intent turns the advice into a proposed command; the disk intent only
    // reports.
    if (proposeCleanUp)
        d.propose("journalctl --vacuum-size=200M",
                  say(run, "Shrinks the system journal to 200 MB.", "将系统日志压缩到 200 MB。"));
    return report;
}

// One round. The share of available memory is 100 × available / total, truncated: 612 of 7963 MB
// gives 7, which is under 10 and adds the OOM warning. On the Mem: line of free -m, column 6 is
// "available".
std::string memoryReport(Diagnosis &d)
{
    AgentRun &run = d.run();
    const ToolOutcome free = d.check("free -m");
    const ToolOutcome top = d.check("ps -eo pid,user,%mem,rss,comm --sort=-%mem | head -8");
    d.round(false);
    std::string report = say(run, "## Memory\n\n", "## 内存\n\n");
    for (const std::string &line : linesOf(free.output)) {
        const auto fields = fieldsOf(line);
        if (fields.size() >= 7 && fields[0] == "Mem:") {
            const double total = std::stod(fields[1]);
            const double available = std::stod(fields[6]);
            const int percent = total > 0 ? static_cast<int>(100 * available / total) : 0;
            report += say(run,
                          "Total **" + fields[1] + " MB**, used " + fields[2] + " MB, available **" +
                              fields[6] + " MB** (" + std::to_string(percent) + "%).\n",
                          "总计 **" + fields[1] + " MB**，已用 " + fields[2] + " MB，可用 **" + fields[6] +
                              " MB**（" + std::to_string(percent) + "%）。\n");
            if (percent < 10)
                report += say(
                    run, "\n**Memory is nearly exhausted**: the kernel may start killing processes (OOM).\n",
                    "\n**内存几乎耗尽**：内核可能开始杀进程（OOM）。\n");
        } else if (fields.size() >= 3 && fields[0] == "Swap:") {
            report += say(run, "Swap: " + fields[2] + " of " + fields[1] + " MB used.\n",
                          "交换分区：已用 " + fields[2] + " / " + fields[1] + " MB。\n");
        }
    }
    report += say(run, "\n### Processes using the most memory\n\n", "\n### 占用内存最多的进程\n\n") +
        codeBlock(top.output, 10);
    return report;
}

// Load per core is the 1-minute load divided by nproc: 6.40 on 4 cores gives 1.60, which counts as
// overloaded. An unparsable nproc leaves the count at 1, and max(1, …) keeps it from being 0.
std::string cpuReport(Diagnosis &d)
{
    AgentRun &run = d.run();
    const ToolOutcome load = d.check("cat /proc/loadavg");
    const ToolOutcome cores = d.check("nproc");
    const ToolOutcome top = d.check("ps -eo pid,user,%cpu,%mem,etime,comm --sort=-%cpu | head -8");
    d.round(false);
    std::string report = say(run, "## CPU and load\n\n", "## CPU 与负载\n\n");
    const auto fields = fieldsOf(load.output);
    int count = 1;
    try {
        count = std::max(1, std::stoi(cores.output));
    } catch (...) {
    }
    if (fields.size() >= 3) {
        double one = 0;
        try {
            one = std::stod(fields[0]);
        } catch (...) {
        }
        char perCore[32];
        std::snprintf(perCore, sizeof perCore, "%.2f", one / count);
        report +=
            say(run,
                "Load average " + fields[0] + " / " + fields[1] + " / " + fields[2] + " (1/5/15 min) on " +
                    std::to_string(count) + " cores: **" + perCore + " per core**. ",
                "平均负载 " + fields[0] + " / " + fields[1] + " / " + fields[2] + "（1/5/15 分钟），" +
                    std::to_string(count) + " 个核心：**每核 " + perCore + "**。");
        report += one / count > 1.0 ? say(run, "The CPU is overloaded.\n", "CPU 已过载。\n")
                                    : say(run, "The CPU has headroom.\n", "CPU 仍有余量。\n");
    }
    report += say(run, "\n### Busiest processes\n\n", "\n### 最繁忙的进程\n\n") + codeBlock(top.output, 10);
    return report;
}

struct ServiceFinding
{
    std::string unit; // from the host's unit list
    std::string process; // from the host's process list
};

// Tries each name in order, first against the running-unit list and then against the installed
// unit files, skipping a listing whose command failed or exited non-zero. A unit matches when its
// lowered base equals the name, the name plus "d" ("ssh" finds sshd.service), or starts with the
// name plus "@" (a template instance). Process names match in the same way, with "name:" in place
// of "@". The search stops at the first name with any match; unit and process may both be set.
ServiceFinding findService(Diagnosis &d, const std::vector<std::string> &names)
{
    ServiceFinding finding;
    const ToolOutcome units =
        d.check("systemctl list-units --type=service --all --no-legend --plain --no-pager");
    const ToolOutcome files = d.check("systemctl list-unit-files --type=service --no-legend --no-pager");
    const ToolOutcome processes = d.check("ps -eo comm=");
    for (const std::string &name : names) {
        for (const ToolOutcome *listing : {&units, &files}) {
            if (!listing->ran || listing->exitStatus != 0)
                continue;
            for (const std::string &line : linesOf(listing->output)) {
                const auto fields = fieldsOf(line);
                if (fields.empty())
                    continue;
                const std::string unit = fields[0];
                const std::string base = lower(unitBase(unit));
                if ((base == name || base == name + "d" || base.rfind(name + "@", 0) == 0) &&
                    safeName(unit)) {
                    finding.unit = unit;
                    break;
                }
            }
            if (!finding.unit.empty())
                break;
        }
        for (const std::string &line : linesOf(processes.output)) {
            const auto fields = fieldsOf(line);
            const std::string comm = lower(fields.empty() ? "" : fields[0]);
            if ((comm == name || comm == name + "d" || comm.rfind(name + ":", 0) == 0) && safeName(comm)) {
                finding.process = comm;
                break;
            }
        }
        if (!finding.unit.empty() || !finding.process.empty())
            break;
    }
    return finding;
}

// The first round only locates the service. With nothing found, the report lists the listening
// ports; with a unit, it shows status and the last journal lines; with only a process, it shows ps
// details and notes there is no unit to restart.
std::string serviceReport(Diagnosis &d, const std::string &question, bool proposeRestart)
{
    AgentRun &run = d.run();
    const auto names = candidateNames(question);
    const ServiceFinding found = findService(d, names);
    d.round(true);
    if (run.cancelled())
        return {};
    // The first candidate name, or "?" when the question gave none, names the service in the
    // not-found report.
    const std::string asked = names.empty() ? std::string("?") : names.front();
    if (found.unit.empty() && found.process.empty()) {
        const ToolOutcome ports = d.check("ss -ltnp 2>/dev/null || netstat -ltnp 2>/dev/null");
        d.round(false);
        std::string report =
            say(run, "## `" + asked + "` is not running\n\n", "## `" + asked + "` 没有在运行\n\n");
        report +=
            say(run,
                "No process named `" + asked +
                    "` runs on the server, and no systemd service of that name "
                    "is known (checked the unit list, the installed unit files and the process list).\n\n",
                "服务器上没有名为 `" + asked +
                    "` 的进程，也没有同名的 systemd 服务（已检查单元列表、"
                    "已安装的单元文件和进程列表）。\n\n");
        report += say(run,
                      "It is probably not installed on this host, or it runs under another name. Listening "
                      "ports right now:\n\n",
                      "它可能没有安装在这台主机上，或者以其他名称运行。当前监听的端口：\n\n") +
            codeBlock(ports.output, 20);
        return report;
    }
    std::string report;
    if (!found.unit.empty()) {
        const ToolOutcome status = d.check("systemctl status " + found.unit + " --no-pager -l -n 0");
        const ToolOutcome log = d.check("journalctl -u " + found.unit + " -n 30 --no-pager");
        std::string active;
        for (const std::string &line : linesOf(status.output)) {
            const std::size_t at = line.find("Active:");
            if (at != std::string::npos)
                active = line.substr(at + 7);
        }
        // Leading spaces are trimmed: "     Active: active (running) since …" gives "active
        // (running) since …", which counts as running.
        const std::string trimmedActive = active.empty() ? "" : active.substr(active.find_first_not_of(' '));
        const bool running = trimmedActive.rfind("active (running)", 0) == 0;
        // nginx also gets a config test, shown to the user as its own tool call; its output is not
        // parsed into the report.
        if (lower(unitBase(found.unit)) == "nginx")
            d.check("nginx -t");
        d.round(false);
        report += say(run, "## `" + found.unit + "`\n\n", "## `" + found.unit + "`\n\n");
        report += say(run, "State: **" + (trimmedActive.empty() ? "unknown" : trimmedActive) + "**\n\n",
                      "状态：**" + (trimmedActive.empty() ? "未知" : trimmedActive) + "**\n\n");
        report += say(run, "Last log lines:\n\n", "最近的日志：\n\n") + codeBlock(log.output, 15);
        // A stopped unit always gets a restart proposal; a running one gets it only when the
        // question asked for a restart.
        if (!running) {
            report +=
                say(run,
                    "\nThe service is not running. Fix the cause shown in the log first; then restart it "
                    "with the command below once you approve it.\n",
                    "\n该服务没有运行。请先根据日志排除原因，然后确认执行下面的命令重启它。\n");
            d.propose("systemctl restart " + found.unit,
                      say(run, "Restarts " + found.unit + ".", "重启 " + found.unit + "。"));
        } else if (proposeRestart) {
            d.propose("systemctl restart " + found.unit,
                      say(run, "Restarts " + found.unit + ".", "重启 " + found.unit + "。"));
        }
        return report;
    }
    const ToolOutcome process = d.check("ps -C " + found.process + " -o pid,user,etime,%cpu,%mem,args");
    d.round(false);
    report +=
        say(run, "## `" + found.process + "` is running\n\n", "## `" + found.process + "` 正在运行\n\n") +
        codeBlock(process.output, 10);
    report += say(run, "\nIt is not managed by systemd here, so it has no unit to restart.\n",
                  "\n它不受 systemd 管理，因此没有可重启的单元。\n");
    return report;
}

// Runs each command in turn and shows it with the last 30 lines of its output, all in one round.
std::string listingReport(Diagnosis &d, const std::string &title, const std::vector<std::string> &commands)
{
    std::string report = "## " + title + "\n\n";
    for (const std::string &command : commands) {
        const ToolOutcome outcome = d.check(command);
        report += "`" + command + "`\n\n" + codeBlock(outcome.output, 30) + "\n";
    }
    d.round(false);
    return report;
}

// Two rounds: interfaces, routes and resolver first, then the gateway ping and a name lookup. The
// gateway is the address after "default via" in the route table, pinged twice with a 2 s wait;
// exit status 0 means reachable. Name resolution counts as working when getent finds the public
// host and exits 0.
std::string networkReport(Diagnosis &d)
{
    AgentRun &run = d.run();
    const ToolOutcome addresses = d.check("ip -brief addr");
    const ToolOutcome routes = d.check("ip route");
    const ToolOutcome resolver = d.check("cat /etc/resolv.conf");
    d.round(true);
    std::string report = say(run, "## Network\n\n", "## 网络\n\n");
    report += say(run, "Interfaces:\n\n", "网卡：\n\n") + codeBlock(addresses.output, 15);
    static const std::regex gatewayPattern(R"(default via ([0-9a-fA-F:.]+))");
    std::smatch match;
    if (std::regex_search(routes.output, match, gatewayPattern)) {
        const ToolOutcome ping = d.check("ping -c 2 -W 2 " + match[1].str());
        report +=
            say(run,
                "\nDefault gateway `" + match[1].str() + "`: ", "\n默认网关 `" + match[1].str() + "`：") +
            (ping.exitStatus == 0 ? say(run, "reachable.\n", "可达。\n")
                                  : say(run, "**not reachable**.\n", "**不可达**。\n"));
    } else {
        report += say(run, "\n**There is no default route**: the server cannot reach other networks.\n",
                      "\n**没有默认路由**：服务器无法访问其他网络。\n");
    }
    const ToolOutcome dns = d.check("getent hosts debian.org");
    d.round(false);
    report += say(run, "Name resolution: ", "域名解析：") +
        (dns.exitStatus == 0 ? say(run, "works.\n", "正常。\n") : say(run, "**fails**.\n", "**失败**。\n"));
    report += say(run, "\nResolvers:\n\n", "\nDNS 配置：\n\n") + codeBlock(resolver.output, 10);
    return report;
}

// Shown for unrecognised questions and, after a hint, when no terminal is attached; it lists the
// intents intentOf knows.
std::string capabilities(AgentRun &run)
{
    return run.say(
        "I am the built-in operations assistant; no language model is configured for this service. I can "
        "look "
        "into:\n\n- **disk space** (\"why is the disk full?\")\n- **memory** and **CPU / load**\n- a "
        "**service that "
        "is down** (\"nginx is down\")\n- **listening ports**, **recent errors in the logs**, **network "
        "reachability**, **containers**\n- a general **status check**\n\nRequests to change something "
        "(restart, "
        "delete, clean up, install) become a command that waits for your approval.\n\nFor free-form "
        "questions, "
        "connect a model: start `brivane-server` with `--model-base-url` (any chat-completions endpoint, "
        "e.g. "
        "`http://127.0.0.1:11434/v1` for Ollama), `--model-name` and, when the provider needs one, "
        "`--model-api-key-file`.",
        "我是内置的运维助手；本服务尚未配置语言模型。我可以排查：\n\n- **磁盘空间**（“磁盘为什么满了？”）\n"
        "- **内存**与 **CPU / 负载**\n- **服务挂了**（“nginx 挂了”）\n- **监听端口**、**日志中的近期错误**、"
        "**网络连通性**、**容器**\n- "
        "整体**状态巡检**\n\n需要修改服务器的请求（重启、删除、清理、安装）会生成一条"
        "命令，等待你确认后才执行。\n\n如需自由提问，请连接模型：启动 `brivane-server` 时加上 "
        "`--model-base-url`"
        "（任何 chat-completions 接口，例如 Ollama 的 "
        "`http://127.0.0.1:11434/v1`）、`--model-name`，以及需要时的 "
        "`--model-api-key-file`。");
}

// A confirmation with no outcome means the service found no matching open approval, or it was
// manual-only, so nothing ran. A confirmation that ran reports the command and the last 30 lines
// of its output, worded by the failed flag. ManualDone and StdinSent read 40 terminal lines and
// note when the terminal still waits for input.
void finishFollowUp(AgentRun &run, const RunInput &input)
{
    const FollowUp &followUp = *input.followUp;
    switch (followUp.kind) {
    case FollowUpKind::Confirm: {
        if (!input.confirmedRun) {
            run.finish(run.say(
                "This command has no open approval in this conversation (it was never proposed "
                "here, or it ran already), so nothing was run.",
                "该命令在本会话中没有待确认的审批（从未提出过，或已经执行过），因此没有执行任何操作。"));
            return;
        }
        const ToolOutcome &outcome = *input.confirmedRun;
        std::string answer = outcome.failed
            ? run.say("The command ran but did not succeed:\n\n", "命令已执行，但没有成功：\n\n")
            : run.say("Done. The command ran successfully:\n\n", "已完成，命令执行成功：\n\n");
        answer += "```bash\n" + followUp.command + "\n```\n\n" + codeBlock(outcome.output, 30);
        run.endRound(1, false);
        run.finish(answer);
        return;
    }
    case FollowUpKind::Cancel:
        run.finish(run.say("Understood: nothing was run.", "好的，没有执行任何操作。"));
        return;
    case FollowUpKind::ManualDone:
    case FollowUpKind::StdinSent: {
        const ToolOutcome screen = run.callTool("readTerminal", {{"lines", 40}});
        run.endRound(1, false);
        run.finish(
            run.say("The terminal now shows:\n\n", "终端当前显示：\n\n") + codeBlock(screen.output, 40) +
            (screen.waitsForUser ? run.say("\nIt still waits for input.", "\n终端仍在等待输入。") : ""));
        return;
    }
    }
}

std::optional<std::string> pathIn(const std::string &question)
{
    // Finds the first path starting with / or ~/, at the start of the text or after whitespace, a
    // backtick or a double quote, and runs to the next one of these: "remove /tmp/old-build
    // please" gives "/tmp/old-build".
    static const std::regex path(R"((^|\s|`|")((/|~/)[^\s`"]*))");
    std::smatch match;
    if (std::regex_search(question, match, path))
        return match[2].str();
    return std::nullopt;
}

} // namespace

std::string BuiltinEngine::displayName() const
{
    return "Brivane Ops (built-in engine, no model configured)";
}

// Follow-ups are handled first, then unknown questions, then runs without a terminal, since every
// check runs on the host behind that terminal. setText shows an interim line before the first
// check.
void BuiltinEngine::run(AgentRun &run, const RunInput &input)
{
    if (input.followUp) {
        finishFollowUp(run, input);
        return;
    }
    const std::string &question = run.setup().question;
    const Intent intent = intentOf(question);
    if (intent == Intent::Unknown) {
        run.finish(capabilities(run));
        return;
    }
    if (!run.hasTerminal()) {
        run.finish(
            run.say("Open an SSH terminal to the server first: I run my checks on the host behind it.\n\n",
                    "请先打开到服务器的 SSH 终端：我会在该终端所在的主机上执行检查。\n\n") +
            capabilities(run));
        return;
    }
    run.setText(run.say("Checking the server…", "正在检查服务器……"));
    Diagnosis d(run);
    std::string answer;
    switch (intent) {
    case Intent::Delete: {
        // Nothing is checked first: the path is quoted, proposed as one rm -r command and closed
        // in a single round.
        const auto path = pathIn(question);
        if (!path) {
            answer = run.say("Tell me the exact path to delete (for example `/tmp/old-build`).",
                             "请告诉我要删除的确切路径（例如 `/tmp/old-build`）。");
            break;
        }
        // Shown on the approval card exactly as it would run; it runs only when the user confirms.
        d.propose(
            "rm -r -- " + quoted(*path),
            run.say("Deletes " + *path + " and everything in it.", "删除 " + *path + " 及其全部内容。"));
        d.round(false);
        answer = run.say("Deleting `" + *path +
                             "` needs your approval. Check the command on the card; nothing "
                             "has been deleted yet.",
                         "删除 `" + *path + "` 需要你的确认。请核对卡片上的命令；目前还没有删除任何内容。");
        break;
    }
    case Intent::Restart:
        answer = serviceReport(d, question, true);
        break;
    case Intent::Install: {
        // Matches on the lowered question: "install htop" fills group 1 and "安装 htop" fills group
        // 2 with "htop"; a name starts with a letter or digit and is at most 63 characters.
        static const std::regex package(
            R"(install\s+([a-z0-9][a-z0-9+.-]{0,62})|安装\s*([a-z0-9][a-z0-9+.-]{0,62}))");
        std::smatch match;
        const std::string q = lower(question);
        if (!std::regex_search(q, match, package)) {
            answer = run.say("Tell me the package name to install.", "请告诉我要安装的软件包名称。");
            break;
        }
        const std::string name = match[1].matched ? match[1].str() : match[2].str();
        // serverPreflight's output is parsed as JSON for the package manager and root status;
        // output that does not parse leaves the manager empty, which ends with the
        // no-package-manager answer.
        const ToolOutcome survey = run.callTool("serverPreflight", nlohmann::json::object());
        std::string manager;
        bool root = false;
        try {
            const auto facts = nlohmann::json::parse(survey.output);
            manager = facts.value("packageManager", "");
            root = facts.value("runsAsRoot", false);
        } catch (...) {
        }
        d.round(true);
        if (manager.empty()) {
            answer =
                run.say("I could not find a package manager on this host.", "在这台主机上找不到包管理器。");
            break;
        }
        // apk takes "add", pacman "-S --noconfirm", any other manager "install -y". On a non-root
        // host with apt this proposes sudo apt install -y 'htop' in the terminal, so sudo can ask
        // for a password there.
        const std::string verb = manager == "apk" ? " add "
            : manager == "pacman"                 ? " -S --noconfirm "
                                                  : " install -y ";
        const std::string why = run.say("Installs the package " + name + " with " + manager + ".",
                                        "使用 " + manager + " 安装软件包 " + name + "。");
        if (root)
            d.propose(manager + verb + quoted(name), why);
        else
            d.proposeInTerminal("sudo " + manager + verb + quoted(name), why);
        d.round(false);
        answer = root ? run.say("Installing `" + name + "` needs your approval; the command is on the card.",
                                "安装 `" + name + "` 需要你的确认，命令见卡片。")
                      : run.say("Installing `" + name +
                                    "` needs root: run the command on the card in your terminal, where sudo can "
                                    "ask for your password.",
                                "安装 `" + name + "` 需要 root 权限：请在终端中执行卡片上的命令，sudo 会在那里询问密码。");
        break;
    }
    case Intent::CleanUp:
        answer = diskReport(d, true);
        break;
    case Intent::Service:
        answer = serviceReport(d, question, false);
        break;
    case Intent::Disk:
        answer = diskReport(d, false);
        break;
    case Intent::Memory:
        answer = memoryReport(d);
        break;
    case Intent::Cpu:
        answer = cpuReport(d);
        break;
    case Intent::Ports:
        answer = listingReport(d, run.say("Listening ports", "监听端口"),
                               {"ss -ltnup 2>/dev/null || netstat -ltnup 2>/dev/null"});
        break;
    case Intent::Logs:
        answer =
            listingReport(d, run.say("Recent errors", "近期错误"),
                          {"journalctl -p err -n 30 --no-pager 2>/dev/null || tail -n 400 /var/log/syslog "
                           "/var/log/messages 2>/dev/null | grep -iE 'error|fail|crit' | tail -n 30"});
        break;
    case Intent::Network:
        answer = networkReport(d);
        break;
    case Intent::Containers:
        answer = listingReport(d, run.say("Containers", "容器"),
                               {"docker ps -a --format '{{.Names}}\\t{{.Status}}\\t{{.Image}}' 2>&1 || "
                                "podman ps -a 2>&1"});
        break;
    case Intent::Overview:
        answer =
            listingReport(d, run.say("Server status", "服务器状态"),
                          {"uptime", "free -m", "df -hP", "ss -ltn 2>/dev/null || netstat -ltn 2>/dev/null"});
        break;
    case Intent::Unknown:
        break;
    }
    // A cancelled run returns without finishing; the service then closes it with the text set so
    // far and a stopped note.
    if (run.cancelled())
        return;
    run.setText(answer);
    run.finish(answer);
}

} // namespace brivane::server::agents
