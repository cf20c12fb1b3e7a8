#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivane::server::terminal {

// Bytes waiting for a reader, up to a capacity. Not thread-safe: its owner guards it.
class OutputBuffer
{
public:
    explicit OutputBuffer(std::size_t capacity) : m_capacity(capacity) { }

    std::size_t room() const { return m_bytes.size() < m_capacity ? m_capacity - m_bytes.size() : 0; }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }

    // Appends what fits; gives how many bytes were taken.
    std::size_t append(std::string_view bytes);
    // Appends all of it, beyond the capacity if need be (a short notice that must not be lost).
    void appendAlways(std::string_view bytes) { m_bytes.append(bytes); }
    // Everything waiting, in order. With HoldPartial, a UTF-8 character whose last bytes have not arrived
    // yet stays behind, so that no reader gets half of one; with TakeAll the buffer is empty afterwards.
    enum class Tail { HoldPartial, TakeAll };
    std::string take(Tail tail = Tail::HoldPartial);

private:
    std::size_t m_capacity;
    std::string m_bytes;
};

} // namespace brivane::server::terminal
