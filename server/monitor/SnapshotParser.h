#pragma once

#include "MonitorSnapshot.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace brivane::server::monitor {

// The snapshot script's output → the figures it holds. Each section is read on its own: one that is empty
// or garbled leaves only its own figures out. Nothing when the output holds none of the script's sections
// (the host's shell did not run the script at all).
std::optional<MonitorSnapshot> parseSnapshot(std::string_view output);

// The snapshot as the client reads it: only the figures that were read, under their names
// (`hostname`, `os`, `uptime`, `loadAverage`, `cpuCores`, `memory…`, `disk…`, `topProcesses`).
nlohmann::json snapshotJson(const MonitorSnapshot &snapshot);

} // namespace brivane::server::monitor
