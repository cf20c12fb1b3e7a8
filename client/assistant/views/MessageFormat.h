#pragma once

#include "model/AssistantTypes.h"

#include <QString>

namespace brivane::client {

// A message's time in the interface language: two-digit month and day, the hour and a two-digit minute;
// a 12-hour clock for "en-US", a 24-hour clock otherwise. Local time.
QString formatMessageTime(qint64 timestampMs, const QString &language);

// "512 B", "1.5 KB", "2.0 MB" (1 KB = 1024 bytes).
QString formatAttachmentSize(qint64 bytes);

// Whether an assistant message with steps also shows its content below them: only when the trimmed content
// is not empty and is not what its last result step already shows.
bool showsContentBelowSteps(const ChatMessage &message);

} // namespace brivane::client
