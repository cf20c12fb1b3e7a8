#include "services/ProcessControl.h"

#include "bridge/HostBridge.h"

#include <QApplication>
#include <QProcess>

namespace brivane::host {

void registerProcessControl(HostBridge &bridge, ProcessControlHooks hooks)
{
    if (!hooks.startDetached)
        hooks.startDetached = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    bridge.registerOperation(
        {QStringLiteral("process.relaunch"), {}, [hooks](const QJsonObject &) -> Result<QJsonValue> {
             if (hooks.beforeStart)
                 hooks.beforeStart();
             if (!hooks.startDetached(QCoreApplication::applicationFilePath(), {})) {
                 if (hooks.afterFailedStart)
                     hooks.afterFailedStart();
                 return fail(QStringLiteral("the application could not be started again"));
             }
             // Queued, so that the call is answered before the loop ends.
             QMetaObject::invokeMethod(
                 qApp,
                 [] {
                     QApplication::closeAllWindows();
                     QCoreApplication::quit();
                 },
                 Qt::QueuedConnection);
             return QJsonValue();
         }});
}

} // namespace brivane::host
