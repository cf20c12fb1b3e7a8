#pragma once

#include "context/ChatContextStore.h"

#include <QList>
#include <QString>

namespace brivane::client {

// How much of the agent's context window the next message would take, estimated from its text and the
// collected context tags. It only informs; a send is never held back by it.
struct ContextUsage
{
    static constexpr int LIMIT = 32000;
    enum class Level { Low, High, Critical }; // dim below 65 %, yellow from 65 %, red from 85 %

    int characters = 0;
    int percent = 0; // rounded, at most 100
    Level level = Level::Low;
};

ContextUsage estimateContextUsage(const QString &inputText, const QList<InputTag> &tags);

} // namespace brivane::client
