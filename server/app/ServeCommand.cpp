#include "ServeCommand.h"

#include "DataDirectory.h"
#include "ServiceUrls.h"
#include "agents/AgentRoutes.h"
#include "agents/AgentService.h"
#include "agents/BuiltinEngine.h"
#include "agents/ProviderEngine.h"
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

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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

// Descriptors kept apart from client connections: the database, SSH links, files being moved.
constexpr std::size_t ReservedDescriptors = 256;

// Takes the descriptor limit up to what the system allows, and keeps the connection cap within it, so
// that a full house of clients cannot starve the rest of the service of descriptors.
std::size_t connectionCapWithinDescriptors(std::size_t wanted)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted + 2 * ReservedDescriptors)
        return wanted;
    const std::size_t fitting =
        limit.rlim_cur > 2 * ReservedDescriptors ? limit.rlim_cur - ReservedDescriptors : limit.rlim_cur / 2;
    log::warn(
        "connection_cap_lowered",
        {{"max_connections", std::to_string(fitting)}, {"descriptor_limit", std::to_string(limit.rlim_cur)}});
    return fitting;
}

// Names a request's Host may carry: loopback names, and the hosts the service is told to be reached at.
HostNames acceptedHostNames(const ServeOptions &options)
{
    std::vector<std::string> names {"localhost", "127.0.0.1", "[::1]"};
    const bool tls = !options.tlsCertificate.empty();
    for (const auto &[url, listen] :
         {std::pair {&options.publicUrl, &options.listen}, {&options.webUrl, &options.webListen}}) {
        const std::string host =
            hostOfUrl(url->empty() ? defaultUrlFor(listen->host, listen->port, tls) : *url);
        if (!host.empty())
            names.push_back(host);
    }
    return HostNames(std::move(names));
}

// The engine that answers the assistant: the model provider when one is configured, else the built-in one.
Expected<std::unique_ptr<agents::Engine>> agentEngine(const ServeOptions &options)
{
    if (options.modelBaseUrl.empty())
        return std::unique_ptr<agents::Engine>(std::make_unique<agents::BuiltinEngine>());
    agents::ProviderSettings settings {options.modelBaseUrl, options.modelName, {}, options.modelTimeout};
    if (!options.modelApiKeyFile.empty()) {
        std::ifstream file(options.modelApiKeyFile);
        if (!file)
            return failure(codes::InvalidArgument,
                           "cannot read the model API key file " + options.modelApiKeyFile.string());
        std::getline(file, settings.apiKey);
    } else if (const char *key = std::getenv("BRIVANE_MODEL_API_KEY")) {
        settings.apiKey = key;
    }
    while (!settings.apiKey.empty() && std::isspace(static_cast<unsigned char>(settings.apiKey.back())))
        settings.apiKey.pop_back();
    return std::unique_ptr<agents::Engine>(std::make_unique<agents::ProviderEngine>(std::move(settings)));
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
    HttpServer server(HttpServerOptions {
        .threads = ioThreads(),
        .idleTimeout = options.idleTimeout,
        .headerTimeout = options.headerTimeout,
        .maxConnections = connectionCapWithinDescriptors(options.maxConnections),
        .maxConnectionsPerAddress = options.maxConnectionsPerAddress,
        .hostNames = acceptedHostNames(options),
        .trustedProxies = TrustedProxies(options.trustedProxies),
    });
    const bool tls = !options.tlsCertificate.empty();
    if (tls) {
        if (auto enabled = server.enableTls(options.tlsCertificate, options.tlsKey); !enabled) {
            std::cerr << "brivane-server: " << enabled.error().message << "\n";
            return 1;
        }
    }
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

    const std::string publicUrl = options.publicUrl.empty()
        ? defaultUrlFor(options.listen.host, apiAddress->port, tls)
        : options.publicUrl;
    const std::string webUrl = options.webUrl.empty()
        ? defaultUrlFor(options.webListen.host, webAddress->port, tls)
        : options.webUrl;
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
    agents::initialiseHttpClient();
    auto engine = agentEngine(options);
    if (!engine) {
        std::cerr << "brivane-server: " << engine.error().message << "\n";
        return 1;
    }
    // After the terminals: runs end before the sessions and links they use.
    agents::AgentService agentService(
        agents::RunServices {storage.agents(), auditLog, terminals.registry(), sshLinks.links()},
        std::move(*engine), agents::AgentOptions {.maxRounds = static_cast<int>(options.agentMaxRounds)});
    agents::addAgentRoutes(api, storage.agents(), agentService);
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
               {"agent", agentService.engine().displayName()},
               {"data_dir", options.dataDir.string()}});
    server.run();
    // Nobody is served any more: work still running on an SSH link (a long command, a transfer whose client
    // went) ends now instead of at its own time limit.
    sshLinks.links().disconnectAll();
    log::info("stopped");
    return 0;
}

} // namespace brivane::server
