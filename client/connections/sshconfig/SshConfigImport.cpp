/*
 * Turns a loaded ssh config into the connections an import would create and the entries it would
 * leave out. previewSshConfigImport loads the document and passes each concrete alias, in
 * first-appearance order, to PreviewBuilder::resolve. resolve reads the alias's resolved options
 * and builds the endpoint, key file and jump host, or returns why the alias is skipped. Skips from
 * loading come first in the preview, then alias skips, each placed at the alias's first Host line.
 * findExistingJumpConnection matches a jump target against connections that already exist.
 */
#include "sshconfig/SshConfigImport.h"

#include "i18n/LanguageStore.h"
#include "sshconfig/SshConfigDocument.h"
#include "sshconfig/SshConfigResolver.h"
#include "sshconfig/SshProxyJump.h"

#include <QDir>

#include <algorithm>
#include <variant>

namespace brivane::client {
namespace {

using Outcome = std::variant<SshConfigHost, SshConfigReason>;

// Only an exact lower-case none disables ProxyCommand or ProxyJump.
bool isNone(const std::optional<QString> &value)
{
    return value && *value == QLatin1String("none");
}

// '%%' and the tokens that can be known without connecting; anything else is left as written.
QString expandTokens(const QString &text, const QList<std::pair<QChar, QString>> &tokens)
{
    QString expanded;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A '%' at the very end of the text is kept as it is.
        if (text.at(at) != QLatin1Char('%') || at + 1 == text.size()) {
            expanded.append(text.at(at));
            continue;
        }
        const QChar token = text.at(at + 1);
        if (token == QLatin1Char('%')) {
            expanded.append(QLatin1Char('%'));
            ++at;
            continue;
        }
        const auto found = std::find_if(tokens.cbegin(), tokens.cend(),
                                        [token](const auto &pair) { return pair.first == token; });
        // For an unknown token only the '%' is copied here, and the letter after it on the next
        // pass; with h as web, "%h.%x%%" becomes "web.%x%".
        if (found == tokens.cend()) {
            expanded.append(text.at(at));
            continue;
        }
        expanded.append(found->second);
        ++at;
    }
    return expanded;
}

class PreviewBuilder
{
public:
    PreviewBuilder(const SshConfigDocument &document, const SshConfigImportContext &context)
        : m_document(document), m_context(context)
    {
    }

    // Host, port and user of a name with the file's options; nothing but an endpoint is looked at.
    Outcome endpoint(const QString &alias, const SshResolvedOptions &options) const
    {
        SshConfigHost host;
        host.name = alias;
        // %h in HostName stands for the alias; without HostName the alias itself is the address.
        host.host = options.hostName ? expandTokens(*options.hostName, {{u'h', alias}}) : alias;
        host.username = options.user.value_or(m_context.localUser);
        // Without a Port option the port stays 22; one that does not parse skips the whole host.
        if (options.port) {
            const std::optional<int> port = parseSshPort(*options.port);
            if (!port)
                return SshConfigReason {QStringLiteral("sshConfigBadPort"),
                                        {{"name", alias}, {"info", *options.port}}};
            host.port = *port;
        }
        return host;
    }

    // One alias as the import would create it, or why it is left out.
    Outcome resolve(const QString &alias) const
    {
        const SshResolvedOptions options = resolveSshOptions(m_document, alias);
        // ProxyCommand is checked first, so a host with both a bad port and a ProxyCommand is
        // reported for the command.
        if (options.proxyCommand && !isNone(options.proxyCommand))
            return SshConfigReason {QStringLiteral("sshConfigProxyCommandUnsupported"), {{"name", alias}}};
        Outcome outcome = endpoint(alias, options);
        if (auto *host = std::get_if<SshConfigHost>(&outcome)) {
            // Runs after endpoint because %h and %r in the key path take the resolved address and
            // remote user.
            if (options.identityFile) {
                host->authType = AuthType::PRIVATE_KEY;
                host->identityFile = identityPath(*options.identityFile, *host);
            }
            if (options.proxyJump && !isNone(options.proxyJump)) {
                std::variant<SshConfigJumpTarget, SshConfigReason> jump =
                    jumpTarget(alias, *options.proxyJump);
                // A jump that cannot be used leaves out the whole host, not just its jump.
                if (auto *reason = std::get_if<SshConfigReason>(&jump))
                    return *reason;
                host->jump = std::get<SshConfigJumpTarget>(jump);
            }
        }
        return outcome;
    }

private:
    QString identityPath(const QString &written, const SshConfigHost &host) const
    {
        // Tokens are expanded before the tilde: with host web.lan, "~/.ssh/id_%h" becomes
        // "<home>/.ssh/id_web.lan".
        const QString expanded = expandTokens(written,
                                              {{u'd', m_context.homeDirectory},
                                               {u'u', m_context.localUser},
                                               {u'h', host.host},
                                               {u'r', host.username}});
        return expandSshTilde(expanded, m_context.homeDirectory);
    }

    // The one jump host, reached as its own name resolves in the file, with the user and port the
    // ProxyJump value sets taking precedence.
    std::variant<SshConfigJumpTarget, SshConfigReason> jumpTarget(const QString &alias,
                                                                  const QString &written) const
    {
        const MessageParams params {{"name", alias}, {"info", written}};
        // Checked on the raw text before parsing; "a,b" is two hops.
        if (written.contains(QLatin1Char(',')))
            return SshConfigReason {QStringLiteral("sshConfigProxyJumpMultiHop"), params};
        const std::optional<SshJumpHop> hop = parseSshJumpHop(written);
        if (!hop)
            return SshConfigReason {QStringLiteral("sshConfigProxyJumpInvalid"), params};

        // The jump host is looked up by the name written in ProxyJump, so its own Host block
        // supplies HostName, User and Port.
        const SshResolvedOptions jumpOptions = resolveSshOptions(m_document, hop->host);
        // A jump host that needs a proxy of its own makes a second hop.
        if (jumpOptions.proxyJump && !isNone(jumpOptions.proxyJump))
            return SshConfigReason {
                QStringLiteral("sshConfigProxyJumpMultiHop"),
                {{"name", alias}, {"info", written + QLatin1Char(',') + *jumpOptions.proxyJump}}};
        if (jumpOptions.proxyCommand && !isNone(jumpOptions.proxyCommand))
            return SshConfigReason {QStringLiteral("sshConfigProxyJumpMultiHop"),
                                    {{"name", alias}, {"info", written + QStringLiteral(", ProxyCommand")}}};
        // Errors here carry the jump host's name, since endpoint names them after hop->host.
        const Outcome own = endpoint(hop->host, jumpOptions);
        if (const auto *reason = std::get_if<SshConfigReason>(&own))
            return *reason; // names the jump host and what is wrong with it
        const SshConfigHost &ownEndpoint = std::get<SshConfigHost>(own);

        SshConfigJumpTarget target;
        target.host = ownEndpoint.host;
        target.username = hop->user.value_or(ownEndpoint.username);
        target.port = ownEndpoint.port;
        // A ProxyJump port that does not parse is reported with the importing alias and the
        // written value.
        if (hop->port) {
            const std::optional<int> port = parseSshPort(*hop->port);
            if (!port)
                return SshConfigReason {QStringLiteral("sshConfigBadPort"), params};
            target.port = *port;
        }
        // The link to another imported host is kept only when the jump reaches it exactly as that
        // host would be created: with ProxyJump admin@bastion and User ops in bastion's block,
        // alias stays empty and only the endpoint is kept.
        if (m_document.aliases.contains(hop->host) && target.username == ownEndpoint.username &&
            target.port == ownEndpoint.port)
            target.alias = hop->host;
        return target;
    }

    const SshConfigDocument &m_document;
    const SshConfigImportContext &m_context;
};

} // namespace

Result<SshConfigPreview> previewSshConfigImport(const SshConfigSource &source,
                                                const SshConfigImportContext &context)
{
    // The ssh directory is always <home>/.ssh, also when configPath points elsewhere; relative
    // Includes resolve against it.
    const QString sshDirectory = QDir(context.homeDirectory).filePath(QStringLiteral(".ssh"));
    const QString configPath = context.configPath.isEmpty()
        ? QDir(sshDirectory).filePath(QStringLiteral("config"))
        : context.configPath;
    Result<SshConfigDocument> document =
        loadSshConfigDocument(source, configPath, {context.homeDirectory, sshDirectory});
    // Only an unreadable top file fails, with a message naming its path.
    if (!document)
        return fail(t(QStringLiteral("sshConfigUnreadable"), {{"path", configPath}}));

    SshConfigPreview preview;
    preview.skipped = document->skipped;
    const PreviewBuilder builder(*document, context);
    for (const QString &alias : std::as_const(document->aliases)) {
        Outcome outcome = builder.resolve(alias);
        if (auto *host = std::get_if<SshConfigHost>(&outcome))
            preview.hosts.append(std::move(*host));
        else
            preview.skipped.append(
                {alias, std::get<SshConfigReason>(outcome), document->aliasLocations.value(alias)});
    }
    return preview;
}

std::optional<QString> findExistingJumpConnection(const QList<ConnectionRecord> &existing,
                                                  const SshConfigJumpTarget &target)
{
    // The first match in list order wins; host compares ignoring case, user and port exactly.
    for (const ConnectionRecord &connection : existing) {
        if (connection.host.compare(target.host, Qt::CaseInsensitive) == 0 &&
            connection.port == target.port && connection.username == target.username)
            return connection.id;
    }
    return std::nullopt;
}

} // namespace brivane::client
