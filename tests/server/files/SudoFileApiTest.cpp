// The file calls made with sudo, against a real brivane-server and a real sshd whose throwaway account may
// run sudo without a password, once with fish and once with bash as its login shell: the login shell parses
// the command line the service sends, and fish reads quotes differently from sh. Hostile names must reach the
// host as exactly the file they name, never as commands.
#include "FileApiClient.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace brivane::server::testing;
using brivane::test::TestSshd;
namespace fs = std::filesystem;

namespace {

const char *const marker = "brivane-injected";

class SudoFileApiTest : public ::testing::TestWithParam<const char *>
{
protected:
    static void SetUpTestSuite() { s_server = ServerProcess::start(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a throwaway account with sudo rights needs root";
        ASSERT_NE(s_server, nullptr);
        TestSshd::Options options;
        options.loginShell = GetParam();
        options.passwordlessSudo = true;
        m_sshd = std::make_unique<TestSshd>(options);
        ASSERT_TRUE(m_sshd->running()) << m_sshd->error();
        ASSERT_TRUE(m_sshd->passwordlessSudo());
        const passwd *account = getpwnam(m_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        ASSERT_EQ(account->pw_shell, std::string(GetParam()));
        m_uid = account->pw_uid;
        m_home = fs::canonical(account->pw_dir);
        m_work = m_home / "work";
        fs::create_directory(m_work);
        ASSERT_EQ(chown(m_work.c_str(), m_uid, static_cast<gid_t>(-1)), 0);
        static int users = 0;
        m_user =
            std::make_unique<FileClient>(*s_server, "sudo-user-" + std::to_string(++users) + "@example.com");
        m_id = m_user->connectTo(*m_sshd);
    }

    void TearDown() override
    {
        m_user.reset();
        m_sshd.reset(); // removes the account, its home and its sudo entry
    }

    nlohmann::json sudo(const std::string &operation, Query query) const
    {
        query.emplace_back("connectionId", m_id);
        query.emplace_back("sudo", "true");
        return m_user->post(operation, query);
    }

    std::string at(const std::string &name) const { return (m_work / name).string(); }

    // Every place a command pasted into the line would have run in.
    bool markerAnywhere() const
    {
        for (const fs::path &place : {m_home, m_work, fs::path("/"), fs::path("/root")}) {
            if (fs::exists(place / marker))
                return true;
        }
        return false;
    }

    inline static std::unique_ptr<ServerProcess> s_server;
    std::unique_ptr<TestSshd> m_sshd;
    std::unique_ptr<FileClient> m_user;
    std::string m_id;
    uid_t m_uid = 0;
    fs::path m_home;
    fs::path m_work;
};

TEST_P(SudoFileApiTest, HostileNamesActOnExactlyThatFile)
{
    const std::string touch = std::string("touch ") + marker;
    const std::vector<std::string> names = {
        "x\\';" + touch + ";#", // fish ends the quote at \'
        "x';" + touch + ";#",
        "x\\\\';" + touch + ";'",
        "x$(" + touch + ")",
        "x`" + touch + "`",
        "x\n" + touch + "\n",
        "x\"; " + touch + "; \"",
        "-rf x",
        "x\n",
    };
    // A name cut short or split at a space would hit this one.
    std::ofstream(at("x")) << "decoy";
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string file = at(name);
        const std::string moved = at(name + " moved");
        const std::string directory = at(name + " dir");

        const nlohmann::json created = sudo("create-file", {{"path", file}});
        ASSERT_EQ(created["code"], "0000") << created;
        struct stat status
        {
        };
        ASSERT_EQ(lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u) << "made with superuser rights";

        const nlohmann::json saved = m_user->save(m_id, file, "text of " + name, "true");
        ASSERT_EQ(saved["code"], "0000") << saved;
        EXPECT_EQ(readLocal(file), "text of " + name);

        const nlohmann::json renamed = sudo("rename", {{"oldPath", file}, {"newPath", moved}});
        ASSERT_EQ(renamed["code"], "0000") << renamed;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readLocal(moved), "text of " + name);

        ASSERT_EQ(sudo("create-directory", {{"path", directory + "/below"}})["code"], "0000");
        EXPECT_TRUE(fs::is_directory(directory + "/below"));
        std::ofstream(directory + "/below/inner") << "inner";

        for (const std::string &path : {moved, directory}) {
            const nlohmann::json removed = sudo("delete", {{"path", path}});
            ASSERT_EQ(removed["code"], "0000") << removed;
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        }
        EXPECT_EQ(readLocal(at("x")), "decoy");
        EXPECT_FALSE(markerAnywhere());
    }
    // Nothing but the decoy is left: no staging file of a save, nothing made under a mangled name.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(m_work))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> {"x"});
}

TEST_P(SudoFileApiTest, ASaveKeepsOwnerAndModeAndWritesThroughALink)
{
    const std::string file = at("config");
    std::ofstream(file) << "old";
    ASSERT_EQ(chown(file.c_str(), m_uid, static_cast<gid_t>(-1)), 0);
    fs::permissions(file, fs::perms(0640));
    fs::create_symlink(file, at("link"));

    const nlohmann::json saved = m_user->save(m_id, at("link"), "new", "true");
    ASSERT_EQ(saved["code"], "0000") << saved;
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(readLocal(file), "new");
    struct stat status
    {
    };
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, m_uid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // A new file is made as root would make it.
    ASSERT_EQ(m_user->save(m_id, at("fresh"), "fresh", "true")["code"], "0000");
    ASSERT_EQ(stat(at("fresh").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    const nlohmann::json ontoDirectory = m_user->save(m_id, m_work.string(), "x", "true");
    EXPECT_EQ(ontoDirectory["code"], "FILE_IS_A_DIRECTORY") << ontoDirectory;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(m_work))
        ++entries;
    EXPECT_EQ(entries, 3u) << "no staging file is left behind";
}

INSTANTIATE_TEST_SUITE_P(LoginShells, SudoFileApiTest, ::testing::Values("/usr/bin/fish", "/bin/bash"),
                         [](const auto &info) { return fs::path(info.param).filename().string(); });

} // namespace
