#pragma once

#include "model/AssistantTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// One line of the run history menu.
struct HistoryEntry
{
    QString sessionId;
    QString title; // the first question without its server line, else the session's name
    bool current = false;
    qint64 time = 0; // last update, else creation, ms since the epoch
    std::optional<qint64> messageCount;
};

// The conversations, most recently updated first.
QList<HistoryEntry> historyEntries(const QList<ChatSession> &sessions,
                                   const std::optional<QString> &currentId);

} // namespace brivane::client
