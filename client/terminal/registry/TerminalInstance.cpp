/*
 * Ties one connection's screen, widget and channel together: channel output is fed into the
 * screen, the screen's replies go back to the channel as input, and channel state, session and
 * reconnect signals are passed on as this object's signals. A new size reaches the service only
 * after a settle timer and only while the terminal is live; sessionId and the connection queries
 * overlay the channel's own state with this object's reconnect flags.
 */
#include "registry/TerminalInstance.h"

#include "model/TerminalScreen.h"
#include "view/TerminalWidget.h"

namespace brivane::client {

TerminalInstance::TerminalInstance(TerminalChannelContext channelContext, QString connectionId, int scrollbackLines,
                                   QObject *parent)
    : QObject(parent)
    , m_connectionId(std::move(connectionId))
    , m_screen(std::make_unique<TerminalScreen>(24, 120, scrollbackLines))
    , m_widget(std::make_unique<TerminalWidget>(*m_screen))
{
    m_widget->setObjectName(QStringLiteral("terminalWidget"));
    m_channel = new TerminalChannel(std::move(channelContext), m_connectionId,
                                    QSize(m_screen->columns(), m_screen->rows()), this);
    // The screen's bytes are decoded as UTF-8 before they reach the channel.
    m_screen->setOutputHandler([this](QByteArrayView bytes) {
        m_channel->sendInput(QString::fromUtf8(bytes.data(), bytes.size()));
    });
    connect(m_channel, &TerminalChannel::output, this, [this](const QByteArray &bytes) { m_screen->feed(bytes); });
    connect(m_channel, &TerminalChannel::stateChanged, this, &TerminalInstance::changed);
    connect(m_channel, &TerminalChannel::sessionChanged, this, &TerminalInstance::changed);
    connect(m_channel, &TerminalChannel::reconnectRequested, this, &TerminalInstance::reconnectRequested);

    // The service hears of a new size once the resizing has settled.
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(RESIZE_SETTLE_MS);
    connect(m_widget.get(), &TerminalWidget::fitted, this, [this] {
        // The timer is not restarted while running, so a burst of fits is announced once,
        // RESIZE_SETTLE_MS after its first fit, with the size current at that moment.
        if (!m_resizeSettle.isActive())
            m_resizeSettle.start();
    });
    connect(&m_resizeSettle, &QTimer::timeout, this, [this] {
        if (live() && m_screen->columns() > 0 && m_screen->rows() > 0)
            m_channel->announceSize(m_screen->columns(), m_screen->rows());
    });
}

TerminalInstance::~TerminalInstance()
{
    // Screen output after this point no longer reaches the channel.
    m_screen->setOutputHandler({});
    m_channel->destroy();
    // The widget paints the screen: it goes first.
    m_widget.reset();
}

std::optional<QString> TerminalInstance::sessionId() const
{
    // During a reconnect or after a failed one no session is reported, which makes live() false
    // whatever the channel holds.
    if (m_reconnecting || m_failedReconnect)
        return std::nullopt;
    return m_channel->sessionId();
}

void TerminalInstance::setReconnecting(bool reconnecting)
{
    // Unchanged values emit nothing.
    if (m_reconnecting == reconnecting)
        return;
    m_reconnecting = reconnecting;
    Q_EMIT changed();
}

void TerminalInstance::setReconnectFailed()
{
    m_reconnecting = false;
    m_failedReconnect = true;
    Q_EMIT changed();
}

void TerminalInstance::writeNotice(const QByteArray &bytes)
{
    // Notices take the same path as the service's output.
    m_screen->feed(bytes);
}

} // namespace brivane::client
