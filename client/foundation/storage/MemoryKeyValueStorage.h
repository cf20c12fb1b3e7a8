#pragma once

#include "storage/KeyValueStorage.h"

#include <QHash>

namespace brivane::client {

// Storage that lasts for one launch of the application (and serves tests).
class MemoryKeyValueStorage final : public KeyValueStorage
{
public:
    std::optional<QString> get(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    Result<void> set(const QString &key, const QString &value) override
    {
        m_values.insert(key, value);
        return {};
    }
    Result<void> remove(const QString &key) override
    {
        m_values.remove(key);
        return {};
    }

private:
    QHash<QString, QString> m_values;
};

} // namespace brivane::client
