/*
 * Holds the chat panel's in-memory context: one terminal binding per conversation, the active
 * binding, and the input tags in the order they were added. Each mutation emits changed(). When
 * given a SignOutReset, the store registers a clear-only entry that calls reset(). The destructor
 * removes that entry, so a later sign-out never calls into a destroyed store. The clock can be
 * replaced through setClock.
 */
#include "context/ChatContextStore.h"

#include "api/SignOutReset.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace brivane::client {

QString inputTagTypeName(InputTagType type)
{
    // Custom falls through to the shared return, so any value not listed also yields "custom".
    switch (type) {
    case InputTagType::File:
        return QStringLiteral("file");
    case InputTagType::TerminalSelection:
        return QStringLiteral("terminal-selection");
    case InputTagType::Project:
        return QStringLiteral("project");
    case InputTagType::Custom:
        break;
    }
    return QStringLiteral("custom");
}

ChatContextStore::ChatContextStore(SignOutReset *reset, QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // No sendRequests step, because the store has nothing to send to the service.
    if (reset)
        m_leaveReset = reset->add({{}, [this] { this->reset(); }});
}

ChatContextStore::~ChatContextStore()
{
    if (m_leaveReset)
        m_leaveReset();
}

bool ChatContextStore::bindTerminal(const QString &chatSessionId, const QString &terminalSessionId,
                                    const TerminalBindingFacts &facts)
{
    const TerminalBinding binding {chatSessionId, terminalSessionId, facts.connectionId, facts.connectionName,
                                   facts.host,    facts.port,        facts.username,     m_clock()};
    // Inserting replaces an earlier binding of the same conversation, and the new binding becomes
    // active whichever conversation was active before.
    m_state.bindings.insert(chatSessionId, binding);
    m_state.activeBinding = binding;
    Q_EMIT changed();
    return true;
}

void ChatContextStore::unbindTerminal(const QString &chatSessionId)
{
    m_state.bindings.remove(chatSessionId);
    // The active binding is dropped only when it belongs to the conversation being unbound.
    if (m_state.activeBinding && m_state.activeBinding->chatSessionId == chatSessionId)
        m_state.activeBinding.reset();
    Q_EMIT changed();
}

QString ChatContextStore::addInputTag(const QString &label, const QString &fullContent, InputTagType type)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString suffix;
    // With the clock at 1000 and a draw of "a1b2c", the id is "tag_1000_a1b2c". If that id is
    // already held, one more character is appended, as in "tag_1000_a1b2c7", until the id is
    // unique.
    for (int i = 0; i < 5; ++i)
        suffix += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    const qint64 now = m_clock();
    InputTag tag {QStringLiteral("tag_%1_%2").arg(now).arg(suffix), label, fullContent, type, now};
    // Ids stay unique even for two tags added in the same millisecond with the same draw.
    while (std::any_of(m_state.inputTags.cbegin(), m_state.inputTags.cend(),
                       [&](const InputTag &held) { return held.id == tag.id; }))
        tag.id += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    m_state.inputTags.append(tag);
    Q_EMIT changed();
    return tag.id;
}

void ChatContextStore::removeInputTag(const QString &id)
{
    // An unknown id removes nothing, but changed() is still emitted.
    m_state.inputTags.removeIf([&](const InputTag &tag) { return tag.id == id; });
    Q_EMIT changed();
}

void ChatContextStore::clearInputTags()
{
    m_state.inputTags.clear();
    Q_EMIT changed();
}

void ChatContextStore::reset()
{
    // Assigning an empty State clears the bindings, the active binding and the tags together.
    m_state = {};
    Q_EMIT changed();
}

} // namespace brivane::client
