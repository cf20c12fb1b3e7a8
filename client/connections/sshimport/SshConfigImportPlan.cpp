/*
 * Turns a preview and a list of chosen host names into an ordered list of creation steps.
 * planSshConfigImport makes two passes over the chosen hosts. The first maps each distinct jump
 * endpoint either to an existing connection or to a new step, so every jump step is appended
 * before any chosen host. The second appends the chosen hosts and links each one to its jump step
 * index or its existing connection id. The anonymous helpers compare endpoints by lower-cased
 * host, port and user name, and keyFiles reads the finished step list.
 */
#include "sshimport/SshConfigImportPlan.h"

#include <QHash>
#include <QSet>

#include <variant>

namespace brivane::client {
namespace {

// Only the host is lower-cased, so "Gw", 22, "ops" and "gw", 22, "ops" give the same key, while
// "Ops" as the user gives a different one.
QString endpointKey(const QString &host, int port, const QString &username)
{
    return host.toLower() + QLatin1Char('\n') + QString::number(port) + QLatin1Char('\n') + username;
}

QString endpointKey(const SshConfigJumpTarget &jump)
{
    return endpointKey(jump.host, jump.port, jump.username);
}

bool sameEndpoint(const SshConfigHost &host, const SshConfigJumpTarget &jump)
{
    return endpointKey(host.host, host.port, host.username) == endpointKey(jump);
}

// All four fields must match, with only the host compared without regard to case. An existing
// connection that shares the endpoint but has another name is not a duplicate.
bool isDuplicate(const SshConfigHost &host, const QList<ConnectionRecord> &existing)
{
    for (const ConnectionRecord &connection : existing) {
        if (connection.name == host.name && connection.host.compare(host.host, Qt::CaseInsensitive) == 0 &&
            connection.port == host.port && connection.username == host.username)
            return true;
    }
    return false;
}

// The jump host as the file describes it: its own block when the preview links one, else a bare endpoint
// named after its address.
SshConfigHost jumpHostOf(const SshConfigJumpTarget &jump, const QList<SshConfigHost> &hosts)
{
    // A block is taken only when both its name and its endpoint match the jump target. A block
    // named like the alias but pointing elsewhere falls through to a bare endpoint.
    if (jump.alias) {
        for (const SshConfigHost &host : hosts) {
            if (host.name == *jump.alias && sameEndpoint(host, jump))
                return host;
        }
    }
    SshConfigHost bare;
    // Without an alias the name is the address form: user "ops", host "gw", port 2222 gives
    // "ops@gw:2222".
    bare.name = jump.alias.value_or(sshImportAddress(jump.username, jump.host, jump.port));
    bare.host = jump.host;
    bare.port = jump.port;
    bare.username = jump.username;
    return bare;
}

} // namespace

QString sshImportAddress(const QString &username, const QString &host, int port)
{
    return username + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}

QStringList SshImportPlan::keyFiles() const
{
    QStringList files;
    for (const SshImportStep &step : steps) {
        // Duplicate steps are left out because they create nothing. A path named by several steps
        // is listed once, at its first step.
        if (step.host.identityFile && !step.duplicate && !files.contains(*step.host.identityFile))
            files.append(*step.host.identityFile);
    }
    return files;
}

SshImportPlan planSshConfigImport(const SshConfigPreview &preview, const QStringList &chosen,
                                  const QList<ConnectionRecord> &existing)
{
    // Hosts keep preview order, not the order of chosen. A name in chosen that the preview lacks
    // is ignored.
    const QSet<QString> chosenNames(chosen.cbegin(), chosen.cend());
    QList<SshConfigHost> chosenHosts;
    for (const SshConfigHost &host : preview.hosts) {
        if (chosenNames.contains(host.name))
            chosenHosts.append(host);
    }

    SshImportPlan plan;
    // Jump endpoint -> the step that creates it, or the existing connection that serves as it.
    QHash<QString, std::variant<int, QString>> jumps;
    for (const SshConfigHost &host : std::as_const(chosenHosts)) {
        if (!host.jump)
            continue;
        const QString key = endpointKey(*host.jump);
        // When the endpoint is already known and a new step serves it, this host joins that step's
        // jumpHostFor. When an existing connection serves it, nothing more is recorded here.
        if (const auto known = jumps.constFind(key); known != jumps.cend()) {
            if (const int *step = std::get_if<int>(&*known))
                plan.steps[*step].jumpHostFor.append(host.name);
            continue;
        }
        if (const std::optional<QString> id = findExistingJumpConnection(existing, *host.jump)) {
            jumps.insert(key, *id);
            continue;
        }
        SshImportStep step;
        step.host = jumpHostOf(*host.jump, preview.hosts);
        step.jumpHostFor.append(host.name);
        // The stored index stays valid because steps are only ever appended.
        jumps.insert(key, int(plan.steps.size()));
        plan.steps.append(step);
    }

    for (const SshConfigHost &host : std::as_const(chosenHosts)) {
        // A chosen host already added as another host's jump host (an equal SshConfigHost) is only
        // marked chosen. Its step keeps its earlier place, so the hosts that go through it still
        // come after it.
        const auto created = std::find_if(plan.steps.begin(), plan.steps.end(),
                                          [&host](const SshImportStep &step) { return step.host == host; });
        if (created != plan.steps.end()) {
            created->chosen = true;
            continue;
        }
        SshImportStep step;
        step.host = host;
        step.chosen = true;
        // Only steps made in this pass are checked for duplicates; jump steps from the first pass
        // are not.
        step.duplicate = isDuplicate(host, existing);
        if (host.jump) {
            // Every chosen host with a jump had its key inserted in the first pass, so the lookup
            // finds either a step index or a connection id.
            const std::variant<int, QString> jump = jumps.value(endpointKey(*host.jump));
            if (const int *index = std::get_if<int>(&jump))
                step.jumpStep = *index;
            else
                step.jumpConnectionId = std::get<QString>(jump);
        }
        plan.steps.append(step);
    }
    return plan;
}

} // namespace brivane::client
