#pragma once

#include <string>
#include <string_view>

namespace brivane::server::agents {

// Why a command may not run without the user. `None` with readOnly false: it changes something (or could,
// as far as the classifier can tell) without falling into one of the named classes.
enum class RiskType { None, DeleteRoot, FormatDisk, WriteDisk, PowerOff, FirewallChange, PrivilegeChange };

// Wire names: "DELETE_ROOT", "FORMAT_DISK", …; "" for None.
std::string_view riskTypeName(RiskType type);

enum class RiskReason {
    ReadOnly,
    Unparsed, // quoting, substitution, expansion or syntax the classifier does not follow
    NotKnownReadOnly, // a program that is not on the read-only list, or used in a way that writes
    WritesFile, // output redirection, tee, in-place edits
    Elevated, // sudo
    DeletesSystem,
    FormatsDisk,
    WritesDevice,
    PowersOff,
    ChangesFirewall,
    ChangesPrivileges,
    ControlCharacters,
};

struct RiskVerdict
{
    bool readOnly = false;
    RiskType riskType = RiskType::None;
    bool manualOnly = false; // the user must do it in the terminal (privilege changes)
    RiskReason reason = RiskReason::NotKnownReadOnly;
};

// Judges one shell command line. Only what it can prove read-only (every command of every pipeline, list
// and subshell is a known read-only use of a known program, and nothing writes through a redirection) is
// read-only; everything else needs the user, with the most severe risk class found.
RiskVerdict classifyCommand(std::string_view commandLine);

// Control characters other than tab and line feed (escape sequences hidden in a proposal).
bool hasControlCharacters(std::string_view text);

} // namespace brivane::server::agents
