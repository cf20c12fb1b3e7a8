#pragma once

#include "ssh/HostKeyStore.h"
#include "ssh/SshLink.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brivane::server::ssh {

// A live link's key. Every lookup takes both parts, so one user's links are never reachable with
// another user's id, whatever connection id is asked for.
struct LinkKey
{
    std::string userId;
    std::string connectionId;

    auto operator<=>(const LinkKey &) const = default;
};

// The service's live SSH links, with the status the client sees. Safe to use from several threads; every
// method that talks to a server blocks (connect and test for up to a few connect time-outs), so call them
// from worker threads, not from an event loop.
class LinkRegistry
{
public:
    // maxLinksPerUser: live links (connected or connecting) one user may hold at once; 0 for no limit.
    explicit LinkRegistry(HostKeyStore &hostKeys, std::size_t maxLinksPerUser = 0);
    ~LinkRegistry(); // closes every link
    LinkRegistry(const LinkRegistry &) = delete;
    LinkRegistry &operator=(const LinkRegistry &) = delete;

    // Opens a link and keeps it under `key`, replacing (closing) the one there. While the attempt runs
    // the status is Connecting; a second connect for the same key meanwhile waits for the running
    // attempt and gets its result instead of starting another. Host keys are trusted per user. A user who
    // holds as many live links as allowed is refused (LimitReached) unless `key` is one of them.
    SshResult<std::shared_ptr<SshLink>> connect(const LinkKey &key, const ConnectRequest &request);
    // Connects and disconnects at once; nothing is kept and no startup command runs. Gives the target's
    // host key as judged.
    SshResult<HostKeySeen> test(const std::string &userId, const ConnectRequest &request);
    // Closes the link (or abandons a running attempt); the status becomes Disconnected.
    void disconnect(const LinkKey &key);
    // Closes every link; what still runs on them (a command, a transfer) ends with the link.
    void disconnectAll();

    LinkStatus status(const LinkKey &key) const;
    // The text of the last failed connect, or of how the link was lost; empty otherwise.
    std::string lastError(const LinkKey &key) const;
    // The live link, or nothing.
    std::shared_ptr<SshLink> find(const LinkKey &key) const;

    // Probes every connected link; a link that does not answer becomes Disconnected.
    void checkLiveness(std::chrono::milliseconds probeTimeout = std::chrono::seconds(10));

private:
    struct Attempt
    {
        Completion<SshResult<std::shared_ptr<SshLink>>> outcome;
    };

    struct Entry
    {
        LinkStatus status = LinkStatus::Disconnected;
        std::shared_ptr<SshLink> link;
        std::string error;
        std::shared_ptr<Attempt> attempt;
        std::uint64_t generation = 0;
    };

    // With m_mutex held: a connected entry whose link dropped becomes Disconnected. Gives the dead link
    // back, to be released once the lock is gone.
    std::shared_ptr<SshLink> noticeDrop(Entry &entry) const;
    // With m_mutex held: the user's links that are connecting or alive, apart from `except`.
    std::size_t liveLinksLocked(const LinkKey &except) const;

    HostKeyStore &m_hostKeys;
    std::size_t m_maxLinksPerUser;
    mutable std::mutex m_mutex;
    mutable std::map<LinkKey, Entry> m_entries;
    std::uint64_t m_nextGeneration = 1;
};

} // namespace brivane::server::ssh
