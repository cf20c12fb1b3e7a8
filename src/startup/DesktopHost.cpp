#include "startup/DesktopHost.h"

#include "assets/AssetTable.h"
#include "bridge/HostBridge.h"
#include "startup/AppContext.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/VaultCommands.h"
#include "window/MainWindow.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace brivane::host {
namespace {

[[noreturn]] void fatal(const QString &message, int status)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    std::_Exit(status);
}

void registerApplicationQueries(HostBridge &bridge, const AppIdentity &identity)
{
    const auto constant = [](QString value) {
        return [value](const QJsonObject &) -> Result<QJsonValue> { return QJsonValue(value); };
    };
    bridge.registerOperation({QStringLiteral("app.name"), {}, constant(identity.productName)});
    bridge.registerOperation({QStringLiteral("app.version"), {}, constant(identity.version)});
    bridge.registerOperation({QStringLiteral("app.identifier"), {}, constant(identity.identifier)});
    // Present in the host, but never in the window's permission set: the page cannot end the process.
    bridge.registerOperation({QStringLiteral("process.exit"), {}, [](const QJsonObject &) -> Result<QJsonValue> {
                                  QCoreApplication::exit(0);
                                  return QJsonValue();
                              }});
}

} // namespace

int runDesktopHost(int &argc, char **argv, DesktopHostOptions options)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    HostBridge bridge;
    if (options.keyringStores.empty())
        options.keyringStores.push_back(std::make_shared<SecretServiceStore>());
    KeychainVault vault(std::move(options.keyringStores));
    registerVaultCommands(bridge, vault);

    // The build-time context is materialised on a thread of its own with a large stack.
    const QByteArray configText = options.appConfig.isEmpty() ? builtInAppConfig() : options.appConfig;
    std::optional<Result<AppContext>> built;
    auto threadStarted = runOnThreadWithStack(options.contextStackSize, [&] {
        built.emplace(materializeAppContext(configText, AssetTable::builtIn()));
    });
    if (!threadStarted)
        fatal(QStringLiteral("unable to create thread with 8MiB stack: %1").arg(threadStarted.error()),
              CONTEXT_FAILURE_EXIT_STATUS);
    if (!*built)
        fatal(QStringLiteral("the generated application context failed during creation: %1").arg(built->error()),
              CONTEXT_FAILURE_EXIT_STATUS);
    const AppContext context = std::move(*built).value();

    QApplication::setApplicationName(context.identity.productName);
    QApplication::setApplicationVersion(context.identity.version);
    QApplication::setOrganizationDomain(context.identity.identifier);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(context.icon)));

    bridge.setPermissions(context.permissions);
    registerApplicationQueries(bridge, context.identity);

    MainWindow window(context);
    if (options.createClientView)
        window.setClientView(options.createClientView(bridge));
    window.show();
    window.activateWindow();

    // Every vault command selects the store again and reports a failure itself.
    (void)vault.initKeyringStore();

    if (options.onStarted)
        options.onStarted(window, bridge);
    return application.exec();
}

} // namespace brivane::host
