// The command catalogue: which commands get "sudo " for a user other than root, the description shown in
// each language, and the categories' names.
#include "commands/CommandCatalogue.h"

#include <gtest/gtest.h>

using namespace brivane::client;

TEST(CommandCatalogueTest, SudoIsAddedForOthersThanRootOnlyWhereItIsNeeded)
{
    const struct
    {
        const char *command;
        const char *asNonRoot;
    } cases[] = {
        {"systemctl status service", "sudo systemctl status service"},
        {"docker ps", "sudo docker ps"},
        {"ls -la", "ls -la"},
        {"cat filename", "cat filename"},
        {"cd /home", "cd /home"},
        {"  pwd  ", "  pwd  "}, // the first word is read from the trimmed text
        {"history\t5", "history\t5"},
        {"echo", "echo"},
        {"sudo reboot", "sudo reboot"},
        {"lsblk", "sudo lsblk"}, // "ls" only as a whole word
        {"catalog", "sudo catalog"},
        {"", ""},
    };
    for (const auto &row : cases) {
        const QString command = QString::fromLatin1(row.command);
        EXPECT_EQ(commandCatalogue::forUser(command, false), QLatin1String(row.asNonRoot)) << row.command;
        EXPECT_EQ(commandCatalogue::forUser(command, true), command)
            << "root runs it as listed: " << row.command;
    }
    EXPECT_TRUE(commandCatalogue::isRoot(QStringLiteral("root")));
    EXPECT_FALSE(commandCatalogue::isRoot(QStringLiteral("Root")));
}

TEST(CommandCatalogueTest, DescriptionsAndNamesFollowTheLanguage)
{
    const QList<CommandCategory> &categories = commandCatalogue::categories();
    QStringList ids;
    for (const CommandCategory &category : categories)
        ids << category.id;
    EXPECT_EQ(ids, QStringList({"files", "fileContent", "systemInfo", "network", "git", "docker"}));
    EXPECT_EQ(categories[3].nameKey(), QStringLiteral("commandCategoryNetwork"));
    const CommandCategory unknown {QStringLiteral("kubernetes"), {}};
    EXPECT_EQ(unknown.nameKey(), QStringLiteral("commandCategoryCommon"));

    const CatalogueCommand &grep = categories[1].commands[4];
    EXPECT_EQ(grep.command, QStringLiteral("grep \"pattern\" filename"));
    EXPECT_EQ(grep.describe(QStringLiteral("en-US")), QStringLiteral("Search matching lines in a file"));
    EXPECT_EQ(grep.describe(QStringLiteral("zh-CN")), QStringLiteral("在文件中搜索匹配的行"));
    // Without an English text the built-in one is shown in every language.
    const CatalogueCommand &compose = categories[5].commands[4];
    EXPECT_EQ(compose.command, QStringLiteral("docker compose ps"));
    EXPECT_EQ(compose.describe(QStringLiteral("en-US")), QStringLiteral("查看 Compose 服务状态"));
}
