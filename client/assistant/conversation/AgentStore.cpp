/*
 * Keeps the assistant's conversation state and applies the service's answers to it. Every mutator
 * copies the current State, edits the copy and hands it to commit, which swaps it in and emits
 * changed(), so listeners only ever see a whole state. The coroutines await AgentApi and pass the
 * results to plain apply functions. m_currentGeneration is bumped whenever the current
 * conversation changes, so a late history load can still fill its own session without taking the
 * selection back. Answers to actions go through StoredActionAnswers, so rebuildHistory can reapply
 * them after a reload.
 */
#include "conversation/AgentStore.h"

#include "agentapi/AgentApi.h"
#include "api/SignOutReset.h"
#include "conversation/HistoryRebuild.h"
#include "conversation/MessageText.h"

#include <QDateTime>

#include <algorithm>

namespace brivane::client {

namespace {

// Two non-user messages with the same role and plain text that are at most 120000 ms apart count
// as one; see addMessage.
constexpr qint64 DUPLICATE_WINDOW_MS = 120000;
// Assistant texts longer than this many QString units count as duplicates at any time distance.
constexpr qsizetype LONG_ASSISTANT_TEXT = 20;

bool containsAgent(const QList<AgentInfo> &agents, const QString &id)
{
    return std::any_of(agents.cbegin(), agents.cend(),
                       [&](const AgentInfo &agent) { return agent.agentId == id; });
}

} // namespace

// m_clock gives wall-clock milliseconds unless setClock replaces it. It stamps new sessions, draft
// ids, history fallbacks and answers.
AgentStore::AgentStore(AgentApi &api, KeyValueStorage &storage, SignOutReset *reset, QObject *parent)
    : QObject(parent), m_api(api), m_answers(storage),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The registered callback captures this, so the function returned by add is kept and called
    // from the destructor.
    if (reset)
        m_leaveReset = reset->add({{}, [this] { this->reset(); }});
}

AgentStore::~AgentStore()
{
    if (m_leaveReset)
        m_leaveReset();
}

// Linear search by id. The pointer points into m_state.sessions, so the next commit invalidates it
// because commit replaces the whole state.
const ChatSession *AgentStore::session(const QString &id) const
{
    const auto it = std::find_if(m_state.sessions.cbegin(), m_state.sessions.cend(),
                                 [&](const ChatSession &s) { return s.id == id; });
    return it == m_state.sessions.cend() ? nullptr : &*it;
}

const ChatSession *AgentStore::currentSession() const
{
    return m_state.currentSessionId ? session(*m_state.currentSessionId) : nullptr;
}

// Counts the sessions in m_state, not in a pending copy: with 2 sessions held, the name ends in 3.
QString AgentStore::newSessionName() const
{
    return QStringLiteral("会话 ") + QString::number(m_state.sessions.size() + 1);
}

void AgentStore::commit(State state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

// Bumping the generation stops any history load still in flight from making its session current
// again.
void AgentStore::setCurrentSession(const std::optional<QString> &sessionId)
{
    ++m_currentGeneration;
    State next = m_state;
    next.currentSessionId = sessionId;
    commit(std::move(next));
}

// The coroutines below only wait for the service and hand its answer to plain functions: GCC 12 mishandles
// temporaries of conditional expressions inside coroutines (destroying them twice).
QCoro::Task<> AgentStore::fetchAgents()
{
    const QList<AgentInfo> agents = co_await m_api.queryAgentList();
    applyAgents(agents);
}

void AgentStore::applyAgents(const QList<AgentInfo> &agents)
{
    State next = m_state;
    next.agents = agents;
    // The fallback agent is PREFERRED_AGENT when it is listed, else the first listed agent, and
    // there is none for an empty list.
    const auto preferred = std::find_if(agents.cbegin(), agents.cend(), [](const AgentInfo &agent) {
        return agent.agentId == PREFERRED_AGENT;
    });
    std::optional<AgentInfo> fallback;
    if (preferred != agents.cend())
        fallback = *preferred;
    else if (!agents.isEmpty())
        fallback = agents.first();
    // A current agent that is still listed is kept, even when it is not the preferred one.
    const bool kept = next.currentAgentId && containsAgent(agents, *next.currentAgentId);
    if (!kept) {
        next.currentAgentId.reset();
        if (fallback)
            next.currentAgentId = fallback->agentId;
    }
    // This applies only when the agent was replaced. A current session of another agent is
    // deselected and the generation bumped. Example: the list is [a, ssh_ops] and the current
    // agent x is gone. The agent becomes ssh_ops and a current session of agent a stops being
    // current. With an empty list the agent is cleared but the session stays.
    if (fallback && !kept) {
        const ChatSession *current = currentSession();
        if (current && current->agentId != fallback->agentId) {
            next.currentSessionId.reset();
            ++m_currentGeneration;
        }
    }
    commit(std::move(next));
}

QCoro::Task<AgentStore::Created> AgentStore::createServerSession(QString agentType)
{
    const std::optional<QString> id = co_await m_api.createSession(agentType);
    co_return addServerSession(agentType, id);
}

AgentStore::Created AgentStore::addServerSession(const QString &agentType, const std::optional<QString> &id)
{
    // With no id from the service, the failure text is returned and neither the state nor the
    // generation is touched.
    if (!id)
        return Created {QString(), CREATE_SESSION_FAILED};
    ++m_currentGeneration;
    State next = m_state;
    // A session already held under that id is not added twice, only made current.
    if (!session(*id))
        next.sessions.append(ChatSession {*id, agentType, newSessionName(), {}, m_clock(), std::nullopt, 0});
    next.currentSessionId = *id;
    commit(std::move(next));
    return Created {*id, QString()};
}

// An empty draft of the same agent is reused. Otherwise the id is local_draft_ plus the clock
// value, raised by one while a held session uses it. Example: an empty draft of another agent
// holds local_draft_1000 at stamp 1000, so the new draft becomes local_draft_1001.
QString AgentStore::createLocalDraftSession(const QString &agentType)
{
    ++m_currentGeneration;
    State next = m_state;
    const auto reusable =
        std::find_if(next.sessions.cbegin(), next.sessions.cend(), [&](const ChatSession &s) {
            return s.isDraft() && s.agentId == agentType && s.messages.isEmpty();
        });
    if (reusable != next.sessions.cend()) {
        next.currentSessionId = reusable->id;
        const QString id = reusable->id;
        commit(std::move(next));
        return id;
    }
    qint64 stamp = m_clock();
    // This searches m_state, where the empty drafts removed below are still present, so their ids
    // are skipped too.
    while (session(QStringLiteral("local_draft_") + QString::number(stamp)))
        ++stamp;
    const QString id = QStringLiteral("local_draft_") + QString::number(stamp);
    // Empty drafts of any agent are dropped before the new draft is added, leaving the new draft
    // as the only empty one.
    next.sessions.removeIf([](const ChatSession &s) { return s.isDraft() && s.messages.isEmpty(); });
    // The count is taken after the removal, so it can differ from newSessionName, which counts
    // m_state.
    const QString name = QStringLiteral("会话 ") + QString::number(next.sessions.size() + 1);
    next.sessions.append(ChatSession {id, agentType, name, {}, m_clock(), std::nullopt, 0});
    next.currentSessionId = id;
    commit(std::move(next));
    return id;
}

// The current agent, else the first known agent. None makes loadChatSessions fetch the agents
// first.
std::optional<QString> AgentStore::listingAgent() const
{
    if (m_state.currentAgentId)
        return m_state.currentAgentId;
    if (m_state.agents.isEmpty())
        return std::nullopt;
    return m_state.agents.first().agentId;
}

// Lists the sessions of the listing agent. When that list is empty it asks again with an empty
// agent id. It then merges the result and loads the messages of the session the merge chose. If no
// agent is known even after fetching, nothing is listed.
QCoro::Task<> AgentStore::loadChatSessions()
{
    std::optional<QString> agent = listingAgent();
    if (!agent) {
        co_await fetchAgents();
        agent = listingAgent();
        if (!agent)
            co_return;
    }
    QList<ChatSessionSummary> listed = co_await m_api.queryChatSessions(*agent, SESSION_LIST_LIMIT);
    if (listed.isEmpty())
        listed = co_await m_api.queryChatSessions(QString(), SESSION_LIST_LIMIT);
    const std::optional<QString> current = mergeSessionList(listed);
    if (current)
        co_await loadSessionMessages(*current);
}

std::optional<QString> AgentStore::mergeSessionList(QList<ChatSessionSummary> listed)
{
    // Summaries whose message count is missing or zero are ignored. If none remain, the state
    // stays and nothing is loaded.
    listed.removeIf([](const ChatSessionSummary &s) { return s.messageCount.value_or(0) <= 0; });
    if (listed.isEmpty())
        return std::nullopt;

    State next = m_state;
    for (const ChatSessionSummary &summary : listed) {
        auto held = std::find_if(next.sessions.begin(), next.sessions.end(),
                                 [&](const ChatSession &s) { return s.id == summary.id; });
        // A session not held yet joins at the end. An empty title gets a numbered name counted
        // over the sessions added so far.
        if (held == next.sessions.end()) {
            QString name = summary.title;
            if (name.isEmpty())
                name = QStringLiteral("会话 ") + QString::number(next.sessions.size() + 1);
            next.sessions.append(ChatSession {summary.id,
                                              summary.agentId,
                                              name,
                                              {},
                                              summary.createdAt.value_or(m_clock()),
                                              summary.updatedAt,
                                              summary.messageCount});
            continue;
        }
        // A held session takes the service's agent, timestamps and count, and its title only when
        // the title is non-empty. Its messages stay. A missing creation time becomes now.
        held->agentId = summary.agentId;
        if (!summary.title.isEmpty())
            held->name = summary.title;
        held->createdAt = summary.createdAt.value_or(m_clock());
        held->updatedAt = summary.updatedAt;
        held->messageCount = summary.messageCount;
    }
    const bool currentHeld = next.currentSessionId &&
        std::any_of(next.sessions.cbegin(), next.sessions.cend(),
                    [&](const ChatSession &s) { return s.id == *next.currentSessionId; });
    // When no held session is current, the first listed session that has messages becomes current.
    // The generation moves so older loads leave the selection alone.
    if (!currentHeld) {
        ++m_currentGeneration;
        next.currentSessionId = listed.first().id;
    }
    // With no agent chosen yet, the agent of the current session is used. That session was either
    // found held above or was just listed.
    if (!next.currentAgentId) {
        const auto chosen =
            std::find_if(next.sessions.cbegin(), next.sessions.cend(),
                         [&](const ChatSession &s) { return s.id == *next.currentSessionId; });
        next.currentAgentId = chosen->agentId;
    }
    const QString current = *next.currentSessionId;
    commit(std::move(next));
    return current;
}

QCoro::Task<> AgentStore::loadSessionMessages(QString sessionId)
{
    // The generation is taken before any await and compared after each one.
    const quint64 generation = ++m_currentGeneration;
    // Drafts exist only on the client, so they are made current without asking the service.
    if (sessionId.startsWith(QStringLiteral("local_draft_"))) {
        State next = m_state;
        next.currentSessionId = sessionId;
        commit(std::move(next));
        co_return;
    }
    // An unknown session is looked up first so its agent is known. If the lookup finds nothing,
    // historyAgent falls back to the current or first agent.
    if (!session(sessionId)) {
        const std::optional<ChatSessionSummary> found = co_await m_api.queryChatSession(sessionId);
        if (found)
            applySessionSummary(sessionId, *found, generation);
    }
    const QString agent = historyAgent(sessionId);
    // Without any agent, no history is requested and the session is not made current.
    if (agent.isEmpty())
        co_return;
    // The session is made current before the history request, unless the current conversation
    // changed while the lookup was awaited.
    if (generation == m_currentGeneration) {
        State next = m_state;
        next.currentSessionId = sessionId;
        commit(std::move(next));
    }
    const QList<HistoryMessage> history = co_await m_api.queryChatMessages(sessionId, agent, HISTORY_LIMIT);
    // applyHistory compares the generation again, because more can change during this await.
    applyHistory(sessionId, history, generation);
}

// The summary's agent and name always win; its timestamps apply only when given. The name is the
// title, else the held name, else a new numbered name. A session not held yet starts from now as
// its creation time.
void AgentStore::applySessionSummary(const QString &sessionId, const ChatSessionSummary &found,
                                     quint64 generation)
{
    State next = m_state;
    const ChatSession *held = session(sessionId);
    QString name = found.title;
    if (name.isEmpty())
        name = held ? held->name : newSessionName();
    ChatSession updated {sessionId, found.agentId, name, {}, m_clock(), {}, {}};
    if (held)
        updated = *held;
    updated.agentId = found.agentId;
    updated.name = name;
    if (found.createdAt)
        updated.createdAt = *found.createdAt;
    if (found.updatedAt)
        updated.updatedAt = found.updatedAt;
    if (held)
        std::replace_if(
            next.sessions.begin(), next.sessions.end(),
            [&](const ChatSession &s) { return s.id == sessionId; }, updated);
    else
        next.sessions.append(updated);
    // The summary's agent becomes current only while this load is still the latest.
    if (generation == m_currentGeneration)
        next.currentAgentId = found.agentId;
    commit(std::move(next));
}

// The session's own agent, else the current agent, else the first listed agent, else empty.
QString AgentStore::historyAgent(const QString &sessionId) const
{
    const ChatSession *held = session(sessionId);
    if (held && !held->agentId.isEmpty())
        return held->agentId;
    if (m_state.currentAgentId)
        return *m_state.currentAgentId;
    return m_state.agents.isEmpty() ? QString() : m_state.agents.first().agentId;
}

void AgentStore::applyHistory(const QString &sessionId, const QList<HistoryMessage> &history,
                              quint64 generation)
{
    // Stored answers are reapplied while rebuilding. Answers found in the history's user messages
    // are recorded, so they survive later reloads too.
    RebuiltHistory rebuilt = rebuildHistory(history, m_answers.forSession(sessionId), m_clock());
    for (const ActionAnswer &answer : rebuilt.answersFound)
        m_answers.record(sessionId, answer);

    State next = m_state;
    auto target = std::find_if(next.sessions.begin(), next.sessions.end(),
                               [&](const ChatSession &s) { return s.id == sessionId; });
    if (target != next.sessions.end()) {
        // Answers given in this client to messages about to be replaced carry over to rebuilt
        // messages with the same plain text.
        carryOverAnswers(rebuilt.messages, target->messages);
        // An empty history leaves the client's messages in place; it only fills a session that has
        // none.
        if (!history.isEmpty() || target->messages.isEmpty())
            target->messages = rebuilt.messages;
        // The count never drops. With 40 from the service and 12 rebuilt (after merging), it stays
        // 40.
        if (!history.isEmpty())
            target->messageCount =
                std::max<qint64>(target->messageCount.value_or(0), rebuilt.messages.size());
    }
    // A later pick (or a new conversation) since this load began keeps the current conversation.
    if (generation == m_currentGeneration) {
        next.currentSessionId = sessionId;
        if (target != next.sessions.end() && !target->agentId.isEmpty())
            next.currentAgentId = target->agentId;
    }
    commit(std::move(next));
}

void AgentStore::addMessage(const QString &sessionId, const ChatMessage &message)
{
    const ChatSession *held = session(sessionId);
    if (!held)
        return;
    const QString plain = plainText(message.content);
    // A message whose id is already present is ignored, with no commit.
    for (const ChatMessage &existing : held->messages) {
        if (existing.id == message.id)
            return;
    }
    // User messages and placeholders skip the duplicate check, so a user may send the same text
    // twice.
    const bool placeholder =
        message.role == QStringLiteral("assistant") && plain.isEmpty() && message.steps.isEmpty();
    if (message.role != QStringLiteral("user") && !placeholder) {
        for (const ChatMessage &existing : held->messages) {
            if (existing.role != message.role || plainText(existing.content) != plain)
                continue;
            // Example: a 10-unit system note repeated 3 minutes later is kept, while a 30-unit
            // assistant text repeated at any time is dropped.
            const bool longAnswer =
                message.role == QStringLiteral("assistant") && plain.size() > LONG_ASSISTANT_TEXT;
            if (longAnswer || std::abs(existing.timestamp - message.timestamp) <= DUPLICATE_WINDOW_MS)
                return;
        }
    }
    State next = m_state;
    for (ChatSession &s : next.sessions)
        if (s.id == sessionId)
            s.messages.append(message);
    commit(std::move(next));
}

// Every message with that id in the session gets the new content. An unknown session changes
// nothing and emits nothing.
void AgentStore::updateMessage(const QString &sessionId, const QString &messageId, const QString &text)
{
    if (!session(sessionId))
        return;
    State next = m_state;
    for (ChatSession &s : next.sessions)
        if (s.id == sessionId)
            for (ChatMessage &message : s.messages)
                if (message.id == messageId)
                    message.content = text;
    commit(std::move(next));
}

void AgentStore::updateMessageSteps(const QString &sessionId, const QString &messageId,
                                    const QList<RunStep> &steps)
{
    if (!session(sessionId))
        return;
    State next = m_state;
    for (ChatSession &s : next.sessions) {
        if (s.id != sessionId)
            continue;
        for (ChatMessage &message : s.messages) {
            if (message.id != messageId)
                continue;
            // The given list becomes the message's steps in its own order, so earlier steps
            // missing from it are dropped.
            QList<RunStep> merged;
            for (const RunStep &given : steps) {
                // An earlier step matches by equal tool call id, or else by sameStep. A match is
                // combined through mergeStep; an unmatched step is taken as given.
                const auto earlier =
                    std::find_if(message.steps.cbegin(), message.steps.cend(), [&](const RunStep &old) {
                        return (given.toolCallId && old.toolCallId == given.toolCallId) ||
                            old.sameStep(given);
                    });
                if (earlier == message.steps.cend()) {
                    merged.append(given);
                    continue;
                }
                RunStep step = mergeStep(*earlier, given);
                // An answer is final: a later update of the same step does not bring its buttons back.
                if (hasResolvedAction(*earlier) && given.userActionRequired) {
                    step.status = earlier->status;
                    step.userActionRequired->resolution = earlier->userActionRequired->resolution;
                    step.userActionRequired->resolvedAt = earlier->userActionRequired->resolvedAt;
                }
                merged.append(step);
            }
            message.steps = merged;
        }
    }
    commit(std::move(next));
}

void AgentStore::resolveUserAction(const QString &sessionId, const QString &command,
                                   const QString &resolution, const std::optional<StepIdentity> &identity)
{
    // The answer is stored before the session check. It is kept even for a session not held here
    // and is reapplied when that history is rebuilt.
    const qint64 now = m_clock();
    const ActionAnswer answer {plainText(command), identity, resolution, now};
    m_answers.record(sessionId, answer);
    if (!session(sessionId))
        return;

    State next = m_state;
    // The session is known to be held, so the search in the copy finds it.
    ChatSession &target = *std::find_if(next.sessions.begin(), next.sessions.end(),
                                        [&](const ChatSession &s) { return s.id == sessionId; });
    // The last unresolved action, by position: the steps are copied when first written below.
    std::optional<std::pair<qsizetype, qsizetype>> lastUnresolved;
    // Scans from the last message's last step backwards, before anything is settled. The inner
    // break ends the step loop, and the filled position ends the outer loop.
    for (qsizetype m = target.messages.size() - 1; m >= 0 && !lastUnresolved; --m)
        for (qsizetype i = target.messages[m].steps.size() - 1; i >= 0; --i)
            if (hasUnresolvedAction(target.messages[m].steps[i])) {
                lastUnresolved = std::pair(m, i);
                break;
            }
    // An empty command with no identity settles every unresolved action.
    const bool everyAction = !identity && answer.command.isEmpty();
    bool answeredAny = false;
    for (qsizetype m = 0; m < target.messages.size(); ++m) {
        for (qsizetype i = 0; i < target.messages[m].steps.size(); ++i) {
            RunStep &step = target.messages[m].steps[i];
            if (!hasUnresolvedAction(step))
                continue;
            const bool named = everyAction || answers(answer, step);
            // lastUnresolved is the final unresolved position, so any named step comes before it
            // or is it. The fallback therefore settles it only when nothing else matched and no
            // identity was given. With an identity and no match, nothing is settled but the answer
            // stays stored.
            const bool fallback = !identity && !answeredAny && lastUnresolved == std::pair(m, i);
            if (named || fallback) {
                settle(step, resolution, now);
                answeredAny = true;
            }
        }
    }
    commit(std::move(next));
}

void AgentStore::removeSession(const QString &sessionId)
{
    // The stored answers are forgotten even when the session is not held.
    m_answers.forget(sessionId);
    if (!session(sessionId))
        return;
    State next = m_state;
    next.sessions.removeIf([&](const ChatSession &s) { return s.id == sessionId; });
    // Clearing the current session bumps the generation so a pending load does not bring it back.
    if (next.currentSessionId == sessionId) {
        ++m_currentGeneration;
        next.currentSessionId.reset();
    }
    commit(std::move(next));
}

void AgentStore::setInputText(const QString &text)
{
    State next = m_state;
    next.inputText = text;
    commit(std::move(next));
}

void AgentStore::setLoading(bool loading)
{
    State next = m_state;
    next.isLoading = loading;
    commit(std::move(next));
}

// Keeps only the agent list and the current agent. The sessions, composer text, loading flag and
// current session go. The stored answers are not touched here.
void AgentStore::reset()
{
    ++m_currentGeneration;
    State next;
    next.agents = m_state.agents;
    next.currentAgentId = m_state.currentAgentId;
    commit(std::move(next));
}

} // namespace brivane::client
