/*
 * Finds or opens the terminal an action writes to, and sends text to it through the service.
 * terminalFor asks the registry for the connection's live session and starts an open if none is
 * under way. It then polls until the session appears, the connection fails or the time runs out.
 */
#include "actions/RunTerminal.h"

#include "api/ApiClient.h"
#include "channel/TerminalChannel.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <qcoro/qcorotimer.h>

namespace brivane::client {

RunTerminalLocator::RunTerminalLocator(TerminalRegistry &registry, QSize pixelSize, int openTimeoutMs)
    : m_registry(&registry), m_pixelSize(pixelSize), m_openTimeoutMs(openTimeoutMs)
{
}

QCoro::Task<std::optional<QString>> RunTerminalLocator::terminalFor(RunStep step)
{
    const QString connectionId = step.connectionId.value_or(QString());
    if (connectionId.isEmpty()) {
        std::optional<QString> own = step.terminalSessionId;
        co_return own;
    }
    // The registry is held through a QPointer and checked again after every wait, since it may be
    // destroyed in the meantime.
    if (!m_registry)
        co_return std::nullopt;
    // No declarations in conditions in this coroutine: GCC destroys such a returned local twice.
    std::optional<QString> live = m_registry->liveSession(connectionId);
    if (live)
        co_return live;

    TerminalInstance *instance = m_registry->instance(connectionId);
    // No open starts while the registry is already opening or the instance is connecting, which
    // avoids a second open.
    if (!m_registry->isOpening(connectionId) && !(instance && instance->connecting()))
        m_registry->open(connectionId, m_pixelSize);
    const QDeadlineTimer deadline(m_openTimeoutMs);
    // Polls every 100 ms, so the 20000 ms default allows about 200 checks.
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        if (!m_registry)
            co_return std::nullopt;
        live = m_registry->liveSession(connectionId);
        if (live)
            co_return live;
        instance = m_registry->instance(connectionId);
        // A disconnected instance that is neither connecting nor being opened means the open
        // failed, so there is no point waiting longer.
        if (instance && !instance->connecting() && instance->disconnected() &&
            !m_registry->isOpening(connectionId))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

std::optional<QString> connectionOfTerminal(const TerminalRegistry &registry, const QString &terminalSessionId)
{
    // A linear scan in which the first connection whose live session matches wins.
    for (const QString &connectionId : registry.connectionIds())
        if (registry.liveSession(connectionId) == terminalSessionId)
            return connectionId;
    return std::nullopt;
}

QCoro::Task<QString> writeToTerminal(ApiClient &api, QString terminalSessionId, QString input)
{
    QJsonObject body;
    body.insert(QStringLiteral("sessionId"), terminalSessionId);
    body.insert(QStringLiteral("input"), input);
    const ApiEnvelope answer = co_await api.apiPost(TerminalChannel::WRITE_PATH, QJsonValue(body));
    QString error;
    // An empty string means success. On failure the service's info text is used, or its code when
    // the info is empty.
    if (!answer.ok())
        error = answer.info;
    if (!answer.ok() && error.isEmpty())
        error = answer.code;
    co_return error;
}

} // namespace brivane::client
