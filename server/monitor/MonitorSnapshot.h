#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivane::server::monitor {

// One of the busiest processes on the host. A figure the host did not give is empty.
struct ProcessFigures
{
    std::int64_t pid = 0;
    std::string command;
    std::optional<double> cpuPercent;
    std::optional<double> memoryPercent;
};

// A host's state at one moment, as far as it could be read: every figure that could not be read is empty,
// never a zero. Sizes are in MiB (memory) and GiB (disk), rounded to one decimal like the percentages.
struct MonitorSnapshot
{
    std::optional<std::string> hostname;
    std::optional<std::string> os;
    std::optional<std::string> uptime; // formatted, e.g. "3 days, 4:05", "2:10", "12 min"
    std::optional<std::string> loadAverage; // formatted, e.g. "0.52, 0.41, 0.30"
    std::optional<int> cpuCores;

    std::optional<double> memoryUsedPercent;
    std::optional<double> memoryUsedMb;
    std::optional<double> memoryTotalMb;
    std::optional<double> memoryAvailableMb;

    std::optional<std::string> diskMount;
    std::optional<double> diskUsedPercent;
    std::optional<double> diskUsedGb;
    std::optional<double> diskTotalGb;
    std::optional<double> diskAvailableGb;

    // Busiest first; empty when the host gave no process table with CPU figures.
    std::vector<ProcessFigures> topProcesses;
};

} // namespace brivane::server::monitor
