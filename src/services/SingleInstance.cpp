#include "services/SingleInstance.h"

#include "services/LinkMessage.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <memory>

namespace brivane::host {
namespace {

constexpr char ACCEPTED = 'k';
constexpr int CONNECT_WAIT_MS = 2000;
constexpr int ANSWER_WAIT_MS = 5000;
// Two launches at once must not both decide they are the instance (the second would take the
// first one's socket away).
constexpr int LOCK_WAIT_MS = 5000;
// A peer that connects and then sends nothing whole is dropped after this.
constexpr int PEER_DEADLINE_MS = 5000;

Result<void> handOver(QLocalSocket &socket, const QStringList &links)
{
    auto frame = encodeLinkMessage(links);
    if (!frame)
        return std::move(frame).takeError();
    socket.write(*frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(ANSWER_WAIT_MS))
            return fail(QStringLiteral("cannot write to the running instance: %1").arg(socket.errorString()));
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(ANSWER_WAIT_MS))
            return fail(QStringLiteral("the running instance did not answer: %1").arg(socket.errorString()));
    }
    if (socket.read(1) != QByteArray(1, ACCEPTED))
        return fail(QStringLiteral("the running instance refused the links"));
    socket.disconnectFromServer();
    return {};
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPendingLaunches);
}

Result<InstanceRole> SingleInstance::claim(const QStringList &links)
{
    if (m_socketPath.isEmpty())
        return InstanceRole::Alone;

    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    (void)lock.tryLock(LOCK_WAIT_MS); // a launch stuck holding it must not stop this one

    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(CONNECT_WAIT_MS)) {
        auto handed = handOver(socket, links);
        if (!handed)
            return std::move(handed).takeError();
        return InstanceRole::HandedOff;
    }
    // Refused: a socket file that nobody listens on any more, left by an instance that died.
    if (socket.error() == QLocalSocket::ConnectionRefusedError)
        QLocalServer::removeServer(m_socketPath);
    return listen() ? InstanceRole::Primary : InstanceRole::Alone;
}

void SingleInstance::release()
{
    m_server.close();
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty())
        return false;
    return m_server.isListening() || m_server.listen(m_socketPath);
}

void SingleInstance::acceptPendingLaunches()
{
    while (QLocalSocket *peer = m_server.nextPendingConnection()) {
        peer->setReadBufferSize(LINK_MESSAGE_HEADER_BYTES + MAX_LINK_MESSAGE_BYTES);
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(PEER_DEADLINE_MS, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        auto received = std::make_shared<QByteArray>();
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, received] {
            received->append(peer->readAll());
            auto message = takeLinkMessage(*received);
            if (!message)
                return;
            // One message per connection; whatever comes after it is not read.
            disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
            if (!*message) {
                peer->abort();
                peer->deleteLater();
                return;
            }
            peer->write(QByteArray(1, ACCEPTED));
            peer->flush();
            peer->disconnectFromServer();
            Q_EMIT linksReceived(message->value());
        });
    }
}

} // namespace brivane::host
