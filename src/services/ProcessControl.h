#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace brivane::host {

class HostBridge;

// Starts a program that outlives this process. True when it started.
using DetachedStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

struct ProcessControlHooks
{
    DetachedStarter startDetached; // empty: QProcess::startDetached
    // Run just before the new process starts: this one must stop answering later launches, or the
    // new process would hand itself over to it and end.
    std::function<void()> beforeStart;
    std::function<void()> afterFailedStart; // the relaunch did not happen; carry on as before
};

// Registers "process.relaunch": start the own executable again, then close the windows and leave the
// event loop. (Ending the process is registered elsewhere and is never in the page's permission set.)
void registerProcessControl(HostBridge &bridge, ProcessControlHooks hooks = {});

} // namespace brivane::host
