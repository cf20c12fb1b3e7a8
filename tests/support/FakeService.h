#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QTcpServer>

#include <functional>

namespace brivane::test {

struct RecordedRequest
{
    QByteArray method;
    QString path;
    QString query;
    QByteArray authorization;
    QByteArray body;
};

// A scriptable stand-in for the service on a loopback port, for the client's error paths: answers by
// method and path, records every request. Unscripted requests get 404.
class FakeService
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
    };
    using Handler = std::function<Reply(const RecordedRequest &request)>;

    FakeService();

    QString baseUrl() const;
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, Reply reply);
    int hits(const QByteArray &method, const QString &path) const;

    QList<RecordedRequest> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Handler> m_handlers;
};

// Accepts connections and reads whatever arrives, but never answers.
class SilentServer : public QTcpServer
{
public:
    SilentServer();
    QString baseUrl() const;
    qint64 bytesReceived = 0;

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

} // namespace brivane::test
