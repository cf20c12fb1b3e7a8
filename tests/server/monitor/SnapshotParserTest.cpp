// The snapshot parser against outputs captured from different hosts: every figure that can be read, and only
// those, whatever the other sections hold.
#include "monitor/SnapshotParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

using namespace brivane::server::monitor;

namespace {

// The script's output for the given sections, framed as the script frames them.
std::string scriptOutput(const std::vector<std::pair<std::string, std::string>> &sections)
{
    // Each section is a newline, a header line and then its body, e.g. {"hostname", "web-01\n"}
    // gives "\n@@brivane-monitor hostname@@\nweb-01\n".
    std::string output;
    for (const auto &[name, body] : sections)
        output += "\n@@brivane-monitor " + name + "@@\n" + body;
    return output;
}

nlohmann::json parsed(const std::string &output)
{
    const auto snapshot = parseSnapshot(output);
    // Yields null JSON when parseSnapshot finds no snapshot, so a case can tell "no snapshot"
    // apart from an empty object.
    return snapshot ? snapshotJson(*snapshot) : nlohmann::json();
}

// Figures are in kB and become MB by dividing by 1024. Total 8000000 gives 7812.5 and available
// 6000000 gives 5859.375, shown as 5859.4. Used is total minus available, 2000000 kB or 1953.1 MB,
// which is 25.0 percent.
const std::string DebianMeminfo = "MemTotal:        8000000 kB\n"
                                  "MemFree:         1000000 kB\n"
                                  "MemAvailable:    6000000 kB\n"
                                  "Buffers:          100000 kB\n"
                                  "Cached:          2000000 kB\n"
                                  "SwapCached:            0 kB\n"
                                  "HugePages_Total:       0\n"
                                  "Hugepagesize:       2048 kB\n";

// The greeting before the first header is ignored. Uptime 273912.47 s is 3 days (259200 s) plus
// 14712 s, shown as 3 days, 4:05. The df sizes are in KiB and are divided by 1048576, so total
// 51475068 gives 49.1 GB.
const std::string DebianHost =
    "Last login: Tue May 26 09:12:01 2026 from 10.0.0.5\n" // a login script's greeting comes first
    + scriptOutput({
          {"hostname", "web-01\n"},
          {"os-release",
           "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
           "VERSION_ID=\"12\"\nID=debian\n"},
          {"uptime", "273912.47 1050201.33\n"},
          {"loadavg", "0.52 0.41 0.3 1/123 4567\n"},
          {"cpu-cores", "4\n"},
          {"meminfo", DebianMeminfo},
          {"df",
           "Filesystem     1024-blocks     Used Available Capacity Mounted on\n"
           "/dev/sda1         51475068 20590027  28238933      43% /\n"},
          {"processes",
           "    PID %CPU %MEM COMMAND\n"
           "   1234 12.5  3.2 postgres\n"
           "    987  3.0  1.1 tmux: server\n"
           "      1  0.1  0.2 systemd\n"},
      });

TEST(SnapshotParserTest, readsEveryFigureAHostGives)
{
    // Each expected object is compared whole, so any figure the parser should leave out must be
    // absent from it.
    struct Case
    {
        const char *name;
        std::string output;
        nlohmann::json expected;
    };
    // Disk percent is used over used plus available: 20590027 / 48828960 = 42.2, not df's 43%. In
    // the old-kernel case available is 512000 + 102400 + 409600 = 1024000 kB, or 1000 MB. In the
    // garbled case only MemAvailable survives, 102400 / 1024 = 100 MB. There a hostname section
    // after the first is ignored, and control characters in a name become spaces.
    const std::vector<Case> cases {
        {"a Debian host",
         DebianHost,
         {{"hostname", "web-01"},
          {"os", "Debian GNU/Linux 12 (bookworm)"},
          {"uptime", "3 days, 4:05"},
          {"loadAverage", "0.52, 0.41, 0.30"},
          {"cpuCores", 4},
          {"memoryTotalMb", 7812.5},
          {"memoryAvailableMb", 5859.4},
          {"memoryUsedMb", 1953.1},
          {"memoryUsedPercent", 25.0},
          {"diskMount", "/"},
          {"diskTotalGb", 49.1},
          {"diskUsedGb", 19.6},
          {"diskAvailableGb", 26.9},
          {"diskUsedPercent", 42.2}, // of the space users may fill, as df counts it
          {"topProcesses",
           {{{"pid", 1234}, {"command", "postgres"}, {"cpuPercent", 12.5}, {"memoryPercent", 3.2}},
            {{"pid", 987}, {"command", "tmux: server"}, {"cpuPercent", 3.0}, {"memoryPercent", 1.1}},
            {{"pid", 1}, {"command", "systemd"}, {"cpuPercent", 0.1}, {"memoryPercent", 0.2}}}}}},
        {"an old kernel without MemAvailable: free + buffers + page cache",
         scriptOutput({{"meminfo",
                        "MemTotal:  2048000 kB\nMemFree:  512000 kB\nBuffers:  102400 kB\n"
                        "Cached:  409600 kB\n"}}),
         {{"memoryTotalMb", 2000.0},
          {"memoryAvailableMb", 1000.0},
          {"memoryUsedMb", 1000.0},
          {"memoryUsedPercent", 50.0}}},
        {"empty and garbled sections leave out only their own figures",
         scriptOutput({{"hostname", "\n\n"},
                       {"os-release", "NAME=Alpine\nPRETTY_NAME=''\n"},
                       {"uptime", "up a while\n"},
                       {"loadavg", "0.52 0.41\n"},
                       {"cpu-cores", "0\n"},
                       {"meminfo", "MemTotal: lots kB\nMemAvailable: 102400 kB\n"},
                       {"df", "df: /: Permission denied\n"},
                       {"processes", "  PID %CPU %MEM COMMAND\n"}}) +
             scriptOutput({{"hostname", "a second section of a name does not count\n"}}),
         {{"memoryAvailableMb", 100.0}}},
        {"quoting in os-release, a df line that wrapped, a host name with a terminal escape",
         scriptOutput({{"hostname", "edge\x1b]0;owned\x07-7\n"},
                       {"os-release", "PRETTY_NAME='Alpine Linux v3.19'\n"},
                       {"df",
                        "Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                        "/dev/mapper/vg--system-root--volume--with--a--long--name\n"
                        "                 1048576  524288    524288      50% /\n"}}),
         {{"hostname", "edge ]0;owned -7"},
          {"os", "Alpine Linux v3.19"},
          {"diskMount", "/"},
          {"diskTotalGb", 1.0},
          {"diskUsedGb", 0.5},
          {"diskAvailableGb", 0.5},
          {"diskUsedPercent", 50.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.output), c.expected);
    }
}

// Rows are ranked by cpuPercent, highest first, and only the top five are kept. Ties keep table
// order, so nginx (20) stays ahead of php-fpm (53). Percent signs are stripped and an absent %MEM
// column leaves memoryPercent out. Rows with an unreadable pid or too few columns are dropped,
// while an unreadable %CPU omits that figure and ranks the row last. With no %CPU column there is
// no list at all.
TEST(SnapshotParserTest, theBusiestProcessesComeFirstWhateverTheTable)
{
    struct Case
    {
        const char *name;
        std::string table;
        nlohmann::json expected;
    };
    const std::vector<Case> cases {
        {"a ps without --sort: every process, unsorted",
         "  PID %CPU %MEM COMMAND\n"
         "    1  0.0  0.1 init\n"
         "   20  7.5  2.0 nginx\n"
         "   31 45.1 10.4 java\n"
         "   42  0.3  0.0 sshd\n"
         "   53  7.5  0.5 php-fpm\n"
         "   64  1.0  0.2 cron\n"
         "   75  0.2  0.1 ps\n",
         {{{"pid", 31}, {"command", "java"}, {"cpuPercent", 45.1}, {"memoryPercent", 10.4}},
          {{"pid", 20}, {"command", "nginx"}, {"cpuPercent", 7.5}, {"memoryPercent", 2.0}},
          {{"pid", 53}, {"command", "php-fpm"}, {"cpuPercent", 7.5}, {"memoryPercent", 0.5}},
          {{"pid", 64}, {"command", "cron"}, {"cpuPercent", 1.0}, {"memoryPercent", 0.2}},
          {{"pid", 42}, {"command", "sshd"}, {"cpuPercent", 0.3}, {"memoryPercent", 0.0}}}},
        {"BusyBox top: percent signs, extra columns, no memory percentage, whole command lines",
         "  PID  PPID USER     STAT   VSZ %VSZ CPU %CPU COMMAND\n"
         " 1290  1288 admin    R     1592   0%   0   1% top -b -n 1\n"
         "  812     1 root     S     9812   1%   1   3% /usr/sbin/dropbear -R -p 22\n"
         "    1     0 root     S     1600   0%   0   0% /sbin/init\n",
         {{{"pid", 812}, {"command", "/usr/sbin/dropbear -R -p 22"}, {"cpuPercent", 3.0}},
          {{"pid", 1290}, {"command", "top -b -n 1"}, {"cpuPercent", 1.0}},
          {{"pid", 1}, {"command", "/sbin/init"}, {"cpuPercent", 0.0}}}},
        {"garbled rows are skipped, a garbled figure is left out",
         "  PID %CPU %MEM COMMAND\n"
         "  abc  9.0  1.0 not-a-pid\n"
         "   12  oops 1.0 odd\n"
         "   13  2.0\n"
         "   14  4.0  2.0 fine\n",
         {{{"pid", 14}, {"command", "fine"}, {"cpuPercent", 4.0}, {"memoryPercent", 2.0}},
          {{"pid", 12}, {"command", "odd"}, {"memoryPercent", 1.0}}}},
        {"a table without CPU figures cannot tell the busiest", "  PID USER COMMAND\n    1 root init\n",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json snapshot = parsed(scriptOutput({{"processes", c.table}}));
        // An absent list is compared as null, matching the nullptr case.
        EXPECT_EQ(snapshot.contains("topProcesses") ? snapshot["topProcesses"] : nlohmann::json(),
                  c.expected);
    }
}

TEST(SnapshotParserTest, uptimeReadsLikeUptime)
{
    // Under an hour reads "N min", rounding down, so 719.99 gives 11 min. From an hour up it reads
    // H:MM, and whole days come first, so 87120.5 is 1 day plus 720.5 s, shown as "1 day, 12 min".
    // A negative or out-of-range value gives no uptime.
    const std::vector<std::pair<const char *, const char *>> cases {
        {"0.41", "0 min"},
        {"719.99", "11 min"},
        {"3600", "1:00"},
        {"14712", "4:05"},
        {"86400", "1 day, 0 min"},
        {"87120.5", "1 day, 12 min"},
        {"273912.47", "3 days, 4:05"},
        {"-5", nullptr},
        {"1e300", nullptr},
    };
    for (const auto &[seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        // A second figure is appended because the uptime section carries two numbers.
        const nlohmann::json snapshot = parsed(scriptOutput({{"uptime", std::string(seconds) + " 1.0\n"}}));
        EXPECT_EQ(snapshot.value("uptime", nlohmann::json()), expected ? nlohmann::json(expected) : nullptr);
    }
}

TEST(SnapshotParserTest, outputWithoutTheScriptsSectionsIsNoSnapshot)
{
    EXPECT_FALSE(parseSnapshot(""));
    EXPECT_FALSE(parseSnapshot("This account is currently not available.\n"));
    // A header with an empty name is no section. A lone hostname section, even an empty one,
    // already makes a snapshot, and it serialises to an empty object.
    EXPECT_FALSE(parseSnapshot("@@brivane-monitor @@\n"));
    ASSERT_TRUE(parseSnapshot(scriptOutput({{"hostname", ""}})));
    EXPECT_EQ(snapshotJson(*parseSnapshot(scriptOutput({{"hostname", ""}}))), nlohmann::json::object())
        << "a snapshot of nothing readable is an empty object, never zeros";
}

} // namespace
