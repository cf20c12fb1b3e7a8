#include "files/TransferPace.h"

#include "files/FileCodes.h"

namespace brivane::server::files {

RateFloor::RateFloor(TransferFloor floor, Clock clock)
    : m_floor(floor), m_clock(std::move(clock)), m_windowStart(m_clock())
{
}

Expected<void> RateFloor::moved(std::uint64_t bytes)
{
    if (m_floor.bytesPerSecond == 0 || m_floor.window.count() <= 0)
        return {};
    m_windowBytes += bytes;
    const auto now = m_clock();
    const auto elapsed = now - m_windowStart;
    if (elapsed < m_floor.window)
        return {};
    // Judged over the whole time since the window began: a long wait before these bytes counts in full.
    const auto seconds = std::chrono::duration<double>(elapsed).count();
    if (static_cast<double>(m_windowBytes) < static_cast<double>(m_floor.bytesPerSecond) * seconds) {
        return failure(filecodes::TransferTooSlow,
                       "The transfer was stopped: it moved fewer than " +
                           std::to_string(m_floor.bytesPerSecond) + " bytes per second over " +
                           std::to_string(m_floor.window.count()) + " seconds");
    }
    m_windowStart = now;
    m_windowBytes = 0;
    return {};
}

Expected<std::size_t> PacedReader::read(char *buffer, std::size_t capacity)
{
    auto count = m_source.read(buffer, capacity);
    // The end of the body ends the transfer: a last slow stretch is no reason to throw it away.
    if (!count || *count == 0)
        return count;
    if (auto paced = m_floor.moved(*count); !paced)
        return paced.error();
    return count;
}

Expected<void> PacedWriter::write(std::string_view bytes)
{
    if (auto written = m_sink.write(bytes); !written)
        return written;
    return m_floor.moved(bytes.size());
}

} // namespace brivane::server::files
