// Importing hosts from an ssh_config file: config files written into a temporary home, and the preview
// of what would be created and what would be left out.
#include "sshconfig/SshConfigImport.h"

#include "i18n/LanguageStore.h"
#include "sshconfig/SshConfigDocument.h"
#include "sshconfig/SshHostPattern.h"
#include "sshconfig/SshProxyJump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

using Files = QList<std::pair<QString, QString>>; // path under the home directory, text

struct ExpectedSkip
{
    QString subject; // "$HOME" stands for the home directory
    QString reasonKey;
};

class SshConfigImportTest : public ::testing::Test
{
protected:
    void write(const Files &files)
    {
        for (const auto &[path, text] : files) {
            const QString full = home.filePath(path);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
            QFile file(full);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        }
    }

    SshConfigImportContext context() const { return {home.path(), QStringLiteral("me"), {}}; }

    QList<ExpectedSkip> skips(const SshConfigPreview &preview) const
    {
        QList<ExpectedSkip> found;
        for (const SshConfigSkipped &skipped : preview.skipped)
            found.append(
                {QString(skipped.subject).replace(home.path(), QStringLiteral("$HOME")), skipped.reason.key});
        return found;
    }

    QString inHome(const QString &path) const { return home.filePath(path); }

    QTemporaryDir home;
    FileSystemSshConfigSource fileSystem;
};

std::string describeSkips(const QList<ExpectedSkip> &skips)
{
    QStringList lines;
    for (const ExpectedSkip &skip : skips)
        lines.append(skip.subject + QStringLiteral(" -> ") + skip.reasonKey);
    return lines.join(QLatin1Char('\n')).toStdString();
}

std::string describeHosts(const QList<SshConfigHost> &hosts)
{
    QStringList lines;
    for (const SshConfigHost &host : hosts) {
        QString line = QStringLiteral("%1 = %2@%3:%4 auth %5 key %6")
                           .arg(host.name, host.username, host.host)
                           .arg(host.port)
                           .arg(int(host.authType))
                           .arg(host.identityFile.value_or(QStringLiteral("-")));
        if (host.jump)
            line +=
                QStringLiteral(" via %1 %2@%3:%4")
                    .arg(host.jump->alias.value_or(QStringLiteral("-")), host.jump->username, host.jump->host)
                    .arg(host.jump->port);
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

SshConfigHost host(const QString &name, const QString &address, int port, const QString &user,
                   std::optional<QString> identityFile = std::nullopt,
                   std::optional<SshConfigJumpTarget> jump = std::nullopt)
{
    return {name,         address, port, user, identityFile ? AuthType::PRIVATE_KEY : AuthType::PASSWORD,
            identityFile, jump};
}

TEST_F(SshConfigImportTest, ResolvesEveryAliasByTheFirstValueRule)
{
    struct Case
    {
        const char *name;
        Files files;
        QList<SshConfigHost> hosts; // "$HOME" in a key path stands for the home directory
        QList<ExpectedSkip> skipped;
    };
    const QString jumpHost = QStringLiteral("bastion.example.com");
    const QList<Case> cases = {
        {"defaults at the top win over later blocks",
         {{".ssh/config",
           "Host *\n  User admin\n  Port 2200\n\nHost web\n  User www\n  HostName web.example.com\n"}},
         {host("web", "web.example.com", 2200, "admin")},
         {{"Host *", "sshConfigPatternsOnly"}}},
        {"options before any Host apply to all; defaults at the bottom only fill what is unset",
         {{".ssh/config",
           "IdentityFile ~/.ssh/everyone\nHost web\n  User www\nHost *\n  User admin\n  Port 2200\n"}},
         {host("web", "web", 2200, "www", "$HOME/.ssh/everyone")},
         {{"Host *", "sshConfigPatternsOnly"}}},
        {"several patterns on one Host line, %h in HostName",
         {{".ssh/config", "Host app1 app2 *.internal\n  HostName %h.internal.example\n  User deploy\n"}},
         {host("app1", "app1.internal.example", 22, "deploy"),
          host("app2", "app2.internal.example", 22, "deploy")},
         {}},
        {"a negated pattern keeps a block away from one host",
         {{".ssh/config", "Host * !bastion\n  User admin\nHost bastion\n  User jump\nHost db\n"}},
         {host("bastion", "bastion", 22, "jump"), host("db", "db", 22, "admin")},
         {{"Host * !bastion", "sshConfigPatternsOnly"}}},
        {"= syntax, quotes, keywords in any case, comments",
         {{".ssh/config",
           "# mine\nHOST=web # the web server\n  hostname = \"web.example.com\"\n  PORT=2222\n"
           "\tUser \"deploy\"\n  identityFILE \"~/.ssh/my key\"\n"}},
         {host("web", "web.example.com", 2222, "deploy", "$HOME/.ssh/my key")},
         {}},
        {"IdentityFile: the first one, with ~ and tokens expanded; none means a password",
         {{".ssh/config",
           "Host a\n  IdentityFile ~/.ssh/id_a\n  IdentityFile ~/.ssh/id_other\n"
           "Host b\n  User ops\n  IdentityFile %d/keys/%u-%r\nHost plain\n"}},
         {host("a", "a", 22, "me", "$HOME/.ssh/id_a"), host("b", "b", 22, "ops", "$HOME/keys/me-ops"),
          host("plain", "plain", 22, "me")},
         {}},
        {"Include: relative to ~/.ssh, globs in lexical order, hidden files and missing ones left out, "
         "inside a Host",
         {{".ssh/config",
           "Include conf.d/*.conf missing.conf\nHost gated\n  Include ~/.ssh/gated.conf\n"
           "Host open\n"},
          {".ssh/conf.d/20-beta.conf", "Host beta\n  Port 2022\n"},
          {".ssh/conf.d/10-alpha.conf", "Host alpha\n  User a\n"},
          {".ssh/conf.d/.hidden.conf", "Host hidden\n"},
          {".ssh/conf.d/notes.txt", "Host notes\n"},
          {".ssh/gated.conf", "User gatekeeper\n"}},
         {host("alpha", "alpha", 22, "a"), host("beta", "beta", 2022, "me"),
          host("gated", "gated", 22, "gatekeeper"), host("open", "open", 22, "me")},
         {}},
        {"an Include loop is cut where a file would include itself again, also through a glob",
         {{".ssh/config", "Include conf.d/*.conf\nHost looped\n  User x\n"},
          {".ssh/conf.d/a.conf", "Include conf.d/*.conf\nHost a\n"},
          {".ssh/conf.d/b.conf", "Host b\n"}},
         {host("b", "b", 22, "me"), host("a", "a", 22, "me"), host("looped", "looped", 22, "x")},
         {{"$HOME/.ssh/conf.d/a.conf", "sshConfigIncludeLoop"}}},
        {"ProxyJump: to an alias through its own block, to user@host:port, and none",
         {{".ssh/config",
           "Host bastion\n  HostName bastion.example.com\n  User jump\n  Port 2201\n"
           "Host app\n  ProxyJump bastion\nHost app2\n  ProxyJump ops@bastion:2202\n"
           "Host app3\n  ProxyJump ssh://admin@10.0.0.5:2022\n"
           "Host app4\n  ProxyJump none\nHost app*\n  ProxyJump bastion\n"}},
         {host("bastion", jumpHost, 2201, "jump"),
          host("app", "app", 22, "me", std::nullopt, SshConfigJumpTarget {"bastion", jumpHost, 2201, "jump"}),
          host("app2", "app2", 22, "me", std::nullopt,
               SshConfigJumpTarget {std::nullopt, jumpHost, 2202, "ops"}),
          host("app3", "app3", 22, "me", std::nullopt,
               SshConfigJumpTarget {std::nullopt, "10.0.0.5", 2022, "admin"}),
          host("app4", "app4", 22, "me")},
         {{"Host app*", "sshConfigPatternsOnly"}}},
        {"refused: several hops, a jump host that jumps again, ProxyCommand, bad ports",
         {{".ssh/config",
           "Host multi\n  ProxyJump a,b\nHost chained\n  ProxyJump middle\n"
           "Host middle\n  ProxyJump edge\nHost edge\n"
           "Host pc\n  ProxyCommand ssh -W %h:%p gateway\n  ProxyJump edge\n"
           "Host badport\n  Port 70000\nHost badjump\n  ProxyJump edge:ssh\n"
           "Host badjumpblock\n  ProxyJump broken\nHost broken\n  Port 0\n"}},
         {host("middle", "middle", 22, "me", std::nullopt, SshConfigJumpTarget {"edge", "edge", 22, "me"}),
          host("edge", "edge", 22, "me")},
         {{"multi", "sshConfigProxyJumpMultiHop"},
          {"chained", "sshConfigProxyJumpMultiHop"},
          {"pc", "sshConfigProxyCommandUnsupported"},
          {"badport", "sshConfigBadPort"},
          {"badjump", "sshConfigBadPort"},
          {"badjumpblock", "sshConfigBadPort"},
          {"broken", "sshConfigBadPort"}}},
        {"Match blocks are skipped up to the next Host; an unclosed quote skips its line",
         {{".ssh/config",
           "Host web\nMatch host web exec \"true\"\n  User matched\n  Include nowhere.conf\n"
           "Host db\n  User \"broken\n  Port 2022\n"}},
         {host("web", "web", 22, "me"), host("db", "db", 2022, "me")},
         {{"Match host web exec true", "sshConfigMatchUnsupported"},
          {"$HOME/.ssh/config", "sshConfigLineUnreadable"}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(inHome(".ssh")).removeRecursively();
        write(c.files);
        const brivane::Result<SshConfigPreview> preview = previewSshConfigImport(fileSystem, context());
        ASSERT_TRUE(preview.ok()) << qPrintable(preview.error());

        QList<SshConfigHost> expected = c.hosts;
        for (SshConfigHost &h : expected)
            if (h.identityFile)
                h.identityFile->replace(QStringLiteral("$HOME"), home.path());
        EXPECT_EQ(describeHosts(preview->hosts), describeHosts(expected));
        EXPECT_EQ(describeSkips(skips(*preview)), describeSkips(c.skipped));
    }
}

TEST_F(SshConfigImportTest, IncludesNestedBeyondTheLimitAreRefused)
{
    Files chain {{".ssh/config", "Include d1.conf\n"}};
    QList<SshConfigHost> reached;
    for (int depth = 1; depth <= kSshConfigMaxIncludeDepth + 1; ++depth) {
        const QString alias = QStringLiteral("deep%1").arg(depth);
        chain.append({QStringLiteral(".ssh/d%1.conf").arg(depth),
                      QStringLiteral("Host %1\nInclude d%2.conf\n").arg(alias).arg(depth + 1)});
        if (depth <= kSshConfigMaxIncludeDepth)
            reached.append(host(alias, alias, 22, "me"));
    }
    write(chain);
    const brivane::Result<SshConfigPreview> preview = previewSshConfigImport(fileSystem, context());
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(describeHosts(preview->hosts), describeHosts(reached));
    EXPECT_EQ(describeSkips(skips(*preview)),
              describeSkips({{"$HOME/.ssh/d17.conf", "sshConfigIncludeTooDeep"}}));
}

TEST_F(SshConfigImportTest, ReasonsNameWhatWasLeftOut)
{
    write({{".ssh/config",
            "Include config\nHost multi\n  ProxyJump a,b\nHost badport\n  Port 70000\n"
            "Host chained\n  ProxyJump badport\nHost badport\n  ProxyJump multi\n"}});
    const brivane::Result<SshConfigPreview> preview = previewSshConfigImport(fileSystem, context());
    ASSERT_TRUE(preview.ok());

    QStringList texts;
    for (const SshConfigSkipped &skipped : preview->skipped)
        texts.append(t(skipped.reason.key, skipped.reason.params));
    const QString config = inHome(".ssh/config");
    const QStringList expected {
        config + " is not included again: it is already being read, so including it would never end.",
        "multi goes through more than one jump host (a,b); only one jump host is supported.",
        "badport has an invalid port: 70000.",
        "chained goes through more than one jump host (badport,multi); only one jump host is supported.",
    };
    EXPECT_EQ(texts.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(preview->skipped.at(2).location.path, config);
    EXPECT_EQ(preview->skipped.at(2).location.line, 4);
}

// Fails to read the files whose name ends in a given text.
class FailingSource final : public SshConfigSource
{
public:
    explicit FailingSource(QString failingSuffix) : m_failingSuffix(std::move(failingSuffix)) { }

    brivane::Result<QString> readText(const QString &path) const override
    {
        if (path.endsWith(m_failingSuffix))
            return brivane::fail(path);
        return m_fileSystem.readText(path);
    }
    QStringList expandGlob(const QString &pattern) const override { return m_fileSystem.expandGlob(pattern); }

private:
    QString m_failingSuffix;
    FileSystemSshConfigSource m_fileSystem;
};

TEST_F(SshConfigImportTest, AnUnreadableIncludeIsReportedAndTheRestImported)
{
    write({{".ssh/config", "Include private.conf\nHost web\n"}, {".ssh/private.conf", "Host secret\n"}});
    const brivane::Result<SshConfigPreview> preview =
        previewSshConfigImport(FailingSource(QStringLiteral("private.conf")), context());
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(describeHosts(preview->hosts), describeHosts({host("web", "web", 22, "me")}));
    EXPECT_EQ(describeSkips(skips(*preview)),
              describeSkips({{"$HOME/.ssh/private.conf", "sshConfigIncludeUnreadable"}}));
}

TEST_F(SshConfigImportTest, AConfigFileThatCannotBeReadIsAnError)
{
    const brivane::Result<SshConfigPreview> missing = previewSshConfigImport(fileSystem, context());
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(inHome(".ssh/config"))) << qPrintable(missing.error());

    ASSERT_TRUE(QDir().mkpath(inHome("elsewhere/config")));
    const brivane::Result<SshConfigPreview> directory =
        previewSshConfigImport(fileSystem, {home.path(), QStringLiteral("me"), inHome("elsewhere/config")});
    EXPECT_FALSE(directory.ok());
}

TEST(SshConfigPatterns, MatchWildcardsAndNegation)
{
    struct Case
    {
        QString name;
        QStringList patterns;
        bool matches;
    };
    const QList<Case> cases = {
        {"web.example.com", {"*.example.com"}, true},
        {"example.com", {"*.example.com"}, false},
        {"web1", {"web?"}, true},
        {"web12", {"web?"}, false},
        {"aXbYc", {"a*b*c"}, true},
        {"aaab", {"*a"}, false},
        {"anything", {"*"}, true},
        {"db", {"web", "db"}, true},
        {"bastion", {"*", "!bastion"}, false},
        {"bastion", {"!bastion"}, false},
        {"web", {"!bastion"}, false}, // a negation alone matches nothing
        {"Web", {"web"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesSshHostPatterns(c.name, c.patterns), c.matches)
            << qPrintable(c.name + " / " + c.patterns.join(' '));
}

TEST(SshConfigJumpHop, ReadsTheFormsProxyJumpAccepts)
{
    struct Case
    {
        QString text;
        std::optional<SshJumpHop> hop;
    };
    const QList<Case> cases = {
        {"bastion", SshJumpHop {"bastion", std::nullopt, std::nullopt}},
        {"ops@bastion:2202", SshJumpHop {"bastion", "ops", "2202"}},
        {"ssh://ops@bastion:2202", SshJumpHop {"bastion", "ops", "2202"}},
        {"a@b@host", SshJumpHop {"host", "a@b", std::nullopt}},
        {"[fe80::1]:2222", SshJumpHop {"fe80::1", std::nullopt, "2222"}},
        {"fe80::1", SshJumpHop {"fe80::1", std::nullopt, std::nullopt}},
        {"@host", std::nullopt},
        {"ops@", std::nullopt},
        {":22", std::nullopt},
        {"[fe80::1", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<SshJumpHop> hop = parseSshJumpHop(c.text);
        ASSERT_EQ(hop.has_value(), c.hop.has_value()) << qPrintable(c.text);
        if (!hop)
            continue;
        EXPECT_EQ(hop->host, c.hop->host) << qPrintable(c.text);
        EXPECT_EQ(hop->user, c.hop->user) << qPrintable(c.text);
        EXPECT_EQ(hop->port, c.hop->port) << qPrintable(c.text);
    }
    for (const QString port : {"0", "65536", "-1", "+22", "22 ", "0x16", ""})
        EXPECT_EQ(parseSshPort(port), std::nullopt) << qPrintable(port);
    EXPECT_EQ(parseSshPort("65535"), 65535);
}

TEST(SshConfigJumpMatch, FindsTheExistingConnectionByHostPortAndUser)
{
    auto record = [](const char *id, const char *host, int port, const char *user) {
        ConnectionRecord connection;
        connection.id = id;
        connection.host = host;
        connection.port = port;
        connection.username = user;
        return connection;
    };
    const QList<ConnectionRecord> existing = {
        record("other-port", "bastion.example.com", 2222, "jump"),
        record("other-user", "bastion.example.com", 22, "root"),
        record("first", "Bastion.Example.com", 22, "jump"),
        record("second", "bastion.example.com", 22, "jump"),
    };
    EXPECT_EQ(findExistingJumpConnection(existing, {std::nullopt, "bastion.example.com", 22, "jump"}),
              "first");
    EXPECT_EQ(findExistingJumpConnection(existing, {"bastion", "bastion.example.com", 2222, "jump"}),
              "other-port");
    EXPECT_EQ(findExistingJumpConnection(existing, {std::nullopt, "bastion.example.com", 2022, "jump"}),
              std::nullopt);
    EXPECT_EQ(findExistingJumpConnection(existing, {std::nullopt, "bastion.example.com", 22, "Jump"}),
              std::nullopt);
    EXPECT_EQ(findExistingJumpConnection({}, {std::nullopt, "bastion.example.com", 22, "jump"}),
              std::nullopt);
}

} // namespace
