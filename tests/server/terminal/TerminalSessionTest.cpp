#include "terminal/TerminalSession.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace brivane::server::terminal;
using namespace brivane::server::terminal::testing;
using brivane::server::ssh::testing::eventually;
using namespace std::chrono_literals;

namespace {

class TerminalSessionTest : public SshdTest
{
protected:
    std::shared_ptr<TerminalSession> openSession(TerminalSize size = {}, TerminalOptions options = {})
    {
        auto session = TerminalSession::open(m_link, size, options);
        EXPECT_TRUE(session) << (session ? "" : session.error().message);
        return session ? session.value() : nullptr;
    }

    static std::function<std::string()> reader(const std::shared_ptr<TerminalSession> &session)
    {
        return [session] { return session->read(); };
    }
};

// Records what an attached stream is told, and takes its output like the socket writer would.
// Shared with the callbacks, which may run after the test let go of the session.
struct StreamRecorder : std::enable_shared_from_this<StreamRecorder>
{
    std::mutex mutex;
    int notifications = 0;
    std::optional<EndReason> ended;

    OutputStream stream()
    {
        auto self = shared_from_this();
        return OutputStream {[self] {
                                 std::lock_guard lock(self->mutex);
                                 ++self->notifications;
                             },
                             [self](EndReason reason) {
                                 std::lock_guard lock(self->mutex);
                                 self->ended = reason;
                             }};
    }
    int notificationCount()
    {
        std::lock_guard lock(mutex);
        return notifications;
    }
    std::optional<EndReason> endReason()
    {
        std::lock_guard lock(mutex);
        return ended;
    }
};

TEST_F(TerminalSessionTest, ShellShowsAPromptRunsTypedCommandsAndSeesItsTerminal)
{
    auto session = openSession({100, 30});
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->readInitialOutput(3s, 200ms).empty()) << "no prompt";

    // The shell computes the answer, so this is more than the echo of the typed text.
    ASSERT_TRUE(session->write("echo answer-$((6*7)) $TERM\n"));
    EXPECT_NE(readUntil(reader(session), "answer-42 xterm-256color").find("answer-42 xterm-256color"),
              std::string::npos);

    ASSERT_TRUE(session->write("stty size\n"));
    EXPECT_NE(readUntil(reader(session), "30 100\r\n").find("30 100\r\n"), std::string::npos);

    ASSERT_TRUE(session->resize({132, 40}));
    EXPECT_EQ(session->size(), (TerminalSize {132, 40}));
    ASSERT_TRUE(session->write("stty size\n"));
    EXPECT_NE(readUntil(reader(session), "40 132\r\n").find("40 132\r\n"), std::string::npos);

    EXPECT_FALSE(session->resize({0, 40})) << "a size of zero must be refused";
    session->close();
    EXPECT_TRUE(eventually([&] { return session->endReason() == EndReason::Closed; }));
    EXPECT_FALSE(session->write("echo late\n")) << "input after close must be refused";
}

TEST_F(TerminalSessionTest, ReadGivesEveryLineOnceAndInOrder)
{
    auto session = openSession();
    ASSERT_TRUE(session);
    session->readInitialOutput(3s, 200ms);
    ASSERT_TRUE(session->write("seq -f n%g 1 3000; echo end-$((1+1))\n"));
    const std::string output = readUntil(reader(session), "end-2\r\n");
    EXPECT_TRUE(isRun(numberedLines(output), 1, 3000));
    EXPECT_EQ(session->read(), "") << "a second read must not repeat output";
}

TEST_F(TerminalSessionTest, OutputGoesOnceToWhicheverReaderHoldsItAcrossAttachAndDetach)
{
    auto session = openSession();
    ASSERT_TRUE(session);
    session->readInitialOutput(3s, 200ms);
    auto recorder = std::make_shared<StreamRecorder>();
    ASSERT_TRUE(session->write("seq -f n%g 1 60000; echo end-$((1+1))\n"));

    std::string collected;
    StreamId stream = 0;
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (collected.find("end-2\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Switch between the stream and read() every few rounds while the numbers flow.
        if (++rounds % 4 == 0) {
            if (stream == 0) {
                stream = session->attachStream(recorder->stream());
            } else {
                session->detachStream(stream);
                stream = 0;
            }
        }
        if (stream != 0) {
            EXPECT_EQ(session->read(), "") << "read() must leave the output to the attached stream";
            collected += session->takeStreamOutput(stream);
        } else {
            collected += session->read();
        }
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(isRun(numberedLines(collected), 1, 60000));
    EXPECT_GT(recorder->notificationCount(), 0);
}

// sshd answers a burst of input with one window adjust plus an SSH_MSG_IGNORE as large as the burst; past
// 256 KiB libssh refuses that packet ("Packet len too high") and the link drops in the middle of the paste.
TEST_F(TerminalSessionTest, PasteLargerThanTheChannelWindowArrivesWhole)
{
    // sshd's channel window is 2 MiB: the paste has to wait for window adjusts on the way.
    constexpr int lines = 30000;
    TerminalOptions options;
    options.maxPendingInputBytes = 4 * 1024 * 1024;
    auto session = openSession({}, options);
    ASSERT_TRUE(session);
    session->readInitialOutput(3s, 200ms);
    const std::string line = std::string(99, 'x') + "\n";
    std::string paste;
    for (int i = 0; i < lines; ++i)
        paste += line;
    // The paste goes in once the command runs: typed ahead into the shell's line editor it would be
    // taken in the editor's own terminal mode instead.
    ASSERT_TRUE(session->write("stty -echo; echo ready-$((1+1)); head -n " + std::to_string(lines) +
                               " | wc -c; stty echo\n"));
    ASSERT_NE(readUntil(reader(session), "ready-2\r\n").find("ready-2\r\n"), std::string::npos);
    ASSERT_TRUE(session->write(paste));
    const std::string expected = std::to_string(lines * line.size()) + "\r\n";
    const std::string output = readUntil(reader(session), expected, 30s);
    EXPECT_NE(output.find(expected), std::string::npos)
        << output.substr(output.size() - std::min<std::size_t>(output.size(), 300));
}

TEST_F(TerminalSessionTest, ExecAnswersOneCommandsOutput)
{
    auto session = openSession();
    ASSERT_TRUE(session);
    auto result = session->exec("echo out; echo err >&2; exit 3");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->output, "out\nerr\n");
    EXPECT_EQ(result->exitStatus, 3);

    session->close();
    ASSERT_TRUE(eventually([&] { return session->ended(); }));
    EXPECT_FALSE(session->exec("echo late"));
}

TEST_F(TerminalSessionTest, IdleSessionEndsWhileReadingOrTypingKeepsItAlive)
{
    TerminalOptions options;
    options.idleTimeout = 700ms;
    auto session = openSession({}, options);
    ASSERT_TRUE(session);

    // A reader polling keeps it open well past the time-out, and so does typing.
    for (int i = 0; i < 15; ++i) {
        session->read();
        std::this_thread::sleep_for(100ms);
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(session->write(" "));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(session->ended());

    auto recorder = std::make_shared<StreamRecorder>();
    session->attachStream(recorder->stream());
    ASSERT_TRUE(eventually([&] { return recorder->endReason().has_value(); }, 5s));
    EXPECT_EQ(recorder->endReason(), EndReason::IdleTimeout);
    EXPECT_STREQ(endReasonName(*session->endReason()), "idle_timeout");
}

TEST_F(TerminalSessionTest, DroppedLinkPutsTheDisconnectNoticeIntoTheOutputAndEndsTheSession)
{
    auto polled = openSession();
    auto streamed = openSession();
    ASSERT_TRUE(polled && streamed);
    polled->readInitialOutput(3s, 200ms);
    auto recorder = std::make_shared<StreamRecorder>();
    const StreamId stream = streamed->attachStream(recorder->stream());

    s_sshd->kickAllSessions();

    const std::string output = readUntil(reader(polled), DisconnectMarker);
    EXPECT_NE(output.find(DisconnectNotice), std::string::npos) << output;
    EXPECT_EQ(polled->endReason(), EndReason::LinkDropped);
    EXPECT_TRUE(polled->finished()) << "all output, the notice included, was read";

    ASSERT_TRUE(eventually([&] { return recorder->endReason().has_value(); }));
    EXPECT_EQ(recorder->endReason(), EndReason::LinkDropped);
    const std::string streamedOutput = streamed->takeStreamOutput(stream);
    EXPECT_NE(streamedOutput.find(DisconnectMarker), std::string::npos) << streamedOutput;
    EXPECT_FALSE(streamed->write("echo late\n"));
}

TEST_F(TerminalSessionTest, SlowReaderHoldsTheRemoteProgramBackWithoutLosingOutput)
{
    constexpr std::size_t capacity = 64 * 1024;
    constexpr long lines = 300000; // about 2.3 MB through the terminal
    TerminalOptions options;
    options.maxBufferedBytes = capacity;
    auto session = openSession({}, options);
    ASSERT_TRUE(session);
    session->readInitialOutput(3s, 200ms);
    ASSERT_TRUE(session->write("seq -f n%g 1 " + std::to_string(lines) + "; echo end-$((1+1))\n"));

    // Nobody reads: the buffer fills up to its capacity and the remote seq waits for us.
    std::this_thread::sleep_for(1500ms);
    EXPECT_LE(session->bufferedBytes(), capacity);
    auto running = m_link->exec("pgrep -x seq");
    ASSERT_TRUE(running) << running.error().message;
    EXPECT_EQ(running->exitStatus, 0) << "seq should still be waiting to write";

    std::size_t largest = 0;
    const std::string output = readUntil(
        [&] {
            largest = std::max(largest, session->bufferedBytes());
            return session->read();
        },
        "end-2\r\n", 60s);
    EXPECT_LE(largest, capacity);
    EXPECT_TRUE(isRun(numberedLines(output), 1, lines));
}

} // namespace
