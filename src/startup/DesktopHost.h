#pragma once

#include "services/Opener.h"
#include "services/ProcessControl.h"
#include "startup/BigStackThread.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace brivane::host {

class HostBridge;
class KeyringStore;
class MainWindow;

struct DesktopHostOptions
{
    QByteArray appConfig; // empty: the configuration built into the executable
    std::size_t contextStackSize = CONTEXT_STACK_SIZE;
    std::vector<std::shared_ptr<KeyringStore>> keyringStores; // empty: the Secret Service
    // Builds the client's root view once the bridge and window exist.
    std::function<QWidget *(HostBridge &bridge)> createClientView;
    // Called when the window is shown, before the event loop runs.
    std::function<void(MainWindow &window, HostBridge &bridge)> onStarted;
    // Called once the window has closed and the loop has ended, while the application still exists:
    // the client finishes what must outlive the window (best-effort requests) here.
    std::function<void()> onEventLoopEnded;
    UrlOpener openUrl; // empty: the desktop's default handlers
    DetachedStarter startDetached; // empty: QProcess::startDetached (relaunch)
    // Off: no hand-over to (or from) another running instance. Hosts started side by side in tests
    // turn it off, or give each its own XDG_RUNTIME_DIR.
    bool singleInstance = true;
};

constexpr int CONTEXT_FAILURE_EXIT_STATUS = 101;
constexpr int RUN_FAILURE_EXIT_STATUS = 1;

// The whole life of the desktop process: start-up, the event loop, and the exit status.
int runDesktopHost(int &argc, char **argv, DesktopHostOptions options = {});

} // namespace brivane::host
