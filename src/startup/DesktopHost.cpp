#include "startup/DesktopHost.h"

#include "assets/AssetTable.h"
#include "bridge/HostBridge.h"
#include "services/DeepLinkService.h"
#include "services/InstanceSocketPath.h"
#include "services/SingleInstance.h"
#include "services/UpdateService.h"
#include "startup/AppContext.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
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
    bridge.registerOperation(
        {QStringLiteral("process.exit"), {}, [](const QJsonObject &) -> Result<QJsonValue> {
             QCoreApplication::exit(0);
             return QJsonValue();
         }});
}

void bringToFront(QWidget &window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

// The start-up hook's services: a failure to register one ends start-up.
Result<void> runStartupHook(HostBridge &bridge, const AppContext &context, SingleInstance &instance,
                            DetachedStarter startDetached)
{
    registerProcessControl(
        bridge,
        {std::move(startDetached), [&instance] { instance.release(); }, [&instance] { instance.listen(); }});
    return registerUpdateService(bridge, context.updater);
}

} // namespace

int runDesktopHost(int &argc, char **argv, DesktopHostOptions options)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    HostBridge bridge;

    registerOpener(bridge, std::move(options.openUrl));

    // Deep links come before any window: a launch that only carries links for the running instance
    // hands them over and ends here.
    DeepLinkService deepLinks(QString::fromLatin1(DEEP_LINK_SCHEME));
    const QStringList launchLinks = deepLinks.linksOfScheme(QCoreApplication::arguments().mid(1));
    const Result<QString> socketPath =
        options.singleInstance ? instanceSocketPath() : Result<QString>(QString());
    SingleInstance instance(socketPath ? *socketPath : QString());
    const Result<InstanceRole> role = instance.claim(launchLinks);
    if (!role) {
        std::fprintf(
            stderr, "%s\n",
            qPrintable(
                QStringLiteral("cannot hand the launch over to the running instance: %1").arg(role.error())));
        return RUN_FAILURE_EXIT_STATUS;
    }
    if (*role == InstanceRole::HandedOff)
        return 0;
    deepLinks.setLaunchLinks(launchLinks);
    deepLinks.registerOperations(bridge);

    if (options.keyringStores.empty())
        options.keyringStores.push_back(std::make_shared<SecretServiceStore>());
    KeychainVault vault(options.keyringStores);
    registerVaultCommands(bridge, vault);
    SessionTokenStore sessionToken(std::move(options.keyringStores));
    registerSessionTokenCommands(bridge, sessionToken);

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
        fatal(QStringLiteral("the generated application context failed during creation: %1")
                  .arg(built->error()),
              CONTEXT_FAILURE_EXIT_STATUS);
    const AppContext context = std::move(*built).value();

    QApplication::setApplicationName(context.identity.productName);
    QApplication::setApplicationVersion(context.identity.version);
    QApplication::setOrganizationDomain(context.identity.identifier);
    QGuiApplication::setDesktopFileName(QStringLiteral("brivane"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(context.icon)));

    bridge.setPermissions(context.permissions);
    registerApplicationQueries(bridge, context.identity);

    MainWindow window(context);
    if (options.createClientView)
        window.setClientView(options.createClientView(bridge));
    window.show();
    window.activateWindow();
    QObject::connect(&instance, &SingleInstance::linksReceived, &window, [&](const QStringList &links) {
        deepLinks.deliver(links);
        bringToFront(window);
    });

    if (auto hook = runStartupHook(bridge, context, instance, std::move(options.startDetached)); !hook)
        fatal(QStringLiteral("running the application failed: error encountered during setup hook: %1")
                  .arg(hook.error()),
              RUN_FAILURE_EXIT_STATUS);
    // Every vault command selects the store again and reports a failure itself.
    (void)vault.initKeyringStore();

    if (options.onStarted)
        options.onStarted(window, bridge);
    const int status = application.exec();
    if (options.onEventLoopEnded)
        options.onEventLoopEnded();
    return status;
}

} // namespace brivane::host
