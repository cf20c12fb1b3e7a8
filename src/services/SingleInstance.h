#pragma once

#include "Result.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace brivane::host {

enum class InstanceRole {
    Primary, // this process is the instance; later launches hand their links to it
    HandedOff, // a running instance took this launch's links; this process should end
    Alone, // no instance socket could be used: the process runs on its own
};

// One running application per user: a launch first offers its links to the instance listening on
// the socket; when none answers it becomes that instance.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // An empty path: no single-instance behaviour, every claim answers Alone.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // Hands the links to the running instance, or starts listening for later launches. Fails only when
    // an instance answered but did not take the links.
    Result<InstanceRole> claim(const QStringList &links);

    bool isListening() const { return m_server.isListening(); }
    // Stops answering, so that a process started now becomes the instance (relaunch).
    void release();
    // Answers again after a release.
    bool listen();

Q_SIGNALS:
    // A later launch handed over its links (possibly none: it only asks to be shown).
    void linksReceived(const QStringList &links);

private:
    void acceptPendingLaunches();

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace brivane::host
