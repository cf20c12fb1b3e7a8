#pragma once

#include "conversation/ActionAnswers.h"
#include "model/AssistantTypes.h"

#include <QList>

namespace brivane::client {

struct RebuiltHistory
{
    QList<ChatMessage> messages;
    // Answers read from the follow-up messages, to be kept with the conversation.
    QList<ActionAnswer> answersFound;
};

// A conversation as displayed, from the service's stored messages: tool messages grouped under one
// assistant message per run, each assistant message's steps replayed from its stored run events, follow-up
// answers shown as such and marked on the action they answer, and `stored` answers applied last.
RebuiltHistory rebuildHistory(const QList<HistoryMessage> &history, const QList<ActionAnswer> &stored,
                              qint64 now);

// After a reload: a rebuilt assistant message takes the answers already given in the message with the same
// text held before, step by step for the same action.
void carryOverAnswers(QList<ChatMessage> &rebuilt, const QList<ChatMessage> &previous);

} // namespace brivane::client
