#pragma once

#include <string_view>

namespace brivane::server::monitor {

// Collecting a snapshot is one exec on the link: `snapshotCommand` reads `snapshotScript()` from its
// standard input. The script is handed to a POSIX `sh` rather than run as the exec's command line, because
// that line is read by the user's login shell, which may be fish or csh.
//
// The script is a constant: nothing from a request or a record is ever put into it. It prints each raw
// source after a line "@@brivane-monitor NAME@@"; a command that fails or a file that is missing leaves its
// section empty, and the script goes on with the next one.
inline constexpr std::string_view snapshotCommand = "sh -s";

std::string_view snapshotScript();

inline constexpr std::string_view sectionPrefix = "@@brivane-monitor ";
inline constexpr std::string_view sectionSuffix = "@@";

// The sections, in the script's order.
namespace section {
inline constexpr std::string_view Hostname = "hostname"; // the host's name
inline constexpr std::string_view OsRelease = "os-release"; // the os-release file as it stands
inline constexpr std::string_view Uptime = "uptime"; // /proc/uptime
inline constexpr std::string_view LoadAverage = "loadavg"; // /proc/loadavg
inline constexpr std::string_view CpuCores = "cpu-cores"; // one number
inline constexpr std::string_view MemInfo = "meminfo"; // /proc/meminfo
inline constexpr std::string_view Disk = "df"; // POSIX `df -k` of the root file system
inline constexpr std::string_view Processes = "processes"; // a header line, then the busiest processes
} // namespace section

} // namespace brivane::server::monitor
