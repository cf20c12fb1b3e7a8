/*
 * Turns one shell command line into a risk verdict. Control characters end the check at once;
 * otherwise splitShellCommands breaks the line into simple commands, and each command and each of
 * its redirections adds a judgement. The line is read-only only when every judgement is. Otherwise
 * the most severe judgement that is not read-only gives the verdict its risk type and reason.
 */
#include "RiskClassifier.h"

#include "ProgramRisk.h"
#include "ShellCommands.h"

#include <algorithm>
#include <vector>

namespace brivane::server::agents {

// Gives the wire name of each risk type; None and any value outside the enum give the empty
// string.
std::string_view riskTypeName(RiskType type)
{
    switch (type) {
    case RiskType::DeleteRoot:
        return "DELETE_ROOT";
    case RiskType::FormatDisk:
        return "FORMAT_DISK";
    case RiskType::WriteDisk:
        return "WRITE_DISK";
    case RiskType::PowerOff:
        return "POWER_OFF";
    case RiskType::FirewallChange:
        return "FIREWALL_CHANGE";
    case RiskType::PrivilegeChange:
        return "PRIVILEGE_CHANGE";
    case RiskType::None:
        return "";
    }
    return "";
}

bool hasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes are compared unsigned, so bytes from 0x80 up (UTF-8 text) never count, while
        // carriage return and DEL do.
        return (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f;
    });
}

RiskVerdict classifyCommand(std::string_view commandLine)
{
    RiskVerdict verdict;
    if (hasControlCharacters(commandLine)) {
        verdict.reason = RiskReason::ControlCharacters;
        return verdict;
    }
    const Parsed parsed = splitShellCommands(commandLine);
    std::vector<Judgement> judgements;
    if (parsed.unparsed)
        judgements.push_back(needsUser(RiskReason::Unparsed));
    // A line that splits into no commands, such as an empty one, cannot be proven read-only, so it
    // needs the user.
    if (parsed.commands.empty())
        judgements.push_back(needsUser(RiskReason::Unparsed));
    for (const SimpleCommand &command : parsed.commands) {
        std::vector<std::string> words;
        bool expands = false;
        for (const Word &word : command.words) {
            words.push_back(word.text);
            expands = expands || word.expands;
        }
        // Grouping words of the shell: "{ …; }" and "!".
        while (!words.empty() && (words.front() == "{" || words.front() == "}" || words.front() == "!"))
            words.erase(words.begin());
        // The split turns "{ ls; }" into "{ ls" and "}". Stripping leaves ["ls"] and an empty
        // command, and the next check skips the empty one.
        if (!words.empty() && words.back() == "}")
            words.pop_back();
        if (words.empty() && command.redirections.empty())
            continue;
        // A first word that holds '=' and no '/' is taken as a variable assignment, which the
        // classifier does not follow.
        if (!words.empty() && words.front().find('=') != std::string::npos &&
            words.front().find('/') == std::string::npos)
            judgements.push_back(needsUser(RiskReason::Unparsed)); // an assignment
        else if (words.empty())
            judgements.push_back(needsUser(RiskReason::WritesFile)); // "> file" alone truncates it
        else
            judgements.push_back(judgeProgram(words));
        // A word with "$" adds an unparsed judgement on top of the program's own, since its value
        // is unknown here.
        if (expands)
            judgements.push_back(needsUser(RiskReason::Unparsed));
        for (const Redirection &redirection : command.redirections)
            judgements.push_back(judgeRedirection(redirection));
    }
    verdict.readOnly =
        std::all_of(judgements.begin(), judgements.end(), [](const Judgement &j) { return j.readOnly; });
    verdict.reason = RiskReason::ReadOnly;
    if (verdict.readOnly)
        return verdict;
    // The worst class found speaks for the whole line; its reason goes with it.
    const Judgement *worst = nullptr;
    // Ties keep the first judgement found, because only a strictly higher severity replaces it.
    for (const Judgement &judgement : judgements) {
        if (judgement.readOnly)
            continue;
        if (!worst || severity(judgement.risk) > severity(worst->risk))
            worst = &judgement;
    }
    // worst is set here: readOnly was false, so at least one judgement is not read-only.
    verdict.riskType = worst->risk;
    verdict.reason = worst->reason;
    // Only a privilege change has to be done by the user in the terminal.
    verdict.manualOnly = worst->risk == RiskType::PrivilegeChange;
    return verdict;
}

} // namespace brivane::server::agents
