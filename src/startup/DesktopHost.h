#pragma once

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
    QByteArray appConfig;                       // empty: the configuration built into the executable
    std::size_t contextStackSize = CONTEXT_STACK_SIZE;
    std::vector<std::shared_ptr<KeyringStore>> keyringStores; // empty: the Secret Service
    // Builds the client's root view once the bridge and window exist.
    std::function<QWidget *(HostBridge &bridge)> createClientView;
    // Called when the window is shown, before the event loop runs.
    std::function<void(MainWindow &window, HostBridge &bridge)> onStarted;
};

constexpr int CONTEXT_FAILURE_EXIT_STATUS = 101;

// The whole life of the desktop process: start-up, the event loop, and the exit status.
int runDesktopHost(int &argc, char **argv, DesktopHostOptions options = {});

} // namespace brivane::host
