/*
 * Turns stored chat sessions into rows for the history menu. Each row gets a title from the
 * session's first non-blank user message, a flag marking the current session, and a time to sort
 * by. The rows come back newest first.
 */
#include "panel/HistoryEntries.h"

#include "conversation/MessageText.h"

#include <algorithm>

namespace brivane::client {

namespace {

QString titleOf(const ChatSession &session)
{
    for (const ChatMessage &message : session.messages) {
        if (message.role != QLatin1String("user"))
            continue;
        // A user message that is empty once withoutServerPrefix and trimming are applied is
        // skipped, and the next user message is tried. If no user message has text, the title
        // falls back to the session's name.
        const QString text = withoutServerPrefix(message.content).trimmed();
        if (!text.isEmpty())
            return text.section(QLatin1Char('\n'), 0, 0);
    }
    return session.name;
}

} // namespace

QList<HistoryEntry> historyEntries(const QList<ChatSession> &sessions,
                                   const std::optional<QString> &currentId)
{
    QList<HistoryEntry> entries;
    entries.reserve(sessions.size());
    for (const ChatSession &session : sessions) {
        HistoryEntry entry;
        entry.sessionId = session.id;
        entry.title = titleOf(session);
        entry.current = currentId == session.id;
        entry.time = session.updatedAt.value_or(session.createdAt);
        entry.messageCount = session.messageCount;
        entries.append(entry);
    }
    // stable_sort keeps sessions with equal times in their incoming order. A session without
    // updatedAt sorts by its creation time.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry &a, const HistoryEntry &b) { return a.time > b.time; });
    return entries;
}

} // namespace brivane::client
