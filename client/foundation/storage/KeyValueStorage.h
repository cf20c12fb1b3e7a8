#pragma once

#include "Result.h"

#include <QString>

#include <optional>

namespace brivane::client {

// The client's key-value storage: plain text values under the keys the client defines
// ("corvane_theme", ...). Readers treat a value that does not parse as absent.
class KeyValueStorage
{
public:
    virtual ~KeyValueStorage() = default;
    virtual std::optional<QString> get(const QString &key) const = 0;
    // Atomic: after a failure the previous value is still there.
    virtual Result<void> set(const QString &key, const QString &value) = 0;
    virtual Result<void> remove(const QString &key) = 0;
};

} // namespace brivane::client
