#pragma once

#include "files/Streaming.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace brivane::server::files {

// The slowest pace a transfer may keep: fewer than `bytesPerSecond` on average over `window` ends it. The
// window is long enough that a slow but live link, or a pause of a few seconds, is not cut; a client (or a
// host) that trickles a byte now and then no longer holds a transfer thread for hours.
struct TransferFloor
{
    std::uint64_t bytesPerSecond = 1024; // 0: no floor
    std::chrono::seconds window {30};
};

// Counts the bytes of one transfer in consecutive windows and fails once a whole window fell below the floor.
class RateFloor
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RateFloor(TransferFloor floor, Clock clock = &std::chrono::steady_clock::now);

    // `bytes` more have moved; a failure (code FILE_TRANSFER_TOO_SLOW) when the window that just ended
    // carried fewer than the floor asks.
    Expected<void> moved(std::uint64_t bytes);

private:
    TransferFloor m_floor;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_windowStart;
    std::uint64_t m_windowBytes = 0;
};

// An upload's source, held to the floor.
class PacedReader : public ChunkReader
{
public:
    PacedReader(ChunkReader &source, TransferFloor floor) : m_source(source), m_floor(floor) { }
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override;

private:
    ChunkReader &m_source;
    RateFloor m_floor;
};

// A download's receiver, held to the floor.
class PacedWriter : public ChunkWriter
{
public:
    PacedWriter(ChunkWriter &sink, TransferFloor floor) : m_sink(sink), m_floor(floor) { }
    Expected<void> begin(std::uint64_t size) override { return m_sink.begin(size); }
    Expected<void> write(std::string_view bytes) override;

private:
    ChunkWriter &m_sink;
    RateFloor m_floor;
};

} // namespace brivane::server::files
