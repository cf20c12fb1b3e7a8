// The file calls under /api/v1/ssh/file over HTTP, against a real brivane-server whose live link goes to the
// real test sshd: the records the client reads, streamed uploads and downloads, text chunks in UTF-16 units,
// changes with their audit entries, hostile file names, sudo refusals, and one user's files out of another's
// reach. What the host ends up with is checked on the local file system, where the sshd account's home is.
#include "FileApiClient.h"
#include "support/SshServiceTest.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace brivane::server::testing;
using brivane::test::TestSshd;
namespace fs = std::filesystem;

namespace {

// A name that breaks any command that pastes it in unquoted.
const std::string hostileName = "it's \"quoted\" $(touch injected) `touch injected`;\nline two";

bool eventually(const std::function<bool()> &condition,
                std::chrono::seconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

fs::perms modeOf(const fs::path &path)
{
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

std::vector<std::string> namesIn(const fs::path &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileApiTest : public SshServiceTest
{
protected:
    void SetUp() override
    {
        SshServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        const passwd *account = getpwnam(s_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        m_home = fs::canonical(account->pw_dir);
        m_user = std::make_unique<FileClient>(*s_server, newEmail());
        m_id = m_user->connectTo(*s_sshd);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_work = m_home / ("files-api-" + test);
        const nlohmann::json made =
            m_user->post("create-directory", {{"connectionId", m_id}, {"path", m_work.string()}});
        ASSERT_EQ(made["code"], "0000") << made;
    }

    void TearDown() override
    {
        if (m_user)
            m_user->post("delete", {{"connectionId", m_id}, {"path", m_work.string()}});
        std::error_code ignored;
        fs::remove_all(m_work, ignored);
        SshServiceTest::TearDown();
    }

    static std::string newEmail()
    {
        static std::atomic<int> counter {0};
        return "files-user-" + std::to_string(++counter) + "@example.com";
    }

    std::string at(const std::string &relative) const { return (m_work / relative).string(); }

    // Files made here by the test belong to the sshd account, as if it had made them.
    void giveToAccount(const fs::path &top) const
    {
        const passwd *account = getpwnam(s_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        ASSERT_EQ(lchown(top.c_str(), account->pw_uid, account->pw_gid), 0);
        if (!fs::is_symlink(top) && fs::is_directory(top)) {
            for (const auto &entry : fs::recursive_directory_iterator(top))
                ASSERT_EQ(lchown(entry.path().c_str(), account->pw_uid, account->pw_gid), 0);
        }
    }

    fs::path m_home;
    fs::path m_work;
    std::unique_ptr<FileClient> m_user;
    std::string m_id;
};

TEST_F(FileApiTest, ListsTheHomeDirectoryAndReadsFiles)
{
    ASSERT_EQ(m_user->save(m_id, at("notes.txt"), "first line\nsecond line\n")["code"], "0000");

    const nlohmann::json home = m_user->get("tree", {{"connectionId", m_id}});
    ASSERT_EQ(home["code"], "0000") << home;
    EXPECT_EQ(home["data"]["rootPath"], "/");
    EXPECT_EQ(home["data"]["homePath"], m_home.string());
    EXPECT_EQ(home["data"]["currentPath"], m_home.string());
    bool found = false;
    for (const nlohmann::json &item : home["data"]["items"]) {
        if (item["name"] == m_work.filename().string()) {
            found = true;
            EXPECT_EQ(item["path"], m_work.string());
            EXPECT_EQ(item["directory"], true);
            EXPECT_TRUE(item.contains("size") && item["size"].is_null()) << item;
        }
    }
    EXPECT_TRUE(found) << home;

    const nlohmann::json work =
        m_user->get("tree", {{"connectionId", m_id}, {"path", m_work.string() + "/"}});
    ASSERT_EQ(work["code"], "0000") << work;
    EXPECT_EQ(work["data"]["currentPath"], m_work.string());
    ASSERT_EQ(work["data"]["items"].size(), 1u);
    nlohmann::json item = work["data"]["items"][0];
    ASSERT_TRUE(item["modifiedAt"].is_number()) << item;
    item.erase("modifiedAt");
    EXPECT_EQ(item, nlohmann::json({{"name", "notes.txt"}, {"path", at("notes.txt")}, {"directory", false}, {"size", 23}}));

    const nlohmann::json text = m_user->get("content", {{"connectionId", m_id}, {"path", at("notes.txt")}});
    ASSERT_EQ(text["code"], "0000") << text;
    EXPECT_EQ(text["data"],
              nlohmann::json({{"content", "first line\nsecond line\n"},
                              {"binary", false},
                              {"truncated", false},
                              {"notUtf8", false},
                              {"size", 23},
                              {"modifiedAt", work["data"]["items"][0]["modifiedAt"]}}));
}

TEST_F(FileApiTest, ASaveThatExpectsWhatWasReadIsRefusedWhenTheFileChanged)
{
    ASSERT_EQ(m_user->save(m_id, at("conf.txt"), "v1\n")["code"], "0000");
    const nlohmann::json read = m_user->get("content", {{"connectionId", m_id}, {"path", at("conf.txt")}});
    ASSERT_TRUE(read["data"]["modifiedAt"].is_number()) << read;
    const auto saveExpecting = [&](const nlohmann::json &facts, const std::string &text) {
        return m_user
            ->call("POST", "save-content",
                   {{"connectionId", m_id},
                    {"path", at("conf.txt")},
                    {"sudo", "false"},
                    {"expectedSize", std::to_string(facts["size"].get<std::uint64_t>())},
                    {"expectedModifiedAt", std::to_string(facts["modifiedAt"].get<std::uint64_t>())}},
                   nlohmann::json({{"content", text}}).dump(), "application/json")
            .json();
    };
    const nlohmann::json saved = saveExpecting(read["data"], "v2\n");
    ASSERT_EQ(saved["code"], "0000") << saved;
    EXPECT_EQ(saved["data"]["size"], 3);
    EXPECT_EQ(readLocal(at("conf.txt")), "v2\n");

    // Someone else writes the file: a save that expects the old facts leaves theirs alone.
    {
        std::ofstream out(at("conf.txt"), std::ios::trunc);
        out << "theirs, longer\n";
    }
    const nlohmann::json refused = saveExpecting(saved["data"], "v3\n");
    EXPECT_EQ(refused["code"], "FILE_CHANGED") << refused;
    EXPECT_EQ(readLocal(at("conf.txt")), "theirs, longer\n");
    EXPECT_EQ(m_user->save(m_id, at("conf.txt"), "v3\n")["code"], "0000") << "without expectations it overwrites";
}

TEST_F(FileApiTest, FlagsTextWhoseBytesAreNotUtf8)
{
    // Latin-1 past the binary probe: the first read and every chunk say the text is not the file's bytes.
    const std::string latin1 = std::string(9000, 'a') + "caf\xE9\n";
    {
        std::ofstream out(at("latin1.txt"), std::ios::binary | std::ios::trunc);
        out << latin1;
    }
    const nlohmann::json read = m_user->get("content", {{"connectionId", m_id}, {"path", at("latin1.txt")}});
    ASSERT_EQ(read["code"], "0000") << read;
    EXPECT_EQ(read["data"]["binary"], false);
    EXPECT_EQ(read["data"]["notUtf8"], true);
    const Query tail = {{"connectionId", m_id}, {"path", at("latin1.txt")}, {"offset", "8990"}, {"limit", "100"}};
    EXPECT_EQ(m_user->get("content-chunk", tail)["data"]["notUtf8"], true);
    const Query head = {{"connectionId", m_id}, {"path", at("latin1.txt")}, {"offset", "0"}, {"limit", "100"}};
    EXPECT_EQ(m_user->get("content-chunk", head)["data"]["notUtf8"], false);
}

TEST_F(FileApiTest, RefusesMissingRelativeAndMalformedParameters)
{
    struct Case
    {
        const char *method;
        const char *operation;
        Query query;
        const char *infoMentions;
    };
    const std::vector<Case> cases = {
        {"GET", "tree", {{"connectionId", m_id}, {"path", "relative/dir"}}, "must be absolute"},
        {"GET", "content", {{"connectionId", m_id}}, "path: an absolute remote path is required"},
        {"GET",
         "content",
         {{"connectionId", m_id}, {"path", ""}},
         "path: an absolute remote path is required"},
        {"GET", "content-chunk", {{"connectionId", m_id}, {"path", at("x")}, {"offset", "-1"}}, "offset"},
        {"GET", "content-chunk", {{"connectionId", m_id}, {"path", at("x")}, {"limit", "12abc"}}, "limit"},
        {"POST",
         "create-file",
         {{"connectionId", m_id}, {"path", "notes.txt"}, {"sudo", "false"}},
         "must be absolute"},
        {"POST", "create-file", {{"connectionId", m_id}, {"path", at("x")}, {"sudo", "yes"}}, "sudo"},
        {"POST", "rename", {{"connectionId", m_id}, {"oldPath", at("x")}, {"sudo", "false"}}, "newPath"},
        {"POST", "delete", {{"connectionId", m_id}, {"path", "./x"}, {"sudo", "false"}}, "must be absolute"},
        {"GET", "download", {{"connectionId", m_id}, {"path", "x"}}, "must be absolute"},
        {"POST", "upload", {{"connectionId", m_id}, {"path", "x"}}, "must be absolute"},
        {"GET", "tree", {{"path", "/"}}, "connectionId"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.operation);
        const HttpReply reply = m_user->call(c.method, c.operation, c.query);
        EXPECT_EQ(reply.status, 400);
        const nlohmann::json answer = reply.json();
        EXPECT_EQ(answer["code"], "INVALID_ARGUMENT") << reply.body;
        EXPECT_NE(answer.value("info", "").find(c.infoMentions), std::string::npos) << answer;
    }
    EXPECT_FALSE(fs::exists(m_home / "notes.txt"));
}

TEST_F(FileApiTest, UploadsAndDownloadsATwentyMegabyteFileByteForByte)
{
    const std::string content = testBytes(20 * 1024 * 1024 + 321);
    const HttpReply uploaded = m_user->upload(m_id, at("big.bin"), "preamble\r\n" + multipartBody(content));
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    ASSERT_EQ(uploaded.json()["code"], "0000") << uploaded.body;
    EXPECT_TRUE(readLocal(at("big.bin")) == content) << "the host's file differs from what was sent";
    const nlohmann::json audit = m_user->lastAudit("FILE_UPLOAD");
    EXPECT_EQ(audit["result"], "SUCCESS");
    EXPECT_EQ(audit["detail"], "upload " + at("big.bin") + " (" + std::to_string(content.size()) + " bytes)");

    const HttpReply downloaded = m_user->download(m_id, at("big.bin"));
    ASSERT_EQ(downloaded.status, 200);
    EXPECT_EQ(downloaded.header("content-length"), std::to_string(content.size()));
    EXPECT_EQ(downloaded.header("content-type"), "application/octet-stream");
    EXPECT_TRUE(downloaded.body == content) << "downloaded " << downloaded.body.size() << " bytes";

    // A body without the part named "file" is refused before the host's file is touched.
    ASSERT_EQ(m_user->save(m_id, at("kept.txt"), "keep me")["code"], "0000");
    const HttpReply misnamed = m_user->upload(m_id, at("kept.txt"), multipartBody("other", "files"));
    EXPECT_EQ(misnamed.json()["code"], "INVALID_ARGUMENT") << misnamed.body;
    EXPECT_NE(misnamed.body.find("no part named \\\"file\\\""), std::string::npos) << misnamed.body;
    const HttpReply notMultipart =
        m_user->call("POST", "upload", {{"connectionId", m_id}, {"path", at("kept.txt")}}, "raw bytes",
                     "application/octet-stream");
    EXPECT_EQ(notMultipart.json()["code"], "INVALID_ARGUMENT") << notMultipart.body;
    EXPECT_EQ(readLocal(at("kept.txt")), "keep me");

    // A download that cannot start answers an envelope under an error status, never a file-like 200.
    const struct
    {
        std::string path;
        int status;
        const char *code;
    } failures[] = {{at("missing.bin"), 404, "NOT_FOUND"}, {m_work.string(), 400, "FILE_IS_A_DIRECTORY"}};
    for (const auto &f : failures) {
        const HttpReply failed = m_user->download(m_id, f.path);
        EXPECT_EQ(failed.status, f.status) << f.path;
        EXPECT_EQ(failed.json()["code"], f.code) << failed.body;
    }
}

TEST_F(FileApiTest, ReadsChunksInUtf16UnitsWithoutSplittingCharacters)
{
    // a b 😀 (two units) 中 文 c — then enough text that a chunk has to stop early.
    const std::string text = "ab\xF0\x9F\x98\x80\xE4\xB8\xAD\xE6\x96\x87"
                             "c";
    ASSERT_EQ(m_user->save(m_id, at("mixed.txt"), text)["code"], "0000");
    struct Case
    {
        const char *offset;
        const char *limit;
        std::string content;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"0", "2", "ab", true},
        {"0", "3", "ab", true}, // the emoji does not fit and is not split
        {"2", "2", "\xF0\x9F\x98\x80", true},
        {"4", "262144",
         "\xE4\xB8\xAD\xE6\x96\x87"
         "c",
         false},
        {"7", "10", "", false},
        {"0", "262144", text, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("offset ") + c.offset + ", limit " + c.limit);
        const nlohmann::json chunk = m_user->get(
            "content-chunk",
            {{"connectionId", m_id}, {"path", at("mixed.txt")}, {"offset", c.offset}, {"limit", c.limit}});
        ASSERT_EQ(chunk["code"], "0000") << chunk;
        EXPECT_EQ(chunk["data"],
                  nlohmann::json({{"content", c.content}, {"truncated", c.truncated}, {"notUtf8", false}}));
    }
    const nlohmann::json inside =
        m_user->get("content-chunk",
                    {{"connectionId", m_id}, {"path", at("mixed.txt")}, {"offset", "3"}, {"limit", "5"}});
    EXPECT_EQ(inside["code"], "INVALID_ARGUMENT") << inside;
}

TEST_F(FileApiTest, CreatesRenamesAndDeletesWithAuditEntries)
{
    const Query nested = {{"connectionId", m_id}, {"path", at("a/b/c")}, {"sudo", "false"}};
    EXPECT_EQ(m_user->post("create-directory", nested)["code"], "0000");
    EXPECT_EQ(m_user->post("create-directory", nested)["code"], "0000") << "an existing directory is fine";
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_EQ(m_user->lastAudit("FILE_CREATE_DIRECTORY")["detail"], "create directory " + at("a/b/c"));

    const Query file = {{"connectionId", m_id}, {"path", at("a/b/c/new.txt")}, {"sudo", "false"}};
    EXPECT_EQ(m_user->post("create-file", file)["code"], "0000");
    EXPECT_TRUE(fs::is_regular_file(at("a/b/c/new.txt")));
    const nlohmann::json again = m_user->post("create-file", file);
    EXPECT_EQ(again["code"], "FILE_ALREADY_EXISTS") << again;
    const nlohmann::json failedCreate = m_user->lastAudit("FILE_CREATE");
    EXPECT_EQ(failedCreate["result"], "FAILED");
    EXPECT_EQ(failedCreate["detail"],
              "create file " + at("a/b/c/new.txt") + ": " + again["info"].get<std::string>());

    ASSERT_EQ(m_user->save(m_id, at("a/b/c/new.txt"), "secret content")["code"], "0000");
    const nlohmann::json saved = m_user->lastAudit("FILE_SAVE");
    EXPECT_EQ(saved["detail"], "save " + at("a/b/c/new.txt") + " (14 bytes)") << "never the content itself";

    const Query rename = {{"connectionId", m_id},
                          {"oldPath", at("a/b/c/new.txt")},
                          {"newPath", at("a/moved.txt")},
                          {"sudo", "false"}};
    EXPECT_EQ(m_user->post("rename", rename)["code"], "0000");
    EXPECT_EQ(readLocal(at("a/moved.txt")), "secret content");
    EXPECT_EQ(m_user->lastAudit("FILE_RENAME")["detail"],
              "rename " + at("a/b/c/new.txt") + " to " + at("a/moved.txt"));
    ASSERT_EQ(m_user->save(m_id, at("a/other.txt"), "x")["code"], "0000");
    const Query onto = {{"connectionId", m_id},
                        {"oldPath", at("a/other.txt")},
                        {"newPath", at("a/moved.txt")},
                        {"sudo", "false"}};
    EXPECT_EQ(m_user->post("rename", onto)["code"], "FILE_ALREADY_EXISTS");
    EXPECT_EQ(readLocal(at("a/moved.txt")), "secret content");

    const Query tree = {{"connectionId", m_id}, {"path", at("a")}, {"sudo", "false"}};
    EXPECT_EQ(m_user->post("delete", tree)["code"], "0000");
    EXPECT_FALSE(fs::exists(at("a")));
    EXPECT_EQ(m_user->lastAudit("FILE_DELETE")["result"], "SUCCESS");
    EXPECT_EQ(m_user->post("delete", tree)["code"], "NOT_FOUND");
}

TEST_F(FileApiTest, HostileFileNamesAreTakenLiterally)
{
    const std::string directory = at(hostileName);
    const std::string file = directory + "/" + hostileName + ".txt";
    EXPECT_EQ(m_user->post("create-directory",
                           {{"connectionId", m_id}, {"path", directory}, {"sudo", "false"}})["code"],
              "0000");
    ASSERT_EQ(m_user->save(m_id, file, "literal")["code"], "0000");
    EXPECT_EQ(readLocal(file), "literal");

    const nlohmann::json listing = m_user->get("tree", {{"connectionId", m_id}, {"path", directory}});
    ASSERT_EQ(listing["data"]["items"].size(), 1u) << listing;
    EXPECT_EQ(listing["data"]["items"][0]["name"], hostileName + ".txt");
    EXPECT_EQ(listing["data"]["items"][0]["path"], file);

    const HttpReply downloaded = m_user->download(m_id, file);
    EXPECT_EQ(downloaded.status, 200);
    EXPECT_EQ(downloaded.body, "literal");
    const HttpReply uploaded = m_user->upload(m_id, file, multipartBody("uploaded"));
    EXPECT_EQ(uploaded.json()["code"], "0000") << uploaded.body;
    EXPECT_EQ(readLocal(file), "uploaded");

    const std::string renamed = directory + "/'$(id)'";
    EXPECT_EQ(
        m_user->post(
            "rename",
            {{"connectionId", m_id}, {"oldPath", file}, {"newPath", renamed}, {"sudo", "false"}})["code"],
        "0000");
    EXPECT_TRUE(fs::exists(renamed));

    // With sudo the names travel through a shell command: refused here, but never run as commands.
    const nlohmann::json elevated = m_user->post(
        "create-file", {{"connectionId", m_id}, {"path", directory + "/x" + hostileName}, {"sudo", "true"}});
    if (s_sshd->passwordLoginAvailable()) { // the fixture's own account, which has no sudo rights
        EXPECT_EQ(elevated["code"], "FILE_PERMISSION_DENIED") << elevated;
    }
    EXPECT_EQ(
        m_user->post("delete", {{"connectionId", m_id}, {"path", directory}, {"sudo", "false"}})["code"],
        "0000");
    EXPECT_FALSE(fs::exists(directory));
    for (const fs::path &place : {m_home, m_work})
        EXPECT_FALSE(fs::exists(place / "injected")) << place;
}

TEST_F(FileApiTest, SudoRefusalsSayPermissionDenied)
{
    if (!s_sshd->passwordLoginAvailable())
        GTEST_SKIP()
            << "only the fixture's own account (made when run as root) is known to have no sudo rights";
    ASSERT_EQ(m_user->save(m_id, at("mine.txt"), "unchanged")["code"], "0000");
    struct Case
    {
        const char *operation;
        Query query;
        const char *auditAction;
    };
    const std::vector<Case> cases = {
        {"create-file", {{"path", at("new.txt")}}, "FILE_CREATE"},
        {"create-directory", {{"path", at("dir")}}, "FILE_CREATE_DIRECTORY"},
        {"rename", {{"oldPath", at("mine.txt")}, {"newPath", at("theirs.txt")}}, "FILE_RENAME"},
        {"delete", {{"path", at("mine.txt")}}, "FILE_DELETE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        Query query = c.query;
        query.emplace_back("connectionId", m_id);
        query.emplace_back("sudo", "true");
        const nlohmann::json refused = m_user->post(c.operation, query);
        EXPECT_EQ(refused["code"], "FILE_PERMISSION_DENIED") << refused;
        EXPECT_NE(refused.value("info", "").find("Permission denied"), std::string::npos) << refused;
        const nlohmann::json audit = m_user->lastAudit(c.auditAction);
        EXPECT_EQ(audit["result"], "FAILED");
        EXPECT_NE(audit.value("detail", "").find(" with sudo: Permission denied"), std::string::npos)
            << audit;
    }
    const nlohmann::json save = m_user->save(m_id, at("mine.txt"), "changed", "true");
    EXPECT_NE(save.value("info", "").find("Permission denied"), std::string::npos) << save;
    EXPECT_EQ(readLocal(at("mine.txt")), "unchanged");
    EXPECT_FALSE(fs::exists(at("new.txt")) || fs::exists(at("dir")) || fs::exists(at("theirs.txt")));
}

TEST_F(FileApiTest, ARefusedLargeUploadStillGetsItsAnswer)
{
    if (!s_sshd->passwordLoginAvailable())
        GTEST_SKIP() << "only the fixture's own account (made when run as root) is known to be refused in /";
    const HttpReply refused =
        m_user->upload(m_id, "/brivane-refused.bin", multipartBody(std::string(20 * 1024 * 1024, 'r')));
    ASSERT_EQ(refused.status, 200) << "the answer was lost";
    EXPECT_NE(refused.json().value("info", "").find("Permission denied"), std::string::npos) << refused.body;
    EXPECT_FALSE(fs::exists("/brivane-refused.bin"));
}

TEST_F(FileApiTest, AnotherUserCannotReachTheFiles)
{
    ASSERT_EQ(m_user->save(m_id, at("private.txt"), "mine")["code"], "0000");
    FileClient other(*s_server, newEmail());
    const std::vector<std::pair<std::string, Query>> calls = {
        {"GET tree", {{"connectionId", m_id}, {"path", m_work.string()}}},
        {"GET content", {{"connectionId", m_id}, {"path", at("private.txt")}}},
        {"POST delete", {{"connectionId", m_id}, {"path", at("private.txt")}, {"sudo", "false"}}},
        {"POST create-file", {{"connectionId", m_id}, {"path", at("theirs.txt")}, {"sudo", "false"}}},
    };
    for (const auto &[call, query] : calls) {
        SCOPED_TRACE(call);
        const std::string method = call.substr(0, call.find(' '));
        const nlohmann::json answer = other.call(method, call.substr(call.find(' ') + 1), query).json();
        EXPECT_EQ(answer["code"], "NOT_FOUND") << answer;
        EXPECT_EQ(answer["info"], "Connection not found");
    }
    const HttpReply download = other.download(m_id, at("private.txt"));
    EXPECT_EQ(download.status, 404);
    EXPECT_EQ(download.body.find("mine"), std::string::npos);
    EXPECT_EQ(other.upload(m_id, at("private.txt"), multipartBody("theirs")).json()["code"], "NOT_FOUND");
    EXPECT_EQ(readLocal(at("private.txt")), "mine");
    EXPECT_FALSE(fs::exists(at("theirs.txt")));
    EXPECT_TRUE(other.lastAudit("FILE_DELETE").is_null());
}

TEST_F(FileApiTest, ASaveCutOffHalfWayLeavesTheFileAsItWas)
{
    const std::string file = at("config.txt");
    ASSERT_EQ(m_user->save(m_id, file, "old content")["code"], "0000");
    fs::permissions(file, fs::perms(0640));

    const std::string text(15 * 1024 * 1024, 'n');
    nlohmann::json outcome;
    std::thread saving([&] { outcome = m_user->save(m_id, file, text); });
    // Once bytes are being written (beside the file, or into it), the host stops answering.
    fs::path written;
    const bool started = eventually([&] {
        for (const auto &entry : fs::directory_iterator(m_work)) {
            std::error_code ignored;
            if (entry.path() != file ? fs::file_size(entry.path(), ignored) > 0
                                     : fs::file_size(file, ignored) != 11) {
                written = entry.path();
                return true;
            }
        }
        return false;
    });
    s_sshd->freezeAllSessions();
    EXPECT_TRUE(started);
    EXPECT_EQ(readLocal(file), "old content");
    EXPECT_NE(written.filename().string().find(".config.txt."), std::string::npos) << written;
    EXPECT_EQ(modeOf(written), fs::perms(0600)) << "nobody else may open it while it fills";
    s_sshd->kickAllSessions();
    saving.join();
    EXPECT_NE(outcome["code"], "0000") << outcome;
    EXPECT_EQ(readLocal(file), "old content");

    // A save that completes takes the file's place and its mode.
    m_user->connect(m_id, *s_sshd);
    ASSERT_EQ(m_user->save(m_id, file, "new content")["code"], "0000");
    EXPECT_EQ(readLocal(file), "new content");
    EXPECT_EQ(modeOf(file), fs::perms(0640));
    ASSERT_EQ(m_user->save(m_id, at("fresh.txt"), "fresh")["code"], "0000");
    EXPECT_EQ(modeOf(at("fresh.txt")), fs::perms(0644));
}

TEST_F(FileApiTest, WritesThroughALinkAndKeepsIt)
{
    ASSERT_EQ(m_user->save(m_id, at("real.txt"), "old")["code"], "0000");
    fs::create_symlink(at("real.txt"), at("link.txt"));
    fs::create_symlink("later.txt", at("ahead.txt")); // relative, to a file not made yet

    ASSERT_EQ(m_user->save(m_id, at("link.txt"), "saved")["code"], "0000");
    EXPECT_EQ(readLocal(at("real.txt")), "saved");
    const HttpReply uploaded = m_user->upload(m_id, at("link.txt"), multipartBody("uploaded"));
    ASSERT_EQ(uploaded.json()["code"], "0000") << uploaded.body;
    EXPECT_EQ(readLocal(at("real.txt")), "uploaded");
    ASSERT_EQ(m_user->save(m_id, at("ahead.txt"), "made")["code"], "0000");
    EXPECT_EQ(readLocal(at("later.txt")), "made");

    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_symlink(at("ahead.txt")));
    EXPECT_EQ(namesIn(m_work), (std::vector<std::string> {"ahead.txt", "later.txt", "link.txt", "real.txt"}));
}

TEST_F(FileApiTest, RefusesPathsWithParentSegments)
{
    // Read by text, "link/../target.txt" is the work folder's target.txt; the host reads it as deep's.
    fs::create_directories(at("deep/inner"));
    std::ofstream(at("target.txt")) << "beside link";
    std::ofstream(at("deep/target.txt")) << "in deep";
    fs::create_symlink(at("deep/inner"), at("link"));
    giveToAccount(m_work);
    const std::string path = at("link/../target.txt");
    const std::vector<std::pair<std::string, Query>> calls = {
        {"delete", {{"connectionId", m_id}, {"path", path}, {"sudo", "false"}}},
        {"create-file", {{"connectionId", m_id}, {"path", at("link/../new.txt")}, {"sudo", "false"}}},
        {"rename",
         {{"connectionId", m_id}, {"oldPath", path}, {"newPath", at("moved.txt")}, {"sudo", "false"}}},
    };
    for (const auto &[operation, query] : calls) {
        SCOPED_TRACE(operation);
        const nlohmann::json refused = m_user->post(operation, query);
        EXPECT_EQ(refused["code"], "INVALID_ARGUMENT") << refused;
        EXPECT_NE(refused.value("info", "").find("\"..\""), std::string::npos) << refused;
    }
    EXPECT_EQ(m_user->save(m_id, path, "x")["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(m_user->get("content", {{"connectionId", m_id}, {"path", path}})["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(readLocal(at("target.txt")), "beside link");
    EXPECT_EQ(readLocal(at("deep/target.txt")), "in deep");
    EXPECT_EQ(namesIn(m_work), (std::vector<std::string> {"deep", "link", "target.txt"}));
}

TEST_F(FileApiTest, ADeleteNeverFollowsADirectorySwappedForALink)
{
    // The tree's folders hold files of the same names as the victim folder: a delete that entered a link
    // to it would take them.
    const fs::path victim = at("victim");
    const fs::path tree = at("tree");
    const fs::path stash = at("stash");
    const auto fill = [](const fs::path &folder) {
        fs::create_directories(folder);
        for (int i = 0; i < 30; ++i)
            std::ofstream(folder / ("f" + std::to_string(i))) << "keep";
    };
    fill(victim);
    fs::create_directories(stash);
    for (int i = 0; i < 150; ++i)
        fill(tree / ("d" + std::to_string(i)));
    giveToAccount(m_work);

    // The host lists the folders in this order and works through them from the last one back.
    std::vector<fs::path> order;
    for (const auto &entry : fs::directory_iterator(tree))
        order.push_back(entry.path());
    nlohmann::json outcome;
    std::thread deleting([&] {
        outcome =
            m_user->post("delete", {{"connectionId", m_id}, {"path", tree.string()}, {"sudo", "false"}});
    });
    // Once the listing is done and the first folder gone, the first half, not entered yet, become links.
    const bool started = eventually([&] { return !fs::exists(order.back()); });
    int swapped = 0;
    for (std::size_t i = 0; i < order.size() / 2; ++i) {
        std::error_code failed;
        fs::rename(order[i], stash / std::to_string(i), failed);
        if (!failed) {
            fs::create_symlink(victim, order[i]);
            ++swapped;
        }
    }
    deleting.join();
    EXPECT_TRUE(started);
    EXPECT_GT(swapped, 50);
    EXPECT_EQ(outcome["code"], "0000") << outcome;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(namesIn(victim).size(), 30u) << "the delete went through a link";
    for (const auto &moved : fs::directory_iterator(stash))
        EXPECT_EQ(namesIn(moved.path()).size(), 30u);
}

TEST_F(FileApiTest, FollowsTheLinkThroughDisconnectAndReconnect)
{
    const Query home = {{"connectionId", m_id}};
    ASSERT_EQ(m_user->get("tree", home)["code"], "0000");

    m_user->disconnect(m_id);
    const nlohmann::json down = m_user->get("tree", home);
    EXPECT_EQ(down["code"], "SSH_NOT_CONNECTED") << down;
    EXPECT_NE(down.value("info", "").find("not connected"), std::string::npos);
    EXPECT_EQ(m_user->download(m_id, at("x")).status, 503);

    // The new link gets its own SFTP session, not the dead one of the old link.
    m_user->connect(m_id, *s_sshd);
    EXPECT_EQ(m_user->get("tree", home)["code"], "0000");
    ASSERT_EQ(m_user->save(m_id, at("after.txt"), "again")["code"], "0000");
    EXPECT_EQ(readLocal(at("after.txt")), "again");
}

} // namespace
