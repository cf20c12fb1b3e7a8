/*
 * Turns a language tag, a risk reason or an approval kind into user-facing text, each through
 * say() choosing between one fixed English and one fixed Chinese string.
 */
#include "AgentText.h"

namespace brivane::server::agents {

Language languageFrom(std::string_view preferredLanguage)
{
    // Only the first two characters count, compared case-sensitively: "zh", "zh-CN" and "zh-Hant"
    // give Chinese, while "ZH-CN", "en-US" and the empty string give English.
    return preferredLanguage.substr(0, 2) == "zh" ? Language::Chinese : Language::English;
}

std::string riskReasonText(Language l, RiskReason reason)
{
    // Each RiskReason has its own case; the ChangesPrivileges text also tells the user to run the
    // command themselves.
    switch (reason) {
    case RiskReason::ReadOnly:
        return say(l, "Read-only command.", "只读命令。");
    case RiskReason::Unparsed:
        return say(l,
                   "The command uses shell features (substitution, variables, here-documents) whose effect "
                   "cannot be checked in advance.",
                   "命令使用了无法事先判断效果的 Shell 特性（命令替换、变量展开、here-document 等）。");
    case RiskReason::NotKnownReadOnly:
        return say(l, "The command may change the server.", "该命令可能会修改服务器状态。");
    case RiskReason::WritesFile:
        return say(l, "The command writes to files.", "该命令会写入文件。");
    case RiskReason::Elevated:
        return say(l, "The command runs with root privileges.", "该命令以 root 权限运行。");
    case RiskReason::DeletesSystem:
        return say(l, "The command deletes system directories recursively.", "该命令会递归删除系统目录。");
    case RiskReason::FormatsDisk:
        return say(l, "The command formats or repartitions a disk.", "该命令会格式化磁盘或修改分区。");
    case RiskReason::WritesDevice:
        return say(l, "The command writes raw data to a device or file.",
                   "该命令会向设备或文件写入原始数据。");
    case RiskReason::PowersOff:
        return say(l, "The command shuts down or restarts the server.", "该命令会关机或重启服务器。");
    case RiskReason::ChangesFirewall:
        return say(l, "The command changes firewall rules.", "该命令会修改防火墙规则。");
    case RiskReason::ChangesPrivileges:
        return say(l,
                   "The command changes users, permissions or privileges; run it yourself in the terminal.",
                   "该命令会修改用户、权限或提权配置，请在终端中亲自执行。");
    case RiskReason::ControlCharacters:
        return say(l, "The command contains control characters.", "该命令包含控制字符。");
    }
    // Reached only for a value outside the listed enumerators, which yields an empty reason.
    return {};
}

std::string approvalTitle(Language l, bool manualOnly)
{
    // A manual-only card asks the user to run the command in the terminal rather than approve it.
    return manualOnly ? say(l, "Run this yourself in the terminal", "请在终端中手动执行")
                      : say(l, "Approve this command", "请确认是否执行该命令");
}

} // namespace brivane::server::agents
