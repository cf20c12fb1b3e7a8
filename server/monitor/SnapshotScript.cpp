#include "SnapshotScript.h"

namespace brivane::server::monitor {

namespace {

// The whole script is one brace group: `sh -s` reads all of it before running any of it, so that no command
// inside can swallow the rest of the script from standard input, which the group points at /dev/null.
// Error messages go nowhere; a missing command shows as an empty section. The C locale keeps decimal points
// and df's header as the parser expects them.
//
// Processes: procps `ps` sorts by itself. A `ps` without --sort gives every process, sorted here by the
// second column (%CPU). BusyBox `ps` knows no %CPU column at all, so there the table comes from BusyBox
// `top`, whose batch output is sorted by CPU already.
constexpr std::string_view Script = R"SH({
LC_ALL=C; export LC_ALL
section() { printf '\n@@brivane-monitor %s@@\n' "$1"; }
busiest() { IFS= read -r header || return 0; printf '%s\n' "$header"; sort -k2,2nr | head -n 5; }
section hostname
hostname || cat /proc/sys/kernel/hostname || uname -n
section os-release
cat /etc/os-release || cat /usr/lib/os-release
section uptime
cat /proc/uptime
section loadavg
cat /proc/loadavg
section cpu-cores
nproc || grep -c '^processor' /proc/cpuinfo
section meminfo
cat /proc/meminfo
section df
df -P -k / || df -k /
section processes
if table=$(ps -eo pid,pcpu,pmem,comm --sort=-pcpu); then
    printf '%s\n' "$table" | head -n 6
elif table=$(ps -eo pid,pcpu,pmem,comm); then
    printf '%s\n' "$table" | busiest
elif table=$(top -b -n 1); then
    printf '%s\n' "$table" | sed -n '/^ *PID /,$p' | head -n 6
fi
} </dev/null 2>/dev/null
)SH";

} // namespace

std::string_view snapshotScript()
{
    return Script;
}

} // namespace brivane::server::monitor
