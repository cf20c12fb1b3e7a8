#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brivane::server::detail {

class ConnectionCounter;

// One admitted connection; gives its place back when it goes (or when another slot is moved into it).
class ConnectionSlot
{
public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionCounter *counter, std::string key)
        : m_counter(counter), m_key(std::move(key)) { }
    ConnectionSlot(ConnectionSlot &&other) noexcept;
    ConnectionSlot &operator=(ConnectionSlot &&other) noexcept;
    ~ConnectionSlot();

    explicit operator bool() const { return m_counter != nullptr; }

private:
    void release();

    ConnectionCounter *m_counter = nullptr;
    std::string m_key; // empty: counted in the total only
};

// Counts open connections, in all and per client address group, against their caps.
class ConnectionCounter
{
public:
    ConnectionCounter(std::size_t maxTotal, std::size_t maxPerKey)
        : m_maxTotal(maxTotal), m_maxPerKey(maxPerKey)
    {
    }

    // A slot, or an empty one when a cap is reached. An empty key counts in the total only.
    ConnectionSlot admit(const std::string &key);

private:
    friend class ConnectionSlot;
    void release(const std::string &key);

    const std::size_t m_maxTotal;
    const std::size_t m_maxPerKey;
    std::mutex m_mutex;
    std::size_t m_total = 0;
    std::unordered_map<std::string, std::size_t> m_perKey;
};

} // namespace brivane::server::detail
