#include "ServeCommand.h"

#include "DataDirectory.h"
#include "ServiceUrls.h"
#include "audit/AuditRoutes.h"
#include "auth/AuthRoutes.h"
#include "connections/ConnectionRoutes.h"
#include "connections/SshLinkService.h"
#include "core/Log.h"
#include "core/Time.h"
#include "files/FileRoutes.h"
#include "http/Envelope.h"
#include "http/HttpServer.h"
#include "monitor/MonitorRoutes.h"
#include "terminal/TerminalRoutes.h"
#include "vault/VaultRoutes.h"
#include "web/WebRoutes.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

namespace brivane::server {

namespace {

int ioThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, 4);
}

} // namespace

int runServer(const ServeOptions &options)
{
    auto opened = openDataDirectory(options.dataDir);
    if (!opened) {
        std::cerr << "brivane-server: " << opened.error().message << "\n";
        return 1;
    }
    Storage &storage = **opened;
    if (auto pruned = storage.tokens().deleteExpiredBefore(nowMicros()); !pruned)
        log::warn("token_prune_failed", {{"error", pruned.error().message}});

    AccessTokens tokens(storage.tokens());
    LoginThrottle throttle;
    AuditLog auditLog(storage.audit());
    Accounts accounts(storage.users(), tokens, throttle, auditLog);
    DesktopSessions desktopSessions;

    Router api(&tokens);
    Router web;
    HttpServer server(HttpServerOptions {.threads = ioThreads()});
    // After the server, so that it goes first: its threads may still hold answers for the server's
    // connections.
    PasswordWork passwordWork({.threads = options.passwordThreads, .maxWaiting = options.passwordQueue});

    auto apiAddress = server.listen("api", options.listen.host, options.listen.port, api);
    if (!apiAddress) {
        std::cerr << "brivane-server: " << apiAddress.error().message << "\n";
        return 1;
    }
    auto webAddress = server.listen("web", options.webListen.host, options.webListen.port, web);
    if (!webAddress) {
        std::cerr << "brivane-server: " << webAddress.error().message << "\n";
        return 1;
    }

    const std::string publicUrl =
        options.publicUrl.empty() ? defaultUrlFor(options.listen.host, apiAddress->port) : options.publicUrl;
    const std::string webUrl =
        options.webUrl.empty() ? defaultUrlFor(options.webListen.host, webAddress->port) : options.webUrl;
    const bool signUpAllowed = options.allowSignUp.value_or(isLoopbackHost(webAddress->host));
    if (options.publicUrl.empty() && isUnspecifiedHost(options.listen.host))
        log::warn("public_url_guessed", {{"public_url", publicUrl}, {"hint", "set --public-url"}});

    api.addPublic(HttpMethod::Get, "/health", [](const HttpRequest &) {
        return envelopeOk({{"status", "ok"}});
    });
    addAuthRoutes(api, accounts, passwordWork);
    // Declared after the server so that it goes first: its SSH worker threads may still hold answers for the
    // server's connections.
    const UserLimits &limits = options.limits;
    SshLinkService sshLinks(storage.hostKeys(),
                            {.workPerUser = limits.connectAttempts, .linksPerUser = limits.liveLinks});
    addConnectionRoutes(api,
                        ConnectionServices {storage.connections(), sshLinks.links(), sshLinks.workers(),
                                            auditLog, storage.hostKeys(), limits.connections});
    // After the link service: the sessions and the work on them end before the links they run on.
    terminal::TerminalWork terminals(sshLinks.links(),
                                     {.idleTimeout = options.terminalIdleTimeout,
                                      .workPerUser = limits.terminalCommands,
                                      .sessionsPerUser = limits.terminals});
    terminal::addTerminalRoutes(
        api,
        terminal::TerminalServices {storage.connections(), sshLinks.links(), terminals, auditLog, tokens});
    // After the link service, so that its transfers end before the links they use.
    // Twice a user's share of transfers by default, so that one user's transfers never take every thread.
    files::FileWorkOptions fileOptions;
    fileOptions.transferThreads = 8;
    fileOptions.transferFloor = {.bytesPerSecond = options.transferMinRate, .window = options.transferRateWindow};
    files::FileWork fileWork(fileOptions);
    fileWork.operations().setPerUserLimit(limits.fileOperations);
    fileWork.transfers().setPerUserLimit(limits.transfers);
    files::addFileRoutes(api,
                         files::FileServices {storage.connections(), sshLinks.links(), fileWork, auditLog});
    monitor::addMonitorRoutes(
        api, monitor::MonitorServices {storage.connections(), sshLinks.links(), sshLinks.workers()});
    addVaultRoutes(api, storage.vaults(), auditLog);
    addAuditRoutes(api, auditLog);
    addWebRoutes(web, accounts, tokens, desktopSessions, passwordWork,
                 WebSiteConfig {publicUrl, signUpAllowed, webUrl.rfind("https://", 0) == 0, webUrl});

    log::info("listening",
              {{"api", apiAddress->url()},
               {"web", webAddress->url()},
               {"public_url", publicUrl},
               {"web_url", webUrl},
               {"signup", signUpAllowed ? "allowed" : "off"},
               {"data_dir", options.dataDir.string()}});
    server.run();
    // Nobody is served any more: work still running on an SSH link (a long command, a transfer whose client
    // went) ends now instead of at its own time limit.
    sshLinks.links().disconnectAll();
    log::info("stopped");
    return 0;
}

} // namespace brivane::server
