/*
 * Admits connections against a total cap and a per-key cap under one mutex, and hands out
 * move-only slots that give their place back when they are destroyed or overwritten. Each admitted
 * slot raises the counts once and lowers them once.
 */
#include "ConnectionCounter.h"

namespace brivane::server::detail {

ConnectionSlot::ConnectionSlot(ConnectionSlot &&other) noexcept
    : m_counter(other.m_counter), m_key(std::move(other.m_key))
{
    // The moved-from slot is emptied so that it does not release a second time.
    other.m_counter = nullptr;
}

ConnectionSlot &ConnectionSlot::operator=(ConnectionSlot &&other) noexcept
{
    if (this != &other) {
        // The slot being overwritten gives back its own place first.
        release();
        m_counter = other.m_counter;
        m_key = std::move(other.m_key);
        other.m_counter = nullptr;
    }
    return *this;
}

ConnectionSlot::~ConnectionSlot()
{
    release();
}

void ConnectionSlot::release()
{
    if (m_counter)
        m_counter->release(m_key);
    m_counter = nullptr;
}

ConnectionSlot ConnectionCounter::admit(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    if (m_total >= m_maxTotal)
        return {};
    if (!key.empty()) {
        // The [] operator inserts a zero count for a new key. When the per-key cap is 0, that
        // fresh entry is erased at once so it does not stay behind.
        std::size_t &count = m_perKey[key];
        if (count >= m_maxPerKey) {
            if (count == 0)
                m_perKey.erase(key);
            return {};
        }
        ++count;
    }
    ++m_total;
    return ConnectionSlot(this, key);
}

void ConnectionCounter::release(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    --m_total;
    if (key.empty())
        return;
    // An entry is dropped when its count reaches zero, so the map keeps only keys with open
    // connections.
    if (const auto found = m_perKey.find(key); found != m_perKey.end() && --found->second == 0)
        m_perKey.erase(found);
}

} // namespace brivane::server::detail
