/*
 * Keeps agent conversations in SQL tables: sessions in agent_sessions, messages numbered by
 * position in agent_messages, the run events of messages in agent_run_events, and command
 * approvals in agent_approvals. Every query filters by user_id as well as by id, so the rows of
 * another user behave as if they were missing. appendMessage and takeApproval each read and then
 * write inside one transaction. messages reads the messages and then the events of each assistant
 * message within one session.
 */
#include "SqlStores.h"

#include <algorithm>

namespace brivane::server {

namespace {

// sessionFromRow reads this column list by index, so a change to the order here needs the same
// change there.
constexpr const char *SessionColumns =
    "SELECT id, user_id, agent_type, title, message_count, created_at, updated_at FROM agent_sessions";

AgentSessionRecord sessionFromRow(const SqlRow &row)
{
    // The values follow AgentSessionRecord's field order: id, userId, agentType, title,
    // messageCount, createdAt, updatedAt.
    return AgentSessionRecord {row.text(0),    row.text(1),    row.text(2),   row.text(3),
                               row.integer(4), row.integer(5), row.integer(6)};
}

} // namespace

// The row is written exactly as given, count and times included. A duplicate id fails on the
// primary key and comes back as an error.
Expected<void> SqlAgentStore::createSession(const AgentSessionRecord &session)
{
    return executeStatement(m_database,
                            "INSERT INTO agent_sessions (id, user_id, agent_type, title, message_count,"
                            " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                            {session.id, session.userId, session.agentType, session.title,
                             session.messageCount, session.createdAt, session.updatedAt});
}

Expected<std::optional<AgentSessionRecord>> SqlAgentStore::findSession(std::string_view userId,
                                                                       std::string_view sessionId)
{
    // Because user_id is in the filter, a session of another user gives the same empty optional as
    // one that does not exist.
    auto rows = queryRows(m_database, std::string(SessionColumns) + " WHERE user_id = ? AND id = ?",
                          {std::string(userId), std::string(sessionId)});
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<AgentSessionRecord>();
    return std::optional<AgentSessionRecord>(sessionFromRow(rows->front()));
}

Expected<std::vector<AgentSessionRecord>>
SqlAgentStore::listSessions(std::string_view userId, std::string_view agentType, std::size_t limit)
{
    std::string sql = std::string(SessionColumns) + " WHERE user_id = ?";
    std::vector<SqlValue> params {std::string(userId)};
    // An empty agent type adds no filter, so all of the user's sessions are listed.
    if (!agentType.empty()) {
        sql += " AND agent_type = ?";
        params.emplace_back(std::string(agentType));
    }
    // Sessions with the same updated_at are ordered by id ascending, which keeps the order
    // repeatable. A limit of 0 gives an empty list.
    sql += " ORDER BY updated_at DESC, id LIMIT ?";
    params.emplace_back(static_cast<std::int64_t>(limit));
    auto rows = queryRows(m_database, sql, params);
    if (!rows)
        return rows.error();
    std::vector<AgentSessionRecord> sessions;
    for (const SqlRow &row : *rows)
        sessions.push_back(sessionFromRow(row));
    return sessions;
}

Expected<bool> SqlAgentStore::appendMessage(std::string_view userId, const AgentMessageRecord &message,
                                            std::string_view title)
{
    // This stays false when the session is not the user's. In that case the transaction ends with
    // success and nothing is written.
    bool appended = false;
    auto done = m_database.transaction([&](SqlSession &session) -> Expected<void> {
        auto rows =
            session.query("SELECT message_count, title FROM agent_sessions WHERE user_id = ? AND id = ?",
                          {std::string(userId), message.sessionId});
        if (!rows)
            return rows.error();
        if (rows->empty())
            return {};
        // The session's message count before this append becomes the new message's position, so
        // positions run 0, 1, 2 and so on in append order. For example, a session with 3 messages
        // gives the new one position 3 and then counts 4. The UNIQUE (session_id, position)
        // constraint makes an append that read the same count fail instead of storing the same
        // position twice.
        const std::int64_t position = rows->front().integer(0);
        // The old title is read before the update so that a title set earlier is kept, and `title`
        // only fills a session whose title is still empty.
        const bool untitled = rows->front().text(1).empty();
        auto inserted = session.execute(
            "INSERT INTO agent_messages (id, session_id, user_id, position, role, content, run_id,"
            " metadata_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {message.id, message.sessionId, std::string(userId), position, message.role, message.content,
             message.runId, message.metadataJson, message.createdAt});
        if (!inserted)
            return inserted.error();
        // Events are stored under the message's id. A repeated step index fails on the
        // (message_id, step_index) key, and the whole append then returns that error.
        for (const StoredRunEvent &event : message.events) {
            auto stored =
                session.execute("INSERT INTO agent_run_events (message_id, user_id, step_index, event_json) "
                                "VALUES (?, ?, ?, ?)",
                                {message.id, std::string(userId), event.stepIndex, event.eventJson});
            if (!stored)
                return stored.error();
        }
        // updated_at takes the message's own creation time, which is the value listSessions sorts
        // on.
        auto updated =
            session.execute("UPDATE agent_sessions SET message_count = message_count + 1, updated_at = ?,"
                            " title = ? WHERE user_id = ? AND id = ?",
                            {message.createdAt, untitled ? std::string(title) : rows->front().text(1),
                             std::string(userId), message.sessionId});
        if (!updated)
            return updated.error();
        // This is set only after every write has succeeded.
        appended = true;
        return {};
    });
    if (!done)
        return done.error();
    return appended;
}

Expected<std::vector<AgentMessageRecord>>
SqlAgentStore::messages(std::string_view userId, std::string_view sessionId, std::size_t limit)
{
    std::vector<AgentMessageRecord> messages;
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        // Sorting newest first with LIMIT picks the last `limit` messages, and the loop below
        // walks them backwards to return them oldest first. For example, 10 messages with a limit
        // of 3 fetch positions 9, 8 and 7 and return them as 7, 8, 9.
        auto rows =
            session.query("SELECT id, session_id, role, content, run_id, metadata_json, created_at"
                          " FROM agent_messages WHERE user_id = ? AND session_id = ?"
                          " ORDER BY position DESC LIMIT ?",
                          {std::string(userId), std::string(sessionId), static_cast<std::int64_t>(limit)});
        if (!rows)
            return rows.error();
        for (auto row = rows->rbegin(); row != rows->rend(); ++row) {
            AgentMessageRecord message {row->text(0), row->text(1), row->text(2),    row->text(3),
                                        row->text(4), row->text(5), row->integer(6), {}};
            // Events are looked up only for assistant messages, with one query per message,
            // ordered by step index. Messages with any other role come back with an empty event
            // list.
            if (message.role == "assistant") {
                auto events = session.query("SELECT step_index, event_json FROM agent_run_events"
                                            " WHERE user_id = ? AND message_id = ? ORDER BY step_index",
                                            {std::string(userId), message.id});
                if (!events)
                    return events.error();
                for (const SqlRow &event : *events)
                    message.events.push_back({event.integer(0), event.integer(0), event.text(1)});
            }
            messages.push_back(std::move(message));
        }
        return {};
    });
    if (!done)
        return done.error();
    return messages;
}

// manual_only is stored as 1 or 0, and used_at is left NULL, which is what marks the approval as
// unused. A second approval with the same session and tool call id fails on the primary key.
Expected<void> SqlAgentStore::addApproval(std::string_view userId, const AgentApprovalRecord &approval)
{
    return executeStatement(m_database,
                            "INSERT INTO agent_approvals (session_id, tool_call_id, user_id, run_id, command,"
                            " risk_type, manual_only, requested_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                            {approval.sessionId, approval.toolCallId, std::string(userId), approval.runId,
                             approval.command, approval.riskType, std::int64_t {approval.manualOnly ? 1 : 0},
                             approval.requestedAt});
}

Expected<std::optional<AgentApprovalRecord>> SqlAgentStore::takeApproval(std::string_view userId,
                                                                         std::string_view sessionId,
                                                                         std::string_view command,
                                                                         std::int64_t now)
{
    std::optional<AgentApprovalRecord> taken;
    auto done = m_database.transaction([&](SqlSession &session) -> Expected<void> {
        // The command must match exactly. When several unused requests exist for the same command,
        // the oldest by requested_at is taken.
        auto rows = session.query("SELECT tool_call_id, run_id, risk_type, manual_only, requested_at"
                                  " FROM agent_approvals WHERE user_id = ? AND session_id = ? AND command = ?"
                                  " AND used_at IS NULL ORDER BY requested_at LIMIT 1",
                                  {std::string(userId), std::string(sessionId), std::string(command)});
        if (!rows)
            return rows.error();
        if (rows->empty())
            return {};
        const SqlRow &row = rows->front();
        // Only the statement that flips used_at wins when two confirmations race.
        auto changed =
            session.execute("UPDATE agent_approvals SET used_at = ? WHERE user_id = ? AND session_id = ?"
                            " AND tool_call_id = ? AND used_at IS NULL",
                            {now, std::string(userId), std::string(sessionId), row.text(0)});
        if (!changed)
            return changed.error();
        // A count other than 1 means another confirmation marked this row first, so this call
        // returns nullopt.
        if (*changed != 1)
            return {};
        // The session id and the command come from the arguments, which the WHERE clause required
        // to equal the stored values.
        taken = AgentApprovalRecord {std::string(sessionId), row.text(0), row.text(1),
                                     std::string(command),   row.text(2), row.integer(3) != 0,
                                     row.integer(4)};
        return {};
    });
    if (!done)
        return done.error();
    return taken;
}

} // namespace brivane::server
