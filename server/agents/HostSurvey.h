#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brivane::server::agents {

// A read-only shell script that prints what serverPreflight reports, section by section.
const std::string &surveyScript();
// Its output as {os, kernel, packageManager, initSystem, containerRuntime, disks, memory, listeningPorts}.
nlohmann::json parseSurvey(const std::string &output);

} // namespace brivane::server::agents
