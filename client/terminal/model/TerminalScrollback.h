#pragma once

#include "model/TerminalLine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brivane::client {

// The lines that scrolled off the top of the screen, oldest first, in a ring of at most `limit` lines.
// Each line is one block: its UTF-8 text, how the text divides into cells (nothing for ASCII, a bit per
// cell for wide characters), and its style runs: about a byte per cell for plain text instead of a full
// cell record.
class TerminalScrollback
{
public:
    static constexpr int kDefaultLimit = 100000;

    explicit TerminalScrollback(int limit = kDefaultLimit);
    ~TerminalScrollback();
    TerminalScrollback(const TerminalScrollback &) = delete;
    TerminalScrollback &operator=(const TerminalScrollback &) = delete;

    int size() const { return m_count; }
    int limit() const { return m_limit; }
    // Drops the oldest lines beyond the new limit.
    void setLimit(int limit);
    // How many lines fell off the front of the ring since the store was made.
    uint64_t droppedLines() const { return m_dropped; }

    // Appends a line (trailing blank cells in the default style are not kept); the oldest line goes when
    // the ring is full.
    void push(std::span<const TerminalCell> cells, const TerminalClusters &clusters, bool wrapped);
    // Takes the newest line back out as `cells.size()` cells (cut or padded with blanks).
    bool popNewest(std::span<TerminalCell> cells, TerminalClusters &clusters, bool &wrapped);
    // The line at `index` (0 = oldest).
    void lineText(int index, TerminalLineText &out) const;
    void clear();

    size_t memoryBytes() const;

private:
    using Block = uint8_t *;
    Block &slot(int index) { return m_ring[size_t((m_head + index) % m_ring.size())]; }
    Block slot(int index) const { return m_ring[size_t((m_head + index) % m_ring.size())]; }
    void dropOldest();
    void release(Block block);

    int m_limit;
    std::vector<Block> m_ring; // grows up to m_limit, then wraps
    size_t m_head = 0; // index in m_ring of the oldest line
    int m_count = 0;
    uint64_t m_dropped = 0;
    size_t m_blockBytes = 0;
    std::vector<uint8_t> m_scratch;
    std::vector<uint16_t> m_offsets;
    std::vector<uint8_t> m_tails;
    std::vector<TerminalStyleRun> m_runs;
};

} // namespace brivane::client
