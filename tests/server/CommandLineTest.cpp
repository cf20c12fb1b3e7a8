#include "app/Options.h"
#include "app/ServiceUrls.h"

#include <gtest/gtest.h>

using namespace brivane::server;

namespace {

TEST(CommandLineTest, hostAndPortParse)
{
    struct Case
    {
        const char *text;
        bool ok;
        std::string host;
        int port;
    };
    for (const Case &c :
         {Case {"127.0.0.1:8091", true, "127.0.0.1", 8091}, Case {"[::1]:0", true, "::1", 0},
          Case {"localhost:65535", true, "localhost", 65535}, Case {"0.0.0.0:3000", true, "0.0.0.0", 3000},
          Case {"8091", false, "", 0}, Case {":8091", false, "", 0}, Case {"host:", false, "", 0},
          Case {"host:65536", false, "", 0}, Case {"host:80x", false, "", 0}, Case {"::1:80", false, "", 0},
          Case {"[::1]80", false, "", 0}}) {
        const auto parsed = parseHostPort(c.text);
        EXPECT_EQ(parsed.ok(), c.ok) << c.text;
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

TEST(CommandLineTest, optionsMayComeBeforeOrAfterTheCommand)
{
    const auto line = parseCommandLine(
        {"user", "add", "--data-dir", "/srv/b", "--email=ann@example.com", "--display-name", "Ann"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->command, CommandLine::Command::UserAdd);
    EXPECT_EQ(line->serve.dataDir, "/srv/b");
    EXPECT_EQ(line->userAdd.email, "ann@example.com");
    EXPECT_EQ(line->userAdd.displayName, "Ann");

    const auto serve = parseCommandLine({"--listen", "0.0.0.0:9000", "--public-url", "https://b.example/",
                                         "--no-signup", "--data-dir", "/d", "--insecure-http"});
    ASSERT_TRUE(serve);
    EXPECT_EQ(serve->command, CommandLine::Command::Serve);
    EXPECT_EQ(serve->serve.listen.port, 9000);
    EXPECT_EQ(serve->serve.webListen.port, 3000);
    EXPECT_EQ(serve->serve.publicUrl, "https://b.example");
    EXPECT_EQ(serve->serve.allowSignUp, false);

    const auto paced =
        parseCommandLine({"--transfer-min-rate", "0", "--transfer-rate-window=5", "--data-dir", "/d"});
    ASSERT_TRUE(paced);
    EXPECT_EQ(paced->serve.transferMinRate, 0u);
    EXPECT_EQ(paced->serve.transferRateWindow, std::chrono::seconds(5));
    EXPECT_EQ(serve->serve.transferMinRate, 1024u);

    for (const std::vector<std::string> &bad :
         std::vector<std::vector<std::string>> {{"--transfer-min-rate", "-1"},
                                                {"--transfer-min-rate", "fast"},
                                                {"--transfer-rate-window", "0"},
                                                {"--listen"},
                                                {"user", "remove"},
                                                {"--email", "a@b.c"},
                                                {"--public-url", "ftp://x"},
                                                {"--no-signup=yes"},
                                                {"--data-dir", ""}})
        EXPECT_FALSE(parseCommandLine(bad)) << bad.front();
}

TEST(CommandLineTest, passwordThreadsAndQueueAreBoundedCounts)
{
    const auto defaults = parseCommandLine({"--data-dir", "/d"});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->serve.passwordThreads, 2u);
    EXPECT_EQ(defaults->serve.passwordQueue, 16u);

    const auto set = parseCommandLine({"--data-dir", "/d", "--password-threads=1", "--password-queue", "0"});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->serve.passwordThreads, 1u);
    EXPECT_EQ(set->serve.passwordQueue, 0u);

    for (const std::vector<std::string> &bad :
         std::vector<std::vector<std::string>> {{"--password-threads", "0"},
                                                {"--password-threads", "65"},
                                                {"--password-queue", "-1"},
                                                {"--password-queue", "4097"},
                                                {"--password-queue", "2x"},
                                                {"--password-threads"}})
        EXPECT_FALSE(parseCommandLine(bad)) << bad.front() << " " << (bad.size() > 1 ? bad[1] : "");
}

TEST(CommandLineTest, modelProviderSettingsGoTogether)
{
    const auto defaults = parseCommandLine({"--data-dir", "/d"});
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->serve.modelBaseUrl.empty());
    EXPECT_EQ(defaults->serve.agentMaxRounds, 8u);
    EXPECT_EQ(defaults->serve.modelTimeout, std::chrono::seconds(120));

    const auto set = parseCommandLine({"--data-dir", "/d", "--model-base-url", "http://127.0.0.1:11434/v1",
                                       "--model-name=qwen2.5", "--model-api-key-file", "/k", "--agent-max-rounds",
                                       "3", "--model-timeout", "30"});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->serve.modelBaseUrl, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(set->serve.modelName, "qwen2.5");
    EXPECT_EQ(set->serve.modelApiKeyFile, "/k");
    EXPECT_EQ(set->serve.agentMaxRounds, 3u);
    EXPECT_EQ(set->serve.modelTimeout, std::chrono::seconds(30));

    for (const std::vector<std::string> &bad :
         std::vector<std::vector<std::string>> {{"--model-base-url", "http://h/v1"},
                                                {"--model-name", "m"},
                                                {"--model-base-url", "ftp://h", "--model-name", "m"},
                                                {"--agent-max-rounds", "0"},
                                                {"--model-timeout", "0"}})
        EXPECT_FALSE(parseCommandLine(bad)) << bad.front();
}

TEST(CommandLineTest, perUserLimitsAreWholeNumbersWithTheirDefaultsInTheHelp)
{
    const auto line =
        parseCommandLine({"--data-dir", "/d", "--max-live-links", "3", "--max-saved-connections=20000",
                          "--max-terminals", "2", "--max-connect-attempts", "1", "--max-terminal-commands",
                          "5", "--max-file-operations", "6", "--max-transfers", "7"});
    ASSERT_TRUE(line) << line.error().message;
    const UserLimits &limits = line->serve.limits;
    EXPECT_EQ(limits.liveLinks, 3u);
    EXPECT_EQ(limits.connections, 20000u);
    EXPECT_EQ(limits.terminals, 2u);
    EXPECT_EQ(limits.connectAttempts, 1u);
    EXPECT_EQ(limits.terminalCommands, 5u);
    EXPECT_EQ(limits.fileOperations, 6u);
    EXPECT_EQ(limits.transfers, 7u);

    for (const char *bad : {"0", "-1", "x", "", "1000001", "2.5"})
        EXPECT_FALSE(parseCommandLine({"--data-dir", "/d", "--max-live-links", bad})) << bad;

    const UserLimits defaults;
    EXPECT_GE(defaults.connections, 10000u) << "large inventories are imported";
    const std::string help = usageText();
    for (const auto &[flag, value] : std::vector<std::pair<std::string, std::size_t>> {
             {"--max-live-links N", defaults.liveLinks},
             {"--max-saved-connections N", defaults.connections},
             {"--max-terminals N", defaults.terminals},
             {"--max-connect-attempts N", defaults.connectAttempts},
             {"--max-terminal-commands N", defaults.terminalCommands},
             {"--max-file-operations N", defaults.fileOperations},
             {"--max-transfers N", defaults.transfers}}) {
        const auto at = help.find(flag);
        ASSERT_NE(at, std::string::npos) << flag;
        EXPECT_NE(help.find("(default " + std::to_string(value) + ")", at), std::string::npos) << flag;
    }
}

TEST(CommandLineTest, defaultUrlsFollowTheListenAddresses)
{
    EXPECT_EQ(defaultUrlFor("127.0.0.1", 8091), "http://127.0.0.1:8091");
    EXPECT_EQ(defaultUrlFor("localhost", 3000), "http://localhost:3000");
    EXPECT_EQ(defaultUrlFor("::1", 3000), "http://[::1]:3000");
    EXPECT_EQ(defaultUrlFor("0.0.0.0", 8091), "http://127.0.0.1:8091");
    EXPECT_TRUE(isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(isLoopbackHost("::1"));
    EXPECT_FALSE(isLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(isLoopbackHost("192.168.1.2"));
}

TEST(CommandLineTest, exposureLimitsAndProxiesParse)
{
    const auto line = parseCommandLine(
        {"--data-dir", "/d", "--trusted-proxy", "10.0.0.1,::ffff:10.0.0.2", "--trusted-proxy=[2001:db8::1]",
         "--max-connections", "100", "--max-connections-per-address", "300", "--header-timeout", "5",
         "--web-listen", "0.0.0.0:3000", "--tls-cert", "c.pem", "--tls-key", "k.pem"});
    ASSERT_TRUE(line) << line.error().message;
    EXPECT_EQ(line->serve.trustedProxies, (std::vector<std::string> {"10.0.0.1", "10.0.0.2", "2001:db8::1"}));
    EXPECT_EQ(line->serve.maxConnections, 100u);
    EXPECT_EQ(line->serve.maxConnectionsPerAddress, 300u);
    EXPECT_EQ(line->serve.headerTimeout, std::chrono::seconds(5));
    EXPECT_EQ(line->serve.tlsKey, "k.pem");

    const auto defaults = parseCommandLine({"--data-dir", "/d"});
    ASSERT_TRUE(defaults);
    EXPECT_GE(defaults->serve.maxConnectionsPerAddress, 256u); // the app and its terminals share one address
    EXPECT_LT(defaults->serve.headerTimeout, defaults->serve.idleTimeout);

    for (const std::vector<std::string> &bad :
         std::vector<std::vector<std::string>> {{"--trusted-proxy", "proxy.example"},
                                                {"--trusted-proxy", "10.0.0.1,"},
                                                {"--tls-cert", "c.pem"},
                                                {"--max-connections", "0"},
                                                {"--header-timeout", "soon"},
                                                {"--insecure-http=yes"},
                                                {"--listen", "192.168.1.2:8091"},
                                                {"--web-listen", "[::]:3000"}}) {
        std::vector<std::string> arguments {"--data-dir", "/d"};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        EXPECT_FALSE(parseCommandLine(arguments)) << bad.front() << " " << bad.back();
    }
    EXPECT_TRUE(parseCommandLine({"--data-dir", "/d", "--listen", "192.168.1.2:8091", "--insecure-http"}));
}

TEST(CommandLineTest, helpNamesEverySettingWithItsDefault)
{
    const std::string help = usageText();
    for (const char *option :
         {"--data-dir", "--listen", "--web-listen", "--public-url", "--web-url", "--no-signup",
          "--terminal-idle-timeout", "--tls-cert", "--tls-key", "--insecure-http", "--trusted-proxy",
          "--max-connections ", "--max-connections-per-address", "--header-timeout", "--idle-timeout",
          "--model-base-url", "--model-api-key-file", "--agent-max-rounds", "--model-timeout"}) {
        const std::size_t at = help.find(std::string("  ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        const std::size_t next = help.find("\n  -", at + 1);
        EXPECT_NE(help.substr(at, next - at).find("default"), std::string::npos) << option;
    }
}

TEST(CommandLineTest, hostNamesOfUrlsAreWhatAHostHeaderCarries)
{
    EXPECT_EQ(hostOfUrl("https://B.example:8443/api"), "b.example");
    EXPECT_EQ(hostOfUrl("http://[::1]:3000"), "[::1]");
    EXPECT_EQ(hostOfUrl("http://user@host.example"), "host.example");
    EXPECT_EQ(hostOfUrl("not a url"), "");
}

} // namespace
