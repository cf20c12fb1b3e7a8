/*
 * Estimates how much of the context window the next message would take. It counts the characters
 * of the typed text, each tag's full content and the separators between tags, then maps that count
 * to a rounded percentage and a warning level.
 */
#include "panel/ContextGauge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivane::client {

ContextUsage estimateContextUsage(const QString &inputText, const QList<InputTag> &tags)
{
    ContextUsage usage;
    qsizetype size = inputText.size();
    for (const InputTag &tag : tags)
        size += tag.fullContent.size();
    // The tags are joined with a separator in the message.
    size += ChatContextStore::TAG_SEPARATOR.size() * std::max<qsizetype>(tags.size() - 1, 0);
    usage.characters = int(std::min<qsizetype>(size, std::numeric_limits<int>::max()));
    // For example, 20800 characters give 20800/32000 = 65 %, which is High. Above LIMIT the
    // percent stays at 100, while the character count keeps rising up to the int maximum.
    usage.percent = int(std::min<double>(std::round(double(size) / ContextUsage::LIMIT * 100.0), 100.0));
    if (usage.percent >= 85)
        usage.level = ContextUsage::Level::Critical;
    else if (usage.percent >= 65)
        usage.level = ContextUsage::Level::High;
    return usage;
}

} // namespace brivane::client
