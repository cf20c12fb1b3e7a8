/*
 * Tests SingleInstance, which claims a local socket so that one process becomes the running
 * instance and later launches pass it their links. Tests instanceSocketPath, which chooses where
 * that socket lives. The first claim returns Primary and listens. A later claim on the same path
 * writes a framed link message and counts as HandedOff only once the instance acknowledges it, and
 * the instance emits linksReceived with the links. Because a second claim blocks, it runs on its
 * own thread while the test thread pumps events for the listening instance. Each test uses its own
 * temporary folder, so sockets never collide.
 */
#include "services/SingleInstance.h"

#include "services/InstanceSocketPath.h"
#include "services/LinkMessage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace brivane::host;

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString socketPath() const { return folder.filePath(QStringLiteral("instance")); }

    // A raw launch on this thread: writes bytes and collects what the instance answers until it hangs up.
    QByteArray sendRaw(const QByteArray &bytes)
    {
        QLocalSocket peer;
        peer.connectToServer(socketPath());
        EXPECT_TRUE(peer.waitForConnected(5000));
        peer.write(bytes);
        peer.flush();
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        // Events are pumped in 20 ms slices so the instance, living on this same thread, can read
        // and answer; the loop ends when it hangs up or after ten seconds.
        while (peer.state() != QLocalSocket::UnconnectedState && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            answer += peer.readAll();
        }
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << "the instance kept the connection open";
        // Bytes that arrived with the hang-up are picked up by this last read.
        return answer + peer.readAll();
    }

    // Claims from another thread, as a second process would, while this thread runs the instance's loop.
    brivane::Result<InstanceRole> claimFromAnotherLaunch(const QStringList &links,
                                                         QSignalSpy *waitFor = nullptr)
    {
        // Filled by the launch thread; the loop below keeps this thread's events running until it
        // is set, which the blocking claim needs to be answered.
        std::optional<brivane::Result<InstanceRole>> role;
        std::thread launch([&] {
            SingleInstance other(socketPath());
            role.emplace(other.claim(links));
        });
        // Waiting on the spy first lets the signal triggered by the hand-off be recorded before
        // the helper returns.
        if (waitFor)
            waitFor->wait(10000);
        while (!role)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The thread captures locals by reference, so it is joined before they go out of scope.
        launch.join();
        return *role;
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsItsLinksToTheRunningInstanceInOrder)
{
    SingleInstance running(socketPath());
    // An empty link list still makes the first launch the instance.
    ASSERT_EQ(*running.claim({}), InstanceRole::Primary);
    EXPECT_TRUE(running.isListening());
    QSignalSpy received(&running, &SingleInstance::linksReceived);

    auto role = claimFromAnotherLaunch({"corvane://auth/callback?token=x", "corvane://second"}, &received);
    ASSERT_TRUE(role.ok()) << role.error().toStdString();
    EXPECT_EQ(*role, InstanceRole::HandedOff);
    // The links arrive in one signal and in the order given.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(),
              (QStringList {"corvane://auth/callback?token=x", "corvane://second"}));

    // A launch without links only asks to be shown.
    received.clear();
    EXPECT_EQ(*claimFromAnotherLaunch({}, &received), InstanceRole::HandedOff);
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0][0].toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, MalformedOrOversizedMessagesAreDroppedAndLaterLaunchesStillServed)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(*running.claim({}), InstanceRole::Primary);
    QSignalSpy received(&running, &SingleInstance::linksReceived);

    QByteArray oversized(LINK_MESSAGE_HEADER_BYTES, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(MAX_LINK_MESSAGE_BYTES + 1), oversized.data());
    // Renaming the key keeps the body the same length, so the header still matches and only the
    // JSON shape is wrong.
    QByteArray wrongShape = *encodeLinkMessage({});
    wrongShape.replace("links", "linkz");
    for (const QByteArray &bytes :
         {oversized + QByteArray(4096, 'x'), wrongShape, QByteArray("\0\0\0\x05{\"li}", 9)}) {
        // The instance answers nothing and closes each of these connections; sendRaw also flags
        // one left open.
        EXPECT_TRUE(sendRaw(bytes).isEmpty()) << "answered a malformed message";
    }
    EXPECT_EQ(received.size(), 0);

    // An accepted message is answered with the single byte "k", showing the earlier bad
    // connections left the server working.
    EXPECT_EQ(sendRaw(*encodeLinkMessage({"corvane://after"})), QByteArray("k"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList {"corvane://after"});
}

TEST_F(SingleInstanceTest, SocketLeftByADeadInstanceIsReplaced)
{
    // Bound and never unlinked, as after a crash: the file exists but nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-initialising the address leaves sun_path terminated after the copied path.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath()));

    SingleInstance running(socketPath());
    // Claiming must take over the stale socket file instead of treating it as a running instance,
    // and the new listener must then serve a later launch.
    ASSERT_EQ(*running.claim({"corvane://launch"}), InstanceRole::Primary);
    QSignalSpy received(&running, &SingleInstance::linksReceived);
    EXPECT_EQ(*claimFromAnotherLaunch({"corvane://next"}, &received), InstanceRole::HandedOff);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotTakeTheLinksIsAFailureNotAHandOver)
{
    // A server that reads the message and aborts without answering.
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(socketPath()));
    QObject::connect(&mute, &QLocalServer::newConnection, [&] {
        QLocalSocket *peer = mute.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] { peer->abort(); });
    });
    // Without a spy, the helper only pumps events until the claim returns.
    auto role = claimFromAnotherLaunch({"corvane://lost"});
    // A connection cut before any acknowledgement makes the claim fail rather than report a
    // hand-off.
    EXPECT_FALSE(role.ok());
}

TEST_F(SingleInstanceTest, ReleasedInstanceLetsTheNextLaunchBecomeTheInstance)
{
    auto running = std::make_unique<SingleInstance>(socketPath());
    ASSERT_EQ(*running->claim({}), InstanceRole::Primary);
    // After release the path is free for a new claimer while the old object still exists.
    running->release();
    SingleInstance next(socketPath());
    EXPECT_EQ(*next.claim({}), InstanceRole::Primary);

    // The old instance ending afterwards must not take the new one's socket with it.
    running.reset();
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    // The probe connecting shows the new instance's socket survived the old object's destruction.
    EXPECT_TRUE(probe.waitForConnected(1000));
}

TEST_F(SingleInstanceTest, NoSocketPathMeansTheProcessRunsAlone)
{
    // An empty path turns claiming off entirely: the process neither listens nor sends.
    SingleInstance alone {QString()};
    EXPECT_EQ(*alone.claim({"corvane://x"}), InstanceRole::Alone);
}

class InstanceSocketPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved so each test may change the variables freely; TearDown writes these values back.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedTmp = qgetenv("TMPDIR");
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);
    }
    // lstat reads a symlink's own mode rather than its target's, and only the permission bits are
    // kept for comparison with 0700.
    static mode_t modeOf(const QString &path)
    {
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    }

    QByteArray savedRuntime, savedTmp;
    QTemporaryDir root;
};

TEST_F(InstanceSocketPathTest, UsesAPrivateFolderInTheRuntimeDirectoryOrElseAPerUserOneInTemp)
{
    // With an absolute runtime directory that exists, the socket goes into a brivane folder there,
    // created accessible only to the owner.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("run")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("run")));
    auto runtime = instanceSocketPath();
    ASSERT_TRUE(runtime.ok()) << runtime.error().toStdString();
    EXPECT_EQ(*runtime, root.filePath("run/brivane/instance"));
    EXPECT_EQ(modeOf(root.filePath("run/brivane")), 0700u);

    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    // Without a runtime directory the fallback is a brivane-<uid> folder under TMPDIR, pre-created
    // here with mode 0777.
    const QString perUser = root.filePath(QStringLiteral("brivane-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkdir(perUser));
    ASSERT_EQ(::chmod(QFile::encodeName(perUser).constData(), 0777), 0);
    // The call must tighten the existing folder to 0700 rather than use it as found.
    auto temp = instanceSocketPath();
    ASSERT_TRUE(temp.ok()) << temp.error().toStdString();
    EXPECT_EQ(*temp, perUser + "/instance");
    EXPECT_EQ(modeOf(perUser), 0700u) << "a folder others could enter was left open";

    // A relative runtime directory is not one.
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    // The relative value is ignored and the temp fallback is chosen again.
    EXPECT_EQ(*instanceSocketPath(), perUser + "/instance");
}

TEST_F(InstanceSocketPathTest, RefusesAFolderPlacedThereAsASymlink)
{
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    ASSERT_TRUE(QDir().mkdir(root.filePath("elsewhere")));
    // The per-user folder name is a symlink to another directory, which instanceSocketPath must
    // refuse rather than follow.
    ASSERT_TRUE(
        QFile::link(root.filePath("elsewhere"), root.filePath(QStringLiteral("brivane-%1").arg(::getuid()))));
    EXPECT_FALSE(instanceSocketPath().ok());
}

} // namespace
