/*
 * Serves scripted HTTP replies on a loopback port and records every request, keyed by method and
 * path. A second class accepts TCP connections and counts bytes without ever replying. FakeService
 * sends all traffic through one missing-handler that records the request first, then looks up a
 * handler by "METHOD path".
 */
#include "support/FakeService.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace brivane::test {
namespace {

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    // Methods beyond these four are recorded as "OTHER", so they only match a route registered
    // under that name.
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

} // namespace

FakeService::FakeService()
{
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // The path excludes the query, so a route matches whatever query is sent; the query is
        // kept separately in encoded form.
        RecordedRequest recorded{methodName(request.method()), request.url().path(), request.url().query(QUrl::FullyEncoded),
                                 request.value(QByteArrayLiteral("authorization")), request.body()};
        requests.append(recorded);
        const auto handler = m_handlers.constFind(routeKey(recorded.method, recorded.path));
        // Unscripted routes get 404 with body {} and the default JSON content type.
        const Reply reply = handler == m_handlers.cend() ? Reply{404, "{}"} : (*handler)(recorded);
        responder.write(reply.body, reply.contentType, QHttpServerResponder::StatusCode(reply.status));
    });
    // Port 0 lets the system pick a free port; listen reports the one chosen.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeService::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Registering the same method and path again replaces the earlier handler.
    m_handlers.insert(routeKey(method, path), std::move(handler));
}

void FakeService::on(const QByteArray &method, const QString &path, Reply reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

int FakeService::hits(const QByteArray &method, const QString &path) const
{
    return int(std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest &r) {
        return r.method == method && r.path == path;
    }));
}

SilentServer::SilentServer()
{
    listen(QHostAddress::LocalHost, 0);
}

QString SilentServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void SilentServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    // Every connection adds to the same counter, and each socket is a child of the server, so it
    // is deleted with the server.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { bytesReceived += socket->readAll().size(); });
}

} // namespace brivane::test
