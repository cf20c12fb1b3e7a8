#pragma once

#include "Result.h"
#include "VaultEntries.h"
#include "model/ConnectionRecord.h"

#include <QByteArray>
#include <QList>

namespace brivane::client {

// The plaintext of the cloud vault: a summary of the connections, the live credentials by connection id,
// and, beside them, every entry's time and the deletions. A copy that lacks the times (written by an older
// client) dates each credential at its export time.
struct VaultPayload
{
    static constexpr int VERSION = 1;

    QString exportedAt; // ISO 8601, UTC, milliseconds
    QList<ConnectionRecord> connections;
    VaultEntries entries;

    QByteArray toJson() const;
    static Result<VaultPayload> fromJson(const QByteArray &json);
};

} // namespace brivane::client
