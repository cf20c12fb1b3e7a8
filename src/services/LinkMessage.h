#pragma once

#include "Result.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace brivane::host {

// What one launch hands to the running instance: a 4-byte big-endian length, then that many bytes of
// UTF-8 JSON {"links": [text, ...]}. Link lists are short; anything bigger is refused unread.
inline constexpr qsizetype MAX_LINK_MESSAGE_BYTES = 64 * 1024;
inline constexpr qsizetype LINK_MESSAGE_HEADER_BYTES = 4;

Result<QByteArray> encodeLinkMessage(const QStringList &links);

// Takes one whole message from the front of the buffer. Empty: more bytes are needed. An error means
// the peer sent something that is not a message (too long, not JSON, wrong shape).
std::optional<Result<QStringList>> takeLinkMessage(QByteArray &buffer);

} // namespace brivane::host
