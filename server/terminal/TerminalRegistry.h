#pragma once

#include "core/Expected.h"
#include "ssh/SshLink.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalTypes.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brivane::server::terminal {

// The live SSH link of one user's connection, or null when it is not connected.
using LinkLookup =
    std::function<std::shared_ptr<ssh::SshLink>(const std::string &userId, const std::string &connectionId)>;

struct TerminalRegistryOptions
{
    TerminalOptions session;
    // Sessions open at once per user; ended ones do not count.
    std::size_t maxSessionsPerUser = 16;
};

enum class InitialOutput { Wait, Leave };

struct OpenedTerminal
{
    std::string sessionId;
    // What the shell printed first (InitialOutput::Wait); with Leave it waits in the session instead.
    std::string initialOutput;
    std::shared_ptr<TerminalSession> session;
};

// Every terminal session of the service, by an unguessable id. Each belongs to the user who opened it and
// to one connection of theirs: a lookup with another user's id answers exactly as for an id that never
// existed. An ended session stays until its remaining output (the disconnect notice, say) was read, it is
// closed, or it has been over for an idle time-out. Safe from any thread; open and exec wait on the
// network, the other operations do not.
class TerminalRegistry
{
public:
    explicit TerminalRegistry(LinkLookup links, TerminalRegistryOptions options = {});
    ~TerminalRegistry(); // closes every session
    TerminalRegistry(const TerminalRegistry &) = delete;
    TerminalRegistry &operator=(const TerminalRegistry &) = delete;

    Expected<OpenedTerminal> open(const std::string &userId, const std::string &connectionId,
                                  TerminalSize size, InitialOutput initial = InitialOutput::Wait);
    Expected<CommandOutput> exec(const std::string &userId, const std::string &sessionId,
                                 const std::string &command);
    Expected<void> write(const std::string &userId, const std::string &sessionId, std::string_view input);
    // Output since the previous read; once a session has ended and all its output was read, the session is
    // gone and the next read is refused as missing.
    Expected<std::string> read(const std::string &userId, const std::string &sessionId);
    // The same, with why the session ended when it has: the last read of a dropped link carries
    // EndReason::LinkDropped along with its remaining output.
    Expected<TerminalRead> readWithEnd(const std::string &userId, const std::string &sessionId);
    Expected<void> resize(const std::string &userId, const std::string &sessionId, TerminalSize size);
    // Closes and forgets the session.
    Expected<void> close(const std::string &userId, const std::string &sessionId);

    // The session (for attaching a stream), or null.
    std::shared_ptr<TerminalSession> find(const std::string &userId, const std::string &sessionId);
    // The connection the user's session runs on; empty when the user has no such session.
    std::string connectionOf(const std::string &userId, const std::string &sessionId);
    // Closes every session of the user on that connection; gives how many there were.
    std::size_t closeConnection(const std::string &userId, const std::string &connectionId);
    // Sessions of the user that have not ended.
    std::size_t liveSessionCount(const std::string &userId);

private:
    struct Entry
    {
        std::string userId;
        std::string connectionId;
        std::shared_ptr<TerminalSession> session;
    };

    // With m_mutex held: forgets sessions that ended and were either drained or left alone too long.
    void sweep();
    std::size_t liveCountLocked(const std::string &userId) const;
    Expected<std::shared_ptr<TerminalSession>> lookup(const std::string &userId,
                                                      const std::string &sessionId);

    LinkLookup m_links;
    TerminalRegistryOptions m_options;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_sessions;
    std::map<std::string, std::size_t> m_openingByUser;
};

} // namespace brivane::server::terminal
