#pragma once

#include "channel/TerminalChannel.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace brivane::client {

class TerminalScreen;
class TerminalWidget;

// One connection's terminal: the screen with its scroll-back, the widget that shows it and the channel
// that carries it to the service. It lives in the registry, so it survives its view being taken down.
class TerminalInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int RESIZE_SETTLE_MS = 300;

    TerminalInstance(TerminalChannelContext channelContext, QString connectionId, int scrollbackLines,
                     QObject *parent = nullptr);
    ~TerminalInstance() override;

    const QString &connectionId() const { return m_connectionId; }
    TerminalScreen &screen() { return *m_screen; }
    TerminalWidget &widget() { return *m_widget; }
    TerminalChannel &channel() { return *m_channel; }

    // A reconnect in progress counts as connecting and disconnected, whatever the channel says.
    bool connecting() const { return m_reconnecting || m_channel->connecting(); }
    bool disconnected() const { return m_reconnecting || m_failedReconnect || m_channel->disconnected(); }
    // No session, and neither connecting nor disconnected.
    bool pending() const { return !sessionId() && !connecting() && !disconnected(); }
    std::optional<QString> sessionId() const;
    // A live terminal: it has a session and has not ended.
    bool live() const { return sessionId().has_value() && !disconnected(); }

    void setReconnecting(bool reconnecting);
    // A reconnect failed: the terminal stays disconnected until the next attempt.
    void setReconnectFailed();
    // Writes a client line (a notice) into the terminal.
    void writeNotice(const QByteArray &bytes);
    // Ends the channel (closing the session on the service); the widget stays until the instance goes.
    void destroyChannel() { m_channel->destroy(); }

Q_SIGNALS:
    void changed();
    void reconnectRequested();

private:
    QString m_connectionId;
    std::unique_ptr<TerminalScreen> m_screen;
    std::unique_ptr<TerminalWidget> m_widget;
    TerminalChannel *m_channel;
    QTimer m_resizeSettle;
    bool m_reconnecting = false;
    bool m_failedReconnect = false;
};

} // namespace brivane::client
