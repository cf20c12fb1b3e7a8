/*
 * Holds the fixed list of ready-made commands in six categories, plus the rules that adapt them:
 * which description to show, which message key and glyph a category uses, and whether "sudo " goes
 * in front. The list and the lookup tables are function-local statics, built once on first use and
 * returned by reference, so callers can keep the references. needsSudo decides from the first word
 * of the trimmed command, and forUser applies it only for a user who is not root.
 */
#include "commands/CommandCatalogue.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace brivane::client {

QString CatalogueCommand::describe(const QString &language) const
{
    // Only the exact language "en-US" picks the English text, and only when the command has one.
    // Otherwise the built-in description is used; "curl -I url", for example, has no English text
    // and shows the Chinese description in both languages.
    if (language == QLatin1String("en-US") && english)
        return *english;
    return description;
}

QString CommandCategory::nameKey() const
{
    static const QHash<QString, QString> keys {
        {QStringLiteral("files"), QStringLiteral("commandCategoryFiles")},
        {QStringLiteral("fileContent"), QStringLiteral("commandCategoryFileContent")},
        {QStringLiteral("systemInfo"), QStringLiteral("commandCategorySystemInfo")},
        {QStringLiteral("network"), QStringLiteral("commandCategoryNetwork")},
        {QStringLiteral("git"), QStringLiteral("commandCategoryGit")},
        {QStringLiteral("docker"), QStringLiteral("commandCategoryDocker")},
    };
    // An id that is not in the table falls back to the common key instead of failing.
    return keys.value(id, QStringLiteral("commandCategoryCommon"));
}

Glyph CommandCategory::glyph() const
{
    static const QHash<QString, Glyph> glyphs {
        {QStringLiteral("files"), Glyph::Folder},        {QStringLiteral("fileContent"), Glyph::Files},
        {QStringLiteral("systemInfo"), Glyph::Server},   {QStringLiteral("network"), Glyph::Transfer},
        {QStringLiteral("git"), Glyph::SplitSideBySide}, {QStringLiteral("docker"), Glyph::SplitStacked},
    };
    // An unknown id gets the terminal glyph.
    return glyphs.value(id, Glyph::Terminal);
}

namespace commandCatalogue {

const QList<CommandCategory> &categories()
{
    // This order is the order of the panel's buttons and the index that the panel's retranslate
    // uses. Each command's number is its position within its category, counting from 1. Entries
    // marked std::nullopt have no English text.
    static const QList<CommandCategory> all {
        {QStringLiteral("files"),
         {
             {QStringLiteral("ls -la"), QStringLiteral("显示所有文件（包括隐藏文件）的详细信息"),
              QStringLiteral("List all files, including hidden files, with details")},
             {QStringLiteral("pwd"), QStringLiteral("显示当前工作目录的完整路径"),
              QStringLiteral("Print the current working directory")},
             {QStringLiteral("cd /home"), QStringLiteral("切换到 /home 目录"),
              QStringLiteral("Change to the /home directory")},
             {QStringLiteral("mkdir test"), QStringLiteral("创建名为 test 的目录"),
              QStringLiteral("Create a directory named test")},
             {QStringLiteral("cp source dest"), QStringLiteral("复制文件从 source 到 dest"),
              QStringLiteral("Copy a file from source to dest")},
         }},
        {QStringLiteral("fileContent"),
         {
             {QStringLiteral("cat filename"), QStringLiteral("显示文件的全部内容"),
              QStringLiteral("Print the full file content")},
             {QStringLiteral("less filename"), QStringLiteral("分页查看文件内容（支持前后翻页）"),
              QStringLiteral("View file content page by page")},
             {QStringLiteral("head -n 20 filename"), QStringLiteral("显示文件前 20 行"),
              QStringLiteral("Show the first 20 lines of a file")},
             {QStringLiteral("tail -f filename"), QStringLiteral("实时追踪文件末尾内容变化"),
              QStringLiteral("Follow appended file content in real time")},
             {QStringLiteral("grep \"pattern\" filename"), QStringLiteral("在文件中搜索匹配的行"),
              QStringLiteral("Search matching lines in a file")},
         }},
        {QStringLiteral("systemInfo"),
         {
             {QStringLiteral("ps aux"), QStringLiteral("显示所有运行中的进程详细信息"),
              QStringLiteral("Show all running processes with details")},
             {QStringLiteral("top"), QStringLiteral("实时显示系统进程和资源使用情况"),
              QStringLiteral("Show live process and resource usage")},
             {QStringLiteral("df -h"), QStringLiteral("显示磁盘使用情况（人类可读格式）"),
              QStringLiteral("Show disk usage in human-readable format")},
             {QStringLiteral("free -m"), QStringLiteral("显示内存使用情况（以 MB 为单位）"),
              QStringLiteral("Show memory usage in MB")},
             {QStringLiteral("uptime"), QStringLiteral("显示系统运行时间和平均负载"),
              QStringLiteral("Show uptime and load average")},
             {QStringLiteral("uname -a"), QStringLiteral("显示系统内核信息"),
              QStringLiteral("Show kernel and system information")},
         }},
        {QStringLiteral("network"),
         {
             {QStringLiteral("ping -c 4 host"), QStringLiteral("发送 4 个 ICMP 包测试网络连通性"),
              QStringLiteral("Send 4 ICMP packets to test connectivity")},
             {QStringLiteral("curl -I url"), QStringLiteral("查看 URL 的 HTTP 响应头"), std::nullopt},
             {QStringLiteral("ss -tuln"), QStringLiteral("netstat 的替代品，更快速显示网络状态"),
              QStringLiteral("Show network sockets quickly")},
             {QStringLiteral("systemctl status service"), QStringLiteral("查看 systemd 服务状态"),
              QStringLiteral("Check a systemd service status")},
             {QStringLiteral("journalctl -u service -n 50"), QStringLiteral("查看服务最近 50 行日志"),
              std::nullopt},
         }},
        {QStringLiteral("git"),
         {
             {QStringLiteral("git status"), QStringLiteral("查看工作区状态"),
              QStringLiteral("Show working tree status")},
             {QStringLiteral("git pull"), QStringLiteral("从远程仓库拉取更新"),
              QStringLiteral("Pull updates from the remote repository")},
             {QStringLiteral("git branch"), QStringLiteral("列出所有分支"), QStringLiteral("List branches")},
             {QStringLiteral("git log --oneline -10"), QStringLiteral("以单行格式显示最近 10 条提交"),
              QStringLiteral("Show the latest 10 commits in one-line format")},
         }},
        {QStringLiteral("docker"),
         {
             {QStringLiteral("docker ps"), QStringLiteral("列出正在运行的容器"),
              QStringLiteral("List running containers")},
             {QStringLiteral("docker ps -a"), QStringLiteral("列出所有容器（包括已停止的）"),
              QStringLiteral("List all containers including stopped ones")},
             {QStringLiteral("docker images"), QStringLiteral("列出本地镜像"),
              QStringLiteral("List local images")},
             {QStringLiteral("docker logs -f container"), QStringLiteral("实时查看容器日志"), std::nullopt},
             {QStringLiteral("docker compose ps"), QStringLiteral("查看 Compose 服务状态"), std::nullopt},
         }},
    };
    return all;
}

bool needsSudo(const QString &command)
{
    // First words that never get sudo: shell built-ins and commands that only list or print.
    static const QSet<QString> unprivileged {
        QStringLiteral("cd"),  QStringLiteral("pwd"),  QStringLiteral("ls"),    QStringLiteral("echo"),
        QStringLiteral("cat"), QStringLiteral("exit"), QStringLiteral("clear"), QStringLiteral("history"),
    };
    const QString trimmed = command.trimmed();
    // The prefix test looks only at the leading characters, so any command that starts with "sudo"
    // counts as already privileged. An empty or blank command needs no sudo.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("sudo")))
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // section with the whitespace pattern takes the first word. "ls -la" gives "ls", which needs
    // no sudo, while "df -h" gives "df" and "git status" gives "git", and both of those need it.
    return !unprivileged.contains(trimmed.section(blanks, 0, 0));
}

QString forUser(const QString &command, bool root)
{
    // Root, or a command that needs no sudo, comes back unchanged; forUser("docker ps", false),
    // for example, gives "sudo docker ps".
    return !root && needsSudo(command) ? QStringLiteral("sudo ") + command : command;
}

} // namespace commandCatalogue

} // namespace brivane::client
