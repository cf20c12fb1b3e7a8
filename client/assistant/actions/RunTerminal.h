#pragma once

#include "model/AssistantTypes.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace brivane::client {

class ApiClient;
class TerminalRegistry;

// Finds the terminal an action card of a run writes to: the live terminal of the connection the run acted
// on, which after a restart is a new session (opened here when the connection has none). Never the terminal
// that happens to be current.
class RunTerminalLocator
{
public:
    static constexpr int OPEN_TIMEOUT_MS = 20000;

    explicit RunTerminalLocator(TerminalRegistry &registry, QSize pixelSize = QSize(960, 600),
                                int openTimeoutMs = OPEN_TIMEOUT_MS);

    // A step without a connection keeps the run's own session (the service refuses it when it has ended).
    QCoro::Task<std::optional<QString>> terminalFor(RunStep step);

private:
    QPointer<TerminalRegistry> m_registry;
    QSize m_pixelSize;
    int m_openTimeoutMs;
};

// The connection whose live terminal has this session.
std::optional<QString> connectionOfTerminal(const TerminalRegistry &registry, const QString &terminalSessionId);

// Writes input into a terminal session through the service; the error text when it did not arrive.
QCoro::Task<QString> writeToTerminal(ApiClient &api, QString terminalSessionId, QString input);

} // namespace brivane::client
