#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

// One conversation with an agent. Times in microseconds since the epoch.
struct AgentSessionRecord
{
    std::string id;
    std::string userId;
    std::string agentType;
    std::string title; // "" until the first user message names it
    std::int64_t messageCount = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// A run event kept with the assistant message of its run, in the order it was sent.
struct StoredRunEvent
{
    std::int64_t id = 0;
    std::int64_t stepIndex = 0;
    std::string eventJson;
};

struct AgentMessageRecord
{
    std::string id;
    std::string sessionId;
    std::string role; // "user", "assistant", "system", "tool"
    std::string content;
    std::string runId;
    std::string metadataJson; // "" or a JSON object
    std::int64_t createdAt = 0;
    std::vector<StoredRunEvent> events;
};

// A command the agent asked the user to approve. A confirmation may run it once.
struct AgentApprovalRecord
{
    std::string sessionId;
    std::string toolCallId;
    std::string runId;
    std::string command;
    std::string riskType;
    bool manualOnly = false;
    std::int64_t requestedAt = 0;
};

// Conversations per user. Every call names the user, and a session of another user is treated exactly like
// one that does not exist.
class AgentStore
{
public:
    virtual ~AgentStore() = default;
    virtual Expected<void> createSession(const AgentSessionRecord &session) = 0;
    virtual Expected<std::optional<AgentSessionRecord>> findSession(std::string_view userId,
                                                                    std::string_view sessionId) = 0;
    // The most recently updated first; an empty agent type lists every agent's sessions.
    virtual Expected<std::vector<AgentSessionRecord>>
    listSessions(std::string_view userId, std::string_view agentType, std::size_t limit) = 0;
    // Appends the message (with its events) to the user's session, counts it and stamps the session's
    // update time; `title` names a session that has none yet. False when the session is not the user's.
    virtual Expected<bool> appendMessage(std::string_view userId, const AgentMessageRecord &message,
                                         std::string_view title) = 0;
    // The last `limit` messages of the user's session, oldest first, with their events.
    virtual Expected<std::vector<AgentMessageRecord>>
    messages(std::string_view userId, std::string_view sessionId, std::size_t limit) = 0;
    virtual Expected<void> addApproval(std::string_view userId, const AgentApprovalRecord &approval) = 0;
    // Takes the oldest unused approval of the session for exactly this command, marking it used; nullopt
    // when there is none (never requested, or used already).
    virtual Expected<std::optional<AgentApprovalRecord>> takeApproval(std::string_view userId,
                                                                      std::string_view sessionId,
                                                                      std::string_view command,
                                                                      std::int64_t now) = 0;
};

} // namespace brivane::server
