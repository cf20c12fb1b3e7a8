// Uploads and downloads that trickle below the transfer floor, against a real brivane-server started with a
// floor of 1 MiB per second over one second, and the real test sshd.
#include "FileApiClient.h"
#include "support/SshServiceTest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace brivane::server::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls every millisecond. Returns false only once the deadline has passed with the condition
// still false.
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

// A connection whose pace the test sets, both ways.
class SlowPeer
{
public:
    // The socket exists before connect, so the buffer size below can be set first. A failed
    // connect only leaves connected() false.
    explicit SlowPeer(std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A small window, so that what the test reads is what the server gets to send.
        const int window = 64 * 1024;
        // Set before connect so that it applies to the window the connection starts with.
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        // recv gives up after 20 s instead of blocking the test forever on a silent server.
        const timeval wait {20, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~SlowPeer() { close(m_fd); }
    bool connected() const { return m_connected; }

    bool send(const std::string &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of SIGPIPE.
        // That failure is how the sender threads see that the server gave up. A partial write also
        // counts as failure.
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Up to `size` bytes; "" once the server closed (or after 20 s of silence).
    std::string receive(std::size_t size)
    {
        std::string bytes(size, '\0');
        const ssize_t count = recv(m_fd, bytes.data(), size, 0);
        // recv returns 0 when the peer closed and -1 on timeout or error. Both give "", which ends
        // the read loops.
        bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return bytes;
    }

private:
    int m_fd;
    bool m_connected = false;
};

class TransferFloorApiTest : public SshServiceTest
{
protected:
    static void SetUpTestSuite()
    {
        // A floor of 1048576 bytes per second judged over a 1-second window. The 2 KiB per 100 ms
        // senders below move about 20 KiB/s and fall far short.
        startSuite({"--transfer-min-rate", "1048576", "--transfer-rate-window", "1"});
    }

    void SetUp() override
    {
        SshServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        const passwd *account = getpwnam(s_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        // Each test gets a directory named after it in the account's home. Tests then never see
        // each other's staging files.
        m_work = fs::canonical(account->pw_dir) /
            ("floor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The counter gives every test its own user identity.
        static int users = 0;
        m_user = std::make_unique<FileClient>(*s_server, "floor-" + std::to_string(++users) + "@example.com");
        m_id = m_user->connectTo(*s_sshd);
        ASSERT_EQ(
            m_user->post("create-directory", {{"connectionId", m_id}, {"path", m_work.string()}})["code"],
            "0000");
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_work, ignored);
        SshServiceTest::TearDown();
    }

    std::string request(const std::string &method, const std::string &operation, const std::string &path,
                        const std::string &headers) const
    {
        // The request is built by hand so the test decides when each body byte leaves. Every
        // header line ends in \r\n, and the final \r\n closes the header block.
        return method + " /api/v1/ssh/file/" + operation + "?connectionId=" + urlEncode(m_id) +
            "&path=" + urlEncode(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
            m_user->token() + "\r\n" + headers + "\r\n";
    }

    std::unique_ptr<FileClient> m_user;
    std::string m_id;
    fs::path m_work;
};

TEST_F(TransferFloorApiTest, ATricklingUploadEndsWithAClearError)
{
    const std::string target = (m_work / "slow.bin").string();
    // 1 MiB at 2 KiB per 100 ms would take 512 sends, about 51 s. The floor must end it long
    // before then.
    const std::string body = multipartBody(std::string(1024 * 1024, 'u'));
    SlowPeer peer(s_server->apiPort());
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(request("POST", "upload", target,
                                  "Content-Type: multipart/form-data; boundary=" + boundary +
                                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")));
    // 2 KiB every 100 ms: a live sender, far below the floor.
    std::atomic<bool> stop {false};
    // The thread sends while the main thread waits for the answer. It stops on the stop flag, or
    // earlier once a send fails because the server closed.
    std::thread sender([&] {
        for (std::size_t at = 0; at < body.size() && !stop; at += 2048) {
            if (!peer.send(body.substr(at, 2048)))
                return;
            std::this_thread::sleep_for(100ms);
        }
    });
    std::string answer;
    // Reads until the server closes or 20 s pass with nothing.
    for (std::string piece = peer.receive(4096); !piece.empty(); piece = peer.receive(4096))
        answer += piece;
    stop = true;
    sender.join();

    ASSERT_NE(answer.find("\r\n\r\n"), std::string::npos) << answer;
    // The envelope is the JSON after the header block. It is parsed with exceptions off, so a bad
    // body fails the expectations instead of throwing.
    const auto envelope = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_EQ(envelope["code"], "FILE_TRANSFER_TOO_SLOW") << answer;
    EXPECT_EQ(envelope["info"],
              "The transfer was stopped: it moved fewer than 1048576 bytes per second over 1 seconds");
    EXPECT_FALSE(fs::exists(target));
    // The upload streamed into a staging file inside m_work, so an empty directory shows that file
    // was removed.
    EXPECT_TRUE(fs::is_empty(m_work)) << "the staging file is removed";

    // A transfer that keeps up is not touched.
    const HttpReply fast = m_user->upload(m_id, target, body);
    EXPECT_EQ(fast.json()["code"], "0000") << fast.body;
}

TEST_F(TransferFloorApiTest, AStreamedUploadThatStallsOrHangsUpLeavesNothingBehind)
{
    // Enough arrives at once for the upload to stream into its staging file; then the client slows to a
    // trickle, or goes away.
    const std::string body = multipartBody(std::string(4 * 1024 * 1024, 's'));
    const std::size_t fast = 768 * 1024;
    const std::string target = (m_work / "streamed.bin").string();
    // Any non-empty file in the work directory means the server has begun writing the upload to
    // disk. The test must reach that state before it slows down or hangs up.
    const auto stagingFilling = [&] {
        for (const auto &entry : fs::directory_iterator(m_work)) {
            std::error_code ignored;
            if (fs::file_size(entry.path(), ignored) > 0)
                return true;
        }
        return false;
    };
    for (const bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "trickle");
        {
            // The peer lives only in this block. In the hang-up case its destructor closes the
            // socket with the upload half sent.
            SlowPeer peer(s_server->apiPort());
            ASSERT_TRUE(peer.connected());
            const std::string headers = "Content-Type: multipart/form-data; boundary=" + boundary +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
            ASSERT_TRUE(peer.send(request("POST", "upload", target, headers)));
            ASSERT_TRUE(peer.send(body.substr(0, fast)));
            EXPECT_TRUE(eventually(stagingFilling));
            if (!hangUp) {
                std::atomic<bool> stop {false};
                std::thread sender([&] {
                    for (std::size_t at = fast; at < body.size() && !stop; at += 2048) {
                        if (!peer.send(body.substr(at, 2048)))
                            return;
                        std::this_thread::sleep_for(100ms);
                    }
                });
                std::string answer;
                for (std::string piece = peer.receive(4096); !piece.empty(); piece = peer.receive(4096))
                    answer += piece;
                stop = true;
                sender.join();
                EXPECT_NE(answer.find("FILE_TRANSFER_TOO_SLOW"), std::string::npos) << answer;
            }
        }
        // Removal may follow the connection's end only after a delay, so this polls rather than
        // checking once.
        EXPECT_TRUE(eventually([&] { return fs::is_empty(m_work); })) << "the staging file is removed";
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(TransferFloorApiTest, ADownloadTakenTooSlowlyIsCut)
{
    const fs::path file = m_work / "large.bin";
    // A 48 MiB sparse file, far more than the small receive window and socket buffers can hold.
    // The server must wait on the reader.
    const std::uint64_t size = 48 * 1024 * 1024;
    std::ofstream(file).close();
    fs::resize_file(file, size);
    SlowPeer peer(s_server->apiPort());
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(request("GET", "download", file.string(), "")));

    // 64 KiB every 250 ms, a quarter of the floor, until the server gives up on the download.
    const auto cut = [&] {
        const std::string log = s_server->log();
        return log.find("event=file_download_cut") != std::string::npos &&
            log.find("FILE_TRANSFER_TOO_SLOW") != std::string::npos;
    };
    std::uint64_t received = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // 64 KiB per 250 ms is 256 KiB/s, a quarter of 1 MiB/s. The loop ends as soon as the log shows
    // the cut, or after 30 s.
    while (!cut() && std::chrono::steady_clock::now() < deadline) {
        received += peer.receive(64 * 1024).size();
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(cut()) << s_server->log();
    // What was sent before the cut still arrives, then the connection ends short of the announced size.
    for (std::string piece = peer.receive(1 << 20); !piece.empty(); piece = peer.receive(1 << 20))
        received += piece.size();
    // Fewer bytes than the file's size shows the response was cut, not completed.
    EXPECT_LT(received, size);

    // A download of the same file at full speed gets all 48 MiB. So the file is sound, and only
    // the slow reader was cut.
    const HttpReply whole = m_user->download(m_id, file.string());
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), size);
}

} // namespace
