/*
 * Turns the program's arguments into a CommandLine. Each argument is an option, written "--name
 * value" or "--name=value", or a bare word, and the bare words together must form a known command.
 * Options that take a duration, a count or a per-user limit are looked up in tables of pointers to
 * members, so one parser serves each group. After the loop come the checks between options, URL
 * trimming, the plain-HTTP exposure check for serving and the default data folder. Every error is
 * an InvalidArgument failure whose message ends by pointing to --help.
 */
#include "Options.h"

#include "ServiceUrls.h"
#include "http/ClientAddress.h"

#include <charconv>
#include <cstdlib>

namespace brivane::server {

namespace {

// Adds the hint about --help to every message, so each rejected argument tells the user where to
// look.
Failure usageError(std::string message)
{
    return failure(codes::InvalidArgument,
                   std::move(message) + "\nRun 'brivane-server --help' for the options.");
}

// A whole number of seconds from 1 to a week.
Expected<std::chrono::seconds> parseSeconds(const std::string &name, std::string_view text)
{
    // A week is 7 × 24 × 3600 = 604800 seconds, the highest value accepted.
    constexpr long longest = 7L * 24 * 3600;
    long number = 0;
    // from_chars must consume the whole text. "30s" stops at 's' and is rejected, and "-5" parses
    // but fails the lower bound of 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || number < 1 ||
        number > longest)
        return usageError(name + " takes a whole number of seconds from 1 to " + std::to_string(longest));
    return std::chrono::seconds(number);
}

Expected<std::size_t> parseCount(const std::string &name, std::string_view text, std::size_t least,
                                 std::size_t most)
{
    std::size_t number = 0;
    // Parsing into an unsigned type rejects a leading '-' outright. The bounds come from the
    // caller, so each option keeps its own range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || number < least ||
        number > most)
        return usageError(name + " takes a whole number from " + std::to_string(least) + " to " +
                          std::to_string(most));
    return number;
}

// A whole number of bytes per second; 0 turns the floor off.
Expected<std::uint64_t> parseRate(const std::string &name, std::string_view text)
{
    // The ceiling is 2^40 = 1099511627776 bytes per second. There is no lower bound, since 0 is
    // the value that turns the floor off.
    constexpr std::uint64_t highest = std::uint64_t {1} << 40;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || number > highest)
        return usageError(name + " takes a whole number of bytes per second from 0 to " +
                          std::to_string(highest));
    return number;
}

// Options that take a duration in seconds.
std::chrono::seconds *secondsOption(ServeOptions &serve, std::string_view name)
{
    // Each entry maps an option name to the ServeOptions field it sets. parseCommandLine writes
    // through the returned pointer without knowing which option it was.
    const std::pair<const char *, std::chrono::seconds ServeOptions::*> options[] = {
        {"--terminal-idle-timeout", &ServeOptions::terminalIdleTimeout},
        {"--header-timeout", &ServeOptions::headerTimeout},
        {"--idle-timeout", &ServeOptions::idleTimeout},
        {"--transfer-rate-window", &ServeOptions::transferRateWindow},
        {"--model-timeout", &ServeOptions::modelTimeout},
    };
    for (const auto &[option, field] : options) {
        if (name == option)
            return &(serve.*field);
    }
    // nullptr tells the caller the name is not a duration option, so it goes on to the next table.
    return nullptr;
}

// Options that take a count, with its range.
struct CountOption
{
    const char *name;
    std::size_t ServeOptions::*field;
    std::size_t least;
    std::size_t most;
};

const CountOption *countOption(std::string_view name)
{
    // static constexpr keeps the table alive after the call, so the pointer returned to
    // parseCommandLine stays valid while it reads the range.
    static constexpr CountOption options[] = {
        {"--max-connections", &ServeOptions::maxConnections, 1, 1'000'000},
        {"--max-connections-per-address", &ServeOptions::maxConnectionsPerAddress, 1, 1'000'000},
        {"--password-threads", &ServeOptions::passwordThreads, 1, 64},
        {"--password-queue", &ServeOptions::passwordQueue, 0, 4096},
        {"--agent-max-rounds", &ServeOptions::agentMaxRounds, 1, 100},
    };
    for (const CountOption &option : options) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// Ties one per-user limit option to its UserLimits field and to the text limitsUsage shows for it.
struct LimitOption
{
    const char *name;
    std::size_t UserLimits::*field;
    const char *meaning;
};

// One table serves both parsing (userLimit) and the help text (limitsUsage), so an option added
// here appears in both.
constexpr LimitOption LimitOptions[] = {
    {"--max-live-links", &UserLimits::liveLinks, "live SSH connections"},
    {"--max-saved-connections", &UserLimits::connections, "saved connections"},
    {"--max-terminals", &UserLimits::terminals, "open terminal sessions"},
    {"--max-connect-attempts", &UserLimits::connectAttempts, "connects and connection tests in progress"},
    {"--max-terminal-commands", &UserLimits::terminalCommands, "terminal opens and commands in progress"},
    {"--max-file-operations", &UserLimits::fileOperations,
     "file operations in progress; more wait their turn"},
    {"--max-transfers", &UserLimits::transfers, "uploads and downloads in progress"},
};

// Returns the field to set inside the given limits, or nullptr when the name is not a limit
// option.
std::size_t *userLimit(UserLimits &limits, std::string_view name)
{
    for (const LimitOption &option : LimitOptions) {
        if (name == option.name)
            return &(limits.*option.field);
    }
    return nullptr;
}

// One line per limit, in the layout of the other options, with its default.
std::string limitsUsage()
{
    // Defaults come from a default-constructed UserLimits, so the help text shows whatever values
    // that type starts with.
    const UserLimits defaults;
    std::string text = "Limits per user (each a whole number from 1 to 1000000):\n";
    for (const LimitOption &option : LimitOptions) {
        // Heads shorter than 25 columns are padded to that column; longer ones put the meaning on
        // the next line, indented 25. "  --max-live-links N" is 20 characters and gets 5 spaces,
        // while "  --max-connect-attempts N" is 26 and wraps.
        std::string head = "  " + std::string(option.name) + " N";
        head =
            head.size() < 25 ? head + std::string(25 - head.size(), ' ') : head + "\n" + std::string(25, ' ');
        text += head + option.meaning + " (default " + std::to_string(defaults.*option.field) + ")\n";
    }
    return text;
}

// "192.0.2.1,2001:db8::1" → canonical addresses, appended.
Expected<void> addAddresses(std::string_view text, std::vector<std::string> &into)
{
    // Splits at each comma and canonicalizes every piece, and the first invalid piece fails the
    // whole option. Addresses are appended, so repeating --trusted-proxy adds to the list.
    for (;;) {
        const std::size_t comma = text.find(',');
        auto address = canonicalAddress(text.substr(0, comma));
        if (!address)
            return usageError("--trusted-proxy: " + address.error().message);
        into.push_back(*address);
        // The last piece has no comma after it. Otherwise remove_prefix steps past the comma to
        // the next piece.
        if (comma == std::string_view::npos)
            return {};
        text.remove_prefix(comma + 1);
    }
}

// Plain HTTP where other machines can listen in is refused unless asked for.
Expected<void> checkExposure(const ServeOptions &serve)
{
    // A TLS certificate or --insecure-http lifts the check for both addresses at once.
    if (!serve.tlsCertificate.empty() || serve.insecureHttp)
        return {};
    for (const auto &[option, address] :
         {std::pair {"--listen", &serve.listen}, {"--web-listen", &serve.webListen}}) {
        // The listen addresses are checked in turn. The first whose host is not loopback gives the
        // error, naming its option.
        if (isLoopbackHost(address->host))
            continue;
        return usageError(
            std::string(option) + " " + address->host +
            " is reachable from other machines, and passwords and access tokens would cross the "
            "network in the clear. Give --tls-cert FILE --tls-key FILE, or --insecure-http when a "
            "TLS proxy in front of the service does that part.");
    }
    return {};
}

} // namespace

// The defaults for the connection limits and the per-user limits are filled in from constants and
// from limitsUsage, so the text follows those values.
std::string usageText()
{
    return "Usage:\n"
           "  brivane-server [--data-dir DIR] [--listen HOST:PORT] [--web-listen HOST:PORT]\n"
           "                 [--public-url URL] [--web-url URL] [--allow-signup | --no-signup]\n"
           "                 [--tls-cert FILE --tls-key FILE] [--insecure-http] [--trusted-proxy ADDRESS]\n"
           "                 [--terminal-idle-timeout SECONDS] [--password-threads N] [--password-queue N]\n"
           "                 [--transfer-min-rate BYTES] [--transfer-rate-window SECONDS]\n"
           "                 [--model-base-url URL --model-name NAME [--model-api-key-file FILE]]\n"
           "                 [--agent-max-rounds N] [--model-timeout SECONDS]\n"
           "                 [connection limits] [limits per user]\n"
           "  brivane-server [--data-dir DIR] user add --email EMAIL [--display-name NAME]\n"
           "\n"
           "Runs the Brivane service: the API the desktop app works against and the web site with the "
           "desktop\n"
           "sign-in page.\n"
           "\n"
           "Options:\n"
           "  --data-dir DIR         where the database lives (default: $XDG_DATA_HOME/brivane-server,\n"
           "                         else ~/.local/share/brivane-server)\n"
           "  --listen HOST:PORT     address of the API (default 127.0.0.1:8091; port 0 picks a free port)\n"
           "  --web-listen HOST:PORT address of the web site (default 127.0.0.1:3000)\n"
           "  --public-url URL       the API's address as the desktop app should reach it\n"
           "                         (default: from --listen)\n"
           "  --web-url URL          the web site's address as browsers reach it (default: from "
           "--web-listen)\n"
           "  --allow-signup         let people create accounts on the sign-in page\n"
           "  --no-signup            do not (default: allowed only while the web site listens on loopback)\n"
           "  --terminal-idle-timeout SECONDS\n"
           "                         end a terminal session after this long with no input and no output\n"
           "                         (default 1800)\n"
           "  --tls-cert FILE        serve both addresses over TLS with this PEM certificate chain\n"
           "                         (default: plain HTTP, allowed on loopback addresses only)\n"
           "  --tls-key FILE         the certificate's PEM private key (default: none)\n"
           "  --insecure-http        allow plain HTTP on an address other machines can reach, for a TLS\n"
           "                         proxy in front of the service (default: refused)\n"
           "  --trusted-proxy ADDRESS[,ADDRESS…]\n"
           "                         reverse proxies whose X-Forwarded-For names the client; may be given\n"
           "                         more than once (default: none, the client is the connection's peer)\n"
           "  --max-connections N    open connections in all (default " +
        std::to_string(DefaultMaxConnectionsTotal) +
        ")\n"
        "  --max-connections-per-address N\n"
        "                         open connections from one client address, IPv6 by its /64 (default " +
        std::to_string(DefaultMaxConnectionsFromOneAddress) +
        ")\n"
        "  --header-timeout SECONDS\n"
        "                         a request's header must be complete this long after its first byte\n"
        "                         (default 10)\n"
        "  --idle-timeout SECONDS close a kept-alive connection after this long without a request\n"
        "                         (default 60)\n"
        "  --password-threads N   threads that check passwords, each with 64 MiB while it does "
        "(default 2)\n"
        "  --password-queue N     sign-ins that may wait for them; beyond that the server answers busy\n"
        "                         (default 16)\n"
        "  --transfer-min-rate BYTES\n"
        "                         end an upload or download that moves fewer bytes per second than\n"
        "                         this, on average over the rate window (default 1024; 0: never)\n"
        "  --transfer-rate-window SECONDS\n"
        "                         the stretch of time over which that average is taken (default 30)\n"
        "  --model-base-url URL   the assistant's model provider: a chat-completions API with streaming\n"
        "                         and tool calls; \"/chat/completions\" is appended (for example\n"
        "                         http://127.0.0.1:11434/v1) (default: none, the built-in operations\n"
        "                         engine answers)\n"
        "  --model-name NAME      the model to ask (needed with --model-base-url)\n"
        "  --model-api-key-file FILE\n"
        "                         the provider's API key (default: $BRIVANE_MODEL_API_KEY, else none)\n"
        "  --agent-max-rounds N   model rounds per assistant run (default 8)\n"
        "  --model-timeout SECONDS\n"
        "                         give up on a provider that sends nothing for this long (default 120)\n"
        "  -h, --help             show this text\n"
        "\n" +
        limitsUsage() +
        "\n"
        "Commands:\n"
        "  user add               create an account; the password is read from standard input\n"
        "                         (asked twice, without echo, when standard input is a terminal)\n"
        "\n"
        "The line 'event=listening api=URL web=URL' on standard error tells the bound addresses.\n";
}

// Accepts "host:port" with exactly one colon, or "[host]:port" for IPv6. "[::1]:8091" gives host
// "::1" and port 8091, while "::1:8091" is rejected because it has more than one colon. The port
// must be a decimal number from 0 to 65535 with nothing after it.
Expected<HostPort> parseHostPort(std::string_view text)
{
    const auto invalid = [&] {
        return usageError("'" + std::string(text) +
                          "' is not HOST:PORT (for example 127.0.0.1:8091 or [::1]:8091)");
    };
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return invalid();
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon)
            return invalid();
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars into unsigned fails on overflow, and the end check rejects trailing text such as
    // "80x".
    if (host.empty() || port.empty() || error != std::errc {} || end != port.data() + port.size() ||
        number > 65535)
        return invalid();
    return HostPort {std::string(host), static_cast<std::uint16_t>(number)};
}

Expected<std::filesystem::path> defaultDataDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // Only absolute paths count: a variable that is empty or relative is passed over, as if unset.
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "brivane-server";
    const char *home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share" / "brivane-server";
    return usageError("neither XDG_DATA_HOME nor HOME is set: give --data-dir");
}

Expected<CommandLine> parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine line;
    std::vector<std::string> words;
    std::optional<std::filesystem::path> dataDir;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            if (const std::size_t equals = name.find('='); equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name.resize(equals);
            }
        }
        // An inline value wins. Otherwise the next argument is the value, and ++i consumes it so
        // that the loop does not read it again as an option or word.
        const auto value = [&]() -> Expected<std::string> {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                return usageError(name + " needs a value");
            return arguments[++i];
        };
        // Reads the option's value with `parse` into `target`.
        const auto take = [&](auto parse, auto &target) -> Expected<void> {
            // Combines value() and a parser and passes on the first failure, in which case target
            // is left unchanged.
            auto text = value();
            if (!text)
                return text.error();
            auto parsed = parse(*text);
            if (!parsed)
                return parsed.error();
            target = *parsed;
            return {};
        };

        // Help returns at once: arguments after it are not read, and none of the checks after the
        // loop run.
        if (name == "-h" || name == "--help") {
            line.command = CommandLine::Command::Help;
            return line;
        }
        // Switches take no value, so "--allow-signup=yes" is an error. When both switches are
        // given, the later one decides.
        if (name == "--allow-signup" || name == "--no-signup") {
            if (inlineValue)
                return usageError(name + " takes no value");
            line.serve.allowSignUp = name == "--allow-signup";
            continue;
        }
        if (name == "--insecure-http") {
            if (inlineValue)
                return usageError(name + " takes no value");
            line.serve.insecureHttp = true;
            continue;
        }
        // Duration options come from the secondsOption table, and each is limited to 1 second
        // through a week.
        if (auto *seconds = secondsOption(line.serve, name)) {
            if (auto taken = take([&](std::string_view text) { return parseSeconds(name, text); }, *seconds);
                !taken)
                return taken.error();
            continue;
        }
        // Count options carry their own range, which the parser lambda takes from the table entry.
        if (const CountOption *count = countOption(name)) {
            const auto parse = [&](std::string_view text) {
                return parseCount(name, text, count->least, count->most);
            };
            if (auto taken = take(parse, line.serve.*(count->field)); !taken)
                return taken.error();
            continue;
        }
        if (name == "--model-base-url" || name == "--model-name" || name == "--model-api-key-file") {
            auto text = value();
            if (!text)
                return text.error();
            // An empty value is refused for all three model options before they are told apart.
            if (text->empty())
                return usageError(name + " must not be empty");
            if (name == "--model-base-url") {
                // Only the scheme prefix is checked here.
                if (text->rfind("http://", 0) != 0 && text->rfind("https://", 0) != 0)
                    return usageError("--model-base-url takes an http:// or https:// URL");
                line.serve.modelBaseUrl = *text;
            } else if (name == "--model-name") {
                line.serve.modelName = *text;
            } else {
                line.serve.modelApiKeyFile = *text;
            }
            continue;
        }
        if (name == "--trusted-proxy" || name == "--tls-cert" || name == "--tls-key") {
            auto text = value();
            if (!text)
                return text.error();
            // Trusted proxies accumulate through addAddresses. The TLS file options replace any
            // earlier value and must not be empty.
            if (name == "--trusted-proxy") {
                if (auto added = addAddresses(*text, line.serve.trustedProxies); !added)
                    return added.error();
            } else if (text->empty()) {
                return usageError(name + " must not be empty");
            } else {
                (name == "--tls-cert" ? line.serve.tlsCertificate : line.serve.tlsKey) = *text;
            }
            continue;
        }
        if (name == "--transfer-min-rate") {
            if (auto taken = take([&](std::string_view text) { return parseRate(name, text); },
                                  line.serve.transferMinRate);
                !taken)
                return taken.error();
            continue;
        }
        // Every per-user limit shares the range 1 to 1000000 that limitsUsage announces.
        if (std::size_t *limit = userLimit(line.serve.limits, name)) {
            if (auto taken =
                    take([&](std::string_view text) { return parseCount(name, text, 1, 1'000'000); }, *limit);
                !taken)
                return taken.error();
            continue;
        }
        if (name == "--data-dir" || name == "--listen" || name == "--web-listen" || name == "--public-url" ||
            name == "--web-url" || name == "--email" || name == "--display-name") {
            auto text = value();
            if (!text)
                return text.error();
            // --data-dir is held in a local until the end, so the environment is only consulted
            // when the option is absent.
            if (name == "--data-dir") {
                if (text->empty())
                    return usageError("--data-dir must not be empty");
                dataDir = *text;
            } else if (name == "--listen" || name == "--web-listen") {
                // Both listen options share parseHostPort, and a bad address stops parsing with
                // its message.
                auto address = parseHostPort(*text);
                if (!address)
                    return address.error();
                (name == "--listen" ? line.serve.listen : line.serve.webListen) = *address;
            } else if (name == "--public-url") {
                // The URLs are stored as given here, then checked and trimmed after the loop.
                line.serve.publicUrl = *text;
            } else if (name == "--web-url") {
                line.serve.webUrl = *text;
            } else if (name == "--email") {
                line.userAdd.email = *text;
            } else {
                line.userAdd.displayName = *text;
            }
            continue;
        }
        // Any other argument starting with '-' is an unknown option, a lone "-" included. The rest
        // are command words.
        if (!name.empty() && name.front() == '-')
            return usageError("unknown option " + name);
        words.push_back(name);
    }

    // The words must be exactly "user" then "add", but options may sit between them, as in "user
    // --email X add".
    if (words == std::vector<std::string> {"user", "add"}) {
        line.command = CommandLine::Command::UserAdd;
        if (line.userAdd.email.empty())
            return usageError("user add needs --email");
    } else if (!words.empty()) {
        return usageError("unknown command '" + words.front() + "'");
    } else if (!line.userAdd.email.empty() || !line.userAdd.displayName.empty()) {
        return usageError("--email and --display-name belong to 'user add'");
    }

    for (std::string *url : {&line.serve.publicUrl, &line.serve.webUrl}) {
        while (!url->empty() && url->back() == '/')
            url->pop_back();
        if (!url->empty() && url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0)
            return usageError("'" + *url + "' is not an http:// or https:// URL");
    }

    // Either both TLS files are given or neither; one alone is an error.
    if (line.serve.tlsCertificate.empty() != line.serve.tlsKey.empty())
        return usageError("--tls-cert and --tls-key go together");
    if (line.serve.modelBaseUrl.empty() != line.serve.modelName.empty())
        return usageError("--model-base-url and --model-name go together");
    // Only serving listens, so user add is not held to the exposure check.
    if (line.command == CommandLine::Command::Serve) {
        if (auto exposure = checkExposure(line.serve); !exposure)
            return exposure.error();
    }

    if (dataDir) {
        line.serve.dataDir = *dataDir;
    } else {
        // With no --data-dir and neither XDG_DATA_HOME nor HOME set to an absolute path, parsing
        // fails even when every option was valid.
        auto fallback = defaultDataDir();
        if (!fallback)
            return fallback.error();
        line.serve.dataDir = *fallback;
    }
    return line;
}

} // namespace brivane::server
