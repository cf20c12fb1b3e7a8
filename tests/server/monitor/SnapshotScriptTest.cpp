// The snapshot script run by this machine's own sh, on a PATH that lacks or cripples some of the tools it
// uses: each missing tool leaves out its own figures or falls back to another source, and never costs the
// rest of the snapshot.
#include "monitor/SnapshotScript.h"

#include "monitor/SnapshotParser.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

using namespace brivane::server::monitor;
namespace fs = std::filesystem;

namespace {

// The tools the script may call, found on this machine.
const std::vector<std::string> Tools {"hostname", "cat",  "uname", "nproc", "grep", "df",
                                      "ps",       "sort", "head",  "sed",   "top"};

std::string toolPath(const std::string &tool)
{
    for (const char *dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        if (fs::exists(fs::path(dir) / tool))
            return (fs::path(dir) / tool).string();
    }
    return {};
}

class ScriptRun
{
public:
    ScriptRun()
    {
        char pattern[] = "/tmp/brivane-monitor-script-XXXXXX";
        m_dir = mkdtemp(pattern);
        fs::create_directory(m_dir / "bin");
        std::ofstream(m_dir / "script") << snapshotScript();
    }
    ~ScriptRun() { fs::remove_all(m_dir); }

    // Every tool but the ones left out, and `replaced` tools as the given sh scripts.
    std::string run(const std::set<std::string> &leftOut,
                    const std::vector<std::pair<std::string, std::string>> &replaced = {},
                    const std::string &shell = "/bin/sh")
    {
        const fs::path bin = m_dir / "bin";
        fs::remove_all(bin);
        fs::create_directory(bin);
        for (const std::string &tool : Tools) {
            const std::string found = toolPath(tool);
            if (!leftOut.contains(tool) && !found.empty())
                fs::create_symlink(found, bin / tool);
        }
        for (const auto &[tool, body] : replaced) {
            fs::remove(bin / tool);
            std::ofstream(bin / tool) << "#!/bin/sh\n" << body << "\n";
            fs::permissions(bin / tool, fs::perms::owner_all);
        }
        const std::string command =
            "env -i PATH=" + bin.string() + " " + shell + " -s < " + (m_dir / "script").string();
        std::string output;
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return output;
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
        return output;
    }

private:
    fs::path m_dir;
};

std::string localHostname()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

int usableCores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

nlohmann::json snapshotOf(const std::string &output)
{
    const auto snapshot = parseSnapshot(output);
    return snapshot ? snapshotJson(*snapshot) : nlohmann::json();
}

void expectBusiestFirst(const nlohmann::json &processes)
{
    ASSERT_TRUE(processes.is_array()) << processes;
    EXPECT_GE(processes.size(), 1u);
    EXPECT_LE(processes.size(), 5u);
    for (std::size_t i = 1; i < processes.size(); ++i)
        EXPECT_GE(processes[i - 1]["cpuPercent"].get<double>(), processes[i]["cpuPercent"].get<double>());
}

TEST(SnapshotScriptTest, eachMissingToolCostsOnlyItsOwnFigures)
{
    ASSERT_FALSE(toolPath("ps").empty()) << "the test needs a procps ps";
    ScriptRun script;

    const nlohmann::json full = snapshotOf(script.run({}));
    EXPECT_EQ(full.value("hostname", ""), localHostname());
    EXPECT_EQ(full.value("cpuCores", 0), usableCores());
    for (const char *field : {"uptime", "loadAverage", "memoryTotalMb", "memoryUsedPercent", "diskTotalGb"})
        EXPECT_TRUE(full.contains(field)) << field << " in " << full;
    expectBusiestFirst(full["topProcesses"]);

    // A ps that refuses --sort: the script sorts the whole table itself.
    const nlohmann::json unsorted =
        snapshotOf(script.run({},
                              {{"ps",
                                "for a in \"$@\"; do case $a in --sort*) exit 1;; esac; done; exec " +
                                    toolPath("ps") + " \"$@\""}}));
    expectBusiestFirst(unsorted["topProcesses"]);

    // The other names of the host and the other count of its cores.
    const nlohmann::json fallbacks = snapshotOf(script.run({"hostname", "nproc"}));
    EXPECT_EQ(fallbacks.value("hostname", ""), localHostname());
    EXPECT_GE(fallbacks.value("cpuCores", 0), usableCores()) << "counted in /proc/cpuinfo: every core online";

    // Nothing to list processes with, no df: those figures are left out, the rest stays.
    const nlohmann::json partial = snapshotOf(script.run({"ps", "top", "df"}));
    EXPECT_FALSE(partial.contains("topProcesses")) << partial;
    EXPECT_FALSE(partial.contains("diskTotalGb")) << partial;
    EXPECT_EQ(partial.value("hostname", ""), localHostname());
    EXPECT_TRUE(partial.contains("memoryTotalMb")) << partial;
    EXPECT_TRUE(partial.contains("loadAverage")) << partial;

    // Not even cat: the figures read from files are gone, and still the snapshot is one.
    const nlohmann::json bare = snapshotOf(script.run({"cat", "ps", "top", "df", "nproc", "grep"}));
    EXPECT_TRUE(bare.is_object()) << bare;
    EXPECT_EQ(bare.value("hostname", ""), localHostname());
    EXPECT_FALSE(bare.contains("memoryTotalMb")) << bare;
}

TEST(SnapshotScriptTest, noCommandEatsTheRestOfTheScript)
{
    // The script arrives on the shell's standard input. bash (the sh of some hosts) reads it line by line,
    // so a tool that reads its input would take the rest of the script as its own, were the script not read
    // whole before it runs.
    ScriptRun script;
    for (const char *shell : {"/bin/sh", "/bin/bash"}) {
        if (!fs::exists(shell))
            continue;
        SCOPED_TRACE(shell);
        const nlohmann::json snapshot =
            snapshotOf(script.run({}, {{"hostname", "cat; echo greedy-host"}}, shell));
        EXPECT_EQ(snapshot.value("hostname", ""), "greedy-host");
        EXPECT_TRUE(snapshot.contains("topProcesses")) << "the sections after it ran: " << snapshot;
    }
}

} // namespace
