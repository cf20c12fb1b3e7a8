#include "ssh/LinkRegistry.h"

#include "core/UserLimit.h"

#include <vector>

namespace brivane::server::ssh {

LinkRegistry::LinkRegistry(HostKeyStore &hostKeys, std::size_t maxLinksPerUser)
    : m_hostKeys(hostKeys), m_maxLinksPerUser(maxLinksPerUser)
{
}

LinkRegistry::~LinkRegistry()
{
    disconnectAll();
}

void LinkRegistry::disconnectAll()
{
    std::map<LinkKey, Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    for (auto &[key, entry] : entries) {
        if (entry.link)
            entry.link->disconnect();
    }
}

SshResult<std::shared_ptr<SshLink>> LinkRegistry::connect(const LinkKey &key, const ConnectRequest &request)
{
    std::shared_ptr<Attempt> attempt;
    std::shared_ptr<SshLink> replaced;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto existing = m_entries.find(key);
        const bool running = existing != m_entries.end() && existing->second.attempt;
        if (!running && m_maxLinksPerUser > 0 && liveLinksLocked(key) >= m_maxLinksPerUser) {
            return sshError(SshErrc::LimitReached,
                            server::userLimitText("live SSH connections", m_maxLinksPerUser) +
                                "; disconnect one first");
        }
        Entry &entry = m_entries[key];
        if (entry.attempt) {
            attempt = entry.attempt;
        } else {
            replaced = std::move(entry.link);
            generation = m_nextGeneration++;
            entry = Entry {LinkStatus::Connecting, nullptr, {}, std::make_shared<Attempt>(), generation};
            attempt = entry.attempt;
        }
    }
    if (generation == 0) {
        // Someone else's attempt for the same connection is running: share its outcome.
        auto outcome = attempt->outcome.wait();
        if (!outcome)
            return sshError(SshErrc::LinkClosed, "The connection attempt was abandoned");
        return std::move(*outcome);
    }
    if (replaced)
        replaced->disconnect();

    auto result = SshLink::connect(request, HostKeyTrust(m_hostKeys, key.userId), StartupCommand::Run);

    std::shared_ptr<SshLink> abandoned;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found != m_entries.end() && found->second.generation == generation) {
            Entry &entry = found->second;
            entry.attempt.reset();
            if (result) {
                entry.status = LinkStatus::Connected;
                entry.link = result.value();
            } else {
                entry.status = LinkStatus::Failed;
                entry.error = result.error().message;
            }
        } else if (result) {
            // Disconnected while the attempt ran: the caller asked for the link to go.
            abandoned = result.value();
            result = sshError(SshErrc::LinkClosed, "The connection was closed while it was being opened");
        }
    }
    if (abandoned)
        abandoned->disconnect();
    attempt->outcome.set(result);
    return result;
}

SshResult<HostKeySeen> LinkRegistry::test(const std::string &userId, const ConnectRequest &request)
{
    auto result = SshLink::connect(request, HostKeyTrust(m_hostKeys, userId), StartupCommand::Skip);
    if (!result)
        return result.error();
    result.value()->disconnect();
    return result.value()->hostKey();
}

void LinkRegistry::disconnect(const LinkKey &key)
{
    // A running attempt finds its entry gone when it ends, closes what it opened, and tells whoever waits.
    std::shared_ptr<SshLink> link;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return;
        link = std::move(found->second.link);
        m_entries.erase(found);
    }
    if (link)
        link->disconnect();
}

LinkStatus LinkRegistry::status(const LinkKey &key) const
{
    std::shared_ptr<SshLink> dropped;
    LinkStatus status = LinkStatus::Disconnected;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            dropped = noticeDrop(found->second);
            status = found->second.status;
        }
    }
    return status;
}

std::string LinkRegistry::lastError(const LinkKey &key) const
{
    std::shared_ptr<SshLink> dropped;
    std::string error;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            dropped = noticeDrop(found->second);
            error = found->second.error;
        }
    }
    return error;
}

std::shared_ptr<SshLink> LinkRegistry::find(const LinkKey &key) const
{
    std::shared_ptr<SshLink> dropped;
    std::shared_ptr<SshLink> live;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            dropped = noticeDrop(found->second);
            live = found->second.link;
        }
    }
    return live;
}

void LinkRegistry::checkLiveness(std::chrono::milliseconds probeTimeout)
{
    struct Probe
    {
        LinkKey key;
        std::shared_ptr<SshLink> link;
        std::uint64_t generation;
    };
    std::vector<Probe> probes;
    {
        std::lock_guard lock(m_mutex);
        for (auto &[key, entry] : m_entries) {
            if (entry.status == LinkStatus::Connected && entry.link)
                probes.push_back({key, entry.link, entry.generation});
        }
    }
    for (auto &probe : probes) {
        // Only a link found closed counts: a busy link (TimedOut) is left for the next round.
        const auto answer = probe.link->probe(probeTimeout);
        if (answer || answer.error().code != make_error_code(SshErrc::LinkClosed))
            continue;
        std::shared_ptr<SshLink> dropped;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(probe.key);
            if (found != m_entries.end() && found->second.generation == probe.generation)
                dropped = noticeDrop(found->second);
        }
    }
}

std::size_t LinkRegistry::liveLinksLocked(const LinkKey &except) const
{
    std::size_t count = 0;
    for (auto it = m_entries.lower_bound(LinkKey {except.userId, {}});
         it != m_entries.end() && it->first.userId == except.userId; ++it) {
        const Entry &entry = it->second;
        const bool live = entry.status == LinkStatus::Connecting ||
            (entry.status == LinkStatus::Connected && entry.link && entry.link->isAlive());
        if (live && it->first != except)
            ++count;
    }
    return count;
}

std::shared_ptr<SshLink> LinkRegistry::noticeDrop(Entry &entry) const
{
    if (entry.status != LinkStatus::Connected || !entry.link || entry.link->isAlive())
        return nullptr;
    entry.status = LinkStatus::Disconnected;
    entry.error = "The SSH link to " + entry.link->label() + " was lost";
    return std::move(entry.link);
}

} // namespace brivane::server::ssh
