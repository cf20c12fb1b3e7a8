// The monitor snapshot over HTTP against a real brivane-server, whose link goes to the real test sshd on
// this very machine: the figures must be this machine's.
#include "SshTestSupport.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include "support/SshServiceTest.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>

using namespace brivane::server::testing;
using brivane::server::ssh::testing::eventually;
using brivane::test::TestSshd;

namespace {

// A user of the shared server with the calls the tests make.
class Account
{
public:
    // The constructor registers the email with a fixed password through addUser on the server's
    // data directory, then logs in over the API. Both checks are EXPECTs, so a failed step is
    // recorded but the Account is still built, with whatever token login returned.
    Account(const ServerProcess &server, const std::string &email) : m_api(server.apiPort())
    {
        EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = m_api.login(email, "pass-word-1");
        EXPECT_FALSE(m_token.empty());
    }

    // A connection to the sshd, logging in with its ed25519 key (which works without root, too).
    std::string create(const TestSshd &sshd, const std::string &name) const
    {
        // authType 2 here matches the authType that connect() sends together with the private key
        // text.
        const nlohmann::json form {{"connectionName", name}, {"host", "127.0.0.1"},
                                   {"port", sshd.port()},    {"username", sshd.username()},
                                   {"authType", 2},          {"connectTimeout", 5},
                                   {"keepaliveInterval", 0}};
        const nlohmann::json answer = m_api.post("/api/v1/ssh/create_connection", form, m_token).json();
        EXPECT_EQ(answer["code"], "0000") << answer;
        // Yields an empty id when the answer carries no connectionId, so a failed create also
        // surfaces as later calls on an empty id.
        return answer["data"].value("connectionId", "");
    }
    nlohmann::json connect(const TestSshd &sshd, const std::string &id) const
    {
        // The id is URL-encoded because it travels in the query. The key goes in the body of every
        // connect, not with create.
        return m_api
            .post("/api/v1/ssh/connect?connectionId=" + urlEncode(id),
                  {{"authType", 2}, {"privateKey", sshd.privateKeyText()}}, m_token)
            .json();
    }
    nlohmann::json disconnect(const std::string &id) const
    {
        return m_api.send("POST", "/api/v1/ssh/disconnect?connectionId=" + urlEncode(id), "", m_token).json();
    }
    // Takes the raw query so a test can send none at all and read the HTTP status, which
    // snapshot() drops by keeping only the parsed body.
    HttpReply snapshotReply(const std::string &query) const
    {
        return m_api.get("/api/v1/ssh/monitor/snapshot" + query, m_token);
    }
    nlohmann::json snapshot(const std::string &id) const
    {
        return snapshotReply("?connectionId=" + urlEncode(id)).json();
    }

private:
    ApiClient m_api;
    // Filled by login in the constructor, and empty if that login failed.
    std::string m_token;
};

class MonitorApiTest : public SshServiceTest
{
protected:

    static Account newAccount()
    {
        // The server is shared across tests, so each account needs an email not used before. The
        // counter gives monitor-user-1, then monitor-user-2, and so on, and being atomic it keeps
        // the numbers distinct under concurrent calls.
        static std::atomic<int> counter {0};
        return Account(*s_server, "monitor-user-" + std::to_string(++counter) + "@example.com");
    }

};

std::string localHostname()
{
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the result stays terminated even when the
    // name is cut short.
    gethostname(name, sizeof name - 1);
    return name;
}

// What `nproc` counts: the cores this process (and so the sshd it started) may run on.
int usableCores()
{
    cpu_set_t set;
    // Yields 0 if the affinity query fails, which can never equal a real core count in the
    // comparison.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

double totalMemoryMb()
{
    struct sysinfo info
    {
    };
    // The struct is zero-initialised first. totalram counts units of mem_unit bytes, e.g. 2097152
    // units of 4096 bytes gives 8192 MB.
    sysinfo(&info);
    return static_cast<double>(info.totalram) * info.mem_unit / (1024.0 * 1024.0);
}

std::string fileText(const char *path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // A missing file yields an empty string, which the test reads as having no os-release to
    // compare against.
    text << file.rdbuf();
    return text.str();
}

TEST_F(MonitorApiTest, theSnapshotHoldsThisMachinesFigures)
{
    const Account user = newAccount();
    const std::string id = user.create(*s_sshd, "this machine");
    ASSERT_EQ(user.connect(*s_sshd, id)["code"], "0000");

    const nlohmann::json answer = user.snapshot(id);
    ASSERT_EQ(answer["code"], "0000") << answer;
    const nlohmann::json data = answer["data"];

    // Each field the server returns must be in this set. A field may still be absent; only unknown
    // extra fields fail.
    const std::set<std::string> contract {
        "hostname",          "os",           "uptime",        "loadAverage",       "cpuCores",
        "memoryUsedPercent", "memoryUsedMb", "memoryTotalMb", "memoryAvailableMb", "diskMount",
        "diskUsedPercent",   "diskUsedGb",   "diskTotalGb",   "diskAvailableGb",   "topProcesses"};
    for (const auto &[field, value] : data.items())
        EXPECT_TRUE(contract.contains(field)) << "not in the contract: " << field;

    // The sshd runs on this machine, so the hostname and core count must equal this process's own
    // view.
    EXPECT_EQ(data.value("hostname", ""), localHostname());
    EXPECT_EQ(data.value("cpuCores", 0), usableCores());
    const std::string osRelease = fileText("/etc/os-release");
    if (!osRelease.empty()) {
        ASSERT_TRUE(data.contains("os")) << data;
        // The os value must appear in os-release as the quoted PRETTY_NAME value.
        EXPECT_NE(osRelease.find("PRETTY_NAME=\"" + data["os"].get<std::string>() + "\""), std::string::npos);
    }
    EXPECT_FALSE(data.value("uptime", "").empty());
    // Three figures with two decimals each, e.g. "0.52, 0.41, 0.30".
    EXPECT_TRUE(
        std::regex_match(data.value("loadAverage", ""), std::regex(R"(\d+\.\d\d, \d+\.\d\d, \d+\.\d\d)")))
        << data["loadAverage"];

    // The tolerances allow for rounding: used plus available may miss the total by the rounding of
    // two figures.
    EXPECT_NEAR(data.value("memoryTotalMb", 0.0), totalMemoryMb(), 0.1);
    EXPECT_NEAR(data.value("memoryUsedMb", 0.0) + data.value("memoryAvailableMb", 0.0),
                data.value("memoryTotalMb", 0.0), 0.2);
    EXPECT_GT(data.value("memoryUsedPercent", 0.0), 0.0);
    EXPECT_LT(data.value("memoryUsedPercent", 100.0), 100.0);

    EXPECT_EQ(data.value("diskMount", ""), "/");
    EXPECT_GT(data.value("diskTotalGb", 0.0), 0.0);
    // Only an upper bound is checked, because used plus available may fall short of the total
    // size.
    EXPECT_LE(data.value("diskUsedGb", 0.0) + data.value("diskAvailableGb", 0.0),
              data.value("diskTotalGb", 0.0) + 0.2);
    EXPECT_GE(data.value("diskUsedPercent", -1.0), 0.0);
    EXPECT_LE(data.value("diskUsedPercent", 101.0), 100.0);

    // A missing list defaults to empty and so fails the ASSERT. Otherwise it holds at most five
    // entries, each checked against its predecessor for falling cpuPercent.
    const nlohmann::json processes = data.value("topProcesses", nlohmann::json::array());
    ASSERT_FALSE(processes.empty()) << data;
    EXPECT_LE(processes.size(), 5u);
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const nlohmann::json &process = processes[i];
        EXPECT_GT(process.value("pid", 0), 0) << process;
        EXPECT_FALSE(process.value("command", "").empty()) << process;
        EXPECT_TRUE(process["cpuPercent"].is_number()) << process;
        EXPECT_TRUE(process["memoryPercent"].is_number()) << process;
        if (i > 0) {
            EXPECT_GE(processes[i - 1]["cpuPercent"].get<double>(), process["cpuPercent"].get<double>());
        }
    }
}

TEST_F(MonitorApiTest, snapshotsOverlappingOnOneLinkAllAnswer)
{
    // The client asks every 10 s even while an earlier request still runs.
    const Account user = newAccount();
    const std::string id = user.create(*s_sshd, "busy");
    ASSERT_EQ(user.connect(*s_sshd, id)["code"], "0000");
    std::vector<std::future<nlohmann::json>> answers;
    // Four requests run at once on one connection. The lambdas capture by reference, which is
    // sound because every future is consumed before the locals go away.
    for (int i = 0; i < 4; ++i)
        answers.push_back(std::async(std::launch::async, [&] { return user.snapshot(id); }));
    for (auto &answer : answers) {
        const nlohmann::json result = answer.get();
        EXPECT_EQ(result["code"], "0000") << result;
        EXPECT_EQ(result["data"].value("hostname", ""), localHostname());
    }
}

TEST_F(MonitorApiTest, withoutALiveLinkTheAnswerSaysSo)
{
    const Account user = newAccount();
    const std::string id = user.create(*s_sshd, "idle");
    // A not-connected answer needs the code, the message text and a null data field, all three.
    const auto expectNotConnected = [](const nlohmann::json &answer) {
        EXPECT_EQ(answer["code"], "SSH_NOT_CONNECTED") << answer;
        EXPECT_NE(answer.value("info", "").find("SSH connection is not connected"), std::string::npos);
        EXPECT_TRUE(answer["data"].is_null());
    };

    {
        SCOPED_TRACE("never connected");
        expectNotConnected(user.snapshot(id));
    }
    ASSERT_EQ(user.connect(*s_sshd, id)["code"], "0000");
    ASSERT_EQ(user.snapshot(id)["code"], "0000");
    {
        SCOPED_TRACE("disconnected");
        ASSERT_EQ(user.disconnect(id)["code"], "0000");
        expectNotConnected(user.snapshot(id));
    }
    {
        SCOPED_TRACE("dropped by the host");
        ASSERT_EQ(user.connect(*s_sshd, id)["code"], "0000");
        // The host drops the sessions from its side, and the server only notices later. So the
        // snapshot is polled until the code flips, and last keeps the final answer for the failure
        // message.
        s_sshd->kickAllSessions();
        nlohmann::json last;
        EXPECT_TRUE(eventually([&] {
            last = user.snapshot(id);
            return last["code"] == "SSH_NOT_CONNECTED";
        })) << last;
    }

    // An empty query gives 400 with INVALID_ARGUMENT, an unknown id gives NOT_FOUND, and a client
    // without a token gives 401.
    const HttpReply noId = user.snapshotReply("");
    EXPECT_EQ(noId.status, 400);
    EXPECT_EQ(noId.json()["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(user.snapshot("no-such-connection")["code"], "NOT_FOUND");
    EXPECT_EQ(ApiClient(s_server->apiPort()).get("/api/v1/ssh/monitor/snapshot?connectionId=" + id).status,
              401);
}

TEST_F(MonitorApiTest, anotherUsersConnectionAnswersAsAMissingOne)
{
    const Account alice = newAccount();
    const Account bob = newAccount();
    const std::string aliceId = alice.create(*s_sshd, "alice's");
    ASSERT_EQ(alice.connect(*s_sshd, aliceId)["code"], "0000");

    const nlohmann::json refused = bob.snapshot(aliceId);
    EXPECT_EQ(refused["code"], "NOT_FOUND") << refused;
    // Bob's answer for Alice's id must match his answer for an id that does not exist, code,
    // message and null data alike, so nothing in it shows the id exists.
    EXPECT_EQ(refused["info"], bob.snapshot("no-such-connection")["info"]);
    EXPECT_TRUE(refused["data"].is_null());

    // Alice's own connection must still answer her after Bob's refused request.
    EXPECT_EQ(alice.snapshot(aliceId)["code"], "0000") << "alice's own link still answers her";
}

} // namespace
